/*
 * Describes how the coded field is cut into 42 bands. Each band number gives a component (Y, Cb
 * and Cr in turn), a decomposition level and a kind. BandLayout turns these into rectangles built
 * from repeated halvings of the field size for a given scale and standard. kTransmissionOrder
 * lists each band number from 1 to 42 exactly once.
 */
#include "tools/quorvex-sim/encoder/band_layout.h"

namespace quorvex::encoder {

const std::array<uint8_t, kBandCount> kTransmissionOrder = {
    7,  10, 21, 23, 20, 24, 18, 26, 17, 27, 15, 29, 14, 30, 12, 32, 11, 33, 9,  35, 8,
    36, 6,  38, 5,  39, 3,  41, 2,  42, 1,  40, 13, 37, 16, 34, 19, 31, 22, 28, 25, 4};

int OutputWidth(int scale) {
    static constexpr int kWidths[] = {720, 360, 180, 90, 45, 23};
    return kWidths[scale];
}

int OutputHeight(int scale, Standard standard) {
    static constexpr int k576[] = {576, 288, 144, 72, 36, 18};
    static constexpr int k486[] = {486, 243, 122, 61, 31, 16};
    return standard == Standard::k576 ? k576[scale] : k486[scale];
}

// At scale 0 a field is half the frame, rounded up, so 486 lines give 243. Smaller scales use the
// whole output height.
int FieldHeight(int scale, Standard standard) {
    const int h = OutputHeight(scale, standard);
    return scale == 0 ? (h + 1) / 2 : h;
}

int BandComponent(int band) { return (band - 1) % 3; }

int BandLevel(int band) {
    if (band <= 3) return 0;
    if (band >= 40) return 5;
    // Bands 1 to 3 are level 0, and each following group of nine shares a level (4 to 12 is level
    // 1, 31 to 39 is level 4). Bands 40 to 42 are level 5.
    return 1 + (band - 4) / 9;
}

BandKind BandKindOf(int band) {
    const int level = BandLevel(band);
    if (level == 0) return BandKind::kHorizontalOnly;
    if (level == 5) return BandKind::kLowLow;
    // Within a level there are three bands of each kind: band 13 is high-high, 16 is
    // horizontal-high and 19 is vertical-high.
    switch ((band - 4) % 9 / 3) {
        case 0: return BandKind::kHighHigh;
        case 1: return BandKind::kHorizontalHigh;
        default: return BandKind::kVerticalHigh;
    }
}

BandLayout::BandLayout(int scale, Standard standard) : scale_(scale) {
    // The coded field is the output picture blown up to the full field; halving it rounds up.
    const int w = OutputWidth(scale);
    const int h = OutputHeight(scale, standard);
    // Example: scale 2 at 576 lines gives a 720 by 288 field (180 << 2 by 144 << 1), and scale 5
    // gives 23 << 5 = 736 samples wide.
    x_[0] = w << scale;
    y_[0] = scale == 0 ? (h + 1) / 2 : h << (scale - 1);
    for (int i = 1; i < 7; ++i) x_[i] = (x_[i - 1] + 1) / 2;
    for (int i = 1; i < 6; ++i) y_[i] = (y_[i - 1] + 1) / 2;

    for (int band = 1; band <= kBandCount; ++band) {
        // Chroma planes are half as wide: every X index moves up by one.
        const int c = BandComponent(band) == 0 ? 0 : 1;
        const int k = BandLevel(band);
        BandRect r;
        switch (BandKindOf(band)) {
            case BandKind::kHorizontalOnly:
                r = {x_[1 + c], 0, x_[c] - x_[1 + c], y_[0]};
                break;
            case BandKind::kHighHigh:
                r = {x_[k + 1 + c], y_[k], x_[k + c] - x_[k + 1 + c], y_[k - 1] - y_[k]};
                break;
            case BandKind::kHorizontalHigh:
                r = {x_[k + 1 + c], 0, x_[k + c] - x_[k + 1 + c], y_[k]};
                break;
            case BandKind::kVerticalHigh:
                r = {0, y_[k], x_[k + 1 + c], y_[k - 1] - y_[k]};
                break;
            case BandKind::kLowLow:
                r = {0, 0, x_[5 + c], y_[4]};
                break;
        }
        rects_[band - 1] = r;
    }
}

}  // namespace quorvex::encoder

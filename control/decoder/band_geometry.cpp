/*
 * Derives, from a scale level and video standard, the sizes and buffer layout one field decodes
 * into. MakeFieldLayout clamps the level and takes the output size from the tables. It halves the
 * coded size into the X and Y series and places each band decoded at that level with BandRect. It
 * then lays out one sample buffer: the band storage, two stage buffers and a field buffer, in that
 * order.
 */
#include "control/decoder/band_geometry.h"

namespace quorvex::decoder {

const std::array<uint8_t, kBandCount> kTransmissionOrder = {
    7,  10, 21, 23, 20, 24, 18, 26, 17, 27, 15, 29, 14, 30, 12, 32, 11, 33, 9,  35, 8,
    36, 6,  38, 5,  39, 3,  41, 2,  42, 1,  40, 13, 37, 16, 34, 19, 31, 22, 28, 25, 4};

namespace {

constexpr std::array<int, 6> kWidths = {720, 360, 180, 90, 45, 23};
constexpr std::array<int, 6> kPalHeights = {576, 288, 144, 72, 36, 18};
constexpr std::array<int, 6> kNtscHeights = {486, 243, 122, 61, 31, 16};

// Out-of-range levels fall to 0 or kMaxScaleLevel, so every table lookup stays inside the six
// entries.
int ClampLevel(int scale_level) {
    return scale_level < 0 ? 0 : (scale_level > kMaxScaleLevel ? kMaxScaleLevel : scale_level);
}

struct Rect {
    int x, y, width, height;
};

// Band kinds within levels 1..4, in band-number order.
enum Kind { kHighHigh = 0, kHorizontalHigh = 1, kVerticalHigh = 2 };

// Adding d to an index picks the next, halved X entry; Y is shared by all components. Level-0
// bands fill the right half of the coded area, and level-5 bands fill the top-left corner.
Rect BandRect(int band, const FieldLayout& l) {
    const int d = BandComponent(band) == kLuma ? 0 : 1;  // chroma planes are half as wide
    const auto& x = l.x;
    const auto& y = l.y;
    const int level = BandLevel(band);
    if (level == 0) return {x[1 + d], 0, x[d] - x[1 + d], y[0]};
    if (level == 5) return {0, 0, x[5 + d], y[4]};
    const int k = level;
    // Each level has nine bands, three kinds of three components: band 13 gives 9 % 9 / 3 = 0,
    // band 16 gives 1 and band 19 gives 2.
    switch ((band - 4) % 9 / 3) {
    case kHighHigh:
        return {x[k + 1 + d], y[k], x[k + d] - x[k + 1 + d], y[k - 1] - y[k]};
    case kHorizontalHigh:
        return {x[k + 1 + d], 0, x[k + d] - x[k + 1 + d], y[k]};
    default:
        return {0, y[k], x[k + 1 + d], y[k - 1] - y[k]};
    }
}

}  // namespace

// Bands 4..39 go in groups of nine, so band 22 gives 18 / 9 + 1 = 3.
int BandLevel(int band) {
    if (band <= 3) return 0;
    if (band >= 40) return 5;
    return (band - 4) / 9 + 1;
}

int OutputWidth(int scale_level) { return kWidths[ClampLevel(scale_level)]; }

int OutputHeight(int scale_level, uint8_t standard_code) {
    const int s = ClampLevel(scale_level);
    return IsPal(standard_code) ? kPalHeights[s] : kNtscHeights[s];
}

FieldLayout MakeFieldLayout(int scale_level, uint8_t standard_code) {
    FieldLayout l;
    const int s = ClampLevel(scale_level);
    l.scale_level = s;
    l.pal = IsPal(standard_code);
    l.width = OutputWidth(s);
    l.height = OutputHeight(s, standard_code);
    // At level 0 a field holds half the frame's rows, rounded up: 576 gives 288 and 486 gives 243.
    l.field_height = s >= 1 ? l.height : (l.height + 1) / 2;
    l.coded_width = l.width << s;
    l.coded_height = s >= 1 ? l.height << (s - 1) : (l.height + 1) / 2;
    l.x[0] = l.coded_width;
    // Each entry halves the previous one, rounding up: PAL at level 0 gives X = 720, 360, 180, 90,
    // 45, 23, 12.
    for (size_t i = 1; i < l.x.size(); ++i) l.x[i] = (l.x[i - 1] + 1) / 2;
    l.y[0] = l.coded_height;
    for (size_t i = 1; i < l.y.size(); ++i) l.y[i] = (l.y[i - 1] + 1) / 2;
    l.luma_stride = l.width;
    l.chroma_stride = (l.width + 1) / 2;
    const int32_t plane_samples = l.width * l.field_height;
    l.plane_offset = {0, plane_samples, 2 * plane_samples};
    // Three bytes per pixel, rounded up to a multiple of 4: width 45 gives 135 + 3 = 138, which
    // the mask turns into 136.
    l.pitch = (3 * l.width + 3) & ~3;

    // Each descriptor is reset first. Bands below the level therefore keep the kUnusedBand
    // rectangle and a zero storage offset, but they still get a component, level and stride.
    for (int band = 1; band <= kBandCount; ++band) {
        BandDescriptor& b = l.bands[band];
        b = BandDescriptor{};
        b.component = static_cast<uint16_t>(BandComponent(band));
        b.level = static_cast<int16_t>(BandLevel(band));
        b.plane_offset = l.plane_offset[b.component];
        b.stride = b.component == kLuma ? l.luma_stride : l.chroma_stride;
        if (b.level < s) continue;  // never decoded at this scale level
        const Rect r = BandRect(band, l);
        b.x = static_cast<uint16_t>(r.x);
        b.y = static_cast<uint16_t>(r.y);
        b.width = static_cast<uint16_t>(r.width);
        b.height = static_cast<uint16_t>(r.height);
    }

    // The bands' storage, one after the other behind kBandSlack spare samples.
    int32_t next = kBandSlack;
    // Only bands at or above the level get storage, placed in band-number order.
    for (int band = 1; band <= kBandCount; ++band) {
        BandDescriptor& b = l.bands[band];
        if (b.level < s) continue;
        b.storage_offset = next;
        next += b.width * b.height + kBandSlack;
    }
    // Stage outputs are at most X(max(s, 1)) wide (half that for chroma) and Y0 high.
    const int top = s >= 1 ? s : 1;
    l.stage_luma_stride = l.x[top];
    l.stage_chroma_stride = l.x[top + 1];
    const int32_t stage_component = l.stage_luma_stride * l.y[0] + kStagePadding;
    const int32_t stage_chroma = l.stage_chroma_stride * l.y[0] + kStagePadding;
    for (auto& stage : l.stage_offset) {
        stage = {next, next + stage_component, next + stage_component + stage_chroma};
        next += stage_component + 2 * stage_chroma;
    }
    const int32_t field_luma = l.luma_stride * l.field_height + kStagePadding;
    const int32_t field_chroma = l.chroma_stride * l.field_height + kStagePadding;
    l.field_offset = {next, next + field_luma, next + field_luma + field_chroma};
    // Level 0 reads the field buffer and level 5 reads the level-5 bands' storage. Levels 1..4
    // read the stage buffer picked by the level's parity: level 2 gets stage 0, level 3 stage 1.
    if (s == 0) {
        l.picture_offset = l.field_offset;
        l.picture_luma_stride = l.luma_stride;
        l.picture_chroma_stride = l.chroma_stride;
    } else if (s == kMaxScaleLevel) {  // the level-5 bands themselves
        l.picture_offset = {l.bands[40].storage_offset, l.bands[41].storage_offset, l.bands[42].storage_offset};
        l.picture_luma_stride = l.bands[40].width;
        l.picture_chroma_stride = l.bands[41].width;
    } else {
        l.picture_offset = l.stage_offset[s % 2];
        l.picture_luma_stride = l.stage_luma_stride;
        l.picture_chroma_stride = l.stage_chroma_stride;
    }
    return l;
}

}  // namespace quorvex::decoder

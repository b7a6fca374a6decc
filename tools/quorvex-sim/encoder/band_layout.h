#pragma once
// Where the 42 wavelet bands of a coded field lie, seen from the encoder: the halving
// sequences of the coded field, each band's rectangle in its component plane, its level and
// kind, and the order in which the bands travel on the line.
#include <array>
#include <cstdint>

namespace quorvex::encoder {

enum class Standard : uint8_t { k576 = 2, k486 = 4 };  // values = camera standard codes

constexpr int kBandCount = 42;
constexpr int kMaxScaleLevel = 5;

// Output picture size of a scale level (0: the full interlaced frame).
int OutputWidth(int scale);
int OutputHeight(int scale, Standard standard);
// Height of one coded field at a scale level (scale 0: half the frame, rounded up).
int FieldHeight(int scale, Standard standard);

enum class BandKind : uint8_t { kHorizontalOnly, kHighHigh, kHorizontalHigh, kVerticalHigh, kLowLow };

struct BandRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Bands in line order: entry e of the presence mask is band kTransmissionOrder[e].
extern const std::array<uint8_t, kBandCount> kTransmissionOrder;

// Band numbers are 1..42.
int BandComponent(int band);  // 0 Y, 1 Cb, 2 Cr
int BandLevel(int band);      // 0..5
BandKind BandKindOf(int band);

class BandLayout {
public:
    BandLayout(int scale, Standard standard);

    int Scale() const { return scale_; }
    // Coded field size (W x H) and its halving sequences X(0..6), Y(0..5).
    int CodedWidth() const { return x_[0]; }
    int CodedHeight() const { return y_[0]; }
    int X(int i) const { return x_[i]; }
    int Y(int i) const { return y_[i]; }
    // The component planes the encoder works on: the output picture of one field.
    int PlaneWidth(int component) const { return component == 0 ? x_[scale_] : x_[scale_ + 1]; }
    int PlaneHeight() const { return scale_ == 0 ? y_[0] : y_[scale_ - 1]; }
    // Rectangle of a band in its component plane (meaningful for levels >= the scale level).
    const BandRect& Rect(int band) const { return rects_[band - 1]; }

private:
    int scale_;
    std::array<int, 7> x_{};
    std::array<int, 6> y_{};
    std::array<BandRect, kBandCount> rects_{};
};

}  // namespace quorvex::encoder

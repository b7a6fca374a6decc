/*
 * Turns a quality value into per-band 8.8 fixed-point bin widths, and quantises a band's rectangle
 * by multiplying it by the inverse width and rounding.
 */
#include "tools/quorvex-sim/encoder/quantiser.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace quorvex::encoder {

double BandWeight(int band) {
    static constexpr double kLevelWeight[] = {2.5, 2.0, 1.6, 1.25, 1.0, 0.5};
    // For example, a level 0 band that is high-high and in a non-zero component weighs 2.5 × 1.4 ×
    // 1.5 = 5.25.
    double w = kLevelWeight[BandLevel(band)];
    if (BandKindOf(band) == BandKind::kHighHigh) w *= 1.4;
    if (BandComponent(band) != 0) w *= 1.5;
    return w;
}

uint16_t BinWidthCode(int band, int quality, double coarsen) {
    // A quality below 1 is treated as 1, which keeps the square root positive. For example,
    // quality 100 with weight 1 gives a width of 6.4, so the code is lround(1638.4) = 1638.
    const double base = 64.0 / std::sqrt(static_cast<double>(std::max(quality, 1)));
    const double width = base * BandWeight(band) * coarsen;
    return static_cast<uint16_t>(std::clamp(std::lround(width * 256.0), 1L, 65535L));
}

bool QuantiseBand(const float* plane, int stride, const BandRect& rect, uint16_t bin_width_code,
                  std::vector<int32_t>& out) {
    out.resize(size_t(rect.width) * size_t(rect.height));
    // The width is code / 256, so its inverse is 256 / code. The code must be non-zero.
    const double inverse = 256.0 / bin_width_code;
    bool any = false;
    size_t k = 0;
    for (int r = 0; r < rect.height; ++r) {
        const float* row = plane + std::ptrdiff_t(rect.y + r) * stride + rect.x;
        for (int c = 0; c < rect.width; ++c) {
            const long q = std::lround(row[c] * inverse);
            const int32_t v = static_cast<int32_t>(std::clamp(q, -32767L, 32767L));
            any |= v != 0;
            out[k++] = v;
        }
    }
    return any;
}

}  // namespace quorvex::encoder

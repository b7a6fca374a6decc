#include "control/decoder/reconstruction.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

namespace quorvex::decoder {

void DequantiseBand(const BandDescriptor& band, float bin_width, const int16_t* coefficients,
                    float* out) {
    const size_t n = static_cast<size_t>(band.width) * band.height;
    if (bin_width == 0.0f) {
        std::fill(out, out + n, 0.0f);
        return;
    }
    for (size_t k = 0; k < n; ++k) out[k] = static_cast<float>(coefficients[k]) * bin_width;
}

void PlaceBand(const BandDescriptor& band, const float* values, float* planes) {
    float* origin = planes + band.plane_offset + static_cast<size_t>(band.y) * band.stride + band.x;
    for (int r = 0; r < band.height; ++r) {
        std::memcpy(origin + static_cast<size_t>(r) * band.stride,
                    values + static_cast<size_t>(r) * band.width, band.width * sizeof(float));
    }
}

void ZeroBand(const BandDescriptor& band, float* planes) {
    float* origin = planes + band.plane_offset + static_cast<size_t>(band.y) * band.stride + band.x;
    for (int r = 0; r < band.height; ++r) {
        float* row = origin + static_cast<size_t>(r) * band.stride;
        std::fill(row, row + band.width, 0.0f);
    }
}

namespace {

// Index of sample i of a line of n samples extended symmetrically about both end samples.
int Reflect(int i, int n) {
    if (n == 1) return 0;
    const int period = 2 * (n - 1);
    i %= period;
    if (i < 0) i += period;
    return i < n ? i : period - i;
}

// Sums of the synthesis filter at an even and an odd output; x points at the output's sample
// in an extended line whose samples lie step apart.
inline float EvenTap(const float* x, ptrdiff_t step) {
    return kE0 * x[0] + kE1 * (x[-step] + x[step]) + kE2 * (x[-2 * step] + x[2 * step]) +
           kE3 * (x[-3 * step] + x[3 * step]);
}
inline float OddTap(const float* x, ptrdiff_t step) {
    return kO0 * x[0] + kO1 * (x[-step] + x[step]) + kO2 * (x[-2 * step] + x[2 * step]) +
           kO3 * (x[-3 * step] + x[3 * step]) + kO4 * (x[-4 * step] + x[4 * step]);
}

constexpr int kMargin = 4;

}  // namespace

void SynthesiseLine(float* line, int n, int stride, float* work) {
    if (n <= 0) return;
    const int low = (n + 1) / 2;
    float* x = work + kMargin;
    for (int j = 0; j < low; ++j) x[2 * j] = line[static_cast<ptrdiff_t>(j) * stride];
    for (int j = 0; 2 * j + 1 < n; ++j) {
        x[2 * j + 1] = line[static_cast<ptrdiff_t>(low + j) * stride];
    }
    for (int i = 1; i <= kMargin; ++i) {
        x[-i] = x[Reflect(-i, n)];
        x[n - 1 + i] = x[Reflect(n - 1 + i, n)];
    }
    for (int m = 0; m < n; m += 2) line[static_cast<ptrdiff_t>(m) * stride] = EvenTap(x + m, 1);
    for (int m = 1; m < n; m += 2) line[static_cast<ptrdiff_t>(m) * stride] = OddTap(x + m, 1);
}

namespace {

// Rebuilds every column of a width x n region at once, row by row: the interleaved input rows
// are copied to work, then each output row is a weighted sum of whole input rows.
void VerticalPass(float* region, int stride, int width, int n, float* work) {
    if (n <= 0 || width <= 0) return;
    const int low = (n + 1) / 2;
    for (int m = 0; m < n; ++m) {
        const int source = (m % 2 == 0) ? m / 2 : low + m / 2;
        std::memcpy(work + static_cast<size_t>(m) * width,
                    region + static_cast<size_t>(source) * stride, width * sizeof(float));
    }
    for (int m = 0; m < n; ++m) {
        const float* r[9];
        for (int t = -4; t <= 4; ++t) r[t + 4] = work + static_cast<size_t>(Reflect(m + t, n)) * width;
        float* __restrict out = region + static_cast<size_t>(m) * stride;
        if (m % 2 == 0) {
            for (int c = 0; c < width; ++c) {
                out[c] = kE0 * r[4][c] + kE1 * (r[3][c] + r[5][c]) + kE2 * (r[2][c] + r[6][c]) +
                         kE3 * (r[1][c] + r[7][c]);
            }
        } else {
            for (int c = 0; c < width; ++c) {
                out[c] = kO0 * r[4][c] + kO1 * (r[3][c] + r[5][c]) + kO2 * (r[2][c] + r[6][c]) +
                         kO3 * (r[1][c] + r[7][c]) + kO4 * (r[0][c] + r[8][c]);
            }
        }
    }
}

void HorizontalPass(float* region, int stride, int n, int rows) {
    std::array<float, 720 + 2 * kMargin> line;
    if (n <= 0 || n > 720) return;
    for (int r = 0; r < rows; ++r) SynthesiseLine(region + static_cast<size_t>(r) * stride, n, 1, line.data());
}

constexpr int kPlaneOrder[3] = {kRed, kBlue, kLuma};

}  // namespace

void InverseTransform(const FieldLayout& layout, float* planes, float* work) {
    const auto& x = layout.x;
    const auto& y = layout.y;
    auto stride_of = [&](int c) { return c == kLuma ? layout.luma_stride : layout.chroma_stride; };
    auto width_at = [&](int c, int k) { return x[k + (c == kLuma ? 0 : 1)]; };
    for (int k = 4; k >= 1 && k >= layout.scale_level; --k) {
        const int n = y[k - 1];
        for (int c : kPlaneOrder) {
            const int width = width_at(c, k);
            if (static_cast<size_t>(width) * n > kBandSamples) continue;  // cannot happen
            VerticalPass(planes + layout.plane_offset[c], stride_of(c), width, n, work);
        }
        for (int c : kPlaneOrder) {
            HorizontalPass(planes + layout.plane_offset[c], stride_of(c), width_at(c, k), n);
        }
    }
    if (layout.scale_level == 0) {
        for (int c : kPlaneOrder) {
            HorizontalPass(planes + layout.plane_offset[c], stride_of(c), width_at(c, 0), y[0]);
        }
    }
}

}  // namespace quorvex::decoder

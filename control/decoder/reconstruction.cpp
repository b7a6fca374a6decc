#include "control/decoder/reconstruction.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

// The loops below are written for the compiler's auto-vectoriser: restrict-qualified pointers,
// contiguous float arrays, no branches inside the sample loops, the symmetric extension done
// once per line or region outside them. Every sum keeps the operand order of the plain filter
// formula, so the results are the same floats a scalar loop gives.

namespace quorvex::decoder {

void DequantiseBand(const BandDescriptor& band, float bin_width, const int16_t* coefficients,
                    float* out) {
    const size_t n = static_cast<size_t>(band.width) * band.height;
    if (bin_width == 0.0f) {
        std::fill(out, out + n, 0.0f);
        return;
    }
    const int16_t* __restrict in = coefficients;
    float* __restrict values = out;
    for (size_t k = 0; k < n; ++k) values[k] = static_cast<float>(in[k]) * bin_width;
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

// Index of sample i of a line of n samples extended symmetrically about both end samples
// (repeatedly, for lines shorter than the filter).
int Reflect(int i, int n) {
    if (n == 1) return 0;
    const int period = 2 * (n - 1);
    i %= period;
    if (i < 0) i += period;
    return i < n ? i : period - i;
}

// Samples the filter reaches beyond either end of a half (low or high) of a line.
constexpr int kHalfMargin = 2;

// The line is held as its two halves, each with kHalfMargin extended samples on both sides:
// low[j] is interleaved sample 2j and high[j] sample 2j + 1, for j from -kHalfMargin on. With
// the extension in place every output sample has the same formula:
//   y[2j]     = E0 L[j] + E1 (H[j-1] + H[j]) + E2 (L[j-1] + L[j+1]) + E3 (H[j-2] + H[j+1])
//   y[2j + 1] = O0 H[j] + O1 (L[j] + L[j+1]) + O2 (H[j-1] + H[j+1]) + O3 (L[j-1] + L[j+2])
//               + O4 (H[j-2] + H[j+2])
// which is the interleaved filter with its neighbours x[m -+ 1..4] renamed.
void ExtendHalves(float* low, float* high, int n) {
    const int low_count = (n + 1) / 2;
    const int high_count = n / 2;
    auto sample = [&](int i) {
        const int k = Reflect(i, n);
        return (k % 2 == 0) ? low[k / 2] : high[k / 2];
    };
    for (int j = 1; j <= kHalfMargin; ++j) {
        low[-j] = sample(-2 * j);
        high[-j] = sample(-2 * j + 1);
        low[low_count - 1 + j] = sample(2 * (low_count - 1 + j));
        high[high_count - 1 + j] = sample(2 * (high_count - 1 + j) + 1);
    }
}

inline float EvenOutput(const float* __restrict low, const float* __restrict high, int j) {
    return kE0 * low[j] + kE1 * (high[j - 1] + high[j]) + kE2 * (low[j - 1] + low[j + 1]) +
           kE3 * (high[j - 2] + high[j + 1]);
}
inline float OddOutput(const float* __restrict low, const float* __restrict high, int j) {
    return kO0 * high[j] + kO1 * (low[j] + low[j + 1]) + kO2 * (high[j - 1] + high[j + 1]) +
           kO3 * (low[j - 1] + low[j + 2]) + kO4 * (high[j - 2] + high[j + 2]);
}

// Synthesises n contiguous output samples from extended halves.
void SynthesiseHalves(const float* __restrict low, const float* __restrict high, int n,
                      float* __restrict out) {
    const int pairs = n / 2;
    for (int j = 0; j < pairs; ++j) {
        out[2 * j] = EvenOutput(low, high, j);
        out[2 * j + 1] = OddOutput(low, high, j);
    }
    if (n % 2 != 0) out[n - 1] = EvenOutput(low, high, pairs);
}

}  // namespace

void SynthesiseLine(float* line, int n, int stride, float* work) {
    if (n <= 0) return;
    const int low_count = (n + 1) / 2;
    float* low = work + kHalfMargin;
    float* high = low + low_count + 2 * kHalfMargin;
    for (int j = 0; j < low_count; ++j) low[j] = line[static_cast<ptrdiff_t>(j) * stride];
    for (int j = 0; j < n / 2; ++j) high[j] = line[static_cast<ptrdiff_t>(low_count + j) * stride];
    ExtendHalves(low, high, n);
    if (stride == 1) {
        SynthesiseHalves(low, high, n, line);
        return;
    }
    for (int j = 0; 2 * j + 1 < n; ++j) {
        line[static_cast<ptrdiff_t>(2 * j) * stride] = EvenOutput(low, high, j);
        line[static_cast<ptrdiff_t>(2 * j + 1) * stride] = OddOutput(low, high, j);
    }
    if (n % 2 != 0) line[static_cast<ptrdiff_t>(n - 1) * stride] = EvenOutput(low, high, n / 2);
}

namespace {

// One even output row from its seven input rows (x[m - 3] .. x[m + 3]).
void EvenRow(float* __restrict out, const float* __restrict xm3, const float* __restrict xm2,
             const float* __restrict xm1, const float* __restrict x0, const float* __restrict xp1,
             const float* __restrict xp2, const float* __restrict xp3, int width) {
    for (int c = 0; c < width; ++c) {
        out[c] = kE0 * x0[c] + kE1 * (xm1[c] + xp1[c]) + kE2 * (xm2[c] + xp2[c]) +
                 kE3 * (xm3[c] + xp3[c]);
    }
}

// An even output row m and the odd row m + 1 below it, from input rows x[m - 3] .. x[m + 5]:
// one pass over the columns for both.
void RowPair(float* __restrict even, float* __restrict odd, const float* const* x, int width) {
    const float* __restrict xm3 = x[0];
    const float* __restrict xm2 = x[1];
    const float* __restrict xm1 = x[2];
    const float* __restrict x0 = x[3];
    const float* __restrict xp1 = x[4];
    const float* __restrict xp2 = x[5];
    const float* __restrict xp3 = x[6];
    const float* __restrict xp4 = x[7];
    const float* __restrict xp5 = x[8];
    for (int c = 0; c < width; ++c) {
        even[c] = kE0 * x0[c] + kE1 * (xm1[c] + xp1[c]) + kE2 * (xm2[c] + xp2[c]) +
                  kE3 * (xm3[c] + xp3[c]);
        odd[c] = kO0 * xp1[c] + kO1 * (x0[c] + xp2[c]) + kO2 * (xm1[c] + xp3[c]) +
                 kO3 * (xm2[c] + xp4[c]) + kO4 * (xm3[c] + xp5[c]);
    }
}

// Rebuilds every column of a width x n region at once. The region's rows are copied to work
// once; each output row is then a weighted sum of whole input rows, picked through the same
// symmetric extension as a line's samples.
void VerticalPass(float* region, int stride, int width, int n, float* work) {
    if (n <= 0 || width <= 0) return;
    const int low_count = (n + 1) / 2;
    for (int m = 0; m < n; ++m) {
        std::memcpy(work + static_cast<size_t>(m) * width, region + static_cast<size_t>(m) * stride,
                    width * sizeof(float));
    }
    // Row i of the interleaved line: low row i / 2 or high row i / 2.
    auto row = [&](int i) -> const float* {
        const int k = Reflect(i, n);
        const int source = (k % 2 == 0) ? k / 2 : low_count + k / 2;
        return work + static_cast<size_t>(source) * width;
    };
    for (int m = 0; m < n; m += 2) {
        const float* x[9];
        for (int t = 0; t < 9; ++t) x[t] = row(m - 3 + t);
        float* even = region + static_cast<size_t>(m) * stride;
        if (m + 1 < n) {
            RowPair(even, even + stride, x, width);
        } else {
            EvenRow(even, x[0], x[1], x[2], x[3], x[4], x[5], x[6], width);
        }
    }
}

constexpr int kMaxLine = 720;

// Rebuilds each of rows rows of n samples from its low and high halves.
void HorizontalPass(float* region, int stride, int n, int rows) {
    if (n <= 0 || n > kMaxLine) return;
    std::array<float, (kMaxLine + 1) / 2 + 2 * kHalfMargin> low_line;
    std::array<float, kMaxLine / 2 + 2 * kHalfMargin> high_line;
    float* low = low_line.data() + kHalfMargin;
    float* high = high_line.data() + kHalfMargin;
    const int low_count = (n + 1) / 2;
    for (int r = 0; r < rows; ++r) {
        float* line = region + static_cast<size_t>(r) * stride;
        std::memcpy(low, line, low_count * sizeof(float));
        std::memcpy(high, line + low_count, (n / 2) * sizeof(float));
        ExtendHalves(low, high, n);
        SynthesiseHalves(low, high, n, line);
    }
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

#include "control/decoder/reconstruction.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

#include "control/decoder/kernels.h"
#include "control/decoder/sample_math.h"

// The sample loops are the kernels of the instruction set in use (kernels.h); here the lines
// and regions are laid out for them, the symmetric extension done once per line or region.
// Every sum keeps the operand order of the plain filter formula, so the results are the same
// floats a scalar loop gives.

namespace quorvex::decoder {

void DequantiseBand(const BandDescriptor& band, float bin_width, const int16_t* coefficients, float* out) {
    const size_t n = static_cast<size_t>(band.width) * band.height;
    if (bin_width == 0.0f) {
        std::fill(out, out + n, 0.0f);
        return;
    }
    for (size_t k = 0; k < n; ++k) out[k] = static_cast<float>(coefficients[k]) * bin_width;
}

void PlaceBand(const BandDescriptor& band, const float* values, float* planes) {
    std::memcpy(planes + band.storage_offset, values, static_cast<size_t>(band.width) * band.height * sizeof(float));
}

void ZeroBand(const BandDescriptor& band, float* planes) {
    float* origin = planes + band.storage_offset;
    std::fill(origin, origin + static_cast<size_t>(band.width) * band.height, 0.0f);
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
constexpr int kMaxLine = 720;
constexpr int kMaxHalf = (kMaxLine + 1) / 2 + 2 * kHalfMargin;

// The vector loops run over whole vectors of up to this many samples: the stage loops round
// their widths up, so that no row ends in a scalar remainder. The samples past a row's end are
// computed from whatever lies beyond the inputs' ends (inside the plane buffer) and land where
// nothing reads them before they are overwritten: the slack of the half lines, or the next
// output row, or the padding behind a stage buffer's component (kStagePadding).
constexpr int kVectorSpan = 16;
constexpr int RoundUp(int n, int to) { return (n + to - 1) / to * to; }

// A line is held as its two halves, each with kHalfMargin extended samples on both sides
// (sample_math.h).
//
// Where the extended samples of a line of n come from, worked out once per line length.
class LineExtension {
public:
    explicit LineExtension(int n) : low_count_((n + 1) / 2), high_count_(n / 2) {
        auto source = [n](int i) {
            const int k = Reflect(i, n);
            return Source{k % 2 != 0, k / 2};
        };
        for (int j = 1; j <= kHalfMargin; ++j) {
            slots_[4 * (j - 1) + 0] = {false, -j, source(-2 * j)};
            slots_[4 * (j - 1) + 1] = {true, -j, source(-2 * j + 1)};
            slots_[4 * (j - 1) + 2] = {false, low_count_ - 1 + j, source(2 * (low_count_ - 1 + j))};
            slots_[4 * (j - 1) + 3] = {true, high_count_ - 1 + j, source(2 * (high_count_ - 1 + j) + 1)};
        }
    }

    int low_count() const { return low_count_; }
    int high_count() const { return high_count_; }

    // Fills the margins of both halves; their inner samples are in place.
    void Apply(float* low, float* high) const {
        for (const Slot& s : slots_) {
            const float v = s.from.high ? high[s.from.index] : low[s.from.index];
            (s.high ? high : low)[s.index] = v;
        }
    }

private:
    struct Source {
        bool high;
        int index;
    };
    struct Slot {
        bool high;
        int index;
        Source from;
    };
    int low_count_;
    int high_count_;
    Slot slots_[4 * kHalfMargin];
};

}  // namespace

void SynthesiseLine(float* line, int n, int stride, float* work) {
    if (n <= 0) return;
    const LineExtension extension(n);
    float* low = work + kHalfMargin;
    float* high = low + extension.low_count() + 2 * kHalfMargin;
    for (int j = 0; j < extension.low_count(); ++j) low[j] = line[static_cast<ptrdiff_t>(j) * stride];
    for (int j = 0; j < extension.high_count(); ++j) {
        high[j] = line[static_cast<ptrdiff_t>(extension.low_count() + j) * stride];
    }
    extension.Apply(low, high);
    if (stride == 1) {
        Kernels().synthesise_halves(low, high, n, line);
        return;
    }
    for (int j = 0; j < extension.high_count(); ++j) {
        line[static_cast<ptrdiff_t>(2 * j) * stride] = EvenOutput(low, high, j);
        line[static_cast<ptrdiff_t>(2 * j + 1) * stride] = OddOutput(low, high, j);
    }
    if (n % 2 != 0) line[static_cast<ptrdiff_t>(n - 1) * stride] = EvenOutput(low, high, n / 2);
}

namespace {

// The input rows x[m - 3] .. x[m + 5] around an output row m.
using RowWindow = std::array<const float*, 9>;

// Vertical synthesis of output rows m (into even) and, when odd is given, m + 1, over width
// columns.
void VerticalRows(const DecoderKernels& kernels, const RowWindow& rows, int width, float* even, float* odd) {
    if (width <= 0) return;
    width = RoundUp(width, kVectorSpan);
    if (odd == nullptr) {
        kernels.even_row(even, rows.data(), width);
    } else {
        kernels.row_pair(even, odd, rows.data(), width);
    }
}

// Halves of one line with their margins, for the horizontal synthesis.
struct HalfLine {
    std::array<float, kMaxHalf + 2 * kVectorSpan> low_samples{};
    std::array<float, kMaxHalf + 2 * kVectorSpan> high_samples{};
    float* low() { return low_samples.data() + kHalfMargin; }
    float* high() { return high_samples.data() + kHalfMargin; }
};

// Rows of one component in a buffer.
struct PlaneRows {
    float* origin;
    size_t stride;
    float* row(int r) const { return origin + static_cast<size_t>(r) * stride; }
};

// One stage over one component: the width x n region whose low rows are the previous stage's
// output (ll, its first low_count columns) beside the horizontally high band (hl), and whose
// high rows are the vertically high band (lh) beside the high/high band (hh). The output goes
// to out, never over an input. The vertical synthesis of a row pair goes straight into the
// halves of two lines, which the horizontal synthesis turns into output rows while they are in
// the cache.
void SynthesiseRegion(const DecoderKernels& kernels, PlaneRows ll, PlaneRows hl, PlaneRows lh, PlaneRows hh, int width,
                      int n, PlaneRows out) {
    if (n <= 0 || width <= 0 || width > kMaxLine) return;
    const LineExtension extension(width);
    const int low = extension.low_count();
    HalfLine lines[2];
    for (int m = 0; m < n; m += 2) {
        RowWindow x_low;   // row i of the interleaved column, low-pass columns
        RowWindow x_high;  // and high-pass columns
        for (int t = 0; t < 9; ++t) {
            const int i = m - 3 + t;
            const int k = i >= 0 && i < n ? i : Reflect(i, n);  // no division inside the column
            x_low[t] = k % 2 == 0 ? ll.row(k / 2) : lh.row(k / 2);
            x_high[t] = k % 2 == 0 ? hl.row(k / 2) : hh.row(k / 2);
        }
        const bool pair = m + 1 < n;
        VerticalRows(kernels, x_low, low, lines[0].low(), pair ? lines[1].low() : nullptr);
        VerticalRows(kernels, x_high, width - low, lines[0].high(), pair ? lines[1].high() : nullptr);
        for (int r = 0; r < (pair ? 2 : 1); ++r) {
            extension.Apply(lines[r].low(), lines[r].high());
            kernels.synthesise_halves(lines[r].low(), lines[r].high(), RoundUp(width, 2 * kVectorSpan), out.row(m + r));
        }
    }
}

// The horizontal pass alone (the last stage at level 0): low halves from the previous stage's
// output, high halves from the level-0 band, results to out. Both sources hold their rows one
// after the other, so the halves are extended where they lie: the margins before a row are the
// end of the row before it, no longer needed (or the spare samples before the first), and the
// two samples after it, the start of the next row, are put back after the row is done.
void SynthesiseRows(const DecoderKernels& kernels, PlaneRows ll, PlaneRows h, int n, int rows, PlaneRows out) {
    if (n <= 0 || n > kMaxLine) return;
    const LineExtension extension(n);
    const int low_count = extension.low_count();
    const int high_count = extension.high_count();
    for (int r = 0; r < rows; ++r) {
        float* low = ll.row(r);
        float* high = h.row(r);
        float after[2 * kHalfMargin];
        std::memcpy(after, low + low_count, kHalfMargin * sizeof(float));
        std::memcpy(after + kHalfMargin, high + high_count, kHalfMargin * sizeof(float));
        extension.Apply(low, high);
        kernels.synthesise_halves(low, high, n, out.row(r));
        std::memcpy(low + low_count, after, kHalfMargin * sizeof(float));
        std::memcpy(high + high_count, after + kHalfMargin, kHalfMargin * sizeof(float));
    }
}

constexpr int kPlaneOrder[3] = {kRed, kBlue, kLuma};

}  // namespace

// The components are independent, so each stage runs component by component (Cr, Cb, Y),
// each vertical and horizontal pass interleaved row pair by row pair: the same sums over the
// same inputs as the passes run one after the other. Stage k writes to stage buffer k % 2,
// which stage k - 1 reads its low-pass part from.
void InverseTransform(const FieldLayout& layout, float* planes) {
    const DecoderKernels& kernels = Kernels();
    const auto& x = layout.x;
    const auto& y = layout.y;
    auto rows_at = [&](int32_t offset, int stride) { return PlaneRows{planes + offset, static_cast<size_t>(stride)}; };
    auto stage_rows = [&](int k, int c) {
        return rows_at(layout.stage_offset[k % 2][c],
                       c == kLuma ? layout.stage_luma_stride : layout.stage_chroma_stride);
    };
    // The band of a level and component that lies at the left (x 0) or not, at the top or not.
    auto band_rows = [&](int level, int c, bool left, bool top) {
        for (const BandDescriptor& b : layout.bands) {
            if (b.level == level && b.component == c && (b.x == 0) == left && (b.y == 0) == top) {
                return rows_at(b.storage_offset, b.width);
            }
        }
        return PlaneRows{nullptr, 0};  // cannot happen for a level at or above the scale level
    };
    auto width_at = [&](int c, int k) { return x[k + (c == kLuma ? 0 : 1)]; };
    for (int k = 4; k >= 1 && k >= layout.scale_level; --k) {
        for (int c : kPlaneOrder) {
            const PlaneRows ll = k == 4 ? band_rows(5, c, true, true) : stage_rows(k + 1, c);
            SynthesiseRegion(kernels, ll, band_rows(k, c, false, true), band_rows(k, c, true, false),
                             band_rows(k, c, false, false), width_at(c, k), y[k - 1], stage_rows(k, c));
        }
    }
    if (layout.scale_level == 0) {
        for (int c : kPlaneOrder) {
            const PlaneRows field =
                rows_at(layout.field_offset[c], c == kLuma ? layout.luma_stride : layout.chroma_stride);
            SynthesiseRows(kernels, stage_rows(1, c), band_rows(0, c, false, true), width_at(c, 0), y[0], field);
        }
    }
}

}  // namespace quorvex::decoder

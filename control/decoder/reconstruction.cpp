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

// The vector loops run over whole vectors of up to this many samples (the set's span): the
// stage loops round their widths up, so that no row ends in a scalar remainder. The samples past a row's end are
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
    width = RoundUp(width, kernels.span);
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
// high rows are the vertically high band (lh) beside the high/high band (hh). The vertical
// synthesis of a row pair goes straight into the halves of two lines, which the horizontal
// synthesis turns into output rows while they are in the cache.
class Region {
public:
    Region(PlaneRows ll, PlaneRows hl, PlaneRows lh, PlaneRows hh, int width, int n)
        : ll_(ll), hl_(hl), lh_(lh), hh_(hh), width_(width), n_(n), extension_(width) {}

    // False when there is nothing to synthesise.
    bool Valid() const { return n_ > 0 && width_ > 0 && width_ <= kMaxLine; }
    int rows() const { return n_; }

    // Output rows m (even) and m + 1, when there is one, in whole vectors: the samples past the
    // row's end land in the slack behind each output row. The outputs are never over an input.
    void RowPair(const DecoderKernels& kernels, int m, float* even, float* odd) {
        RowWindow x_low;   // row i of the interleaved column, low-pass columns
        RowWindow x_high;  // and high-pass columns
        for (int t = 0; t < 9; ++t) {
            const int i = m - 3 + t;
            const int k = i >= 0 && i < n_ ? i : Reflect(i, n_);  // no division inside the column
            x_low[t] = k % 2 == 0 ? ll_.row(k / 2) : lh_.row(k / 2);
            x_high[t] = k % 2 == 0 ? hl_.row(k / 2) : hh_.row(k / 2);
        }
        const bool pair = m + 1 < n_;
        const int low = extension_.low_count();
        VerticalRows(kernels, x_low, low, lines_[0].low(), pair ? lines_[1].low() : nullptr);
        VerticalRows(kernels, x_high, width_ - low, lines_[0].high(), pair ? lines_[1].high() : nullptr);
        for (int r = 0; r < (pair ? 2 : 1); ++r) {
            extension_.Apply(lines_[r].low(), lines_[r].high());
            kernels.synthesise_halves(lines_[r].low(), lines_[r].high(), RoundUp(width_, 2 * kernels.span),
                                      r == 0 ? even : odd);
        }
    }

private:
    PlaneRows ll_, hl_, lh_, hh_;
    int width_;
    int n_;
    LineExtension extension_;
    HalfLine lines_[2];
};

void SynthesiseRegion(const DecoderKernels& kernels, Region& region, PlaneRows out) {
    if (!region.Valid()) return;
    for (int m = 0; m < region.rows(); m += 2) region.RowPair(kernels, m, out.row(m), out.row(m + 1));
}

// One row of the horizontal pass alone (the last stage at level 0): low half from the previous
// stage's output, high half from the level-0 band, result to out. Both sources hold their rows
// one after the other, so the halves are extended where they lie, over the end of the row
// before and the start of the row after, which are put back after the row is done: the planes
// read the same afterwards.
void SynthesiseRowInPlace(const DecoderKernels& kernels, const LineExtension& extension, float* low, float* high, int n,
                          float* out) {
    float* const edges[4] = {low - kHalfMargin, low + extension.low_count(), high - kHalfMargin,
                             high + extension.high_count()};
    float saved[4][kHalfMargin];
    for (int k = 0; k < 4; ++k) std::memcpy(saved[k], edges[k], sizeof saved[k]);
    extension.Apply(low, high);
    kernels.synthesise_halves(low, high, n, out);
    for (int k = 0; k < 4; ++k) std::memcpy(edges[k], saved[k], sizeof saved[k]);
}

constexpr int kPlaneOrder[3] = {kRed, kBlue, kLuma};

PlaneRows RowsAt(float* planes, int32_t offset, int stride) {
    return PlaneRows{planes + offset, static_cast<size_t>(stride)};
}

PlaneRows StageRows(const FieldLayout& layout, float* planes, int k, int c) {
    return RowsAt(planes, layout.stage_offset[k % 2][c],
                  c == kLuma ? layout.stage_luma_stride : layout.stage_chroma_stride);
}

// The band of a level and component that lies at the left (x 0) or not, at the top or not.
PlaneRows BandRows(const FieldLayout& layout, float* planes, int level, int c, bool left, bool top) {
    for (const BandDescriptor& b : layout.bands) {
        if (b.level == level && b.component == c && (b.x == 0) == left && (b.y == 0) == top) {
            return RowsAt(planes, b.storage_offset, b.width);
        }
    }
    return PlaneRows{nullptr, 0};  // cannot happen for a level at or above the scale level
}

int WidthAt(const FieldLayout& layout, int c, int k) { return layout.x[k + (c == kLuma ? 0 : 1)]; }

Region StageRegion(const FieldLayout& layout, float* planes, int k, int c) {
    const PlaneRows ll = k == 4 ? BandRows(layout, planes, 5, c, true, true) : StageRows(layout, planes, k + 1, c);
    return Region(ll, BandRows(layout, planes, k, c, false, true), BandRows(layout, planes, k, c, true, false),
                  BandRows(layout, planes, k, c, false, false), WidthAt(layout, c, k), layout.y[k - 1]);
}

// The stage the picture comes out of: the scale level's (its horizontal pass alone at level 0),
// none at level 5.
int LastStage(const FieldLayout& layout) { return layout.scale_level <= 4 ? layout.scale_level : 5; }

// The components are independent, so each stage runs component by component (Cr, Cb, Y),
// each vertical and horizontal pass interleaved row pair by row pair: the same sums over the
// same inputs as the passes run one after the other. Stage k writes to stage buffer k % 2,
// which stage k - 1 reads its low-pass part from.
// Here stages first down to last (none above level 4 or below level 1).
void RunStages(const FieldLayout& layout, float* planes, int first, int last) {
    const DecoderKernels& kernels = Kernels();
    for (int k = std::min(first, 4); k >= 1 && k >= last; --k) {
        for (int c : kPlaneOrder) {
            Region region = StageRegion(layout, planes, k, c);
            SynthesiseRegion(kernels, region, StageRows(layout, planes, k, c));
        }
    }
}

}  // namespace

void InverseTransformStages(const FieldLayout& layout, float* planes) {
    RunStages(layout, planes, 4, LastStage(layout) + 1);
}

namespace {

// Field rows of every component, the components' rows taken in turn.
template <class Take>
bool ForEachFieldRow(const FieldLayout& layout, float* planes, Take take) {
    if (layout.scale_level != 0) return true;
    const DecoderKernels& kernels = Kernels();
    struct Component {
        PlaneRows low, high;
        int width;
        LineExtension extension;
    };
    auto component = [&](int c) {
        const int width = WidthAt(layout, c, 0);
        return Component{StageRows(layout, planes, 1, c), BandRows(layout, planes, 0, c, false, true), width,
                         LineExtension(width)};
    };
    const Component components[3] = {component(kLuma), component(kBlue), component(kRed)};
    for (const Component& c : components) {
        if (c.width <= 0 || c.width > kMaxLine) return true;
    }
    const int rows = std::min(layout.y[0], layout.field_height);  // the coded rows past the field are not needed
    for (int r = 0; r < rows; ++r) {
        // Component k (luma, Cb, Cr) into out; whole_vectors: rounded up as in SynthesiseRegion
        // (the samples past the row's end land in out's slack).
        auto synthesise = [&](int k, float* out, bool whole_vectors) {
            const Component& c = components[k];
            const int n = whole_vectors ? RoundUp(c.width, 2 * kernels.span) : c.width;
            SynthesiseRowInPlace(kernels, c.extension, c.low.row(r), c.high.row(r), n, out);
        };
        if (!take(r, synthesise)) return false;
    }
    return true;
}

// The last stage above level 0, row pair by row pair, the three components in turn.
bool ForEachStageRowPair(const FieldLayout& layout, float* planes, PictureRowSink& sink) {
    const DecoderKernels& kernels = Kernels();
    const int k = layout.scale_level;
    Region regions[3] = {StageRegion(layout, planes, k, kLuma), StageRegion(layout, planes, k, kBlue),
                         StageRegion(layout, planes, k, kRed)};
    for (const Region& region : regions) {
        if (!region.Valid()) return true;  // as SynthesiseRegion: nothing to synthesise
    }
    alignas(64) float lines[2][3][kMaxLine + 2 * kVectorSpan];
    for (int m = 0; m < regions[0].rows(); m += 2) {
        for (int c = 0; c < 3; ++c) regions[c].RowPair(kernels, m, lines[0][c], lines[1][c]);
        for (int r = m; r < std::min(m + 2, regions[0].rows()); ++r) {
            const auto& row = lines[r - m];
            if (!sink.Take(r, row[0], row[1], row[2])) return false;
        }
    }
    return true;
}

}  // namespace

void FinishLastStage(const FieldLayout& layout, float* planes) {
    if (layout.scale_level >= 1) {
        RunStages(layout, planes, layout.scale_level, layout.scale_level);
        return;
    }
    const PlaneRows field[3] = {RowsAt(planes, layout.field_offset[kLuma], layout.luma_stride),
                                RowsAt(planes, layout.field_offset[kBlue], layout.chroma_stride),
                                RowsAt(planes, layout.field_offset[kRed], layout.chroma_stride)};
    ForEachFieldRow(layout, planes, [&](int r, auto synthesise) {
        for (int k = 0; k < 3; ++k) synthesise(k, field[k].row(r), false);
        return true;
    });
}

void InverseTransform(const FieldLayout& layout, float* planes) {
    InverseTransformStages(layout, planes);
    FinishLastStage(layout, planes);
}

bool SynthesisePictureRows(const FieldLayout& layout, float* planes, PictureRowSink& sink) {
    if (layout.scale_level >= 1) return ForEachStageRowPair(layout, planes, sink);
    alignas(64) float lines[3][kMaxLine + 2 * kVectorSpan];
    return ForEachFieldRow(layout, planes, [&](int r, auto synthesise) {
        for (int k = 0; k < 3; ++k) synthesise(k, lines[k], true);
        return sink.Take(r, lines[0], lines[1], lines[2]);
    });
}

}  // namespace quorvex::decoder

#include "tools/quorvex-sim/encoder/forward_transform.h"

#include "tools/quorvex-sim/encoder/analysis_filter.h"

namespace quorvex::encoder {
namespace {

void SplitRows(float* plane, int stride, int width, int height) {
    for (int r = 0; r < height; ++r) AnalyseLine(plane + std::ptrdiff_t(r) * stride, width, 1);
}

void SplitColumns(float* plane, int stride, int width, int height) {
    for (int c = 0; c < width; ++c) AnalyseLine(plane + c, height, stride);
}

}  // namespace

void ForwardTransform(const BandLayout& layout, YccPlanes& planes) {
    // Finest level first; the decoder undoes them coarsest first, vertical before horizontal,
    // so each stage here splits the rows before the columns.
    for (int k = layout.Scale(); k <= 4; ++k) {
        for (int component = 0; component < 3; ++component) {
            const int shift = component == 0 ? 0 : 1;
            float* plane = planes.Plane(component);
            const int stride = planes.Stride(component);
            if (k == 0) {
                SplitRows(plane, stride, layout.X(shift), layout.Y(0));
                continue;
            }
            const int width = layout.X(k + shift);
            const int height = layout.Y(k - 1);
            SplitRows(plane, stride, width, height);
            SplitColumns(plane, stride, width, height);
        }
    }
}

}  // namespace quorvex::encoder

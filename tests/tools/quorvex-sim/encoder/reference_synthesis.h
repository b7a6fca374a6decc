#pragma once
// A plain, slow rebuild of what the encoder splits, written from the decoder's description
// (interleave, mirror about the end samples, the nine synthesis taps, coarsest stage first,
// columns before rows), so that the encoder's analysis is checked against it and not
// against itself.
#include <cstddef>
#include <vector>

#include "tools/quorvex-sim/encoder/band_layout.h"
#include "tools/quorvex-sim/encoder/colour_space.h"

namespace quorvex::encoder::testing {

// The synthesis taps as the codec states them (32-bit floats).
inline constexpr float kE[4] = {1.1150859594345093f, -0.5337280035018921f, -0.05754400044679642f,
                                0.03372799977660179f};
inline constexpr float kO[5] = {1.2058980464935303f, 0.5912719964981079f, -0.15644599497318268f,
                                -0.09127199649810791f, 0.05349799990653992f};

// Rebuilds a line of n samples from its low half followed by its high half (n >= 5).
inline std::vector<double> SynthesiseLine(const std::vector<double>& halves) {
    const int n = static_cast<int>(halves.size());
    const int low = (n + 1) / 2;
    std::vector<double> x(n + 8);
    double* v = x.data() + 3;  // v[-3] .. v[n + 3]
    for (int j = 0; j < low; ++j) v[2 * j] = halves[j];
    for (int j = 0; j < n - low; ++j) v[2 * j + 1] = halves[low + j];
    for (int i = 1; i <= 3; ++i) v[-i] = v[i];
    for (int i = 1; i <= 4; ++i) v[n - 1 + i] = v[n - 1 - i];
    std::vector<double> y(n);
    for (int m = 0; m < n; ++m) {
        if (m % 2 == 0) {
            y[m] = kE[0] * v[m] + kE[1] * (v[m - 1] + v[m + 1]) + kE[2] * (v[m - 2] + v[m + 2]) +
                   kE[3] * (v[m - 3] + v[m + 3]);
        } else {
            y[m] = kO[0] * v[m] + kO[1] * (v[m - 1] + v[m + 1]) + kO[2] * (v[m - 2] + v[m + 2]) +
                   kO[3] * (v[m - 3] + v[m + 3]) + kO[4] * (v[m - 4] + v[m + 4]);
        }
    }
    return y;
}

// Inverse of ForwardTransform on one plane: stages from level 4 down to the scale level.
inline void InversePlane(const BandLayout& layout, int component, float* plane, int stride) {
    const int shift = component == 0 ? 0 : 1;
    auto line = [&](float* first, int n, std::ptrdiff_t step) {
        std::vector<double> h(n);
        for (int i = 0; i < n; ++i) h[i] = first[i * step];
        const std::vector<double> y = SynthesiseLine(h);
        for (int i = 0; i < n; ++i) first[i * step] = static_cast<float>(y[i]);
    };
    for (int k = 4; k >= layout.Scale(); --k) {
        const int width = layout.X(k + shift);
        const int height = k == 0 ? layout.Y(0) : layout.Y(k - 1);
        if (k > 0)
            for (int c = 0; c < width; ++c) line(plane + c, height, stride);
        for (int r = 0; r < height; ++r) line(plane + std::ptrdiff_t(r) * stride, width, 1);
    }
}

}  // namespace quorvex::encoder::testing

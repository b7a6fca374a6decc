#pragma once
// One-dimensional forward wavelet step: the 9/7 analysis pair that exactly undoes the codec's
// synthesis filters (the decoder rebuilds a line from its low and high halves with them).
#include <array>
#include <cstddef>

namespace quorvex::encoder {

// Symmetric taps, centre first. The low-pass runs over 9 samples centred on each even
// sample, the high-pass over 7 samples centred on each odd sample. They were obtained as the
// least-squares solution of the perfect-reconstruction equations for the codec's synthesis
// taps (residual 2e-7); the synthesis taps follow back from them as
// low synthesis[n] = 2 (-1)^n highAnalysis[n], high synthesis[n] = 2 (-1)^n lowAnalysis[n].
inline constexpr std::array<double, 5> kLowAnalysis = {
    0.6029494093142774, 0.2668641652061455, -0.07822308236421549, -0.01686411896245696,
    0.0267488606984441};
inline constexpr std::array<double, 4> kHighAnalysis = {
    0.5575433196842543, -0.29563617481868537, -0.028772039943931058, 0.04563612686522274};

// Longest line the transform meets (a coded field is at most 736 samples wide).
constexpr int kMaxLine = 768;

// Splits the n samples line[0], line[stride], ... into (n + 1) / 2 low-pass samples followed by
// n / 2 high-pass samples, in place. The line is mirrored about its end samples. 1 <= n <= kMaxLine.
void AnalyseLine(float* line, int n, std::ptrdiff_t stride);

}  // namespace quorvex::encoder

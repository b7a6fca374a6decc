#pragma once
// The per-sample formulas of the synthesis filter and the colour conversion, shared by the
// kernels of every instruction set and the plain paths. Internal linkage on purpose: each
// instruction-set build keeps its own copies, so the linker never hands baseline code a copy
// compiled for AVX2.
#include <bit>
#include <cstdint>

#include "control/decoder/picture_output.h"
#include "control/decoder/reconstruction.h"

namespace quorvex::decoder {
namespace {

// A line held as its two extended halves: low[j] is interleaved sample 2j, high[j] sample
// 2j + 1. Every output sample then has the same formula:
//   y[2j]     = E0 L[j] + E1 (H[j-1] + H[j]) + E2 (L[j-1] + L[j+1]) + E3 (H[j-2] + H[j+1])
//   y[2j + 1] = O0 H[j] + O1 (L[j] + L[j+1]) + O2 (H[j-1] + H[j+1]) + O3 (L[j-1] + L[j+2])
//               + O4 (H[j-2] + H[j+2])
// which is the interleaved filter with its neighbours x[m -+ 1..4] renamed, in the same order.
inline float EvenOutput(const float* __restrict low, const float* __restrict high, int j) {
    return kE0 * low[j] + kE1 * (high[j - 1] + high[j]) + kE2 * (low[j - 1] + low[j + 1]) +
           kE3 * (high[j - 2] + high[j + 1]);
}
inline float OddOutput(const float* __restrict low, const float* __restrict high, int j) {
    return kO0 * high[j] + kO1 * (low[j] + low[j + 1]) + kO2 * (high[j - 1] + high[j + 1]) +
           kO3 * (low[j - 1] + low[j + 2]) + kO4 * (high[j - 2] + high[j + 2]);
}

inline Rgb ToRgb(float y, float cb, float cr) {
    const float luma = ((y + 114.0f) * 0.883f) * 1.164f;
    return Rgb{luma + 1.596f * cr, luma - 0.391f * cb - 0.813f * cr, luma + 2.0f * cb};
}

// Bitwise and: no branch, so that loops calling it vectorise.
inline bool InRange(float v) { return (v >= -255.0f) & (v <= 511.0f); }

// Adding 1.5 x 2^23 to a value of magnitude below 2^22 rounds it half to even (the default
// rounding mode) into the low mantissa bits; it vectorises where lrint does not.
constexpr float kRoundingMagic = 12582912.0f;

// The rounded value as an integer, read from the mantissa bits. Meaningless (but defined)
// beyond 2^22: only for values that pass the range check.
inline int32_t RoundedInRange(float v) {
    return static_cast<int32_t>(std::bit_cast<uint32_t>(v + kRoundingMagic) - std::bit_cast<uint32_t>(kRoundingMagic));
}

// The clamp table over a rounded in-range value: 1..254.
inline uint32_t LevelInRange(float v) {
    const int32_t r = RoundedInRange(v);
    const int32_t at_least_1 = r < 1 ? 1 : r;
    return static_cast<uint32_t>(at_least_1 > 254 ? 254 : at_least_1);
}

}  // namespace
}  // namespace quorvex::decoder

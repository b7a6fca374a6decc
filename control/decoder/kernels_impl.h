// The body of every instruction-set build of the decoder's kernels: each kernels_<set>.cpp
// defines QV_KERNEL_TABLE, QV_KERNEL_ISA and QV_KERNEL_NAME and includes this file, and is
// compiled with that set's flags. The loops are written for the auto-vectoriser: restrict-
// qualified pointers, contiguous arrays, no branches inside the sample loops. Everything here
// has internal linkage but the table.
#include <cstddef>
#include <cstdint>

#include "control/decoder/kernels.h"
#include "control/decoder/sample_math.h"

namespace quorvex::decoder {
namespace {

void SynthesiseHalves(const float* __restrict low, const float* __restrict high, int n, float* __restrict out) {
    const int pairs = n / 2;
    for (int j = 0; j < pairs; ++j) {
        out[2 * j] = EvenOutput(low, high, j);
        out[2 * j + 1] = OddOutput(low, high, j);
    }
    if (n % 2 != 0) out[n - 1] = EvenOutput(low, high, pairs);
}

void EvenRow(float* __restrict out, const float* const* rows, int width) {
    const float* __restrict xm3 = rows[0];
    const float* __restrict xm2 = rows[1];
    const float* __restrict xm1 = rows[2];
    const float* __restrict x0 = rows[3];
    const float* __restrict xp1 = rows[4];
    const float* __restrict xp2 = rows[5];
    const float* __restrict xp3 = rows[6];
    for (int c = 0; c < width; ++c) {
        out[c] = kE0 * x0[c] + kE1 * (xm1[c] + xp1[c]) + kE2 * (xm2[c] + xp2[c]) + kE3 * (xm3[c] + xp3[c]);
    }
}

void RowPair(float* __restrict even, float* __restrict odd, const float* const* rows, int width) {
    const float* __restrict xm3 = rows[0];
    const float* __restrict xm2 = rows[1];
    const float* __restrict xm1 = rows[2];
    const float* __restrict x0 = rows[3];
    const float* __restrict xp1 = rows[4];
    const float* __restrict xp2 = rows[5];
    const float* __restrict xp3 = rows[6];
    const float* __restrict xp4 = rows[7];
    const float* __restrict xp5 = rows[8];
    for (int c = 0; c < width; ++c) {
        even[c] = kE0 * x0[c] + kE1 * (xm1[c] + xp1[c]) + kE2 * (xm2[c] + xp2[c]) + kE3 * (xm3[c] + xp3[c]);
        odd[c] = kO0 * xp1[c] + kO1 * (x0[c] + xp2[c]) + kO2 * (xm1[c] + xp3[c]) + kO3 * (xm2[c] + xp4[c]) +
                 kO4 * (xm3[c] + xp5[c]);
    }
}

constexpr int kMaxRowPixels = 720;

// One pixel to a blue-green-red word (blue in the low byte), clamped; out_of_range collects
// whether any channel lay outside -255..511 (NaN included).
inline uint32_t PackPixel(float y, float cb, float cr, uint32_t& out_of_range) {
    const Rgb rgb = ToRgb(y, cb, cr);
    out_of_range |= static_cast<uint32_t>(!InRange(rgb.red)) | static_cast<uint32_t>(!InRange(rgb.green)) |
                    static_cast<uint32_t>(!InRange(rgb.blue));
    return LevelInRange(rgb.blue) | LevelInRange(rgb.green) << 8 | LevelInRange(rgb.red) << 16;
}

// The whole row is converted and checked before any byte is stored.
bool ConvertRow(const float* __restrict luma, const float* __restrict cb, const float* __restrict cr, int width,
                uint8_t* __restrict out) {
    uint32_t packed_row[kMaxRowPixels];
    uint32_t* __restrict packed = packed_row;
    if (width > kMaxRowPixels) width = kMaxRowPixels;
    const int pairs = width / 2;
    uint32_t out_of_range = 0;
    for (int j = 0; j < pairs; ++j) {  // two pixels share one chroma sample
        packed[2 * j] = PackPixel(luma[2 * j], cb[j], cr[j], out_of_range);
        packed[2 * j + 1] = PackPixel(luma[2 * j + 1], cb[j], cr[j], out_of_range);
    }
    if (width % 2 != 0) packed[width - 1] = PackPixel(luma[width - 1], cb[pairs], cr[pairs], out_of_range);
    if (out_of_range != 0) return false;
    for (int x = 0; x < width; ++x) {
        out[3 * x] = static_cast<uint8_t>(packed[x]);
        out[3 * x + 1] = static_cast<uint8_t>(packed[x] >> 8);
        out[3 * x + 2] = static_cast<uint8_t>(packed[x] >> 16);
    }
    return true;
}

}  // namespace

extern const DecoderKernels QV_KERNEL_TABLE;
const DecoderKernels QV_KERNEL_TABLE = {QV_KERNEL_ISA, QV_KERNEL_NAME, SynthesiseHalves,
                                        EvenRow,       RowPair,        ConvertRow};

}  // namespace quorvex::decoder

#pragma once
// The decoder's sample loops, built once per instruction set and reached through a table of
// function pointers. The table in use is chosen once, at first use, from the processor's
// features (the widest set it has), or forced by QUORVEX_DECODER_KERNELS=scalar|sse2|avx2|avx512
// in the environment or by SelectKernels. Every set does the same float operations in the same
// order (no fused multiply-add), so all of them give the same bits; the bit-exact test runs each
// set the processor has against the scalar reference. No allocation; the table may be switched
// while no field is being decoded (tests and benchmarks).
#include <cstddef>
#include <cstdint>
#include <vector>

namespace quorvex::decoder {

enum class KernelIsa { kScalar, kSse2, kAvx2, kAvx512 };

struct DecoderKernels {
    KernelIsa isa;
    const char* name;
    // Floats per vector of the set (1 for the scalar one, 16 at most): callers round the
    // widths they pass up to whole vectors of it, so that no row ends in a scalar remainder.
    int span;
    // n output samples of a line from its halves extended by two samples on both sides:
    // low[j] is interleaved sample 2j, high[j] sample 2j + 1.
    void (*synthesise_halves)(const float* low, const float* high, int n, float* out);
    // The even output row m from input rows x[m - 3] .. x[m + 3] (rows[0..6]).
    void (*even_row)(float* even, const float* const* rows, int width);
    // Output rows m (even) and m + 1 (odd) from input rows x[m - 3] .. x[m + 5] (rows[0..8]).
    void (*row_pair)(float* even, float* odd, const float* const* rows, int width);
    // One picture row to blue-green-red bytes: pixel x takes luma[x] and the chroma samples
    // x / 2. False, with nothing stored, when a colour value lies outside -255..511.
    bool (*convert_row)(const float* luma, const float* cb, const float* cr, int width, uint8_t* out);
};

// The table in use.
const DecoderKernels& Kernels();

// Every set this processor can run, the scalar one first.
std::vector<KernelIsa> SupportedKernelIsas();
const DecoderKernels& KernelsFor(KernelIsa isa);  // the table itself, whether supported or not

// Makes a set the one in use; false (nothing changed) when the processor lacks it.
bool SelectKernels(KernelIsa isa);
const char* KernelIsaName(KernelIsa isa);

}  // namespace quorvex::decoder

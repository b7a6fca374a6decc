// The body of every instruction-set build of the decoder's kernels: each kernels_<set>.cpp
// defines QV_KERNEL_TABLE, QV_KERNEL_ISA and QV_KERNEL_NAME and includes this file, and is
// compiled with that set's flags. The loops are written for the auto-vectoriser: restrict-
// qualified pointers, contiguous arrays, no branches inside the sample loops. Everything here
// has internal linkage but the table.
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__AVX2__)
// gcc 12's AVX-512 intrinsics start from an undefined vector, which -Wmaybe-uninitialized takes
// for a fault of the caller (gcc bug 105593).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#include <immintrin.h>
#endif

#include "control/decoder/kernels.h"
#include "control/decoder/sample_math.h"

namespace quorvex::decoder {
namespace {

void SynthesiseHalves(const float* __restrict low, const float* __restrict high, int n, float* __restrict out) {
    const int pairs = n / 2;
    // Two vectors per step: whole pictures measured 5 to 10 % faster on the AVX2 and
    // AVX-512 builds (the unroll changes nothing in the sums).
#pragma GCC unroll 2
    for (int j = 0; j < pairs; ++j) {
        out[2 * j] = EvenOutput(low, high, j);
        out[2 * j + 1] = OddOutput(low, high, j);
    }
    if (n % 2 != 0) out[n - 1] = EvenOutput(low, high, pairs);
}

// Even output row m and, with kWithOdd, the odd row m + 1 below it, from the input rows
// x[m - 3] .. x[m + 5]: one pass over the columns for both.
template <bool kWithOdd>
void VerticalStep(float* __restrict even, float* __restrict odd, const float* const* rows, int width) {
    const float* __restrict xm3 = rows[0];
    const float* __restrict xm2 = rows[1];
    const float* __restrict xm1 = rows[2];
    const float* __restrict x0 = rows[3];
    const float* __restrict xp1 = rows[4];
    const float* __restrict xp2 = rows[5];
    const float* __restrict xp3 = rows[6];
    const float* __restrict xp4 = rows[kWithOdd ? 7 : 6];  // an even row alone has seven
    const float* __restrict xp5 = rows[kWithOdd ? 8 : 6];
#pragma GCC unroll 2  // as in SynthesiseHalves; measured a few % on the AVX2 build
    for (int c = 0; c < width; ++c) {
        even[c] = kE0 * x0[c] + kE1 * (xm1[c] + xp1[c]) + kE2 * (xm2[c] + xp2[c]) + kE3 * (xm3[c] + xp3[c]);
        if constexpr (kWithOdd) {
            odd[c] = kO0 * xp1[c] + kO1 * (x0[c] + xp2[c]) + kO2 * (xm1[c] + xp3[c]) + kO3 * (xm2[c] + xp4[c]) +
                     kO4 * (xm3[c] + xp5[c]);
        }
    }
}

void EvenRow(float* even, const float* const* rows, int width) { VerticalStep<false>(even, nullptr, rows, width); }
void RowPair(float* even, float* odd, const float* const* rows, int width) {
    VerticalStep<true>(even, odd, rows, width);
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

#if defined(__AVX2__)
// Vectors of pixels: each chroma sample is spread to its two pixels as it is loaded (one
// shuffle per vector; the terms formed from the spread samples are the same floats); the
// values (checked to lie in -255..511) are rounded with the default rounding, half to even,
// packed to bytes with saturation to 0..255 and clamped to 1..254 there (clamping commutes
// with rounding); the blue, green and red bytes of four pixels go to twelve bytes by one
// shuffle. The per-width parts are in the two lane types below.
struct Avx2Lanes {
    using Floats = __m256;
    using Ints = __m256i;
    using Check = __m256;  // all ones where a value left the colour range
    static constexpr int kPixels = 8;
    static Floats Load(const float* p) { return _mm256_loadu_ps(p); }
    static Floats Splat(float v) { return _mm256_set1_ps(v); }
    static Check NoFault() { return _mm256_setzero_ps(); }
    static bool Any(Check c) { return _mm256_movemask_ps(c) != 0; }
    static void CheckRange(Floats v, Check& c) {
        c = _mm256_or_ps(c, _mm256_cmp_ps(v, Splat(-255.0f), _CMP_NGE_UQ));
        c = _mm256_or_ps(c, _mm256_cmp_ps(v, Splat(511.0f), _CMP_NLE_UQ));
    }
    static Ints Round(Floats v) { return _mm256_cvtps_epi32(v); }
    // From the samples p[0..7]: p0 p0 p1 p1 .. p3 p3, and p4 p4 .. p7 p7 into high; one
    // shuffle per vector.
    static Floats LoadSpread(const float* p, Floats& high) {
        const __m256i pairs = _mm256_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3);
        high = _mm256_permutevar8x32_ps(_mm256_castps128_ps256(_mm_loadu_ps(p + 4)), pairs);
        return _mm256_permutevar8x32_ps(_mm256_castps128_ps256(_mm_loadu_ps(p)), pairs);
    }
    // Per 128-bit lane (four pixels): b0..b3 g0..g3 r0..r3 r0..r3, then b g r per pixel;
    // 24 bytes, 28 written.
    static void StoreBgr(const Ints (&level)[3], uint8_t* out) {
        const __m256i saturated =
            _mm256_packus_epi16(_mm256_packs_epi32(level[0], level[1]), _mm256_packs_epi32(level[2], level[2]));
        const __m256i planar = _mm256_min_epu8(_mm256_max_epu8(saturated, _mm256_set1_epi8(1)), _mm256_set1_epi8(-2));
        const __m256i bytes = _mm256_shuffle_epi8(planar, _mm256_broadcastsi128_si256(BgrOrder()));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm256_castsi256_si128(bytes));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 12), _mm256_extracti128_si256(bytes, 1));
    }
    static __m128i BgrOrder() { return _mm_setr_epi8(0, 4, 8, 1, 5, 9, 2, 6, 10, 3, 7, 11, -1, -1, -1, -1); }
};

#if defined(__AVX512F__) && defined(__AVX512BW__)
struct Avx512Lanes {
    using Floats = __m512;
    using Ints = __m512i;
    using Check = __mmask16;
    static constexpr int kPixels = 16;
    static Floats Load(const float* p) { return _mm512_loadu_ps(p); }
    static Floats Splat(float v) { return _mm512_set1_ps(v); }
    static Check NoFault() { return 0; }
    static bool Any(Check c) { return c != 0; }
    static void CheckRange(Floats v, Check& c) {
        c |= _mm512_cmp_ps_mask(v, Splat(-255.0f), _CMP_NGE_UQ) | _mm512_cmp_ps_mask(v, Splat(511.0f), _CMP_NLE_UQ);
    }
    static Ints Round(Floats v) { return _mm512_cvtps_epi32(v); }
    static Floats LoadSpread(const float* p, Floats& high) {
        const __m512i pairs = _mm512_setr_epi32(0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7);
        high = _mm512_permutexvar_ps(pairs, _mm512_castps256_ps512(_mm256_loadu_ps(p + 8)));
        return _mm512_permutexvar_ps(pairs, _mm512_castps256_ps512(_mm256_loadu_ps(p)));
    }
    // 48 bytes, 52 written.
    static void StoreBgr(const Ints (&level)[3], uint8_t* out) {
        const __m512i saturated =
            _mm512_packus_epi16(_mm512_packs_epi32(level[0], level[1]), _mm512_packs_epi32(level[2], level[2]));
        const __m512i planar = _mm512_min_epu8(_mm512_max_epu8(saturated, _mm512_set1_epi8(1)), _mm512_set1_epi8(-2));
        const __m512i bytes = _mm512_shuffle_epi8(planar, _mm512_broadcast_i32x4(Avx2Lanes::BgrOrder()));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm512_castsi512_si128(bytes));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 12), _mm512_extracti32x4_epi32(bytes, 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 24), _mm512_extracti32x4_epi32(bytes, 2));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 36), _mm512_extracti32x4_epi32(bytes, 3));
    }
};
using WidestLanes = Avx512Lanes;
#else
using WidestLanes = Avx2Lanes;
#endif

// One vector of pixels to bytes at out, from their luma and chroma samples (each chroma sample
// spread to its two pixels); the sums in the order of ToRgb.
template <class V>
inline void StorePixels(typename V::Floats y, typename V::Floats cb, typename V::Floats cr, typename V::Check& fault,
                        uint8_t* out) {
    using Floats = typename V::Floats;
    const Floats luma = ((y + V::Splat(114.0f)) * V::Splat(0.883f)) * V::Splat(1.164f);
    const Floats rgb[3] = {luma + V::Splat(2.0f) * cb, (luma - V::Splat(0.391f) * cb) - V::Splat(0.813f) * cr,
                           luma + V::Splat(1.596f) * cr};
    typename V::Ints level[3];
    for (int k = 0; k < 3; ++k) {
        V::CheckRange(rgb[k], fault);
        level[k] = V::Round(rgb[k]);
    }
    V::StoreBgr(level, out);
}

// Steps of two vectors of pixels (one of chroma samples) into row; returns the pixels done. A
// remainder of the even part is done by one more step that ends at its end and overlaps the
// step before: the pixels done twice come out the same, and no scalar pixels are left but an
// odd width's last.
template <class V>
int ConvertVectors(const float* luma, const float* cb, const float* cr, int width, uint8_t* row,
                   uint32_t& out_of_range) {
    constexpr int kStep = 2 * V::kPixels;
    const int even_width = width & ~1;
    typename V::Check fault = V::NoFault();
    if (even_width < kStep) return 0;
    for (int step = 0; step < even_width; step += kStep) {
        const int x = step + kStep <= even_width ? step : even_width - kStep;
        typename V::Floats cb_high, cr_high;
        const typename V::Floats cb_low = V::LoadSpread(cb + x / 2, cb_high);
        const typename V::Floats cr_low = V::LoadSpread(cr + x / 2, cr_high);
        StorePixels<V>(V::Load(luma + x), cb_low, cr_low, fault, row + 3 * x);
        StorePixels<V>(V::Load(luma + x + V::kPixels), cb_high, cr_high, fault, row + 3 * (x + V::kPixels));
    }
    if (V::Any(fault)) out_of_range = 1;
    return even_width;
}
#endif

// The whole row is converted and checked before any byte is stored.
bool ConvertRow(const float* __restrict luma, const float* __restrict cb, const float* __restrict cr, int width,
                uint8_t* __restrict out) {
    if (width > kMaxRowPixels) width = kMaxRowPixels;
    int x = 0;
    uint32_t out_of_range = 0;
#if defined(__AVX2__)
    uint8_t row[3 * kMaxRowPixels + 64];  // the vector stores write a few bytes past the pixels
    x = ConvertVectors<WidestLanes>(luma, cb, cr, width, row, out_of_range);
#else
    uint8_t row[3 * kMaxRowPixels];
#endif
    // The rest (all of it without AVX2) pixel pair by pixel pair, words first, so that the
    // vectoriser takes the arithmetic.
    uint32_t packed_row[kMaxRowPixels];
    uint32_t* __restrict packed = packed_row;
    const int pairs = width / 2;
    for (int j = x / 2; j < pairs; ++j) {  // two pixels share one chroma sample
        packed[2 * j] = PackPixel(luma[2 * j], cb[j], cr[j], out_of_range);
        packed[2 * j + 1] = PackPixel(luma[2 * j + 1], cb[j], cr[j], out_of_range);
    }
    if (width % 2 != 0) packed[width - 1] = PackPixel(luma[width - 1], cb[pairs], cr[pairs], out_of_range);
    if (out_of_range != 0) return false;
    for (; x < width; ++x) {
        row[3 * x] = static_cast<uint8_t>(packed[x]);
        row[3 * x + 1] = static_cast<uint8_t>(packed[x] >> 8);
        row[3 * x + 2] = static_cast<uint8_t>(packed[x] >> 16);
    }
    std::memcpy(out, row, 3 * static_cast<size_t>(width));
    return true;
}

}  // namespace

static_assert(QV_KERNEL_SPAN >= 1 && QV_KERNEL_SPAN <= 16, "the slack behind rows covers vectors of 16 floats");
extern const DecoderKernels QV_KERNEL_TABLE;
const DecoderKernels QV_KERNEL_TABLE = {QV_KERNEL_ISA, QV_KERNEL_NAME, QV_KERNEL_SPAN, SynthesiseHalves,
                                        EvenRow,       RowPair,        ConvertRow};

}  // namespace quorvex::decoder

// The decoder's fast paths against plain references, for every instruction-set build of the
// kernels this processor can run (each test runs once per build, named after it): each kernel
// against the scalar build on random inputs of many sizes and alignments; the inverse transform
// and colour conversion against reference_reconstruction.h (same floats in the planes, same
// bytes in the pictures) for encoded frames of every kind and for random planes with wide values;
// the band decoder's 64-bit bit cursor against modellers written over the reader's own
// ReadBits and DecodeSymbol (same coefficients, errors, offsets and reader state), on encoded
// frames intact and with bits flipped.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "control/decoder/band_parser.h"
#include "control/decoder/kernels.h"
#include "control/decoder/reconstruction.h"
#include "control/decoder/wavelet_decoder.h"
#include "tests/control/decoder/encoded_slot.h"
#include "tests/control/decoder/reference_reconstruction.h"
#include "tools/quorvex-sim/encoder/frame_encoder.h"
#include "tools/quorvex-sim/encoder/scene.h"

namespace quorvex::decoder {

// Failure messages name the build.
void PrintTo(KernelIsa isa, std::ostream* os) { *os << KernelIsaName(isa); }

namespace {

constexpr size_t kPictureBytes = 1'245'184;

constexpr double kSceneTime = 12 * 3600 + 34 * 60 + 56;

// Runs a test with one build of the kernels in use, and the startup choice again afterwards.
class KernelScope {
public:
    explicit KernelScope(KernelIsa isa) : previous_(Kernels().isa) { EXPECT_TRUE(SelectKernels(isa)); }
    ~KernelScope() { SelectKernels(previous_); }
    KernelScope(const KernelScope&) = delete;
    KernelScope& operator=(const KernelScope&) = delete;

private:
    KernelIsa previous_;
};

std::string IsaName(KernelIsa isa) { return KernelIsaName(isa); }

const auto kEveryIsa = ::testing::ValuesIn(SupportedKernelIsas());

// Where the reference transform takes a band: its rectangle of its plane.
float* SpecRow(const BandDescriptor& band, float* planes, int r) {
    return planes + band.plane_offset + size_t(band.y + r) * band.stride + band.x;
}
void PlaceInRectangle(const BandDescriptor& band, const float* values, float* planes) {
    for (int r = 0; r < band.height; ++r)
        std::copy_n(values + size_t(r) * band.width, band.width, SpecRow(band, planes, r));
}
void ZeroRectangle(const BandDescriptor& band, float* planes) {
    for (int r = 0; r < band.height; ++r) std::fill_n(SpecRow(band, planes, r), band.width, 0.f);
}

// The bands of the field at the reader, placed into the reference's planes without the
// transform.
void ParseBands(WaveletDecoder& dec, float* planes) {
    const FrameFields& f = dec.frame();
    const FieldLayout& l = dec.layout();
    auto present = [&](int e) { return (f.presence[e / 8] & (1u << (e % 8))) == 0; };
    int last_present = 0;
    for (int e = 1; e < kBandCount; ++e) {
        if (present(e)) last_present = e;
    }
    std::vector<int16_t> coefficients(kBandSamples);
    std::vector<float> values(kBandSamples);
    for (int e = 0; e < kBandCount; ++e) {
        const BandDescriptor& band = l.bands[kTransmissionOrder[e]];
        const bool wanted = band.level >= l.scale_level;
        if (!present(e)) {
            if (wanted) ZeroRectangle(band, planes);
            continue;
        }
        const BlockHeader header = ReadBlockHeader(dec.reader());
        if (wanted) {
            if (header.zero_band) {
                ZeroRectangle(band, planes);
            } else {
                DecodeBand(dec.reader(), dec.tables(), header.modeller, band.component,
                           uint32_t(band.width) * band.height, coefficients.data());
                DequantiseBand(band, header.bin_width, coefficients.data(), values.data());
                PlaceInRectangle(band, values.data(), planes);
            }
        }
        if (e < last_present) SkipToDelimiter(dec.reader());
    }
}

// The modellers written straight over the reader's calls.
namespace slow {

void ZeroRun(const BitReader& r, int16_t* out, uint32_t& i, uint32_t count, uint32_t run) {
    if (run > count - i) throw DecodeError{kModellerError, r.ByteOffset()};
    for (uint32_t k = 0; k < run; ++k) out[i++] = 0;
}

int16_t Wrap16(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }

void Modeller0(BitReader& r, const HuffmanTable& t, uint32_t count, int16_t* out) {
    uint32_t i = 0;
    while (i < count) {
        const int s = DecodeSymbol(r, t);
        if ((s >= 5 && s <= 127) || (s >= 129 && s <= 251)) {
            out[i++] = static_cast<int16_t>(s - 128);
        } else if (s >= 252) {
            ZeroRun(r, out, i, count, uint32_t(s - 251));
        } else if (s >= 2 && s <= 4) {
            const int bits[] = {4, 8, 12};
            const uint32_t base[] = {5, 21, 277};
            ZeroRun(r, out, i, count, base[s - 2] + ReadBits(r, bits[s - 2]));
        } else if (s == 0) {
            const int32_t v = int32_t(ReadBits(r, 8));
            out[i++] = Wrap16(v < 128 ? 124 + v : -251 + (v - 128));
        } else if (s == 1) {
            const int32_t v = int32_t(ReadBits(r, 12));
            out[i++] = Wrap16(v < 2048 ? 252 + v : -2299 + (v - 2048));
        } else {
            const int32_t v = int32_t(ReadBits(r, 16));
            out[i++] = Wrap16(v < 32768 ? 2300 + v : -35067 + (v - 32768));
        }
    }
}

void Modeller1(BitReader& r, const HuffmanTable& t, uint32_t count, int16_t* out) {
    const uint32_t base[] = {60, 62, 66, 74, 90, 122, 186, 314, 570, 1082, 2106, 18490};
    const int bits[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 14, 16};
    uint32_t i = 0;
    while (i < count) {
        const int s = DecodeSymbol(r, t);
        if (s <= 64 && s != 32) {
            out[i++] = static_cast<int16_t>(s - 32);
        } else if (s >= 65 && s <= 123) {
            ZeroRun(r, out, i, count, uint32_t(s - 64));
        } else if (s >= 239 && s <= 250) {
            ZeroRun(r, out, i, count, (base[250 - s] + ReadBits(r, bits[250 - s])) & 0xFFFFu);
        } else if (s == 255) {
            const int32_t v = int32_t(ReadBits(r, 10));
            out[i++] = static_cast<int16_t>((v & 0x200) ? v - 1056 : v + 33);
        } else if (s == 254) {
            const int32_t v = int32_t(ReadBits(r, 14));
            out[i++] = static_cast<int16_t>((v & 0x2000) ? v - 16928 : v + 545);
        } else {
            throw DecodeError{kModellerError, r.ByteOffset()};
        }
    }
}

void DecodeBand(BitReader& r, const HuffmanTables& t, int modeller, int component, uint32_t count, int16_t* out) {
    if (modeller == 0) {
        Modeller0(r, t.a, count, out);
    } else {
        Modeller1(r, component == kLuma ? t.b : t.c, count, out);
    }
}

}  // namespace slow

using BandDecoder = void (*)(BitReader&, const HuffmanTables&, int, int, uint32_t, int16_t*);

// What decoding the bands of one field leaves behind: the coefficients of every band, the
// reader's state after each, and the error that ended it.
struct BandTrace {
    std::vector<std::vector<int16_t>> coefficients;
    std::vector<std::array<uint32_t, 3>> reader_states;  // position, bit count, bit buffer
    int error = 0;
    uint32_t error_offset = 0;
    bool operator==(const BandTrace&) const = default;
};

BandTrace TraceBands(const std::vector<uint32_t>& slot, uint8_t standard, BandDecoder decode) {
    WaveletDecoder dec;
    dec.SetCameraStandard(1, standard);
    dec.AttachSlot(slot.data(), uint32_t(slot.size()));
    BandTrace trace;
    if (!dec.ReadSofHeader()) {
        trace.error = -1;
        return trace;
    }
    const FrameFields& f = dec.frame();
    const FieldLayout& l = dec.layout();
    std::vector<int16_t> out(kBandSamples);
    try {
        for (int e = 0; e < kBandCount; ++e) {
            if (f.presence[e / 8] & (1u << (e % 8))) continue;
            const BandDescriptor& band = l.bands[kTransmissionOrder[e]];
            const BlockHeader header = ReadBlockHeader(dec.reader());
            if (band.level < l.scale_level || header.zero_band) continue;
            const uint32_t count = uint32_t(band.width) * band.height;
            std::fill(out.begin(), out.end(), int16_t{0x5555});
            decode(dec.reader(), dec.tables(), header.modeller, band.component, count, out.data());
            trace.coefficients.emplace_back(out.begin(), out.begin() + count);
            const BitReader& r = dec.reader();
            trace.reader_states.push_back({r.position, uint32_t(r.bit_count), r.bit_buffer});
            SkipToDelimiter(dec.reader());
        }
    } catch (const DecodeError& e) {
        trace.error = e.code;
        trace.error_offset = e.byte_offset;
        const BitReader& r = dec.reader();
        trace.reader_states.push_back({r.position, uint32_t(r.bit_count), r.bit_buffer});
    }
    return trace;
}

// Both modellers at fine and coarse quantisation, then the same frames with bits flipped in
// their band data: the flips give refused symbols, runs past a band's end, a stream that ends
// inside a band and words that read as delimiters.
TEST(BandDecoding, BitCursorMatchesTheReadersOwnCalls) {
    std::mt19937 rng(99);
    int errors_seen = 0;
    for (auto modeller : {encoder::ModellerChoice::kZero, encoder::ModellerChoice::kOne, encoder::ModellerChoice::kShorter}) {
        for (int quality : {300, 1000, 65535}) {
            encoder::FrameParams p;
            p.camera = 1;
            p.scale_level = 2;
            p.quality = quality;
            p.modeller = modeller;
            const std::vector<uint32_t> slot = testing::EncodedSlot(p, kSceneTime);
            ASSERT_FALSE(slot.empty());
            const uint8_t standard = static_cast<uint8_t>(p.standard);
            const BandTrace intact = TraceBands(slot, standard, DecodeBand);
            ASSERT_EQ(intact.error, 0);
            EXPECT_TRUE(intact == TraceBands(slot, standard, slow::DecodeBand)) << "quality " << quality;
            for (int trial = 0; trial < 40; ++trial) {
                std::vector<uint32_t> damaged = slot;
                std::uniform_int_distribution<size_t> word(8, damaged.size() - 3);
                for (int flips = 0; flips < 1 + trial % 4; ++flips) damaged[word(rng)] ^= 1u << (rng() % 32);
                if (trial % 5 == 0) damaged[word(rng)] = kDelimiterWord;
                if (trial % 7 == 0) damaged.resize(word(rng));
                const BandTrace fast = TraceBands(damaged, standard, DecodeBand);
                EXPECT_TRUE(fast == TraceBands(damaged, standard, slow::DecodeBand))
                    << "quality " << quality << " trial " << trial << " error " << fast.error;
                errors_seen += fast.error > 0 ? 1 : 0;
            }
        }
    }
    EXPECT_GT(errors_seen, 100);  // the damage did reach the error paths
}

// Bitwise equality of the picture's samples: where the decoder's transform leaves them, and
// where the reference's in-place transform does (the picture area of the planes).
void ExpectSamePlanes(const FieldLayout& l, const float* got, const float* want, const char* what) {
    for (int c = 0; c < 3; ++c) {
        const int stride = c == kLuma ? l.luma_stride : l.chroma_stride;
        const int got_stride = c == kLuma ? l.picture_luma_stride : l.picture_chroma_stride;
        const int width = c == kLuma ? l.width : (l.width + 1) / 2;
        for (int r = 0; r < l.field_height; ++r) {
            const float* got_row = got + l.picture_offset[c] + size_t(r) * got_stride;
            const float* want_row = want + l.plane_offset[c] + size_t(r) * stride;
            ASSERT_EQ(std::memcmp(got_row, want_row, width * sizeof(float)), 0)
                << what << ": component " << c << " row " << r;
        }
    }
}

struct FrameCase {
    const char* name;
    int frame_type;
    int scale_level;
    encoder::Standard standard;
    int quality;
};

void PrintTo(const FrameCase& fc, std::ostream* os) { *os << fc.name; }

class EncodedFrames : public ::testing::TestWithParam<std::tuple<FrameCase, KernelIsa>> {};

TEST_P(EncodedFrames, PlanesAndPictureMatchTheScalarReference) {
    const auto& [fc, isa] = GetParam();
    const KernelScope kernels(isa);
    encoder::FrameParams p;
    p.camera = 1;
    p.frame_type = fc.frame_type;
    p.scale_level = fc.scale_level;
    p.standard = fc.standard;
    p.quality = fc.quality;
    const std::vector<uint32_t> slot = testing::EncodedSlot(p, kSceneTime);
    ASSERT_FALSE(slot.empty());
    const uint32_t words = uint32_t(slot.size());

    WaveletDecoder fast;
    WaveletDecoder slow;  // its reader, layout and tables drive the reference
    for (WaveletDecoder* d : {&fast, &slow}) {
        d->SetCameraStandard(p.camera, static_cast<uint8_t>(fc.standard));
        d->AttachSlot(slot.data(), words);
    }
    std::vector<float> planes(kPlaneSamples, 0.f);
    std::vector<uint8_t> got(kPictureBytes, 0xAB);
    std::vector<uint8_t> want(kPictureBytes, 0xAB);
    const int fields = fc.frame_type == encoder::kStoredSnapshot && fc.scale_level == 0 ? 2 : 1;
    for (int field = 0; field < fields; ++field) {
        ASSERT_EQ(fast.DecodeField().outcome, FieldOutcome::kDecoded) << "field " << field;
        ASSERT_TRUE(slow.ReadSofHeader());
        ParseBands(slow, planes.data());
        const FieldLayout& l = slow.layout();
        reference::InverseTransform(l, planes.data());
        // The picture from the last stage run row by row, then the planes that stage fills.
        if (fields == 2) {
            ASSERT_EQ(fast.WriteField(field, got.data(), got.size()), PictureStatus::kWritten);
            ASSERT_TRUE(reference::WritePicture(l, planes.data(), field, want.data()));
        } else {
            ASSERT_EQ(fast.WritePicture(got.data(), got.size()), PictureStatus::kWritten);
            ASSERT_TRUE(reference::WritePicture(l, planes.data(), -1, want.data()));
        }
        fast.FinishPlanes();
        ExpectSamePlanes(l, fast.planes(), planes.data(), fc.name);
    }
    EXPECT_TRUE(got == want) << fc.name << ": picture bytes differ";
}

using encoder::Standard;
INSTANTIATE_TEST_SUITE_P(
    Frames, EncodedFrames,
    ::testing::Combine(::testing::Values(FrameCase{"live_360_pal", encoder::kLive, 1, Standard::k576, 1000},
                                         FrameCase{"live_360_ntsc_fine", encoder::kLive, 1, Standard::k486, 65535},
                                         FrameCase{"live_180_ntsc", encoder::kLive, 2, Standard::k486, 1000},
                                         FrameCase{"live_90_pal", encoder::kLive, 3, Standard::k576, 300},
                                         FrameCase{"live_23_ntsc", encoder::kLive, 5, Standard::k486, 1000},
                                         FrameCase{"preview_45_pal", encoder::kPreview, 1, Standard::k576, 1000},
                                         FrameCase{"frame_720_pal", encoder::kStoredSnapshot, 0, Standard::k576, 1000},
                                         FrameCase{"frame_720_ntsc", encoder::kStoredSnapshot, 0, Standard::k486,
                                                   1000}),
                       kEveryIsa),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + "_" + IsaName(std::get<1>(info.param));
    });

// Random planes whose values span the colour range and beyond: every level and standard, odd
// and even region sizes, values that clamp at both ends and rows that drop the picture.
class RandomPlanes : public ::testing::TestWithParam<KernelIsa> {};

TEST_P(RandomPlanes, TransformAndPictureMatchTheScalarReference) {
    const KernelScope kernels(GetParam());
    std::mt19937 rng(20240601);
    for (int s = 0; s <= kMaxScaleLevel; ++s) {
        for (uint8_t standard : {kStandardPal, kStandardNtsc}) {
            const FieldLayout l = MakeFieldLayout(s, standard);
            std::vector<float> planes(kPlaneSamples);
            std::vector<float> want(kPlaneSamples);
            std::normal_distribution<float> low(0.f, 120.f);
            std::normal_distribution<float> high(0.f, 25.f);
            for (int band = 1; band <= kBandCount; ++band) {
                const BandDescriptor& b = l.bands[band];
                if (b.level < s) continue;
                std::vector<float> values(size_t(b.width) * b.height);
                for (float& v : values) v = band >= 40 ? low(rng) : high(rng);
                PlaceBand(b, values.data(), planes.data());
                PlaceInRectangle(b, values.data(), want.data());
            }
            InverseTransform(l, planes.data());
            reference::InverseTransform(l, want.data());
            ExpectSamePlanes(l, planes.data(), want.data(), "random planes");

            // Scaled down the picture converts; scaled up it overflows the colour range.
            for (float gain : {0.5f, 4.f}) {
                std::vector<float> scaled = planes;
                std::vector<float> scaled_want = want;
                for (float& v : scaled) v *= gain;
                for (float& v : scaled_want) v *= gain;
                std::vector<uint8_t> got(kPictureBytes, 0xCD);
                std::vector<uint8_t> expected(kPictureBytes, 0xCD);
                const int field_index = s == 0 ? 1 : -1;
                const PictureStatus status = s == 0 ? WriteField(l, scaled.data(), 1, got.data(), got.size())
                                                    : WritePicture(l, scaled.data(), got.data(), got.size());
                const bool written = reference::WritePicture(l, scaled_want.data(), field_index, expected.data());
                EXPECT_EQ(status == PictureStatus::kWritten, written) << "level " << s << " gain " << gain;
                EXPECT_TRUE(got == expected) << "level " << s << " standard " << int(standard) << " gain " << gain;
            }
        }
    }
}

// Lines of every short length and a few long ones, contiguous and strided.
class RandomLines : public ::testing::TestWithParam<KernelIsa> {};

TEST_P(RandomLines, SynthesisMatchesTheScalarReference) {
    const KernelScope kernels(GetParam());
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> value(-300.f, 300.f);
    std::vector<int> lengths;
    for (int n = 1; n <= 40; ++n) lengths.push_back(n);
    for (int n : {45, 90, 121, 122, 180, 243, 288, 360, 576, 719, 720}) lengths.push_back(n);
    for (int n : lengths) {
        for (int stride : {1, 3}) {
            std::vector<float> line(size_t(n) * stride);
            for (float& v : line) v = value(rng);
            std::vector<float> want = line;
            std::vector<float> work(n + 8);
            SynthesiseLine(line.data(), n, stride, work.data());
            reference::SynthesiseLine(want.data(), n, stride);
            ASSERT_EQ(std::memcmp(line.data(), want.data(), line.size() * sizeof(float)), 0)
                << "n " << n << " stride " << stride;
        }
    }
}

// Each kernel on its own against the scalar build, checkasm style: random inputs at every
// short width and a few long ones, at every alignment of the pointers a vector loop cares
// about, with guard samples around the output that must stay untouched.
class KernelVariants : public ::testing::TestWithParam<KernelIsa> {};

TEST_P(KernelVariants, EveryKernelMatchesTheScalarBuild) {
    const DecoderKernels& got = KernelsFor(GetParam());
    const DecoderKernels& want = KernelsFor(KernelIsa::kScalar);
    std::mt19937 rng(31337);
    std::uniform_real_distribution<float> sample(-400.f, 400.f);
    constexpr int kGuard = 16;
    constexpr float kGuardValue = -7777.f;
    std::vector<int> widths;
    for (int w = 1; w <= 70; ++w) widths.push_back(w);
    for (int w : {89, 90, 122, 180, 243, 360, 719, 720}) widths.push_back(w);
    auto random_floats = [&](size_t n) {
        std::vector<float> v(n);
        for (float& x : v) x = sample(rng);
        return v;
    };
    for (int w : widths) {
        for (int shift = 0; shift < 4; ++shift) {
            std::vector<float> a(w + 2 * kGuard, kGuardValue), b = a;

            // Horizontal synthesis from extended halves.
            const std::vector<float> halves = random_floats(2 * (w + 8) + shift);
            const float* low = halves.data() + shift + 2;
            const float* high = low + (w + 1) / 2 + 4;
            std::fill(a.begin(), a.end(), kGuardValue);
            std::fill(b.begin(), b.end(), kGuardValue);
            got.synthesise_halves(low, high, w, a.data() + kGuard + shift);
            want.synthesise_halves(low, high, w, b.data() + kGuard + shift);
            ASSERT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0) << "halves " << w;

            // Vertical synthesis: nine input rows, one even row or a row pair.
            const std::vector<float> block = random_floats(9 * size_t(w + shift));
            std::array<const float*, 9> rows;
            for (int t = 0; t < 9; ++t) rows[t] = block.data() + size_t(t) * (w + shift) + shift;
            std::vector<float> a2(a.size(), kGuardValue), b2(b.size(), kGuardValue);
            std::fill(a.begin(), a.end(), kGuardValue);
            std::fill(b.begin(), b.end(), kGuardValue);
            got.even_row(a.data() + kGuard + shift, rows.data(), w);
            want.even_row(b.data() + kGuard + shift, rows.data(), w);
            ASSERT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0) << "even row " << w;
            got.row_pair(a.data() + kGuard, a2.data() + kGuard + shift, rows.data(), w);
            want.row_pair(b.data() + kGuard, b2.data() + kGuard + shift, rows.data(), w);
            ASSERT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0) << "row pair even " << w;
            ASSERT_EQ(std::memcmp(a2.data(), b2.data(), a2.size() * sizeof(float)), 0) << "row pair odd " << w;

            // Colour conversion: values that clamp at both ends, ties that round to even, and
            // (every fourth trial) one sample that leaves the colour range.
            std::vector<float> luma = random_floats(w + shift), cb = random_floats(w / 2 + 1 + shift),
                               cr = random_floats(w / 2 + 1 + shift);
            for (float& v : luma) v = std::round(v * 0.4f) + (rng() % 2 ? 0.5f : 0.f);
            for (float& v : cb) v *= 0.2f;
            for (float& v : cr) v *= 0.2f;
            if (shift == 3) cb[shift + rng() % (w / 2 + 1)] = 300.f;  // blue out of range
            std::vector<uint8_t> pa(3 * w + 2 * kGuard, 0x5A), pb = pa;
            const bool ok_a = got.convert_row(luma.data() + shift, cb.data() + shift, cr.data() + shift, w,
                                              pa.data() + kGuard + shift);
            const bool ok_b = want.convert_row(luma.data() + shift, cb.data() + shift, cr.data() + shift, w,
                                               pb.data() + kGuard + shift);
            ASSERT_EQ(ok_a, ok_b) << "convert " << w;
            ASSERT_TRUE(pa == pb) << "convert " << w << " shift " << shift;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Isa, KernelVariants, kEveryIsa, [](const auto& info) { return IsaName(info.param); });
INSTANTIATE_TEST_SUITE_P(Isa, RandomPlanes, kEveryIsa, [](const auto& info) { return IsaName(info.param); });
INSTANTIATE_TEST_SUITE_P(Isa, RandomLines, kEveryIsa, [](const auto& info) { return IsaName(info.param); });

}  // namespace
}  // namespace quorvex::decoder

/*
 * Checks the decoder's wavelet reconstruction piece by piece. The one-dimensional synthesis filter
 * is tested against hand-worked single coefficients, including the mirror extension at both ends,
 * against its exact float constants, and on constant and strided lines. It also tests how bands
 * are dequantised, placed into and zeroed in the shared plane buffer. Finally it runs the full
 * inverse transform on a flat low band for every scale level and both standards, and on a lone
 * high/high coefficient.
 */
#include "control/decoder/reconstruction.h"

#include <gtest/gtest.h>

#include <vector>

namespace quorvex::decoder {
namespace {

// Synthesises a line given as its low half followed by its high half.
std::vector<float> Synthesise(std::vector<float> line) {
    // The work buffer has 8 spare samples, room for the 4-sample extension on each side.
    std::vector<float> work(line.size() + 8);
    SynthesiseLine(line.data(), static_cast<int>(line.size()), 1, work.data());
    // The line is synthesised in place, so the copy taken by value is returned as the result.
    return line;
}

void ExpectNear(const std::vector<float>& got, const std::vector<float>& want, const char* name) {
    ASSERT_EQ(got.size(), want.size()) << name;
    for (size_t k = 0; k < want.size(); ++k) EXPECT_NEAR(got[k], want[k], 1e-6) << name << " sample " << k;
}

// Each constant is widened to double and compared exactly, so any change to its float literal
// fails here.
TEST(Synthesis, FilterConstantsAreTheExactFloats) {
    EXPECT_EQ(static_cast<double>(kE0), 1.1150859594345093);
    EXPECT_EQ(static_cast<double>(kE1), -0.5337280035018921);
    EXPECT_EQ(static_cast<double>(kE2), -0.05754400044679642);
    EXPECT_EQ(static_cast<double>(kE3), 0.03372799977660179);
    EXPECT_EQ(static_cast<double>(kO0), 1.2058980464935303);
    EXPECT_EQ(static_cast<double>(kO1), 0.5912719964981079);
    EXPECT_EQ(static_cast<double>(kO2), -0.15644599497318268);
    EXPECT_EQ(static_cast<double>(kO3), -0.09127199649810791);
    EXPECT_EQ(static_cast<double>(kO4), 0.05349799990653992);
}

// Single coefficients show the filter taps and the symmetric extension at both ends.
TEST(Synthesis, ShortEvenAndOddLinesByHand) {
    // n = 8, low half 4 + high half 4.
    ExpectNear(Synthesise({1, 0, 0, 0, 0, 0, 0, 0}), {kE0, kO1, kE2, kO3, 0, 0, 0, 0}, "first low of 8");
    // The lone high coefficient sits at odd position 1. Mirroring copies it to position -1, so
    // sample 0 sees it on both sides: kE1·(1+1) = 2·kE1. Sample 1 sees it at its centre and again
    // two places back, giving kO0 + kO2.
    ExpectNear(Synthesise({0, 0, 0, 0, 1, 0, 0, 0}),
               {2 * kE1, kO0 + kO2, kE1 + kE3, kO2 + kO4, kE3, kO4, 0, 0}, "first high of 8");
    // At the right end, position 8 mirrors to position 6, which is zero. So the last high
    // coefficient is not doubled and sample 7 is just kO0.
    ExpectNear(Synthesise({0, 0, 0, 0, 0, 0, 0, 1}),
               {0, 0, 0, kO4, kE3, kO2, kE1, kO0}, "last high of 8");
    // n = 7, low half 4 + high half 3: the last sample is even-indexed.
    ExpectNear(Synthesise({0, 0, 0, 1, 0, 0, 0}), {0, 0, 0, kO3, kE2, kO1, kE0}, "last low of 7");
    // With n = 7 the last high coefficient sits at position 5, and position 7 mirrors back onto
    // it. That doubles its weight in sample 6, giving 2·kE1.
    ExpectNear(Synthesise({0, 0, 0, 0, 0, 0, 1}),
               {0, kO4, kE3, kO2 + kO4, kE1 + kE3, kO0 + kO2, 2 * kE1}, "last high of 7");
    // n = 5, the shortest line whose extension stays inside it.
    ExpectNear(Synthesise({0, 1, 0, 0, 0}), {2 * kE2, kO1 + kO3, kE0, kO1 + kO3, 2 * kE2}, "middle low of 5");
}

// Low-pass weights at even samples sum to kE0 + 2·kE2 ≈ 0.999998, and at odd samples to 2·(kO1 +
// kO3) = 1. A low half of 100 therefore comes back within the 1e-3 tolerance. The values of n
// cover both odd and even lengths.
TEST(Synthesis, ConstantLowHalfStaysConstant) {
    for (int n : {5, 6, 23, 45, 46}) {
        std::vector<float> line(n, 0.f);
        for (int j = 0; j < (n + 1) / 2; ++j) line[j] = 100.f;
        for (float v : Synthesise(line)) EXPECT_NEAR(v, 100.f, 1e-3) << "n = " << n;
    }
}

// The filler value 77 shows that with stride 3 only every third element is read or written.
TEST(Synthesis, StridedColumnsMatchRows) {
    const std::vector<float> row = {3, -1, 4, 1, -5, 9, 2, -6, 5};
    std::vector<float> column(row.size() * 3, 77.f);
    for (size_t k = 0; k < row.size(); ++k) column[k * 3] = row[k];
    std::vector<float> work(row.size() + 8);
    SynthesiseLine(column.data(), static_cast<int>(row.size()), 3, work.data());
    const auto expected = Synthesise(row);
    for (size_t k = 0; k < row.size(); ++k) {
        EXPECT_FLOAT_EQ(column[k * 3], expected[k]);
        EXPECT_EQ(column[k * 3 + 1], 77.f);  // other columns untouched
    }
}

TEST(Bands, DequantisePlaceAndZero) {
    const FieldLayout l = MakeFieldLayout(4, kStandardPal);
    const BandDescriptor& band = l.bands[38];  // Cb vertical-high at level 4: (0, 18, 12, 18)
    std::vector<int16_t> coefficients(band.width * band.height);
    for (size_t k = 0; k < coefficients.size(); ++k) coefficients[k] = static_cast<int16_t>(k) - 100;
    std::vector<float> values(coefficients.size());
    DequantiseBand(band, 0.5f, coefficients.data(), values.data());
    EXPECT_EQ(values[0], -50.f);
    EXPECT_EQ(values[215], 57.5f);

    std::vector<float> planes(kPlaneSamples, -1.f);
    PlaceBand(band, values.data(), planes.data());
    const size_t origin = band.storage_offset;  // rows one after the other
    EXPECT_EQ(planes[origin], -50.f);
    // Positions 11 and 12 straddle the end of the first 12-wide row. The second row follows the
    // first directly.
    EXPECT_EQ(planes[origin + 11], values[11]);
    EXPECT_EQ(planes[origin + 12], values[12]);
    EXPECT_EQ(planes[origin + values.size()], -1.f);  // beyond the band
    if (origin > 0) {
        EXPECT_EQ(planes[origin - 1], -1.f);
    }

    DequantiseBand(band, 0.0f, coefficients.data(), values.data());  // bin width 0: all zero
    for (float v : values) ASSERT_EQ(v, 0.f);

    // Zeroing writes only inside the band: its last sample becomes 0, and the sample after it
    // keeps its −1.
    ZeroBand(band, planes.data());
    EXPECT_EQ(planes[origin + values.size() - 1], 0.f);
    EXPECT_EQ(planes[origin + values.size()], -1.f);
}

class InverseTransformTest : public ::testing::TestWithParam<std::tuple<int, uint8_t>> {
protected:
    // Starts all zero, so bands the test never writes hold zeros.
    std::vector<float> planes_ = std::vector<float>(kPlaneSamples, 0.f);
};

// A flat low band gives a flat picture at every scale level, in all three planes.
TEST_P(InverseTransformTest, FlatLowBandGivesAFlatPicture) {
    const auto [s, standard] = GetParam();
    const FieldLayout l = MakeFieldLayout(s, standard);
    // Zeroes each band whose level is at least s. The rest were already zero from construction.
    for (int band = 1; band <= kBandCount; ++band) {
        if (l.bands[band].level >= s) ZeroBand(l.bands[band], planes_.data());
    }
    // One value per component, picked by each low band's component index.
    const float value[3] = {60.f, -20.f, 35.f};
    for (int band = 40; band <= 42; ++band) {
        const BandDescriptor& b = l.bands[band];
        std::vector<float> flat(b.width * b.height, value[b.component]);
        PlaceBand(b, flat.data(), planes_.data());
    }
    InverseTransform(l, planes_.data());
    for (int c = 0; c < 3; ++c) {
        const int stride = c == kLuma ? l.picture_luma_stride : l.picture_chroma_stride;
        // Chroma is half the luma width rounded up, for example 45 luma columns give 23 chroma
        // columns.
        const int width = c == kLuma ? l.width : (l.width + 1) / 2;
        for (int r = 0; r < l.field_height; ++r) {
            for (int x = 0; x < width; ++x) {
                // The 2e-3 tolerance absorbs the float error built up over as many as five
                // synthesis stages.
                ASSERT_NEAR(planes_[l.picture_offset[c] + r * stride + x], value[c], 2e-3)
                    << "component " << c << " row " << r << " column " << x;
            }
        }
    }
}

// Levels 0 to 5 for each of the two standards, twelve cases in all.
INSTANTIATE_TEST_SUITE_P(AllLevels, InverseTransformTest,
                         ::testing::Combine(::testing::Range(0, 6),
                                            ::testing::Values(kStandardPal, kStandardNtsc)));

// One coefficient of a level-4 high/high band: the picture is the outer product of the
// vertical and horizontal synthesis of a first high sample.
TEST(InverseTransform, SingleHighHighCoefficientIsSeparable) {
    const FieldLayout l = MakeFieldLayout(4, kStandardPal);
    std::vector<float> planes(kPlaneSamples, 0.f);
    const BandDescriptor& hh = l.bands[31];  // luma high/high, level 4: (23, 18, 22, 18)
    // The band's storage offset is its first sample, the coefficient at row 0, column 0.
    planes[hh.storage_offset] = 1.f;
    InverseTransform(l, planes.data());
    const float* picture = planes.data() + l.picture_offset[kLuma];
    const float first_high[4] = {2 * kE1, kO0 + kO2, kE1 + kE3, kO2 + kO4};
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            // Columns and rows are synthesised separately, so the picture value at (r, c) is the
            // product of the two one-dimensional responses.
            EXPECT_NEAR(picture[r * l.picture_luma_stride + c], first_high[r] * first_high[c], 1e-6) << r << "," << c;
        }
    }
    // At level 4 only one stage runs, and it spreads the coefficient to positions 0 to 5 at most.
    // Sample (10, 10) stays zero.
    EXPECT_EQ(picture[10 * l.picture_luma_stride + 10], 0.f);
    EXPECT_EQ(planes[l.picture_offset[kBlue]], 0.f);  // the chroma planes stay apart
}

}  // namespace
}  // namespace quorvex::decoder

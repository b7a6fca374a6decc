// The encoder's analysis filters against the codec's synthesis filters.
#include "tools/quorvex-sim/encoder/analysis_filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "tests/tools/quorvex-sim/encoder/reference_synthesis.h"
#include "tools/quorvex-sim/encoder/forward_transform.h"

namespace quorvex::encoder {
namespace {

using testing::kE;
using testing::kO;

// Biorthogonal duals: each synthesis filter is twice the other analysis filter, modulated.
// Low synthesis taps by distance 0..3 are E0, O1, E2, O3; high synthesis taps O0, E1, O2, E3, O4.
TEST(AnalysisFilter, DualsAreTheCodecSynthesisTaps) {
    const double low_synthesis[4] = {kE[0], kO[1], kE[2], kO[3]};
    const double high_synthesis[5] = {kO[0], kE[1], kO[2], kE[3], kO[4]};
    for (int n = 0; n < 4; ++n)
        EXPECT_NEAR(2 * (n % 2 ? -1 : 1) * kHighAnalysis[n], low_synthesis[n], 2e-6) << "tap " << n;
    for (int n = 0; n < 5; ++n)
        EXPECT_NEAR(2 * (n % 2 ? -1 : 1) * kLowAnalysis[n], high_synthesis[n], 2e-6) << "tap " << n;
}

TEST(AnalysisFilter, LowPassKeepsLevelsHighPassRemovesThem) {
    std::vector<float> line(45, 77.0f);
    AnalyseLine(line.data(), 45, 1);
    for (int j = 0; j < 23; ++j) EXPECT_NEAR(line[j], 77.0f, 1e-3) << j;
    for (int j = 23; j < 45; ++j) EXPECT_NEAR(line[j], 0.0f, 1e-3) << j;
}

// Analysis followed by the codec's synthesis gives the line back, for odd and even lengths
// (the mirrored ends included) and with a stride.
TEST(AnalysisFilter, SynthesisRebuildsTheLine) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> value(-300.0f, 300.0f);
    for (int n : {5, 6, 7, 8, 9, 11, 12, 16, 23, 31, 36, 45, 61, 90, 122, 243, 288, 360, 720, 736}) {
        for (int stride : {1, 3}) {
            std::vector<float> samples(size_t(n) * stride, 999.0f);
            std::vector<double> original(n);
            for (int i = 0; i < n; ++i) original[i] = samples[size_t(i) * stride] = value(rng);
            AnalyseLine(samples.data(), n, stride);
            std::vector<double> halves(n);
            for (int i = 0; i < n; ++i) halves[i] = samples[size_t(i) * stride];
            const std::vector<double> rebuilt = testing::SynthesiseLine(halves);
            double worst = 0;
            for (int i = 0; i < n; ++i) worst = std::max(worst, std::fabs(rebuilt[i] - original[i]));
            EXPECT_LT(worst, 2e-3) << "n=" << n << " stride=" << stride;  // 300 x float precision
            for (size_t i = 0; i < samples.size(); ++i) {
                if (i % stride != 0) {
                    ASSERT_EQ(samples[i], 999.0f) << "wrote between samples, n=" << n;
                }
            }
        }
    }
}

// The whole forward transform against the codec's stage order: every scale level and both
// standards rebuild the planes they started from.
TEST(ForwardTransform, CodecInverseRebuildsThePlanes) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> value(-120.0f, 120.0f);
    for (Standard standard : {Standard::k576, Standard::k486}) {
        for (int scale = 0; scale <= 5; ++scale) {
            const BandLayout layout(scale, standard);
            YccPlanes planes;
            planes.Resize(layout.PlaneWidth(0), layout.PlaneHeight());
            ASSERT_EQ(planes.chroma_width, layout.PlaneWidth(1));
            for (auto* p : {&planes.y, &planes.cb, &planes.cr})
                for (float& v : *p) v = value(rng);
            const YccPlanes original = planes;
            ForwardTransform(layout, planes);
            if (scale < 5) {
                EXPECT_NE(planes.y, original.y);
            }
            double worst = 0;
            for (int c = 0; c < 3; ++c) {
                testing::InversePlane(layout, c, planes.Plane(c), planes.Stride(c));
                const std::vector<float>& a = c == 0 ? planes.y : c == 1 ? planes.cb : planes.cr;
                const std::vector<float>& b = c == 0 ? original.y : c == 1 ? original.cb : original.cr;
                for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, double(std::fabs(a[i] - b[i])));
            }
            EXPECT_LT(worst, 5e-3) << "scale " << scale << " standard " << int(standard);
        }
    }
}

}  // namespace
}  // namespace quorvex::encoder

// The synthetic scenes: sizes, motion, the clock and the camera number.
#include "tools/quorvex-sim/encoder/scene.h"

#include <gtest/gtest.h>

namespace quorvex::encoder {
namespace {

long Difference(const RgbPicture& a, const RgbPicture& b, int x0, int y0, int x1, int y1) {
    long sum = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            for (int c = 0; c < 3; ++c) sum += std::abs(a.Pixel(x, y)[c] - b.Pixel(x, y)[c]);
    return sum;
}

TEST(Scene, EverySizeAndStandard) {
    for (Standard standard : {Standard::k576, Standard::k486})
        for (int scale = 0; scale <= 5; ++scale) {
            const RgbPicture p = RenderScene({2, standard, 10.0}, OutputWidth(scale), OutputHeight(scale, standard));
            EXPECT_EQ(p.width, OutputWidth(scale));
            EXPECT_EQ(p.height, OutputHeight(scale, standard));
            ASSERT_EQ(p.rgb.size(), size_t(p.width) * p.height * 3);
            for (uint8_t v : p.rgb) ASSERT_TRUE(v >= 16 && v <= 235) << int(v);  // video levels
        }
}

TEST(Scene, ClockNumberAndMotion) {
    const int w = 720, h = 576;
    const RgbPicture base = RenderScene({0, Standard::k576, 3600.0}, w, h);
    // The clock panel (top left) changes with the second, the badge (top right) with the camera.
    const RgbPicture later = RenderScene({0, Standard::k576, 3601.0}, w, h);
    EXPECT_GT(Difference(base, later, 16, 16, 316, 86), 0);
    const RgbPicture same_second = RenderScene({0, Standard::k576, 3600.4}, w, h);
    EXPECT_EQ(Difference(base, same_second, 16, 16, 316, 86), 0);
    // Camera 6 shows another digit than camera 1.
    const RgbPicture camera6 = RenderScene({6 - 1, Standard::k576, 3600.0}, w, h);
    EXPECT_GT(Difference(base, camera6, 550, 16, 704, 206), 0);
    // Something moves below the sky within a fraction of a second.
    EXPECT_GT(Difference(base, same_second, 0, 300, w, h), 0);
    // The standard is named on the picture.
    const RgbPicture ntsc = RenderScene({0, Standard::k486, 3600.0}, w, 486);
    EXPECT_GT(Difference(base, ntsc, 550, 214, 704, 260), 0);
}

TEST(Scene, EncodedForAFrame) {
    FrameParams p;
    p.frame_type = kPreview;
    p.scale_level = 0;
    p.camera = 4;
    const std::vector<uint8_t> f = EncodeSceneFrame(p, 10.0);
    ASSERT_GT(f.size(), 28u);
    EXPECT_EQ(f[13] >> 4, 4);
    EXPECT_EQ(f[16], kPreview);
    p.frame_type = kLive;  // live pictures are never full size
    EXPECT_TRUE(EncodeSceneFrame(p, 10.0).empty());
}

}  // namespace
}  // namespace quorvex::encoder

// The synthetic scenes: sizes, motion, the clock and the camera number; a pan/tilt/zoom
// camera's view of the same world.
#include "tools/quorvex-sim/encoder/scene.h"

#include <gtest/gtest.h>

#include <cmath>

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

// Where a pixel of a turned camera's 720 x 576 picture lies in the unturned picture.
struct ViewCase {
    const char* name;
    CameraView view;
    double dx, dy, scale;  // world shift of the frame's centre and the magnification
};

// Mean difference per channel between the view's pixels and the unturned pixels they show,
// over the world below the overlays (the clock, the badge and the view's own text stay put).
double MappedDifference(const RgbPicture& view, const RgbPicture& home, const ViewCase& c, bool mapped) {
    long sum = 0, count = 0;
    for (int y = 270; y < 500; ++y)
        for (int x = 0; x < 720; ++x) {
            const int hx = mapped ? int(std::floor((x + 0.5 - 360) / c.scale + 360 + c.dx)) : x;
            const int hy = mapped ? int(std::floor((y + 0.5 - 288) / c.scale + 288 + c.dy)) : y;
            if (hx < 0 || hx >= 720 || hy < 262 || hy >= 576) continue;
            for (int k = 0; k < 3; ++k) sum += std::abs(view.Pixel(x, y)[k] - home.Pixel(hx, hy)[k]);
            count += 3;
        }
    return count ? double(sum) / double(count) : 1e9;
}

TEST(Scene, TurnedCameraSeesTheWorldMoved) {
    const int w = 720, h = 576;
    const SceneSetup setup{3, Standard::k576, 4000.0};
    const RgbPicture home = RenderScene(setup, w, h);
    const ViewCase cases[] = {
        {"home", {}, 0, 0, 1},
        {"pan right", {148, 128, 0}, 20 * kPanStep, 0, 1},
        {"pan left", {100, 128, 0}, -28 * kPanStep, 0, 1},
        {"tilt up", {128, 138, 0}, 0, -10 * kTiltStep, 1},
        {"tilt down", {128, 100, 0}, 0, 28 * kTiltStep, 1},
        {"zoom 2x", {128, 128, 85}, 0, 0, 2},
        {"all three", {140, 120, 85}, 12 * kPanStep, 8 * kTiltStep, 2},
    };
    for (const ViewCase& c : cases) {
        const RgbPicture turned = RenderScene(setup, w, h, c.view);
        EXPECT_LT(MappedDifference(turned, home, c, true), 1.0) << c.name;
        if (c.scale != 1 || c.dx != 0 || c.dy != 0) {
            EXPECT_GT(MappedDifference(turned, home, c, false), 2.0) << c.name;
        }
        // The position is written on the picture, not on the fixed camera's.
        EXPECT_GT(Difference(turned, home, 16, 94, 420, 138), 0) << c.name;
    }
    // Outside the frame the world goes on: no grey where nothing was drawn.
    const RgbPicture far = RenderScene(setup, w, h, CameraView{0, 0, 0});
    for (size_t i = 0; i < far.rgb.size(); i += 3)
        ASSERT_FALSE(far.rgb[i] == 128 && far.rgb[i + 1] == 128 && far.rgb[i + 2] == 128) << i / 3;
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

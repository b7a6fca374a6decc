#pragma once
// Animated synthetic pictures, one scene per camera: a sky gradient with a moving sun, a road
// with a passing car, a bouncing ball, a digital clock showing the unit's time, the camera
// number drawn large and the camera's standard ("PAL" or "ntSC").
#include <cstdint>
#include <vector>

#include "tools/quorvex-sim/encoder/band_layout.h"
#include "tools/quorvex-sim/encoder/frame_encoder.h"
#include "tools/quorvex-sim/encoder/rgb_picture.h"

namespace quorvex::encoder {

struct SceneSetup {
    int camera = 0;            // 0..5, drawn as 1..6
    Standard standard = Standard::k576;
    double seconds = 0;        // time of day in seconds (the clock); also drives the motion
};

// The scene at any picture size (the frame setup follows the standard: 720 x 576 or 720 x 486).
RgbPicture RenderScene(const SceneSetup& setup, int width, int height);

// The scene at the size a frame with these parameters needs (see RequiredPictureSize).
RgbPicture RenderSceneFor(const FrameParams& params, double seconds);

// The camera's scene at that moment as a frame on the line; empty when the parameters are
// refused (see CheckParams).
std::vector<uint8_t> EncodeSceneFrame(const FrameParams& params, double seconds);

}  // namespace quorvex::encoder

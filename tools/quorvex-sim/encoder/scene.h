#pragma once
// Animated synthetic pictures, one scene per camera: a sky gradient with a moving sun, a road
// with a passing car, a bouncing ball, a digital clock showing the unit's time, the camera
// number drawn large and the camera's standard ("PAL" or "ntSC"). A pan/tilt/zoom camera's
// view turns across a wider world (more trees to either side, sky above, grass below) and
// magnifies it, with its position written in the picture.
#include <cstdint>
#include <optional>
#include <vector>

#include "tools/quorvex-sim/encoder/band_layout.h"
#include "tools/quorvex-sim/encoder/frame_encoder.h"
#include "tools/quorvex-sim/encoder/rgb_picture.h"

namespace quorvex::encoder {

// Where a pan/tilt/zoom camera looks, in the positions its control panel uses: pan and tilt
// 0..255 centred at 128 (a higher tilt looks up), zoom 0 (widest) to 255 (4 times), focus
// 0..255 or auto. Drawn into the picture as "P128 T128 Z0 F0" ("FA" with auto focus).
struct CameraView {
    int pan = 128, tilt = 128, zoom = 0, focus = 0;
    bool auto_focus = true;
    bool operator==(const CameraView&) const = default;
};

// World units the view moves per pan and tilt step, and the magnification at zoom 255.
constexpr double kPanStep = 6.0;
constexpr double kTiltStep = 2.0;
constexpr double kWidestZoomScale = 4.0;

struct SceneSetup {
    int camera = 0;            // 0..5, drawn as 1..6
    Standard standard = Standard::k576;
    double seconds = 0;        // time of day in seconds (the clock); also drives the motion
};

// The scene at any picture size (the frame setup follows the standard: 720 x 576 or 720 x 486),
// through a pan/tilt/zoom camera's view when it has one.
RgbPicture RenderScene(const SceneSetup& setup, int width, int height, const std::optional<CameraView>& view = {});

// The scene at the size a frame with these parameters needs (see RequiredPictureSize).
RgbPicture RenderSceneFor(const FrameParams& params, double seconds, const std::optional<CameraView>& view = {});

// The camera's scene at that moment as a frame on the line; empty when the parameters are
// refused (see CheckParams).
std::vector<uint8_t> EncodeSceneFrame(const FrameParams& params, double seconds);

}  // namespace quorvex::encoder

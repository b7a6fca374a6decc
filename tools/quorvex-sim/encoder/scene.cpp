#include "tools/quorvex-sim/encoder/scene.h"

#include <cmath>
#include <cstdio>

#include "tools/quorvex-sim/encoder/canvas.h"

namespace quorvex::encoder {
namespace {

constexpr double kPi = 3.14159265358979323846;

struct Palette {
    Colour sky_top, sky_bottom, ground, car, ball, badge;
};

// Each camera looks different at a glance.
const Palette kPalettes[6] = {
    {{30, 60, 150}, {150, 190, 230}, {60, 130, 60}, {200, 40, 40}, {230, 110, 200}, {200, 60, 40}},
    {{60, 40, 120}, {220, 150, 120}, {90, 120, 50}, {40, 90, 200}, {230, 120, 30}, {40, 110, 200}},
    {{20, 90, 140}, {170, 220, 220}, {120, 110, 70}, {220, 200, 40}, {200, 40, 160}, {200, 170, 30}},
    {{40, 40, 90}, {120, 120, 190}, {50, 100, 90}, {230, 230, 230}, {60, 200, 80}, {150, 60, 170}},
    {{100, 60, 40}, {230, 180, 110}, {140, 120, 60}, {60, 60, 60}, {40, 160, 220}, {60, 160, 80}},
    {{20, 70, 100}, {140, 200, 170}, {70, 90, 110}, {230, 120, 30}, {230, 60, 60}, {220, 120, 20}},
};

}  // namespace

RgbPicture RenderScene(const SceneSetup& setup, int width, int height, const std::optional<CameraView>& view) {
    const int camera = ((setup.camera % 6) + 6) % 6;
    const Palette& pal = kPalettes[camera];
    const double vw = 720.0;
    const double vh = setup.standard == Standard::k576 ? 576.0 : 486.0;
    const double t = setup.seconds;
    Canvas canvas(width, height, vw, vh);
    if (view) {
        const CameraView& v = *view;
        canvas.SetView(vw / 2 + (v.pan - 128) * kPanStep, vh / 2 - (v.tilt - 128) * kTiltStep,
                       1 + (kWidestZoomScale - 1) * v.zoom / 255.0);
    }
    // The world reaches this far past the frame on every side (a turned camera sees it; the
    // fixed camera's frame clips it away).
    const double far = 4 * vw;

    const double horizon = 0.6 * vh;
    canvas.FillRect(-far, -far, vw + far, 0, pal.sky_top);
    canvas.VerticalGradient(0, horizon, pal.sky_top, pal.sky_bottom);
    canvas.FillRect(-far, horizon, vw + far, vh + far, pal.ground);

    // Sun crossing the sky once a minute, at a per-camera phase.
    const double sun_phase = std::fmod(t / 60.0 + camera / 6.0, 1.0);
    canvas.FillCircle(60 + sun_phase * 420, 0.18 * vh + 0.1 * vh * std::sin(sun_phase * kPi), 34, {235, 220, 120});

    // Trees on the horizon, one in the frame and the others out of its sight, every 800 units
    // and smaller the farther out, so a turned camera can tell where it looks.
    for (int k = -3; k <= 3; ++k) {
        const double x = 118 + 800.0 * k, size = 1.0 - 0.15 * std::abs(k);
        canvas.FillRect(x - 8 * size, horizon - 70 * size, x + 8 * size, horizon + 10, {100, 70, 40});
        canvas.FillCircle(x, horizon - 90 * size, 45 * size, {40, 110, 40});
    }

    // A fence along the grass, its posts of uneven height, so that any turn shows.
    canvas.FillRect(-far, horizon + 28, vw + far, horizon + 32, {150, 120, 80});
    for (int k = -int(far / 48) - 1; k <= int((vw + far) / 48); ++k) {
        const double x = 48.0 * k + 20, height = 18 + 7 * (((k % 5) + 5) % 5);
        canvas.FillRect(x, horizon + 46 - height, x + 6, horizon + 46, {120, 90, 60});
    }

    // Road with moving lane marks.
    const double road_top = 0.75 * vh, road_bottom = 0.92 * vh;
    canvas.FillRect(-far, road_top, vw + far, road_bottom, {90, 90, 95});
    const double mark_shift = std::fmod(t * 120.0, 80.0);
    for (double x = -far - 80 + mark_shift; x < vw + far; x += 80)
        canvas.FillRect(x, (road_top + road_bottom) / 2 - 3, x + 40, (road_top + road_bottom) / 2 + 3, {225, 225, 200});

    // A car crossing in eight seconds, the direction depending on the camera.
    double car_x = std::fmod(t / 8.0 + camera * 0.37, 1.0) * (vw + 240) - 200;
    if (camera % 2) car_x = vw - 40 - car_x;
    const double car_y = road_top + 0.02 * vh;
    canvas.FillRect(car_x, car_y + 10, car_x + 160, car_y + 45, pal.car);
    canvas.FillRect(car_x + 35, car_y - 18, car_x + 120, car_y + 12, pal.car);
    canvas.FillRect(car_x + 45, car_y - 12, car_x + 75, car_y + 8, {170, 200, 230});
    canvas.FillRect(car_x + 82, car_y - 12, car_x + 112, car_y + 8, {170, 200, 230});
    canvas.FillCircle(car_x + 35, car_y + 46, 15, {25, 25, 25});
    canvas.FillCircle(car_x + 125, car_y + 46, 15, {25, 25, 25});

    // A ball bouncing on the grass.
    const double bounce = std::fabs(std::sin(t * kPi / 1.5 + camera));
    const double ball_x = 470 + 90 * std::sin(t * 0.7 + camera);
    canvas.FillCircle(ball_x, horizon + 40 - 150 * bounce, 22, pal.ball);

    // What follows is written on the picture, not in the world.
    canvas.ClearView();
    if (view) {
        const CameraView& v = *view;
        char state[32];
        if (v.auto_focus)
            std::snprintf(state, sizeof state, "P%d T%d Z%d FA", v.pan, v.tilt, v.zoom);
        else
            std::snprintf(state, sizeof state, "P%d T%d Z%d F%d", v.pan, v.tilt, v.zoom, v.focus);
        // Under the clock, clear of the stamps a saved picture gets at its top and bottom.
        canvas.FillRect(16, 94, 420, 138, {20, 20, 30});
        canvas.DrawText(state, 26, 103, 26, {235, 235, 120});
    }

    // Clock panel: the unit's time of day.
    const long clock = static_cast<long>(std::floor(t));
    const long day_seconds = ((clock % 86400) + 86400) % 86400;
    char text[16];
    std::snprintf(text, sizeof text, "%02ld:%02ld:%02ld", day_seconds / 3600, day_seconds / 60 % 60, day_seconds % 60);
    canvas.FillRect(16, 16, 316, 86, {20, 20, 30});
    canvas.DrawText(text, 28, 26, 50, {90, 230, 90});

    // Camera number, large, in a badge; the standard below it.
    canvas.FillRect(vw - 170, 16, vw - 16, 206, pal.badge);
    const char number[2] = {static_cast<char>('1' + camera), 0};
    canvas.DrawText(number, vw - 140, 34, 150, {235, 235, 235});
    canvas.FillRect(vw - 170, 214, vw - 16, 260, {20, 20, 30});
    canvas.DrawText(setup.standard == Standard::k576 ? "PAL" : "ntSC", vw - 158, 222, 30, {235, 235, 235});

    return canvas.Resolve();
}

RgbPicture RenderSceneFor(const FrameParams& params, double seconds, const std::optional<CameraView>& view) {
    int width = 0, height = 0;
    RequiredPictureSize(params, width, height);
    return RenderScene({params.camera, params.standard, seconds}, width, height, view);
}

std::vector<uint8_t> EncodeSceneFrame(const FrameParams& params, double seconds) {
    if (CheckParams(params) != EncodeStatus::kOk) return {};
    return EncodeFrame(RenderSceneFor(params, seconds), params);
}

}  // namespace quorvex::encoder

// Per-camera picture settings, camera search, switching and touring, motion detection. The
// settings take effect on the next picture the camera gives.
#include "tools/quorvex-sim/command_groups.h"

namespace quorvex::sim {
namespace {

// Camera status bytes of the search: 0x80 and 0x01 present, 0x08 a 576-line camera, 0x04 a
// 486-line one, 0x20 nothing connected.
uint8_t CameraStatus(const UnitState& s, int camera) {
    if (!s.HasCamera(camera)) return 0x20;
    return s.cameras[size_t(camera)].picture.standard == kNtsc ? 0x85 : 0x89;
}

constexpr uint8_t kErrorSwitchingCamera = 2;  // unit error report: "failed in choosing camera"

// Streams only that camera from now on; a camera that is not there is reported and ignored.
void FixCamera(UnitState& s, int camera, UnitActions& a) {
    if (!s.HasCamera(camera)) {
        a.SendUnitCommand(UnitCommandPayload(kErrorReport, {kErrorSwitchingCamera}));
        return;
    }
    s.touring = false;
    s.fixed_camera = camera;
}

// Handler of a per-camera setting with no answer: camera byte, then size more bytes.
CommandSet::FramedHandler CameraSetting(size_t size, void (*apply)(CameraState&, const uint8_t*)) {
    return [size, apply](UnitState& s, std::span<const uint8_t> p, UnitActions&) {
        if (p.size() != 1 + size || p[0] >= kCameraCount) return;
        apply(s.cameras[p[0]], p.data() + 1);
    };
}

}  // namespace

void RegisterCameraCommands(CommandSet& set) {
    // Motion detection start: 01, six thresholds, six cycle priorities; stop: 02, six cycle
    // priorities.
    set.Register(kCodeMotionDetection, [](UnitState& s, std::span<const uint8_t> p, UnitActions& a) {
        const bool start = p.size() == 13 && p[0] == 1, stop = p.size() == 7 && p[0] == 2;
        if (start)
            for (size_t i = 0; i < kCameraCount; ++i) s.cameras[i].motion_threshold = p[1 + i];
        if (start || stop) {
            const size_t at = start ? 7 : 1;
            for (size_t i = 0; i < kCameraCount; ++i) s.cameras[i].cycle_priority = p[at + i];
            s.motion_detection = start;
        }
        AnswerDone(a, kCodeMotionDetection, start || stop);
    });
    // Touring start: 01; stop: 00 and the camera to stay on. No answer.
    set.Register(kCodeCameraTouring, [](UnitState& s, std::span<const uint8_t> p, UnitActions& a) {
        if (p.size() == 1 && p[0] == 1) s.touring = true;
        else if (p.size() == 2 && p[0] == 0) FixCamera(s, p[1], a);
    });
    set.Register(kCodeBrightness,
                 CameraSetting(1, [](CameraState& c, const uint8_t* v) { c.picture.brightness = int8_t(v[0]); }));
    set.Register(kCodeContrast,
                 CameraSetting(1, [](CameraState& c, const uint8_t* v) { c.picture.contrast = int8_t(v[0]); }));
    set.Register(kCodeSaturation,
                 CameraSetting(1, [](CameraState& c, const uint8_t* v) { c.picture.saturation = int8_t(v[0]); }));
    set.Register(kCodeQuality, CameraSetting(2, [](CameraState& c, const uint8_t* v) {
                     if (const unsigned q = BigEndian16(v); q > 0) c.picture.quality = uint16_t(q);
                 }));
    set.Register(kCodeBlockSkipMask, CameraSetting(6, [](CameraState& c, const uint8_t* v) {
                     for (size_t i = 0; i < 6; ++i) c.picture.skip_mask[i] = v[i];
                 }));
    // Image size: the scale level in the high byte; live pictures come at levels 1 to 5.
    set.Register(kCodeImageSize, CameraSetting(2, [](CameraState& c, const uint8_t* v) {
                     if (v[0] >= 1 && v[0] <= 5) c.picture.scale_level = v[0];
                 }));
    set.Register(kCodeMotionThresholds, [](UnitState& s, std::span<const uint8_t> p, UnitActions&) {
        if (p.size() != kCameraCount) return;
        for (size_t i = 0; i < kCameraCount; ++i) s.cameras[i].motion_threshold = p[i];
    });
    set.Register(kCodeCyclePriorities, [](UnitState& s, std::span<const uint8_t> p, UnitActions& a) {
        const bool ok = p.size() == kCameraCount;
        if (ok)
            for (size_t i = 0; i < kCameraCount; ++i) s.cameras[i].cycle_priority = p[i];
        AnswerDone(a, kCodeCyclePriorities, ok);
    });
    // Camera search: all six, or the one asked for.
    set.Register(kCodeSearchAll, [](UnitState& s, std::span<const uint8_t>, UnitActions& a) {
        uint8_t status[kCameraCount];
        for (int i = 0; i < kCameraCount; ++i) status[i] = CameraStatus(s, i);
        a.Answer(kCodeSearchAll, status);
    });
    set.Register(kCodeSearchOne, [](UnitState& s, std::span<const uint8_t> p, UnitActions& a) {
        if (p.size() != 1) return;
        AnswerStatus(a, kCodeSearchOne, CameraStatus(s, p[0]));
    });
    set.Register(kCodeSwitchCamera, [](UnitState& s, std::span<const uint8_t> p, UnitActions& a) {
        if (p.size() == 1) FixCamera(s, p[0], a);
    });
}

}  // namespace quorvex::sim

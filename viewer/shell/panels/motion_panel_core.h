#pragma once
// The motion-detection panel's rules, without widgets: one row per camera with its monitoring
// toggle, threshold, last reported level and motion flag. The panel calls nothing on the
// control: a toggle changes CAMERA_MOTION_ACTIVE and the caller restarts monitoring; a
// threshold goes to the main window at the end of a change.
#include <array>
#include <cstddef>
#include <cstdint>

#include "viewer/media/curent_set.h"
#include "viewer/shell/panels/slider_codes.h"

namespace quorvex::viewer {

constexpr int kMotionFirstSlider = 90;     // threshold slider of camera i: 90 + i
constexpr int kMotionLevelMax = 100;       // slider range 0..100
constexpr int kCmdBreakToWaiting = 265;    // the panel's close button

struct MotionRow {
    bool shown = false;       // the camera has a standard (PAL or NTSC)
    bool monitoring = false;  // toggle pressed
    int threshold = 0;
    int level = 0;            // level marker, clamped to the slider's range
    bool motion = false;      // indicator lit
};

class MotionPanelCore {
public:
    explicit MotionPanelCore(CCurentSet& set) : set_(set) {}

    // Rows from the settings record; level markers and flags cleared.
    void Load();
    // A toggle released over its button. Returns true when monitoring must be restarted
    // with the new set of cameras (always, for a shown row).
    bool Toggle(int camera);
    // Motion report: level and the (nDataBytes << 16 | camera word) parameter. Returns the
    // camera whose row changed, or -1 when the report was ignored.
    int Report(uint32_t level, uint32_t param);
    // Whether a slider notification goes on to the main window.
    static bool ForwardsSlider(int id, int code) {
        return code == kScrollEndTrack && id >= kMotionFirstSlider && id < kMotionFirstSlider + kCameraCount;
    }

    const MotionRow& Row(int camera) const { return rows_[static_cast<size_t>(camera)]; }

private:
    CCurentSet& set_;
    std::array<MotionRow, kCameraCount> rows_{};
};

}  // namespace quorvex::viewer

/*
 * Keeps the motion panel's per-camera rows in step with the settings record. Load copies each
 * camera's standard, monitoring flag and threshold in. Toggle writes the monitoring flag back.
 * Report folds motion reports into the rows.
 */
#include "viewer/shell/panels/motion_panel_core.h"

#include <algorithm>

namespace quorvex::viewer {

void MotionPanelCore::Load() {
    for (int i = 0; i < kCameraCount; ++i) {
        MotionRow& row = rows_[size_t(i)];
        row.shown = set_.PAL_NTSC_MASK[i] == kPal || set_.PAL_NTSC_MASK[i] == kNtsc;
        row.monitoring = set_.CAMERA_MOTION_ACTIVE[i] != 0;
        // A stored threshold outside the slider range is pulled into it; for example -5 becomes 0
        // and 130 becomes 100.
        row.threshold = std::clamp<int32_t>(set_.MOTION_THRESHOLD[i], 0, kMotionLevelMax);
        row.level = 0;
        row.motion = false;
    }
}

bool MotionPanelCore::Toggle(int camera) {
    if (camera < 0 || camera >= kCameraCount || !rows_[size_t(camera)].shown) return false;
    MotionRow& row = rows_[size_t(camera)];
    if (row.monitoring) {
        set_.CAMERA_MOTION_ACTIVE[camera] = 0;
        row.monitoring = false;
        // Switching monitoring off also clears the level marker and the indicator, so the row no
        // longer shows the last report.
        row.level = 0;
        row.motion = false;
    } else {
        set_.CAMERA_MOTION_ACTIVE[camera] = 1;
        row.monitoring = true;
    }
    return true;
}

int MotionPanelCore::Report(uint32_t level, uint32_t param) {
    const uint32_t word = param & 0xFFFF;
    // Only the low four bits pick the camera, so the index is never negative. For example, param
    // 0x00030012 gives word 0x12, camera 2, and the bit set above the low nibble lights the
    // indicator. Reports for a camera whose CAMERA_MOTION_ACTIVE is 0 are dropped.
    const int camera = int(word & 0xF);
    if (camera >= kCameraCount || set_.CAMERA_MOTION_ACTIVE[camera] == 0) return -1;
    MotionRow& row = rows_[size_t(camera)];
    // Levels above 100 are stored as 100 so the marker stays on the slider.
    row.level = int(std::min<uint32_t>(level, kMotionLevelMax));
    row.motion = (word & ~0xFu) != 0;
    return camera;
}

}  // namespace quorvex::viewer

#pragma once
// A camera's picture settings as the unit takes them, from the settings record: the quality
// level chosen for the camera's scale level selects a block-skip mask (sent complemented)
// and a quality value. Used after connecting and whenever a camera's quality changes.
// Caller's thread; the control serialises its requests.
#include "control/link/component/iqx30control.h"
#include "viewer/media/curent_set.h"
#include "viewer/shell/camera/camera_rules.h"

namespace quorvex::viewer {

// The quality value sent with QX_SetCamQuality for camera i (its quality index, and
// ApplyCameraQuality, are the camera windows' rules).
int32_t QualityValueOf(const CCurentSet& set, int camera);

}  // namespace quorvex::viewer

#pragma once
// A camera's picture settings as the unit takes them, from the settings record: the quality
// level chosen for the camera's scale level selects a block-skip mask (sent complemented)
// and a quality value. Used after connecting and whenever a camera's quality changes.
// Caller's thread; the control serialises its requests.
#include "control/link/component/iqx30control.h"
#include "viewer/media/curent_set.h"

namespace quorvex::viewer {

// Quality level (0..9) of camera i at its stored scale level; levels past the table's four
// rows use the last row.
int QualityLevelOf(const CCurentSet& set, int camera);
// The quality value sent with QX_SetCamQuality for camera i.
int32_t QualityValueOf(const CCurentSet& set, int camera);

// QX_SetCamBlockSkipMask with the six mask bytes complemented, then QX_SetCamQuality.
void ApplyCameraQuality(control::IQX30Control* control, const CCurentSet& set, int camera);

}  // namespace quorvex::viewer

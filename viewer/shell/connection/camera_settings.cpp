/*
 * Turns a camera's quality index into the value sent with QX_SetCamQuality, 0 without an index.
 */
#include "viewer/shell/connection/camera_settings.h"

namespace quorvex::viewer {

int32_t QualityValueOf(const CCurentSet& set, int camera) {
    const int index = QualityIndexOf(set, camera);
    return index < 0 ? 0 : set.IMAGE_QUALITY_ARR[index];
}

}  // namespace quorvex::viewer

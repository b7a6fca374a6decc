#include "viewer/shell/connection/camera_settings.h"

#include <algorithm>

namespace quorvex::viewer {

using control::AddressArg;
using win::LONG;

namespace {
constexpr int kQualityRows = 4;  // rows of P_BL_SK_MASK_ARR: scale levels 0 to 3
}

int QualityLevelOf(const CCurentSet& set, int camera) {
    const int row = std::clamp<int>(set.SCALE_LEVEL[camera], 0, kQualityRows - 1);
    return std::min<int>(set.P_BL_SK_MASK_ARR[row][camera], kQualityLevelCount - 1);
}

int32_t QualityValueOf(const CCurentSet& set, int camera) { return set.IMAGE_QUALITY_ARR[QualityLevelOf(set, camera)]; }

void ApplyCameraQuality(control::IQX30Control* control, const CCurentSet& set, int camera) {
    const int level = QualityLevelOf(set, camera);
    LONG masks[6];
    for (int b = 0; b < 6; ++b) masks[b] = static_cast<uint8_t>(~set.BL_SK_MASK_ARR[level][b]);
    LONG result = 0;
    control->QX_SetCamBlockSkipMask(camera, AddressArg(masks), &result);
    control->QX_SetCamQuality(camera, QualityValueOf(set, camera), &result);
}

}  // namespace quorvex::viewer

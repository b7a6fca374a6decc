/*
 * Reads the unit's reports about itself. CheckFirmware turns a version answer into a verdict
 * against the expected version. StandardsFromSearch turns a camera-search bitmask into one video
 * standard per camera.
 */
#include "viewer/shell/connection/unit_identity.h"

#include "control/link/component/unit_version.h"
#include "viewer/media/curent_set.h"

namespace quorvex::viewer {

FirmwareCheck CheckFirmware(std::string_view answer, int32_t expected) {
    FirmwareCheck check;
    check.detected = control::UnitVersionFromText(reinterpret_cast<const uint8_t*>(answer.data()), answer.size());
    // When the answer fails these tests, the verdict stays kUnidentified but the detected number
    // is still returned.
    if (check.detected < kFirstSeriesVersion || check.detected >= 10000 || !answer.starts_with("MC")) return check;
    if (check.detected == kFirstSeriesVersion) check.verdict = FirmwareVerdict::kFirstSeries;
    else if (check.detected > expected) check.verdict = FirmwareVerdict::kNewer;
    else if (check.detected < expected) check.verdict = FirmwareVerdict::kOlder;
    else check.verdict = FirmwareVerdict::kSame;
    return check;
}

std::array<int32_t, 6> StandardsFromSearch(int32_t answer) {
    std::array<int32_t, 6> standards{};
    for (int i = 0; i < kCameraCount; ++i) {
        // The PAL bit is tested first. For example, answer 0x0101 makes camera 0 PAL.
        if (answer & (1 << (i + 8))) standards[i] = kPal;
        else if (answer & (1 << i)) standards[i] = kNtsc;
    }
    return standards;
}

}  // namespace quorvex::viewer

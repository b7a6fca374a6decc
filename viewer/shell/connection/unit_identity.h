#pragma once
// What the unit says about itself after a link comes up, read without side effects: the
// firmware verdict on its version answer and the video standards from a camera search.
// Pure functions; any thread.
#include <array>
#include <cstdint>
#include <string_view>

namespace quorvex::viewer {

// The first unit series (version 2100) cannot take microcode over the line.
constexpr int32_t kFirstSeriesVersion = 2100;

enum class FirmwareVerdict {
    kUnidentified,  // not "MC", or the number out of 2100..9999: the check says continue
    kFirstSeries,   // 2100: the hardware must be updated first
    kNewer,         // above the expected version: ask before downgrading
    kOlder,         // below the expected version: an update is due
    kSame,          // the expected version
};

struct FirmwareCheck {
    FirmwareVerdict verdict = FirmwareVerdict::kUnidentified;
    int32_t detected = 0;  // the answer's number, e.g. 3148 for "MC3148\n\r", 2100 for "MC21\n"
};

FirmwareCheck CheckFirmware(std::string_view answer, int32_t expected);

// Standard per camera from QX_SearchCam's answer: bit i + 8 PAL (it wins), else bit i NTSC,
// else no camera.
std::array<int32_t, 6> StandardsFromSearch(int32_t answer);

}  // namespace quorvex::viewer

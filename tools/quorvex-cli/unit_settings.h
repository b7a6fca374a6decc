#pragma once
// Texts of the unit's settings as the CLI prints and reads them.
#include <cstdint>
#include <string>

#include "platform/win_types.h"

namespace quorvex::cli {

constexpr int kRelayCount = 4;
constexpr int kSensorCount = 8;
constexpr int kCameraCount = 6;
constexpr size_t kCallbackNumberChars = 19;

// "relays: 0x05  1 on, 2 off, 3 on, 4 off"
std::string FormatRelays(win::LONG state);

// The unit's clock as QX_TimerGet gives it and QX_TimerSet takes it (year 0 to 99).
struct UnitTime {
    win::LONG second = 0, minute = 0, hour = 0, weekday = 0, day = 0, month = 0, year = 0;
};

// "2025-03-09 14:05:30 Sunday"; a weekday outside 0 to 6 is printed as a number.
std::string FormatUnitTime(const UnitTime& t);

// "YYYY-MM-DD HH:MM:SS" (also with a T between), years 2000 to 2099, a real calendar date; the
// weekday (0 Sunday) is worked out.
bool ParseUnitTime(const std::string& text, UnitTime* t);

// "PAL (576 lines)", "NTSC (486 lines)", "none" for the standard codes 2, 4 and 0.
std::string StandardName(win::LONG code);

// The standard code of a camera in QX_SearchCam's answer: bit camera + 8 is PAL (it wins),
// bit camera NTSC, neither no camera.
win::LONG CameraStandard(win::LONG cameras, int camera);

// Picture size of a scale level for a standard code, e.g. 360 x 288.
int PictureWidth(int scale_level);
int PictureHeight(int scale_level, win::LONG standard);

}  // namespace quorvex::cli

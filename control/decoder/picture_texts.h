#pragma once
// The texts of saved and delivered pictures: camera label, date-time and time stamps, and JPEG
// file names with the repeat counter that keeps names unique within one second. Month and day
// names are the English (United States) ones whatever the process locale.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace quorvex::decoder {

// A moment as the stamps show it (local time, no zone).
struct StampTime {
    int year = 2000;
    int month = 1;    // 1..12
    int day = 1;      // 1..31
    int weekday = 0;  // 0 = Sunday
    int hour = 0;
    int minute = 0;
    int second = 0;
    bool operator==(const StampTime&) const = default;
};

// The PC's current local time.
StampTime LocalStampTime();

// The unit's two-digit year as a full year: 2000 + y below 90, else 1900 + y (the unit's clock
// is set from the PC as the year modulo 100).
int UnitYear(int two_digit_year);

// The snapshot header's time stamp: seconds, minutes, hours, weekday, day, month, year, each a
// BCD byte; weekday 7 counts as Sunday. False (out untouched) when a value is out of range.
bool StampTimeFromBcd(const std::array<uint8_t, 7>& bcd, StampTime* out);

constexpr size_t kStampTextSize = 100;
using StampText = std::array<char, kStampTextSize>;

// "Cam #<camera + 1>".
void FormatCameraLabel(int camera, StampText& out);
// "March 05,2002 Tuesday, 14:07:09": the long date, then the 24-hour time.
void FormatDateTimeText(const StampTime& t, StampText& out);
// "14:07:09".
void FormatTimeText(const StampTime& t, StampText& out);
// "March_05_2002_14h_07m_09s_cam<camera + 1>".
std::string JpegBaseName(const StampTime& t, int camera);

// Builds file names, unique within one second. Each camera keeps its own last base name and
// repeat counter: with one shared pair, saves of cameras 1, 2, 1 within a second would give
// camera 1's second picture the name of its first and overwrite it.
class JpegFileNamer {
public:
    // The base name, or "<base>_<n>" when the camera's previous base was the same (n = 1, 2, ...).
    // camera is 0..5.
    std::string NextName(const StampTime& now, int camera);

private:
    struct Last {
        std::string base;
        int32_t repeat = 0;
    };
    std::array<Last, 6> last_{};
};

}  // namespace quorvex::decoder

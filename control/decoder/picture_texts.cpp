/*
 * Builds the texts stamped on saved pictures, and their JPEG file names, from a StampTime taken
 * from the PC clock or from the unit's seven BCD bytes. All texts go through snprintf into fixed
 * buffers, which truncates long text instead of overflowing. JpegFileNamer keeps one base name and
 * one counter per camera slot between calls.
 */
#include "control/decoder/picture_texts.h"

#include <algorithm>
#include <cstdio>
#include <ctime>

namespace quorvex::decoder {
namespace {

constexpr const char* kMonths[12] = {"January", "February", "March",     "April",   "May",      "June",
                                     "July",    "August",   "September", "October", "November", "December"};
constexpr const char* kWeekdays[7] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

// Out-of-range fields are taken modulo their range so that a bad value can never index past
// the name tables.
const char* MonthName(int month) { return kMonths[((month - 1) % 12 + 12) % 12]; }
// A weekday of -1 gives (-1 % 7 + 7) % 7 = 6, which is Saturday.
const char* WeekdayName(int weekday) { return kWeekdays[(weekday % 7 + 7) % 7]; }

int FromBcd(uint8_t b, bool* ok) {
    // A bad nibble clears ok, but the value is still built, and ok is never set back: 0x5A gives
    // 60 with ok false.
    if ((b >> 4) > 9 || (b & 0x0F) > 9) *ok = false;
    return (b >> 4) * 10 + (b & 0x0F);
}

}  // namespace

StampTime LocalStampTime() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    StampTime t;
    t.year = tm.tm_year + 1900;
    t.month = tm.tm_mon + 1;
    t.day = tm.tm_mday;
    t.weekday = tm.tm_wday;
    t.hour = tm.tm_hour;
    t.minute = tm.tm_min;
    t.second = tm.tm_sec;
    return t;
}

// Years 0 to 89 become 2000 to 2089; years 90 to 99 become 1990 to 1999.
int UnitYear(int two_digit_year) { return two_digit_year < 90 ? 2000 + two_digit_year : 1900 + two_digit_year; }

bool StampTimeFromBcd(const std::array<uint8_t, 7>& bcd, StampTime* out) {
    bool ok = true;
    StampTime t;
    t.second = FromBcd(bcd[0], &ok);
    t.minute = FromBcd(bcd[1], &ok);
    t.hour = FromBcd(bcd[2], &ok);
    t.weekday = FromBcd(bcd[3], &ok);
    t.day = FromBcd(bcd[4], &ok);
    t.month = FromBcd(bcd[5], &ok);
    t.year = UnitYear(FromBcd(bcd[6], &ok));
    // This fold must come before the check, which rejects weekdays above 6.
    if (t.weekday == 7) t.weekday = 0;
    if (!ok || t.second > 59 || t.minute > 59 || t.hour > 23 || t.weekday > 6 || t.day < 1 || t.day > 31 ||
        t.month < 1 || t.month > 12) {
        return false;
    }
    *out = t;
    return true;
}

void FormatCameraLabel(int camera, StampText& out) { std::snprintf(out.data(), out.size(), "Cam #%d", camera + 1); }

void FormatTimeText(const StampTime& t, StampText& out) {
    std::snprintf(out.data(), out.size(), "%02d:%02d:%02d", t.hour, t.minute, t.second);
}

void FormatDateTimeText(const StampTime& t, StampText& out) {
    std::snprintf(out.data(), out.size(), "%s %02d,%04d %s, %02d:%02d:%02d", MonthName(t.month), t.day, t.year,
                  WeekdayName(t.weekday), t.hour, t.minute, t.second);
}

std::string JpegBaseName(const StampTime& t, int camera) {
    char name[128];
    std::snprintf(name, sizeof name, "%s_%02d_%04d_%02dh_%02dm_%02ds_cam%d", MonthName(t.month), t.day, t.year, t.hour,
                  t.minute, t.second, camera + 1);
    return name;
}

std::string JpegFileNamer::NextName(const StampTime& now, int camera) {
    std::string base = JpegBaseName(now, camera);
    // Cameras outside 0..5 are clamped onto the first or last slot and share its counter.
    Last& last = last_[static_cast<size_t>(std::clamp(camera, 0, static_cast<int>(last_.size()) - 1))];
    // Three saves of one camera within the same second give base, base_1 and base_2; a new second
    // stores the new base and resets the counter.
    if (base == last.base) {
        ++last.repeat;
        return base + "_" + std::to_string(last.repeat);
    }
    last.base = std::move(base);
    last.repeat = 0;
    return last.base;
}

}  // namespace quorvex::decoder

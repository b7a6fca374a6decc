/*
 * Converts the unit's raw values to text and back: relay masks, the clock record with its
 * two-digit year, video standard codes, and picture sizes per scale level. CameraStandard reads
 * the camera search mask, where bit camera+8 marks PAL and bit camera marks NTSC. PictureWidth and
 * PictureHeight give the pixel sizes the stream command prints.
 */
#include "tools/quorvex-cli/unit_settings.h"

#include <cstdio>

namespace quorvex::cli {

std::string FormatRelays(win::LONG state) {
    char text[96];
    // Bit r of state is relay r+1. The snprintf return values are summed so each part is appended
    // at the end of the text so far.
    int n = std::snprintf(text, sizeof text, "relays: 0x%02X ", static_cast<unsigned>(state) & 0xFF);
    for (int r = 0; r < kRelayCount; ++r)
        n += std::snprintf(text + n, sizeof text - size_t(n), " %d %s%s", r + 1, (state >> r) & 1 ? "on" : "off",
                           r + 1 < kRelayCount ? "," : "");
    return text;
}

namespace {

const char* const kWeekdays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

bool LeapYear(int y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

int DaysInMonth(int y, int m) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && LeapYear(y) ? 29 : days[m - 1];
}

// Sakamoto's method; 0 is Sunday.
int Weekday(int y, int m, int d) {
    static const int offsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
    // January and February are counted as months of the previous year, so a leap day falls at the
    // end of that shifted year.
    if (m < 3) y -= 1;
    return (y + y / 4 - y / 100 + y / 400 + offsets[m - 1] + d) % 7;
}

}  // namespace

std::string FormatUnitTime(const UnitTime& t) {
    char text[80];
    // The unit keeps only two digits of the year, which are printed after a fixed 20.
    std::snprintf(text, sizeof text, "20%02ld-%02ld-%02ld %02ld:%02ld:%02ld ", long(t.year), long(t.month),
                  long(t.day), long(t.hour), long(t.minute), long(t.second));
    std::string out = text;
    if (t.weekday >= 0 && t.weekday <= 6) return out + kWeekdays[t.weekday];
    return out + "(weekday " + std::to_string(t.weekday) + ")";
}

bool ParseUnitTime(const std::string& text, UnitTime* t) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, used = 0;
    char sep = 0;
    // %n records how many characters were read, so any trailing text fails the match. The date and
    // time may be separated by a space or T.
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d%c%2d:%2d:%2d%n", &y, &mo, &d, &sep, &h, &mi, &s, &used) != 7 ||
        used != int(text.size()) || (sep != ' ' && sep != 'T'))
        return false;
    if (y < 2000 || y > 2099 || mo < 1 || mo > 12 || d < 1 || d > DaysInMonth(y, mo) || h > 23 || mi > 59 ||
        s > 59 || h < 0 || mi < 0 || s < 0)
        return false;
    *t = UnitTime{s, mi, h, Weekday(y, mo, d), d, mo, y - 2000};
    return true;
}

std::string StandardName(win::LONG code) {
    switch (code) {
        case 2: return "PAL (576 lines)";
        case 4: return "NTSC (486 lines)";
        case 0: return "none";
        default: return "unknown standard " + std::to_string(code);
    }
}

win::LONG CameraStandard(win::LONG cameras, int camera) {
    // PAL is checked first, so a camera with both bits set reads as PAL.
    if ((cameras >> (camera + 8)) & 1) return 2;
    if ((cameras >> camera) & 1) return 4;
    return 0;
}

int PictureWidth(int scale_level) {
    static const int widths[] = {720, 360, 180, 90, 45, 23};
    return scale_level >= 0 && scale_level <= 5 ? widths[scale_level] : 0;
}

int PictureHeight(int scale_level, win::LONG standard) {
    static const int pal[] = {576, 288, 144, 72, 36, 18};
    static const int ntsc[] = {486, 243, 122, 61, 31, 16};
    if (scale_level < 0 || scale_level > 5) return 0;
    return standard == 4 ? ntsc[scale_level] : pal[scale_level];
}

}  // namespace quorvex::cli

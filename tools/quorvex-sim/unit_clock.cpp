/*
 * Converts calendar times to and from day counts, BCD bytes and text. It keeps the unit clock as a
 * base second count plus the steady time since it was set. Set records the base and the weekday as
 * given. Get rebuilds the date from the seconds and counts the weekday on by the days passed,
 * while SecondsOfDay keeps the fraction.
 */
#include "tools/quorvex-sim/unit_clock.h"

#include <cmath>
#include <cstdio>
#include <ctime>

namespace quorvex::sim {
namespace {

// Days since 2000-01-01 of a proleptic Gregorian date.
int64_t DaysFromCivil(int64_t y, int m, int d) {
    // Years are counted from March so the leap day falls last, and an era of 400 years holds
    // 146097 days. Day 0 traces to y 1999, era 4, yoe 399, doy 306 and doe 146037, and 584388 +
    // 146037 - 719468 - 10957 = 0.
    y -= m <= 2;
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const int64_t yoe = y - era * 400;
    const int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468 - 10957;  // 10957: 1970-01-01 .. 2000-01-01
}

void CivilFromDays(int64_t z, int* y, int* m, int* d) {
    z += 719468 + 10957;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const int64_t doe = z - era * 146097;
    const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const int64_t mp = (5 * doy + 2) / 153;
    *d = int(doy - (153 * mp + 2) / 5 + 1);
    *m = int(mp < 10 ? mp + 3 : mp - 9);
    *y = int(yoe + era * 400 + (*m <= 2));
}

int DaysInMonth(int year, int month) {
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
    return month == 2 && leap ? 29 : days[month - 1];
}

// Day 0 gives (0 + 7 + 6) % 7 = 6, Saturday, and day 1 gives 0; the added 7 keeps negative days in
// range.
int WeekdayOf(int64_t days) { return int(((days % 7) + 7 + 6) % 7); }  // 0 Sunday; day 0 a Saturday

}  // namespace

bool FromBcd(uint8_t bcd, int* value) {
    if ((bcd >> 4) > 9 || (bcd & 0x0F) > 9) return false;
    *value = (bcd >> 4) * 10 + (bcd & 0x0F);
    return true;
}

uint8_t ToBcd(int value) { return uint8_t(((value / 10) % 10) << 4 | (value % 10)); }

bool CalendarFromBcd(const uint8_t* bcd, CalendarTime* t) {
    int v[7];
    for (int i = 0; i < 7; ++i)
        if (!FromBcd(bcd[i], &v[i])) return false;
    // The weekday is accepted as 0 to 7 and not checked against the date. The day is checked
    // against its month in 2000 + year, so day 29 of month 2 of year 01 is refused. On refusal the
    // output stays untouched.
    if (v[0] > 59 || v[1] > 59 || v[2] > 23 || v[3] > 7 || v[5] < 1 || v[5] > 12 || v[4] < 1 ||
        v[4] > DaysInMonth(2000 + v[6], v[5]))
        return false;
    *t = CalendarTime{v[0], v[1], v[2], v[3], v[4], v[5], v[6]};
    return true;
}

std::array<uint8_t, 7> CalendarToBcd(const CalendarTime& t) {
    return {ToBcd(t.second), ToBcd(t.minute), ToBcd(t.hour), ToBcd(t.weekday), ToBcd(t.day), ToBcd(t.month),
            ToBcd(t.year)};
}

bool ParseCalendarText(const char* text, CalendarTime* t) {
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0;
    char tail = 0;
    // Exactly six fields are required: any character after the seconds is read into tail, the
    // count becomes seven, and the text is refused.
    if (std::sscanf(text, "%4d-%2d-%2d %2d:%2d:%2d%c", &y, &mo, &d, &h, &mi, &s, &tail) != 6) return false;
    if (y < 2000 || y > 2099 || mo < 1 || mo > 12 || d < 1 || d > DaysInMonth(y, mo) || h > 23 || mi > 59 ||
        s > 59 || h < 0 || mi < 0 || s < 0)
        return false;
    *t = CalendarTime{s, mi, h, WeekdayOf(DaysFromCivil(y, mo, d)), d, mo, y - 2000};
    return true;
}

CalendarTime LocalCalendarNow() {
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    // tm_sec % 60 folds a leap second into 0.
    return CalendarTime{tm.tm_sec % 60, tm.tm_min, tm.tm_hour, tm.tm_wday, tm.tm_mday, tm.tm_mon + 1, tm.tm_year % 100};
}

void UnitClock::Set(const CalendarTime& t, Clock::time_point now) {
    const int64_t days = DaysFromCivil(2000 + t.year, t.month, t.day);
    base_ = days * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
    // The weekday register counts on from whatever it was set to, as the clock chip does.
    base_weekday_ = t.weekday;
    set_at_ = now;
}

int64_t UnitClock::SecondsAt(Clock::time_point now) const {
    const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(now - set_at_).count();
    // A time before the setting reads as the setting itself; part seconds are dropped.
    return base_ + (elapsed > 0 ? elapsed : 0);
}

CalendarTime UnitClock::Get(Clock::time_point now) const {
    const int64_t s = SecondsAt(now);
    const int64_t days = s / 86400, of_day = s % 86400;
    const int64_t days_run = days - base_ / 86400;
    CalendarTime t;
    int y = 2000;
    CivilFromDays(days, &y, &t.month, &t.day);
    t.year = y % 100;
    t.hour = int(of_day / 3600);
    t.minute = int(of_day / 60 % 60);
    t.second = int(of_day % 60);
    // A weekday set to 7 reads as 7 only on the day of setting; one day later it is (0 + 1) % 7 =
    // 1.
    t.weekday = days_run == 0 ? base_weekday_ : int((base_weekday_ % 7 + days_run) % 7);
    return t;
}

double UnitClock::SecondsOfDay(Clock::time_point now) const {
    const double elapsed = std::chrono::duration<double>(now - set_at_).count();
    const double s = double(base_) + (elapsed > 0 ? elapsed : 0);
    const double days = std::floor(s / 86400);
    return s - days * 86400;
}

}  // namespace quorvex::sim

#pragma once
// The unit's real-time clock: set to a calendar time, it runs on with the simulator's steady
// clock. Values travel as BCD bytes (seconds, minutes, hours, weekday, day, month, year).
#include <array>
#include <chrono>
#include <cstdint>

#include "tools/quorvex-sim/encoder/frame_encoder.h"

namespace quorvex::sim {

using CalendarTime = encoder::TimeStamp;  // plain values; year in two digits (2000 + year)

// 0x59 -> 59; false when a nibble is not a decimal digit.
bool FromBcd(uint8_t bcd, int* value);
uint8_t ToBcd(int value);  // 0..99

// Seven BCD bytes in line order to a calendar time; false when a byte is not BCD or a field is
// out of its range (seconds 0-59, minutes 0-59, hours 0-23, weekday 0-7, a real date).
bool CalendarFromBcd(const uint8_t* bcd, CalendarTime* time);
std::array<uint8_t, 7> CalendarToBcd(const CalendarTime& time);

// "YYYY-MM-DD HH:MM:SS" (years 2000 to 2099); the weekday is worked out.
bool ParseCalendarText(const char* text, CalendarTime* time);
// The host's local time now.
CalendarTime LocalCalendarNow();

class UnitClock {
public:
    using Clock = std::chrono::steady_clock;

    void Set(const CalendarTime& time, Clock::time_point now);
    CalendarTime Get(Clock::time_point now) const;
    // Seconds since midnight, with the fraction (drives the scenes).
    double SecondsOfDay(Clock::time_point now) const;

private:
    int64_t SecondsAt(Clock::time_point now) const;  // since 2000-01-01 00:00:00

    int64_t base_ = 0;         // seconds since 2000-01-01 when set
    int base_weekday_ = 6;     // 2000-01-01 was a Saturday
    Clock::time_point set_at_{};
};

}  // namespace quorvex::sim

// Settings the unit keeps for its own use: the clock, the modem's initialisation string, the
// call-back settings and the ring count.
#include "tools/quorvex-sim/command_groups.h"

namespace quorvex::sim {
namespace {

constexpr uint8_t kClockTag = 0x30;
constexpr size_t kLongestInitString = 40;
constexpr size_t kLongestNumber = 19;  // the call-back answer holds at most 25 bytes
constexpr uint8_t kLargestRingCount = 9;

bool KnownSpeedCode(uint8_t settings) {
    switch (settings >> 4) {
        case 0x1: case 0x2: case 0x3: case 0x4: case 0x6: return (settings & 0x0C) == 0;
        default: return false;
    }
}

bool Printable(std::span<const uint8_t> text) {
    for (uint8_t c : text)
        if (c < 0x20 || c > 0x7E) return false;
    return true;
}

// attempts, pause, A T D, T or P, the number.
bool SetCallback(UnitState& s, std::span<const uint8_t> p) {
    if (p.size() < 6 || p.size() > 6 + kLongestNumber || p[0] == 0) return false;
    if (p[2] != 'A' || p[3] != 'T' || p[4] != 'D' || (p[5] != 'T' && p[5] != 'P') || !Printable(p.subspan(6)))
        return false;
    s.callback.attempts = p[0];
    s.callback.pause = p[1];
    s.callback.dial.assign(p.begin() + 2, p.end());
    s.callback.stored = true;
    return true;
}

}  // namespace

void RegisterSettingCommands(CommandSet& set) {
    // Clock: 30 and seven BCD bytes (seconds to year); read back as 30 and the same seven.
    set.Register(kCodeClockSet, [](UnitState& s, std::span<const uint8_t> p, UnitActions& a) {
        CalendarTime t;
        const bool ok = p.size() == 8 && p[0] == kClockTag && CalendarFromBcd(p.data() + 1, &t);
        if (ok) s.clock.Set(t, a.Now());
        AnswerDone(a, kCodeClockSet, ok);
    });
    set.Register(kCodeClockGet, [](UnitState& s, std::span<const uint8_t> p, UnitActions& a) {
        if (p.size() != 1 || p[0] != kClockTag) return AnswerStatus(a, kCodeClockGet, kRefused);
        const auto bcd = CalendarToBcd(s.clock.Get(a.Now()));
        uint8_t answer[8] = {kClockTag};
        std::copy(bcd.begin(), bcd.end(), answer + 1);
        a.Answer(kCodeClockGet, answer);
    });
    // Modem initialisation: settings byte (speed code, CR bit 0, LF bit 1), 1 to 40 characters.
    set.Register(kCodeModemInitSet, [](UnitState& s, std::span<const uint8_t> p, UnitActions& a) {
        const bool ok = p.size() >= 2 && p.size() <= 1 + kLongestInitString && KnownSpeedCode(p[0]) &&
                        Printable(p.subspan(1));
        if (ok) s.modem = ModemSettings{true, p[0], std::string(p.begin() + 1, p.end())};
        AnswerDone(a, kCodeModemInitSet, ok);
    });
    // Read back as set; a single '1' when none is stored.
    set.Register(kCodeModemInitGet, [](UnitState& s, std::span<const uint8_t>, UnitActions& a) {
        if (!s.modem.stored) return AnswerStatus(a, kCodeModemInitGet, kRefused);
        std::vector<uint8_t> answer{s.modem.settings};
        answer.insert(answer.end(), s.modem.init.begin(), s.modem.init.end());
        a.Answer(kCodeModemInitGet, answer);
    });
    set.Register(kCodeCallbackSet, [](UnitState& s, std::span<const uint8_t> p, UnitActions& a) {
        AnswerDone(a, kCodeCallbackSet, SetCallback(s, p));
    });
    // Attempts and pause, then the dial string when a number was ever set.
    set.Register(kCodeCallbackGet, [](UnitState& s, std::span<const uint8_t>, UnitActions& a) {
        std::vector<uint8_t> answer{s.callback.attempts, s.callback.pause};
        if (s.callback.stored) answer.insert(answer.end(), s.callback.dial.begin(), s.callback.dial.end());
        a.Answer(kCodeCallbackGet, answer);
    });
    set.Register(kCodeRingCountSet, [](UnitState& s, std::span<const uint8_t> p, UnitActions& a) {
        const bool ok = p.size() == 1 && p[0] >= 1 && p[0] <= kLargestRingCount;
        if (ok) s.ring_count = p[0];
        AnswerDone(a, kCodeRingCountSet, ok);
    });
    set.Register(kCodeRingCountGet, [](UnitState& s, std::span<const uint8_t>, UnitActions& a) {
        AnswerStatus(a, kCodeRingCountGet, s.ring_count);
    });
}

}  // namespace quorvex::sim

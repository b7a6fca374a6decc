// The link's own commands: password, line speed, stream control, microcode replacement and the
// raw exchanges of the version probe and of old units.
#include <algorithm>
#include <cstring>

#include "tools/quorvex-sim/command_groups.h"

namespace quorvex::sim {
namespace {

constexpr size_t kLongestPassword = 60;
constexpr size_t kLegacyPageWriteBytes = 8 + kMicrocodePageBytes;
constexpr uint8_t kLegacyPageMarks[5] = {0xA1, 0xA2, 0xA3, 0xA4, 0xA5};
constexpr uint8_t kLegacyRebootFrame[4] = {kRawLegacyReboot, 0x01, 0x02, 0x03};

bool OldUnit(const UnitState& s) { return s.version < kFirstFramedPasswordVersion; }

bool PasswordMatches(const UnitState& s, std::span<const uint8_t> text_with_nul) {
    if (text_with_nul.empty() || text_with_nul.back() != 0) return false;
    const std::string given(reinterpret_cast<const char*>(text_with_nul.data()), text_with_nul.size() - 1);
    return given == s.password;
}

bool SupportedSpeed(uint32_t baud) {
    for (uint32_t b : {9600u, 19200u, 38400u, 57600u, 115200u, 230400u, 460800u})
        if (b == baud) return true;
    return false;
}

// old NUL new NUL: the new password when the old one matches.
bool ChangePassword(UnitState& s, std::span<const uint8_t> p) {
    const auto first = std::find(p.begin(), p.end(), uint8_t(0));
    if (first == p.end()) return false;
    const auto second = std::find(first + 1, p.end(), uint8_t(0));
    if (second == p.end() || second + 1 != p.end()) return false;
    const std::string old_text(p.begin(), first), new_text(first + 1, second);
    if (old_text != s.password || new_text.empty() || new_text.size() > kLongestPassword) return false;
    s.password = new_text;
    return true;
}

// A page write the options tell the unit to refuse (to exercise the PC's retries).
bool RefusePage(UnitState& s) {
    if (s.refuse_pages == 0) return false;
    --s.refuse_pages;
    return true;
}

bool WritePage(UnitState& s, unsigned address, const uint8_t* data) {
    if (address % kMicrocodePageBytes != 0 || address + kMicrocodePageBytes > kMicrocodeBytes) return false;
    std::memcpy(s.microcode.data() + address, data, kMicrocodePageBytes);
    return true;
}

}  // namespace

void RegisterLinkCommands(CommandSet& set) {
    // Framed password check (newer units): the password and its NUL.
    set.Register(kCodePasswordCheck, [](UnitState& s, std::span<const uint8_t> p, UnitActions& a) {
        if (OldUnit(s)) return;  // not known to old microcode
        AnswerDone(a, kCodePasswordCheck, PasswordMatches(s, p));
    });
    set.Register(kCodePasswordChange, [](UnitState& s, std::span<const uint8_t> p, UnitActions& a) {
        AnswerDone(a, kCodePasswordChange, ChangePassword(s, p));
    });
    // Line speed: the speed divided by 10, high byte first. Answered at the old speed.
    set.Register(kCodeLineSpeed, [](UnitState& s, std::span<const uint8_t> p, UnitActions& a) {
        const uint32_t baud = p.size() == 2 ? BigEndian16(p.data()) * 10 : 0;
        if (!SupportedSpeed(baud)) {
            AnswerStatus(a, kCodeLineSpeed, kRefused);
            return;
        }
        AnswerStatus(a, kCodeLineSpeed, kDone);
        s.baud = baud;
        a.SetLineSpeedAfterAnswer(baud);
    });
    // Stream start (01) and stop (00). Video mode begins before the answer, so that the answer
    // already travels in the stream, and ends after it.
    set.Register(kCodeStream, [](UnitState& s, std::span<const uint8_t> p, UnitActions& a) {
        if (p.size() != 1 || p[0] > 1) {
            AnswerStatus(a, kCodeStream, kRefused);
            return;
        }
        if (p[0] == 1) {
            s.suspended = false;
            a.StartStream();
            AnswerStatus(a, kCodeStream, kDone);
        } else {
            AnswerStatus(a, kCodeStream, kDone);
            a.StopStream();
        }
    });
    // Suspend (00) and resume (01): video mode stays, pictures pause.
    set.Register(kCodeStreamPause, [](UnitState& s, std::span<const uint8_t> p, UnitActions& a) {
        const bool ok = p.size() == 1 && p[0] <= 1;
        if (ok) s.suspended = p[0] == 0;
        AnswerDone(a, kCodeStreamPause, ok);
    });

    // Microcode (newer units): page writes at page-aligned addresses, the image's checksum,
    // and reprogramming when the checksum sent matches.
    set.Register(kCodeMicrocodePage, [](UnitState& s, std::span<const uint8_t> p, UnitActions& a) {
        if (OldUnit(s)) return;
        if (RefusePage(s)) {
            AnswerDone(a, kCodeMicrocodePage, false);
            return;
        }
        AnswerDone(a, kCodeMicrocodePage,
                   p.size() == 2 + kMicrocodePageBytes && WritePage(s, BigEndian16(p.data()), p.data() + 2));
    });
    set.Register(kCodeMicrocodeChecksum, [](UnitState& s, std::span<const uint8_t>, UnitActions& a) {
        if (OldUnit(s)) return;
        const uint16_t sum = s.MicrocodeChecksum();
        const uint8_t answer[2] = {uint8_t(sum >> 8), uint8_t(sum)};
        a.Answer(kCodeMicrocodeChecksum, answer);
    });
    set.Register(kCodeMicrocodeReprogram, [](UnitState& s, std::span<const uint8_t> p, UnitActions& a) {
        if (OldUnit(s) || p.size() != 2 || BigEndian16(p.data()) != s.MicrocodeChecksum()) return;
        a.Reboot();
    });

    // Version probe: the single letter V.
    set.RegisterRaw(
        kRawVersionProbe, [](const UnitState&, std::span<const uint8_t>) -> long { return 1; },
        [](UnitState& s, std::span<const uint8_t>, UnitActions& a) {
            const std::string text = s.version_text.empty() ? VersionText(s.version) : s.version_text;
            a.AnswerRaw(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
        });
    // Legacy password check (old units): P, the password, NUL; one byte back. The PC swaps the
    // digits 0 and 1 of this answer, so accepting sends '1' for the PC to read as '0'.
    set.RegisterRaw(
        kRawLegacyPassword,
        [](const UnitState& s, std::span<const uint8_t> b) -> long {
            if (!OldUnit(s)) return -1;
            const size_t limit = std::min(b.size(), kLongestPassword + 2);
            for (size_t i = 1; i < limit; ++i)
                if (b[i] == 0) return long(i + 1);
            return b.size() >= kLongestPassword + 2 ? -1 : 0;
        },
        [](UnitState& s, std::span<const uint8_t> b, UnitActions& a) {
            const uint8_t answer[1] = {PasswordMatches(s, b.subspan(1)) ? kRefused : kDone};
            a.AnswerRaw(answer);
        });
    // Legacy page write (old units): r, address (high first), A1..A5, 128 bytes; the unit
    // echoes the address and the bytes as its flash now holds them.
    set.RegisterRaw(
        kRawLegacyPageWrite,
        [](const UnitState& s, std::span<const uint8_t> b) -> long {
            if (!OldUnit(s)) return -1;
            const size_t have = std::min<size_t>(b.size(), 8);
            for (size_t i = 3; i < have; ++i)
                if (b[i] != kLegacyPageMarks[i - 3]) return -1;
            return b.size() >= kLegacyPageWriteBytes ? long(kLegacyPageWriteBytes) : 0;
        },
        [](UnitState& s, std::span<const uint8_t> b, UnitActions& a) {
            const unsigned address = BigEndian16(b.data() + 1);
            const bool refused = RefusePage(s);
            if (!refused) WritePage(s, address, b.data() + 8);
            uint8_t echo[2 + kMicrocodePageBytes] = {b[1], b[2]};
            const size_t at = std::min<size_t>(address, kMicrocodeBytes - kMicrocodePageBytes);
            std::memcpy(echo + 2, s.microcode.data() + at, kMicrocodePageBytes);
            if (refused) echo[2] = uint8_t(~b[8]);  // the flash did not take it
            a.AnswerRaw(echo);
        });
    // Legacy reboot frame (old units): D9 01 02 03; '1' and the unit restarts.
    set.RegisterRaw(
        kRawLegacyReboot,
        [](const UnitState& s, std::span<const uint8_t> b) -> long {
            if (!OldUnit(s)) return -1;
            for (size_t i = 1; i < std::min<size_t>(b.size(), 4); ++i)
                if (b[i] != kLegacyRebootFrame[i]) return -1;
            return b.size() >= 4 ? 4 : 0;
        },
        [](UnitState&, std::span<const uint8_t>, UnitActions& a) {
            const uint8_t answer[1] = {kRefused};  // '1': rebooting
            a.AnswerRaw(answer);
            a.Reboot();
        });
}

}  // namespace quorvex::sim

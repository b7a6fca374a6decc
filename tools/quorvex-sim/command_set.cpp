#include "tools/quorvex-sim/command_set.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "tools/quorvex-sim/unit_wire.h"

namespace quorvex::sim {
namespace {

constexpr uint8_t kVersionProbe = 'V';
constexpr uint8_t kLegacyPassword = 'P';
constexpr size_t kLongestPassword = 64;

void AnswerStatus(UnitActions& a, uint8_t code, uint8_t status) {
    const uint8_t s[1] = {status};
    a.Answer(code, s);
}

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

}  // namespace

std::string VersionText(uint32_t version) {
    char text[16];
    std::snprintf(text, sizeof text, "MC%04u\n\r", unsigned(version % 10000));
    return text;
}

CommandSet::CommandSet() {
    // Framed password check (newer units): the password and its NUL.
    Register(0x01, [](UnitState& s, std::span<const uint8_t> p, UnitActions& a) {
        if (s.version < kFirstFramedPasswordVersion) return;  // not known to old microcode
        AnswerStatus(a, 0x01, PasswordMatches(s, p) ? kDone : kRefused);
    });
    // Line speed: the speed divided by 10, high byte first. Answered at the old speed.
    Register(0x03, [](UnitState&, std::span<const uint8_t> p, UnitActions& a) {
        const uint32_t baud = p.size() == 2 ? (uint32_t(p[0]) << 8 | p[1]) * 10 : 0;
        if (!SupportedSpeed(baud)) {
            AnswerStatus(a, 0x03, kRefused);
            return;
        }
        AnswerStatus(a, 0x03, kDone);
        a.SetLineSpeedAfterAnswer(baud);
    });
    // Stream start (01) and stop (00). Video mode begins before the answer, so that the answer
    // already travels in the stream, and ends after it.
    Register(0x04, [](UnitState&, std::span<const uint8_t> p, UnitActions& a) {
        if (p.size() != 1 || p[0] > 1) {
            AnswerStatus(a, 0x04, kRefused);
            return;
        }
        if (p[0] == 1) {
            a.StartStream();
            AnswerStatus(a, 0x04, kDone);
        } else {
            AnswerStatus(a, 0x04, kDone);
            a.StopStream();
        }
    });
    // Relays: set answers the new state, get answers the state.
    Register(0x0A, [](UnitState& s, std::span<const uint8_t> p, UnitActions& a) {
        if (p.size() != 1) {
            AnswerStatus(a, 0x0A, kRefused);
            return;
        }
        s.relays = p[0];
        AnswerStatus(a, 0x0A, s.relays);
    });
    Register(0x0B, [](UnitState& s, std::span<const uint8_t>, UnitActions& a) { AnswerStatus(a, 0x0B, s.relays); });

    // Version probe: the single letter V.
    RegisterRaw(
        kVersionProbe, [](const UnitState&, std::span<const uint8_t>) -> long { return 1; },
        [](UnitState& s, std::span<const uint8_t>, UnitActions& a) {
            const std::string text = VersionText(s.version);
            a.AnswerRaw(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
        });
    // Legacy password check (old units): P, the password, NUL; one byte back. The PC swaps the
    // digits 0 and 1 of this answer, so accepting sends '1' for the PC to read as '0'.
    RegisterRaw(
        kLegacyPassword,
        [](const UnitState& s, std::span<const uint8_t> b) -> long {
            if (s.version >= kFirstFramedPasswordVersion) return -1;
            const size_t limit = std::min(b.size(), kLongestPassword + 2);
            for (size_t i = 1; i < limit; ++i)
                if (b[i] == 0) return long(i + 1);
            return b.size() >= kLongestPassword + 2 ? -1 : 0;
        },
        [](UnitState& s, std::span<const uint8_t> b, UnitActions& a) {
            const uint8_t answer[1] = {PasswordMatches(s, b.subspan(1)) ? kRefused : kDone};
            a.AnswerRaw(answer);
        });
}

bool CommandSet::HandleFramed(UnitState& state, std::span<const uint8_t> payload, UnitActions& actions) const {
    if (payload.empty() || !framed_[payload[0]]) return false;
    framed_[payload[0]](state, payload.subspan(1), actions);
    return true;
}

long CommandSet::MeasureRaw(const UnitState& state, std::span<const uint8_t> bytes) const {
    if (bytes.empty() || !raw_[bytes[0]].measure) return -1;
    return raw_[bytes[0]].measure(state, bytes);
}

bool CommandSet::HandleRaw(UnitState& state, std::span<const uint8_t> bytes, UnitActions& actions) const {
    if (bytes.empty() || !raw_[bytes[0]].handler) return false;
    raw_[bytes[0]].handler(state, bytes, actions);
    return true;
}

}  // namespace quorvex::sim

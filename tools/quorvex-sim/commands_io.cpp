// The unit's inputs and outputs: relays, sensor rules, the PTZ pass-through, the I2C bus
// (raw access frames) and the clock chip's user memory.
#include <algorithm>

#include "tools/quorvex-sim/command_groups.h"

namespace quorvex::sim {
namespace {

constexpr uint8_t kI2cFrameTag[3] = {0x01, 0x02, 0x03};
constexpr size_t kI2cHeaderBytes = 8;  // D0 01 02 03 cell count device direction
constexpr size_t kLongestPtzTransfer = 128;
constexpr uint8_t kRelayBits = 0x0F;
constexpr uint8_t kI2cWritten = '1', kI2cNotAcknowledged = '0';

// What the PTZ line answers. Chained VISCA cameras answer the address-set broadcast with the
// next free address (cameras + 1); otherwise the line echoes what it was sent, over and over
// (nothing sent: zeros). A late line puts a zero before the answer and drops its last byte.
std::vector<uint8_t> PtzReply(const UnitState& s, std::span<const uint8_t> sent, size_t count) {
    std::vector<uint8_t> answer(sent.begin(), sent.end());
    const auto visca = viewer::ptz::ParsePacket(viewer::ptz::Protocol::kVisca, sent);
    if (s.ptz_visca_cameras >= 0 && visca && visca->op == viewer::ptz::Op::kAddressSet)
        answer = {0x88, 0x30, uint8_t(s.ptz_visca_cameras + 1), 0xFF};
    if (s.ptz_answer_late) answer.insert(answer.begin(), 0);
    std::vector<uint8_t> reply(count, 0);
    for (size_t i = 0; i < count && !answer.empty(); ++i) reply[i] = answer[i % answer.size()];
    return reply;
}

}  // namespace

void RegisterIoCommands(CommandSet& set) {
    set.Register(kCodeSensorRulesSet, [](UnitState& s, std::span<const uint8_t> p, UnitActions& a) {
        const bool ok = p.size() == kSensorRulesBytes;
        if (ok) s.sensors.SetRules(p.data());
        AnswerDone(a, kCodeSensorRulesSet, ok);
    });
    // The 22 rule bytes and the present input byte.
    set.Register(kCodeSensorRulesGet, [](UnitState& s, std::span<const uint8_t>, UnitActions& a) {
        uint8_t answer[kSensorRulesBytes + 1];
        std::copy(s.sensors.Rules().begin(), s.sensors.Rules().end(), answer);
        answer[kSensorRulesBytes] = s.sensors.Inputs();
        a.Answer(kCodeSensorRulesGet, answer);
    });
    // Relays: four outputs. The answer is the state they now have, so a byte with other bits
    // set is not echoed as sent. Switching by hand ends an alarm's time-out.
    set.Register(kCodeRelaySet, [](UnitState& s, std::span<const uint8_t> p, UnitActions& a) {
        if (p.size() != 1) return AnswerStatus(a, kCodeRelaySet, kRefused);
        const uint8_t changed = uint8_t((s.relays ^ p[0]) & kRelayBits);
        for (int r = 0; r < kRelayCount; ++r)
            if (changed & (1u << r)) s.relay_off_at[size_t(r)] = {};
        s.relays = p[0] & kRelayBits;
        AnswerStatus(a, kCodeRelaySet, s.relays);
    });
    set.Register(kCodeRelayGet, [](UnitState& s, std::span<const uint8_t>, UnitActions& a) {
        AnswerStatus(a, kCodeRelayGet, s.relays);
    });
    // PTZ pass-through: count to send, count to receive, the bytes. Answered with the camera's
    // reply, or a status byte when no reply is awaited or the transfer is refused.
    set.Register(kCodePtzTransfer, [](UnitState& s, std::span<const uint8_t> p, UnitActions& a) {
        if (p.size() < 2 || p[0] > kLongestPtzTransfer || p[1] > kLongestPtzTransfer || p.size() != 2u + p[0])
            return AnswerStatus(a, kCodePtzTransfer, kRefused);
        const auto sent = p.subspan(2);
        a.RecordPtz(sent);
        if (p[1] == 0) return AnswerStatus(a, kCodePtzTransfer, kDone);
        a.Answer(kCodePtzTransfer, PtzReply(s, sent, p[1]));
    });
    // Clock chip user memory: 96 bytes written whole, read whole.
    set.Register(kCodeUserMemoryWrite, [](UnitState& s, std::span<const uint8_t> p, UnitActions& a) {
        const bool ok = p.size() == kUserMemoryBytes;
        if (ok) std::copy(p.begin(), p.end(), s.user_memory.begin());
        AnswerDone(a, kCodeUserMemoryWrite, ok);
    });
    set.Register(kCodeUserMemoryRead, [](UnitState& s, std::span<const uint8_t>, UnitActions& a) {
        a.Answer(kCodeUserMemoryRead, s.user_memory);
    });

    // I2C access: D0 01 02 03, cell, count, device, 0 (read: count bytes back) or 1 and count
    // bytes (write: '1' when written). Cells wrap within the device's 256. A device that is not
    // on the bus does not acknowledge: a read gets no answer, a write '0'.
    set.RegisterRaw(
        kRawI2cFrame,
        [](const UnitState&, std::span<const uint8_t> b) -> long {
            for (size_t i = 1; i < std::min<size_t>(b.size(), 4); ++i)
                if (b[i] != kI2cFrameTag[i - 1]) return -1;
            if (b.size() < kI2cHeaderBytes) return 0;
            if (b[7] > 1) return -1;
            const size_t total = kI2cHeaderBytes + (b[7] == 1 ? b[5] : 0);
            return b.size() >= total ? long(total) : 0;
        },
        [](UnitState& s, std::span<const uint8_t> b, UnitActions& a) {
            const uint8_t cell = b[4], count = b[5], device = b[6];
            const auto it = s.i2c.find(device);
            if (b[7] == 1) {
                if (it != s.i2c.end())
                    for (size_t i = 0; i < count; ++i) it->second[uint8_t(cell + i)] = b[kI2cHeaderBytes + i];
                const uint8_t answer[1] = {it != s.i2c.end() ? kI2cWritten : kI2cNotAcknowledged};
                return a.AnswerRaw(answer);
            }
            if (it == s.i2c.end() || count == 0) return;
            std::vector<uint8_t> cells(count);
            for (size_t i = 0; i < count; ++i) cells[i] = it->second[uint8_t(cell + i)];
            a.AnswerRaw(cells);
        });
}

}  // namespace quorvex::sim

// Every command against a unit whose answers are arbitrary: outputs stay inside their buffers
// and results stay among the codes the commands can give.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <vector>

#include "control/link/commands/unit_commands.h"
#include "control/link/link_transport.h"
#include "control/link/unit_link.h"

namespace {

using quorvex::link::LinkTransport;
using Bytes = std::vector<uint8_t>;

// Replies taken from the input: a length byte (top bit: send as is, else wrapped as a valid
// answer to the request's code), then that many bytes.
class FuzzUnit : public LinkTransport {
public:
    FuzzUnit(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool HasLine() const override { return true; }
    // Each call with expected > 0 uses up one reply from the input. A head byte whose low 7 bits
    // give the length, capped by the bytes left, is followed by that many bytes. The answer is
    // zeroed up to expected first, so callers never see stale bytes.
    int32_t Transfer(const uint8_t* request, int32_t length, int32_t expected, uint8_t* answer, int32_t) override {
        if (expected <= 0) return 0;
        std::memset(answer, 0, static_cast<size_t>(expected));
        if (pos_ >= size_) return 0;
        const uint8_t head = data_[pos_++];
        const size_t n = std::min<size_t>(head & 0x7F, size_ - pos_);
        Bytes reply(data_ + pos_, data_ + pos_ + n);
        pos_ += n;
        // In a framed request (STX K len len ETB code …), index 5 is the command code, so the
        // wrapped reply echoes it. Unframed requests of up to 5 bytes, such as the one-byte
        // version probe, get the bytes unwrapped.
        if (!(head & 0x80) && length > 5) reply = Wrap(request[5], reply);
        const size_t copied = std::min(reply.size(), static_cast<size_t>(expected));
        if (copied) std::memcpy(answer, reply.data(), copied);
        return static_cast<int32_t>(copied);
    }

private:
    // The length field is the payload size plus 2, low byte first. The trailer is ETX and then the
    // 16-bit byte sum of everything before it, low byte first. For example, an empty payload with
    // code 3 gives 02 4B 02 00 17 03 03, which sums to 0x6C, so 6C 00 follows.
    static Bytes Wrap(uint8_t code, const Bytes& payload) {
        Bytes p{0x02, 0x4B, uint8_t(payload.size() + 2), uint8_t((payload.size() + 2) >> 8), 0x17, code};
        p.insert(p.end(), payload.begin(), payload.end());
        p.push_back(0x03);
        uint16_t sum = 0;
        for (uint8_t b : p) sum = uint16_t(sum + b);
        p.push_back(uint8_t(sum));
        p.push_back(uint8_t(sum >> 8));
        return p;
    }
    const uint8_t* data_;
    size_t size_;
    size_t pos_ = 0;
};

// Accepts the failure codes down to -7 and any count or status up to 255.
bool Plausible(int32_t r) { return r >= -7 && r <= 255; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace quorvex::link;
    if (size < 1) return 0;
    UnitLink::Timing timing;
    // With no pause, the version probe that failed answers trigger does not sleep on each input.
    timing.probe_pause_ms = 0;
    UnitLink link(timing);
    // The transport reports a line, so installing it clears the blocked flag; otherwise every
    // command would stop at once as blocked.
    link.InstallTransport(std::make_unique<FuzzUnit>(data + 1, size - 1));
    TableDecoderHooks hooks;
    UnitCommands c(link, &hooks);
    // The low bit picks one of two unit versions, so that version-dependent paths in the commands
    // are reached.
    c.SetUnitVersion(data[0] & 1 ? 3148 : 3141);
    // A fixed local clock keeps runs repeatable for the same input.
    c.SetLocalClock([] { return ClockTime{1, 2, 3, 4, 5, 6, 7}; });

    int32_t r = 0, a = 0, b = 0, d = 0;
    // Exact-size buffers, so that ASan sees any write past them.
    auto modem = std::make_unique<char[]>(kModemInitBufferSize);
    auto number = std::make_unique<char[]>(kCallbackNumberBufferSize);
    auto ptz = std::make_unique<uint8_t[]>(16);
    auto memory = std::make_unique<uint8_t[]>(kRtcMemoryBytes);
    auto cells = std::make_unique<uint8_t[]>(32);
    const uint8_t send[4] = {0x81, 0x01, 0x06, 0xFF};
    const std::array<int32_t, 6> six{1, 2, 3, 4, 5, 6};

    // Two rounds let the second round work on whatever state and replies the first one left, and
    // pass both values of round to QX_SearchCam.
    for (int round = 0; round < 2; ++round) {
        c.QX_PasswordCheck("lumpy", &r);
        if (!Plausible(r)) std::abort();
        c.QX_ModemInitStringGet(&a, &b, &d, modem.get(), kModemInitBufferSize, &r);
        if (!Plausible(r) || std::strlen(modem.get()) > kModemInitStringMax) std::abort();
        c.QX_CallbackSettingsGet(&a, &b, &d, number.get(), kCallbackNumberBufferSize, &r);
        if (!Plausible(r) || std::strlen(number.get()) > kCallbackNumberMax) std::abort();
        ClockTime t;
        c.QX_TimerGet(&t, &r);
        if (!Plausible(r)) std::abort();
        a = 0x3F;
        c.QX_SearchCam(round, &a, &r);
        // The mask starts at 0x3F; anything found must stay within the bits of 0x3F3F.
        if (!Plausible(r) || (a & ~0x3F3F)) std::abort();
        for (int cam = 0; cam < kCameras; ++cam) {
            const uint8_t s = hooks.CameraStandard(cam);
            if (s != 0 && s != 2 && s != 4) std::abort();
        }
        c.QX_SnapshotCapture(1, 2, 300, 1, &a, &b, &r);
        if (!Plausible(r) || a < 0 || a > 0xFFFF || b < 0 || b > 255) std::abort();
        SensorRelaySettings s;
        c.QX_SensorsRelaySettingsGet(&s, &r);
        c.QX_RelayStateSet(5, &r);
        c.QX_RelayStateGet(&a, &r);
        c.QX_SnapshotInfoGet(&a, &b, &r);
        c.QX_RingCountGet(&a, &r);
        c.QX_PTZDataTransfer(4, 16, send, ptz.get(), &r);
        // Runs the same transfer again with no answer length and a null answer buffer.
        c.QX_PTZDataTransfer(4, 0, send, nullptr, &r);
        c.QX_MotionDetectionStart(six, six, &r);
        if (r != 0 && r != 3) std::abort();
        c.QX_SetBaudRate(57600, 1, &r);
        c.QX_StreamStart(&r);
        c.QX_StreamStop(&r);
        c.DSRead(memory.get());
        c.I2CRead(0xA0, 0, 32, cells.get());
        const uint8_t v = 0x3C;
        c.I2CWrite(0x4A, 0x10, &v, 1);
    }
    return 0;
}

/*
 * Implements the unit command set over UnitLink. Each command first checks Blocked, then builds
 * its payload in an Exchange, sends it under the link's request lock (framed, or raw for legacy
 * passwords and I2C), and maps the answer bytes onto the result code and output arguments. Regular
 * commands run from kCommandRows through Run, and irregular ones build their exchange by hand.
 * DecoderHooks receive camera standards, scale levels and decoding start and stop, while
 * LineControl handles video mode and the local baud rate. Failure texts appear only while the
 * link's error-box switch is on.
 */
#include "control/link/commands/unit_commands.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <ctime>
#include <mutex>

#include "control/link/answer_check.h"
#include "control/link/commands/bcd.h"
#include "control/link/link_message_box.h"
#include "control/link/unit_link.h"
#include "control/link/wire_format.h"

namespace quorvex::link {
namespace {

// Codes of the irregular commands (the regular ones are in their rows).
enum Code : uint8_t {
    kPasswordCheck = 0x01,
    kPasswordChange = 0x02,
    kBaudRate = 0x03,
    kStream = 0x04,
    kSensorsSet = 0x08,
    kSensorsGet = 0x09,
    kSearchAll = 0x14,
    kSearchOne = 0x15,
    kTimerSet = 0x17,
    kTimerGet = 0x18,
    kSnapshotCapture = 0x19,
    kModemInitSet = 0x20,
    kModemInitGet = 0x21,
    kCallbackSet = 0x22,
    kCallbackGet = 0x23,
    kPtzTransfer = 0x26,
    kRtcMemoryWrite = 0x2B,
    kRtcMemoryRead = 0x2C,
    // Sent through SendRaw, so 'P' is the first raw byte on the wire rather than a framed command
    // code.
    kLegacyPassword = 'P',  // raw exchange of units up to 3141
};

// Swapped with kStatusDone in the legacy password answer. In I2CWrite it is the only answer that
// counts as success.
constexpr uint8_t kStatusNo = 0x31;  // the digit 1
// First payload byte of both clock commands. TimerGet skips byte 0 of its answer and decodes bytes
// 1..7.
constexpr uint8_t kTimerMarker = 0x30;
// answer_ must hold the largest await, and Send refuses any await beyond it with kFailBuffers.
constexpr size_t kLargestAnswer = 128;  // PTZ receive count; every other answer is smaller
// Requests are bounded by the port's write buffer.
constexpr size_t kLargestPayload = kWriteBufferBytes - kRequestOverhead;
// Sent as it stands ahead of the I2C parameters: its first byte takes the Exchange's code
// position, and the rest follow through Text.
constexpr uint8_t kI2CFrameHead[] = {0xD0, 0x01, 0x02, 0x03};
// Last byte of an I2C request, choosing the transfer direction.
constexpr uint8_t kI2CRead = 0, kI2CWrite = 1;

// Output pointers may be null, and every result and output write goes through here, so a null
// pointer is simply skipped.
void Put(int32_t* out, int32_t value) {
    if (out) *out = value;
}

// Speed codes of the modem settings byte (high nibble).
struct SpeedCode {
    int32_t speed;
    uint8_t code;
};
// The low nibble of the settings byte stays free for the carriage-return flag (bit 0) and the
// line-feed flag (bit 1). For example, 19200 with both flags set is 0x60 + 1 + 2 = 0x63.
constexpr SpeedCode kModemSpeeds[] = {
    {9600, 0x30}, {19200, 0x60}, {38400, 0x10}, {57600, 0x20}, {115200, 0x40},
};

// Video standard code of one camera status byte.
uint8_t StandardOf(uint8_t s) {
    // No camera when bit 0x20 is set or either of bits 0x80 and 0x01 is clear. For example, 0x89
    // has 0x81 and 0x08 set, so it yields the 576 code.
    if ((s & 0x20) || (s & 0x81) != 0x81) return kStandardNone;
    if (s & 0x08) return kStandard576;
    // Bit 0x08 is tested before 0x14, and a present camera with neither bit set still counts as
    // 576, as with 0x81.
    if (s & 0x14) return kStandard486;
    return kStandard576;
}

// Bounds 0..5, the range DecoderHooks tables are indexed by.
bool ValidCamera(int32_t camera) { return camera >= 0 && camera < kCameras; }

// The default clock for TimerSet. localtime_r fills the local tm rather than a shared static
// buffer.
ClockTime SystemLocalTime() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // tm_mon is 0-based, so 1 is added. tm_year counts from 1900, so % 100 leaves two digits (124
    // gives 24). tm_wday stays 0..6.
    return ClockTime{local.tm_sec, local.tm_min, local.tm_hour, local.tm_wday,
                     local.tm_mday, local.tm_mon + 1, local.tm_year % 100};
}

}  // namespace

// One request: its payload, the exchange under the request lock, the answer bytes and the
// failure text of the command it belongs to. Both buffers live in the object: nothing is
// allocated per request.
class UnitCommands::Exchange {
public:
    // The command code is always payload byte 0, which Echo relies on when it reads payload_[1].
    Exchange(UnitLink& link, const char* failure_text, uint8_t code) : link_(link), failure_text_(failure_text) {
        Byte(code);
    }

    // Only the low 8 bits are kept, so 0x1234 appends 0x34.
    Exchange& Byte(int32_t v) {
        const uint8_t b = static_cast<uint8_t>(v);
        return Append(&b, 1);
    }
    // For example, 1500 (0x05DC) appends 0x05 and then 0xDC.
    Exchange& Word(int32_t v) {  // 16 bits, high byte first
        const uint8_t w[2] = {static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)};
        return Append(w, 2);
    }
    // A null array sends six zero bytes rather than failing.
    Exchange& Cameras(const int32_t* values) {  // six entries, the low byte of each
        for (int c = 0; c < kCameras; ++c) Byte(values ? values[c] : 0);
        return *this;
    }
    // No terminator is added, so callers append Byte(0) where the unit expects one.
    Exchange& Text(const void* text, size_t length) { return Append(static_cast<const uint8_t*>(text), length); }

    // The framed exchange awaiting up to `await` data bytes (0: none). Returns the count, or the
    // failure code with a blocked link reported as 1.
    int32_t Send(int32_t await) {
        // An overflowed payload, or an await beyond the 128-byte answer buffer, is refused before
        // the lock is taken, so nothing goes on the wire.
        if (overflow_ || await > static_cast<int32_t>(answer_.size())) return kFailBuffers;
        // The request lock is held across the whole exchange, so callers that take it run one
        // exchange at a time on this link.
        std::lock_guard<std::mutex> lock(link_.RequestLock());
        // A null answer pointer is passed when no data is awaited.
        const int32_t n = link_.SendRequestGetAnswer(payload_.data(), static_cast<int32_t>(size_), await,
                                                     await > 0 ? answer_.data() : nullptr);
        return Judged(n, await);
    }

    // An unframed exchange of the payload as it stands; the answer goes to `answer` (null: the
    // exchange's own buffer, which holds kLargestAnswer bytes).
    int32_t SendRaw(int32_t await, uint8_t* answer) {
        if (overflow_ || (!answer && await > static_cast<int32_t>(answer_.size()))) return kFailBuffers;
        std::lock_guard<std::mutex> lock(link_.RequestLock());
        // Uses the transfer time-out from the link's timings. Both blocked and empty results are
        // then mapped by Judged, as for framed exchanges.
        const int32_t n = link_.RawExchange(payload_.data(), static_cast<int32_t>(size_), await,
                                            answer ? answer : answer_.data(), link_.Timings().transfer_timeout_ms);
        return Judged(n, await);
    }

    // Sends awaiting `need` bytes: true when exactly that many came. Otherwise the count (or
    // failure code) is the result and the command's failure text applies.
    bool Expect(int32_t need, int32_t* result) {
        // A short answer fails too. For example, 2 bytes where 3 were awaited puts 2 in result and
        // shows the failure text.
        const int32_t n = Send(need);
        if (n == need) return true;
        Put(result, n);
        Fail();
        return false;
    }

    // A command that awaits no answer: the exchange code is the result.
    Status NoAnswer(int32_t* result) {
        // Always returns kOk, so failures reach the caller only through result. A written packet
        // gives 0 and a blocked link gives 1.
        const int32_t n = Send(0);
        if (n != 0) Fail();
        Put(result, n);
        return Status::kOk;
    }

    // A command answered by one status byte: 0 when it is 0x30, else `refused` (with text when
    // one is given).
    Status StatusByte(int32_t* result, int32_t refused = kResultRefused, const char* refusal_text = nullptr) {
        return Judge(result, kStatusDone, refused, refusal_text);
    }

    // One byte that must equal the payload byte after the code.
    Status Echo(int32_t* result, int32_t refused, const char* refusal_text) {
        // Compares against the first payload byte after the code. For example, RelayStateSet with
        // state 3 expects answer byte 0x03; with no such byte it expects 0.
        return Judge(result, size_ > 1 ? payload_[1] : 0, refused, refusal_text);
    }

    // Judges only the answer byte: anything but 0x30, a failed exchange included, is `refused`
    // with S_FALSE.
    Status Verdict(int32_t* result, int32_t refused) {
        // Send maps a count of 0 to kFailNoAnswer, so a failed exchange never leaves code at
        // kResultDone. A time-out therefore becomes refused with kFalse, after Expect has shown
        // the failure text.
        int32_t code = kResultDone;
        StatusByte(&code, refused);
        Put(result, code == kResultDone ? kResultDone : refused);
        return code == kResultDone ? Status::kOk : Status::kFalse;
    }

    void Fail() const { Show(failure_text_); }
    void Show(const char* text) const {
        // Null text shows nothing, which is how rows without a refusal text, and the I2C
        // exchanges, stay silent.
        if (text && link_.ErrorBoxSwitch()) ShowLinkMessage(text, "Error");
    }

    // Indexes the exchange's own answer buffer. SendRaw with a caller buffer leaves this buffer
    // untouched.
    uint8_t operator[](size_t i) const { return answer_[i]; }
    const uint8_t* Answer() const { return answer_.data(); }

private:
    // A payload beyond the write buffer is never sent (kFailBuffers).
    Exchange& Append(const uint8_t* bytes, size_t n) {
        // Written as n > capacity - size_ so the subtraction cannot wrap, since size_ never
        // exceeds capacity. overflow_ stays set, so a later append that fits cannot make the
        // request sendable again.
        if (n > payload_.size() - size_) {
            overflow_ = true;
        } else if (n > 0) {
            std::memcpy(payload_.data() + size_, bytes, n);
            size_ += n;
        }
        return *this;
    }

    // A blocked link is result 1. No data where data was awaited is no answer: a count of 0
    // must never read as "done".
    static int32_t Judged(int32_t n, int32_t await) {
        // For example, n = 0 with await 1 becomes kFailNoAnswer, while n = 0 with await 0 stays 0,
        // meaning the packet was written.
        if (n == kFailBlocked) return kResultBlocked;
        if (await > 0 && n == 0) return kFailNoAnswer;
        return n;
    }

    Status Judge(int32_t* result, uint8_t wanted, int32_t refused, const char* refusal_text) {
        // A failed exchange still returns kOk: Expect has already put the count or failure code in
        // result and shown the failure text.
        if (!Expect(1, result)) return Status::kOk;
        if (answer_[0] == wanted) {
            Put(result, kResultDone);
        } else {
            Put(result, refused);
            Show(refusal_text);
        }
        return Status::kOk;
    }

    UnitLink& link_;
    const char* failure_text_;
    // Sized to the write buffer less the framing, so anything Append accepts fits in one request.
    std::array<uint8_t, kLargestPayload> payload_{};
    size_t size_ = 0;
    bool overflow_ = false;
    std::array<uint8_t, kLargestAnswer> answer_{};
};

// Without hooks, the object's own TableDecoderHooks is used. Without a line control, one is built
// on the link and owned through port_line_.
UnitCommands::UnitCommands(UnitLink& link, DecoderHooks* hooks, LineControl* line)
    : link_(link), hooks_(hooks ? hooks : &table_hooks_), line_(line) {
    if (!line_) {
        port_line_ = std::make_unique<PortLineControl>(link);
        line_ = port_line_.get();
    }
}

UnitCommands::~UnitCommands() = default;

// Null falls back to the built-in table hooks, so hooks_ is never null.
void UnitCommands::SetDecoderHooks(DecoderHooks* hooks) { hooks_ = hooks ? hooks : &table_hooks_; }

// An empty function makes TimerSet fall back to the system local time.
void UnitCommands::SetLocalClock(std::function<ClockTime()> clock) { local_clock_ = std::move(clock); }

// Every command starts here: a blocked link is result 1 with nothing sent.
bool UnitCommands::Blocked(int32_t* result) const {
    // Checked before any Exchange is built, so a blocked command neither takes the request lock
    // nor shows a message.
    if (!link_.LinkBlocked()) return false;
    Put(result, kResultBlocked);
    return true;
}

// ---- the regular commands ----

Status UnitCommands::Run(const CommandRow& row, const CommandArgs& args, int32_t* result) {
    if (Blocked(result)) return Status::kOk;
    Exchange x(link_, row.failure_text, row.code);
    // Payload fields are appended in row order. kEnd slots add nothing, so unused trailing slots
    // are harmless.
    for (const Field& f : row.payload) {
        switch (f.kind) {
            case FieldKind::kEnd: break;
            case FieldKind::kConst: x.Byte(f.value); break;
            case FieldKind::kByte: x.Byte(args.values[f.value]); break;
            case FieldKind::kWord: x.Word(args.values[f.value]); break;
            // A null camera array adds six zero bytes.
            case FieldKind::kCameras: x.Cameras(args.arrays[f.value]); break;
        }
    }
    // Every kind except kValue finishes here; kValue goes on to read its output fields.
    switch (row.answer) {
        case AnswerKind::kNone: return x.NoAnswer(result);
        case AnswerKind::kStatus: return x.StatusByte(result, row.refused, row.refusal_text);
        case AnswerKind::kVerdict: return x.Verdict(result, row.refused);
        case AnswerKind::kEcho: return x.Echo(result, row.refused, row.refusal_text);
        case AnswerKind::kValue: break;
    }
    // AwaitedBytes gives the end of the furthest output field, so SnapshotInfoGet's word at 0 and
    // byte at 2 need exactly 3 bytes.
    if (!x.Expect(AwaitedBytes(row), result)) return Status::kOk;
    for (size_t i = 0; i < row.outputs.size(); ++i) {
        const Field& f = row.outputs[i];
        if (f.kind == FieldKind::kByte) Put(args.outputs[i], x[f.value]);
        // Word outputs join two answer bytes high byte first, so 0x12 and 0x34 give 4660.
        if (f.kind == FieldKind::kWord) Put(args.outputs[i], (x[f.value] << 8) | x[f.value + 1u]);
    }
    Put(result, kResultDone);
    return Status::kOk;
}

Status UnitCommands::Run(CommandId id, const CommandArgs& args, int32_t* result) {
    return Run(kCommandRows[id], args, result);
}

Status UnitCommands::QX_StreamSuspend(int32_t* result) { return Run(kCmdStreamSuspend, {}, result); }
Status UnitCommands::QX_StreamResume(int32_t* result) { return Run(kCmdStreamResume, {}, result); }

Status UnitCommands::QX_MotionDetectionStart(CameraArray priorities, CameraArray thresholds, int32_t* result) {
    // arrays[0] is priorities and arrays[1] thresholds. The row's ArgCameras(1) before
    // ArgCameras(0) is what puts the thresholds first on the wire.
    return Run(kCmdMotionDetectionStart, {.arrays = {priorities.data(), thresholds.data()}}, result);
}
Status UnitCommands::QX_MotionDetectionStop(CameraArray priorities, int32_t* result) {
    return Run(kCmdMotionDetectionStop, {.arrays = {priorities.data()}}, result);
}

Status UnitCommands::QX_CameraTouringStart(int32_t camera, int32_t* result) {
    return Run(kCmdCameraTouringStart, {.values = {camera}}, result);
}
Status UnitCommands::QX_CameraTouringStop(int32_t camera, int32_t* result) {
    return Run(kCmdCameraTouringStop, {.values = {camera}}, result);
}

Status UnitCommands::QX_SetCamBrightness(int32_t camera, int32_t value, int32_t* result) {
    return Run(kCmdSetCamBrightness, {.values = {camera, value}}, result);
}
Status UnitCommands::QX_SetCamContrast(int32_t camera, int32_t value, int32_t* result) {
    return Run(kCmdSetCamContrast, {.values = {camera, value}}, result);
}
Status UnitCommands::QX_SetCamSaturation(int32_t camera, int32_t value, int32_t* result) {
    return Run(kCmdSetCamSaturation, {.values = {camera, value}}, result);
}
Status UnitCommands::QX_SetCamQuality(int32_t camera, int32_t quality, int32_t* result) {
    return Run(kCmdSetCamQuality, {.values = {camera, quality}}, result);
}
Status UnitCommands::QX_SetCamBlockSkipMask(int32_t camera, CameraArray masks, int32_t* result) {
    return Run(kCmdSetCamBlockSkipMask, {.values = {camera}, .arrays = {masks.data()}}, result);
}

Status UnitCommands::QX_SetCamImageSize(int32_t camera, int32_t scale_value, int32_t* result) {
    // The blocked check comes first, so an invalid camera on a blocked link still reads 1. Run
    // checks again before sending.
    if (Blocked(result)) return Status::kOk;
    // The camera indexes the decoder's table.
    if (!ValidCamera(camera)) {
        Put(result, kResultOutOfRange);
        return Status::kOk;
    }
    // The row awaits no answer, so done means only that the request was written. The expected
    // scale level is then the high byte of scale_value, so 0x0380 gives level 3.
    int32_t code = kResultDone;
    Run(kCmdSetCamImageSize, {.values = {camera, scale_value}}, &code);
    if (code == kResultDone) hooks_->SetExpectedScaleLevel(camera, (scale_value >> 8) & 0xFF);
    Put(result, code);
    return Status::kOk;
}

Status UnitCommands::QX_MotionThresholdSet(CameraArray thresholds, int32_t* result) {
    return Run(kCmdMotionThresholdSet, {.arrays = {thresholds.data()}}, result);
}
Status UnitCommands::QX_CyclePrioritySet(CameraArray priorities, int32_t* result) {
    return Run(kCmdCyclePrioritySet, {.arrays = {priorities.data()}}, result);
}
Status UnitCommands::QX_SwitchCam(int32_t camera, int32_t* result) {
    return Run(kCmdSwitchCam, {.values = {camera}}, result);
}

Status UnitCommands::QX_RelayStateSet(int32_t state, int32_t* result) {
    return Run(kCmdRelayStateSet, {.values = {state}}, result);
}
Status UnitCommands::QX_RelayStateGet(int32_t* state, int32_t* result) {
    // state is output slot 0, filled from answer byte 0 only when exactly one byte came back.
    return Run(kCmdRelayStateGet, {.outputs = {state}}, result);
}

Status UnitCommands::QX_SnapshotDownload(int32_t image, int32_t* result) {
    return Run(kCmdSnapshotDownload, {.values = {image}}, result);
}
Status UnitCommands::QX_SnapshotDelete(int32_t image, int32_t* result) {
    return Run(kCmdSnapshotDelete, {.values = {image}}, result);
}
Status UnitCommands::QX_SnapshotClearMem(int32_t* result) { return Run(kCmdSnapshotClearMem, {}, result); }
Status UnitCommands::QX_SnapshotInfoGet(int32_t* free_memory, int32_t* count, int32_t* result) {
    // free_memory is the word in answer bytes 0..1 and count is byte 2, so 0x01, 0x00, 0x05 give
    // 256 and 5.
    return Run(kCmdSnapshotInfoGet, {.outputs = {free_memory, count}}, result);
}
Status UnitCommands::QX_SnapshotPreviewsSend(int32_t* result) { return Run(kCmdSnapshotPreviewsSend, {}, result); }
Status UnitCommands::QX_SnapshotPreviewEnable(int32_t* result) { return Run(kCmdSnapshotPreviewEnable, {}, result); }
Status UnitCommands::QX_SnapshotPreviewDisable(int32_t* result) {
    return Run(kCmdSnapshotPreviewDisable, {}, result);
}
Status UnitCommands::QX_SnapshotPreviewAck(int32_t image, int32_t* result) {
    return Run(kCmdSnapshotPreviewAck, {.values = {image}}, result);
}

Status UnitCommands::QX_RingCountSet(int32_t rings, int32_t* result) {
    return Run(kCmdRingCountSet, {.values = {rings}}, result);
}
Status UnitCommands::QX_RingCountGet(int32_t* rings, int32_t* result) {
    return Run(kCmdRingCountGet, {.outputs = {rings}}, result);
}

// ---- password ----

Status UnitCommands::QX_PasswordCheck(const char* password, int32_t* result) {
    if (Blocked(result)) return Status::kOk;
    // A null password is sent as an empty text.
    const size_t length = password ? std::strlen(password) : 0;
    // The password plus the code byte and terminator must stay within 31 bytes, so the longest
    // accepted password has 29 characters.
    if (length + 2 > 31) {
        Put(result, kResultOutOfRange);
        return Status::kOk;
    }
    // unit_version_ is atomic. Units at kFramedPasswordVersion or later get the framed command,
    // and older ones get the raw 'P' exchange.
    if (unit_version_.load() >= kFramedPasswordVersion) {
        Exchange x(link_, "QX_PasswordCheck:bad command result!", kPasswordCheck);
        x.Text(password, length).Byte(0);
        // The status byte itself, for example 0x30, is the result rather than a mapped code.
        if (x.Expect(1, result)) Put(result, x[0]);
        return Status::kOk;
    }
    // Older units: the raw 'P' exchange, whose answer digits 0 and 1 are the other way round.
    Exchange x(link_, "QX_PasswordCheck:bad command result!", kLegacyPassword);
    x.Text(password, length).Byte(0);
    uint8_t answer = 0;
    // The single answer byte lands in the local answer, not in the exchange's buffer.
    const int32_t n = x.SendRaw(1, &answer);
    if (n != 1) {
        Put(result, n);
        x.Fail();
        return Status::kOk;
    }
    // For example, a raw 0x30 becomes 0x31 and 0x31 becomes 0x30, so the result reads like the
    // framed form. Any other byte passes through unchanged.
    if (answer == kStatusDone) {
        answer = kStatusNo;
    } else if (answer == kStatusNo) {
        answer = kStatusDone;
    }
    Put(result, answer);
    return Status::kOk;
}

Status UnitCommands::QX_PasswordChange(const char* old_password, const char* new_password, int32_t* result) {
    if (Blocked(result)) return Status::kOk;
    const size_t old_length = old_password ? std::strlen(old_password) : 0;
    const size_t new_length = new_password ? std::strlen(new_password) : 0;
    // Both texts plus the code byte and two terminators must stay within 63 bytes, so 30 + 30 + 3
    // = 63 is still accepted.
    if (old_length + new_length + 3 > 63) {
        Put(result, kResultOutOfRange);
        return Status::kOk;
    }
    Exchange x(link_, "QX_PasswordChange:bad command result!", kPasswordChange);
    x.Text(old_password, old_length).Byte(0);
    x.Text(new_password, new_length).Byte(0);
    if (x.Expect(1, result)) Put(result, x[0]);
    return Status::kOk;
}

// ---- line and stream ----

Status UnitCommands::QX_SetBaudRate(int32_t speed, int32_t flag, int32_t* result) {
    // Preset to done, because the path without flag only changes the local speed and writes
    // nothing else when that succeeds.
    Put(result, kResultDone);
    if (Blocked(result)) return Status::kOk;
    // 0 asks for default_speed_. The speed is then checked in tens: 115200 goes out as the word
    // 11520 (0x2D00), while 655360 or more cannot fit and is refused.
    if (speed == 0) speed = default_speed_.load();
    // The unit takes the speed in tens, in 16 bits.
    if (speed <= 0 || speed / 10 > 0xFFFF) {
        Put(result, kResultOutOfRange);
        return Status::kOk;
    }
    // With flag 0 the unit is not asked at all, and only the local line changes.
    if (flag) {
        // Only a unit that agreed moves to the new speed; anything else leaves the line alone.
        Exchange x(link_, "QX_SetBaudRate:bad command result!", kBaudRate);
        x.Word(speed / 10);
        int32_t code = kResultDone;
        // A failed exchange shows the failure text. A refusal yields kResultRefused with no text
        // of its own.
        x.StatusByte(&code);
        if (code != kResultDone) {
            Put(result, code);
            return Status::kOk;
        }
    }
    // The local speed changes only after the unit's answer, so the request itself still went at
    // the old speed.
    if (!line_->SetBaud(static_cast<uint32_t>(speed))) Put(result, kResultBlocked);
    return Status::kOk;
}

Status UnitCommands::QX_StreamStart(int32_t* result) {
    if (Blocked(result)) return Status::kOk;
    // The frames-started count is cleared before anything is sent and before video mode is
    // switched on.
    line_->ResetFramesStarted();
    // The unit's answer already comes inside the stream.
    line_->SetVideoMode(true);
    Exchange x(link_, "QX_StreamStart:bad command result!", kStream);
    x.Byte(1);
    // A failed exchange turns video mode off again and leaves the count or failure code in result.
    if (!x.Expect(1, result)) {
        line_->SetVideoMode(false);
        return Status::kOk;
    }
    // Any answer byte other than 0x30 is reported as kResultRefused with no message box.
    if (x[0] != kStatusDone) {
        Put(result, kResultRefused);
        return Status::kOk;
    }
    if (!hooks_->StartDecoding()) {
        // Nobody would take the frames: stop the unit again rather than report a live stream.
        Exchange stop(link_, "QX_StreamStart:bad command result!", kStream);
        stop.Byte(0);
        // The stop answer is awaited but not judged. Whatever it is, the result becomes
        // kFailBuffers and the start's failure text is shown.
        stop.Send(1);
        line_->SetVideoMode(false);
        Put(result, kFailBuffers);
        stop.Fail();
        return Status::kOk;
    }
    Put(result, kResultDone);
    return Status::kOk;
}

Status UnitCommands::QX_StreamStop(int32_t* result) {
    if (Blocked(result)) return Status::kOk;
    // Outside video mode nothing is sent, and the result is kResultOutOfRange.
    if (!line_->VideoMode()) {
        Put(result, kResultOutOfRange);
        return Status::kOk;
    }
    Exchange x(link_, "QX_StreamStop:bad command result!", kStream);
    x.Byte(0);
    int32_t code = kResultDone;
    x.StatusByte(&code);
    // Only an accepted stop stops decoding and leaves video mode. A refusal or a failed exchange
    // keeps both as they were.
    if (code == kResultDone) {
        hooks_->StopDecoding();
        // The decompressor leaves video mode as its thread ends; without one nobody else would.
        line_->SetVideoMode(false);
    }
    Put(result, code);
    return Status::kOk;
}

// ---- cameras ----

Status UnitCommands::QX_SearchCam(int32_t flag, int32_t* cameras, int32_t* result) {
    // cameras is read as the bitmask of cameras to search when flag is set. It is then cleared, so
    // it reads 0 after any early return.
    const int32_t asked = cameras ? *cameras : 0;
    Put(cameras, 0);
    if (Blocked(result)) return Status::kOk;
    constexpr const char* kFailure = "QX_SearchCam:bad command result!";
    // Flag 0 searches all six cameras in one request with a six-byte answer. Otherwise one request
    // goes out per set bit, so 0x05 searches cameras 0 and 2.
    if (!flag) {
        Exchange x(link_, kFailure, kSearchAll);
        if (!x.Expect(kCameras, result)) return Status::kOk;
        for (int c = 0; c < kCameras; ++c) hooks_->SetCameraStandard(c, StandardOf(x[static_cast<size_t>(c)]));
    } else {
        for (int c = 0; c < kCameras; ++c) {
            if (!(asked & (1 << c))) continue;
            Exchange x(link_, kFailure, kSearchOne);
            x.Byte(c);
            // A failure on one camera ends the loop. Cameras searched before it keep their new
            // standards in the hooks, but cameras stays 0.
            if (!x.Expect(1, result)) return Status::kOk;
            hooks_->SetCameraStandard(c, StandardOf(x[0]));
        }
    }
    // The reply is built from the whole hooks table, including cameras not searched this time.
    // 576-line cameras fill bits 8..13 and 486-line cameras bits 0..5, so cameras 0 and 1 at 576
    // and camera 2 at 486 give 0x0304.
    int32_t pal = 0, ntsc = 0;
    for (int c = 0; c < kCameras; ++c) {
        const uint8_t code = hooks_->CameraStandard(c);
        if (code == kStandard576) pal |= 1 << c;
        if (code == kStandard486) ntsc |= 1 << c;
    }
    Put(cameras, (pal << 8) | ntsc);
    Put(result, kResultDone);
    return Status::kOk;
}

// ---- sensors and relays ----

Status UnitCommands::QX_SensorsRelaySettingsSet(const SensorRelaySettings& s, int32_t* result) {
    if (Blocked(result)) return Status::kOk;
    Exchange x(link_, "QX_SensorsRelaySettingsSet:bad command result!", kSensorsSet);
    x.Byte(s.active_sensors).Byte(s.default_sensors_state);
    // Each sensor byte packs the relay in the high nibble and the camera in the low one, so relay
    // 2 and camera 5 give 0x25.
    for (int i = 0; i < kSensors; ++i) x.Byte(((s.relay_to_sensor[i] & 0x0F) << 4) | (s.cam_to_sensor[i] & 0x0F));
    for (int i = 0; i < kSensors; ++i) x.Byte(((s.sensor_num_images[i] & 0x0F) << 4) | (s.sensor_delay[i] & 0x0F));
    for (int i = 0; i < kRelays; ++i) x.Byte(s.time_outalarms_index[i]);
    // Unlike the other status commands, a refusal here shows its own text.
    return x.StatusByte(result, kResultRefused, "QX_SensorsRelaySettingsSet:Quorvex answer is not OK!");
}

Status UnitCommands::QX_SensorsRelaySettingsGet(SensorRelaySettings* s, int32_t* result) {
    if (Blocked(result)) return Status::kOk;
    Exchange x(link_, "QX_SensorsRelaySettingsGet:bad command result!", kSensorsGet);
    // The answer must be exactly 23 bytes, at fixed offsets: the two header bytes at 0 and 1,
    // relay/camera bytes from 2, image/delay bytes from 10 and relay indexes from 18.
    if (!x.Expect(23, result)) return Status::kOk;
    if (s) {
        s->active_sensors = x[0];
        s->default_sensors_state = x[1];
        for (size_t i = 0; i < kSensors; ++i) {
            s->relay_to_sensor[i] = x[2 + i] >> 4;
            // The camera is read from the low three bits, while the setter sends four. For
            // example, byte 0x2D reads back as relay 2, camera 5.
            s->cam_to_sensor[i] = x[2 + i] & 0x07;
            s->sensor_num_images[i] = x[10 + i] >> 4;
            s->sensor_delay[i] = x[10 + i] & 0x0F;
        }
        for (size_t i = 0; i < kRelays; ++i) s->time_outalarms_index[i] = x[18 + i];
    }
    Put(result, kResultDone);
    return Status::kOk;
}

// ---- clock ----

Status UnitCommands::QX_TimerSet(const ClockTime& time, int32_t* result) {
    if (Blocked(result)) return Status::kOk;
    ClockTime t = time;
    // A value-initialized ClockTime means now: the injected clock if one is set, else the system
    // local time.
    if (t == ClockTime{}) t = local_clock_ ? local_clock_() : SystemLocalTime();
    const int32_t values[] = {t.seconds, t.minutes, t.hours, t.weekday, t.day, t.month, t.year};
    // Weekday 0..6 and two-digit years pass this check, but a year given as 2024 is refused with
    // kResultOutOfRange before anything is sent.
    for (int32_t v : values) {
        // Two decimal digits is all a BCD byte holds.
        if (v < 0 || v > 99) {
            Put(result, kResultOutOfRange);
            return Status::kOk;
        }
    }
    Exchange x(link_, "QX_TimerSet:bad command result!", kTimerSet);
    x.Byte(kTimerMarker);
    // For example, 45 minutes is sent as the byte 0x45.
    for (int32_t v : values) x.Byte(ToBcd(v));
    return x.StatusByte(result, kResultRefused, "QX_TimerSet:was not OK responce from Quorvex!");
}

Status UnitCommands::QX_TimerGet(ClockTime* time, int32_t* result) {
    if (Blocked(result)) return Status::kOk;
    Exchange x(link_, "QX_TimerGet:bad command result!", kTimerGet);
    x.Byte(kTimerMarker);
    // Answer byte 0 is skipped. Bytes 1..7 are seconds through year, in the order TimerSet sends
    // them.
    if (!x.Expect(8, result)) return Status::kOk;
    if (time) {
        *time = ClockTime{FromBcd(x[1]), FromBcd(x[2]), FromBcd(x[3]), FromBcd(x[4]),
                          FromBcd(x[5]), FromBcd(x[6]), FromBcd(x[7])};
    }
    Put(result, kResultDone);
    return Status::kOk;
}

// ---- snapshots ----

Status UnitCommands::QX_SnapshotCapture(int32_t camera, int32_t scale_level, int32_t quality, int32_t send_preview,
                                        int32_t* free_memory, int32_t* count, int32_t* result) {
    // Outputs are zeroed first, so they read 0 after any failure.
    Put(free_memory, 0);
    Put(count, 0);
    if (Blocked(result)) return Status::kOk;
    Exchange x(link_, "QX_SnapshotCapture:bad command result!", kSnapshotCapture);
    x.Byte(camera).Byte(scale_level).Word(quality).Byte(send_preview);
    // Three bytes are awaited, but a one-byte answer is also accepted and read as a refusal.
    const int32_t n = x.Send(3);
    if (n == 3) {
        Put(free_memory, (x[0] << 8) | x[1]);
        Put(count, x[2]);
        Put(result, kResultDone);
    } else if (n == 1) {
        // A refusal carries its reason as a digit 1..4.
        const uint8_t reason = x[0];
        // For example, reason 0x33 gives 11 + 2 = 13. The range 0x31..0x34 yields 11..14, where 12
        // coincides with kResultBadLength; any other byte gives kResultRefused.
        Put(result, reason >= 0x31 && reason <= 0x34 ? kResultOutOfRange + (reason - 0x31) : kResultRefused);
    } else {
        Put(result, n);
        x.Fail();
    }
    return Status::kOk;
}

// ---- modem settings ----

namespace {

// Copies length bytes as a NUL-terminated text into buffer, cut to its capacity.
void CopyText(const uint8_t* text, size_t length, char* buffer, size_t capacity) {
    // Null or zero-capacity buffers are left alone. Otherwise the text is cut to capacity - 1
    // bytes so the terminator always fits: capacity 4 with 10 bytes copies 3.
    if (!buffer || capacity == 0) return;
    const size_t n = text ? std::min(length, capacity - 1) : 0;
    if (n) std::memcpy(buffer, text, n);
    buffer[n] = '\0';
}

}  // namespace

Status UnitCommands::QX_ModemInitStringSet(int32_t speed, int32_t carriage_return, int32_t line_feed,
                                           const char* init, int32_t* result) {
    if (Blocked(result)) return Status::kOk;
    int32_t settings = -1;
    // The speed must match a table entry exactly, so 14400 is refused with kResultOutOfRange.
    for (const SpeedCode& s : kModemSpeeds) {
        if (s.speed == speed) settings = s.code;
    }
    if (settings < 0) {
        Put(result, kResultOutOfRange);
        return Status::kOk;
    }
    const size_t length = init ? std::strlen(init) : 0;
    // The length is checked only after the speed, so a bad speed wins over a bad string.
    if (length == 0 || length > kModemInitStringMax) {
        Put(result, kResultBadLength);
        return Status::kOk;
    }
    // The flags add into the low bits of the speed code, so 38400 with line feed only gives 0x12.
    if (carriage_return) settings += 1;
    if (line_feed) settings += 2;
    Exchange x(link_, "QX_ModemInitStringSet:bad command result!", kModemInitSet);
    x.Byte(settings).Text(init, length);
    return x.StatusByte(result);
}

Status UnitCommands::QX_ModemInitStringGet(int32_t* speed, int32_t* carriage_return, int32_t* line_feed,
                                           char* buffer, size_t capacity, int32_t* result) {
    // Defaults are written first, so they remain when the link is blocked or the exchange fails.
    Put(speed, 9600);
    Put(carriage_return, 1);
    Put(line_feed, 1);
    CopyText(nullptr, 0, buffer, capacity);
    if (Blocked(result)) return Status::kOk;
    Exchange x(link_, "QX_ModemInitStringGet:bad command result!", kModemInitGet);
    // Awaits up to the buffer size. Here, unlike with Expect, a shorter answer is normal.
    const int32_t n = x.Send(static_cast<int32_t>(kModemInitBufferSize));
    // Negative failure codes go into result with the failure text shown.
    if (n < 1 || n > static_cast<int32_t>(kModemInitBufferSize)) {
        Put(result, n);
        x.Fail();
        return Status::kOk;
    }
    if (n == 1 && x[0] == kStatusNo) {
        Put(result, kResultBadLength);  // no string stored
        return Status::kOk;
    }
    int32_t unit_speed = 0;
    for (const SpeedCode& s : kModemSpeeds) {
        // The high nibble of byte 0 selects the speed. An unknown nibble gives kResultOutOfRange
        // and leaves the outputs at their defaults.
        if (s.code == (x[0] & 0xF0)) unit_speed = s.speed;
    }
    if (unit_speed == 0) {
        Put(result, kResultOutOfRange);
        return Status::kOk;
    }
    Put(speed, unit_speed);
    Put(carriage_return, x[0] & 1);
    Put(line_feed, (x[0] >> 1) & 1);
    // The string is what follows the settings byte. For example, n = 12 copies 11 bytes, cut to
    // capacity - 1.
    CopyText(x.Answer() + 1, static_cast<size_t>(n - 1), buffer, capacity);
    Put(result, kResultDone);
    return Status::kOk;
}

Status UnitCommands::QX_CallbackSettingsSet(int32_t attempts, int32_t pause, int32_t tone_dialling,
                                            const char* number, int32_t* result) {
    if (Blocked(result)) return Status::kOk;
    const size_t length = number ? std::strlen(number) : 0;
    // A longer number could not be read back: its answer would exceed what the reading accepts.
    if (length > kCallbackNumberMax) {
        Put(result, kResultBadLength);
        return Status::kOk;
    }
    Exchange x(link_, "QX_CallbackSettingsSet:bad command result!", kCallbackSet);
    // This layout puts the T or P byte at answer offset 5 and the number at offset 6 when
    // CallbackSettingsGet reads it back. The number is sent without a terminator.
    x.Byte(attempts).Byte(pause).Text("ATD", 3).Byte(tone_dialling ? 'T' : 'P').Text(number, length);
    return x.StatusByte(result);
}

Status UnitCommands::QX_CallbackSettingsGet(int32_t* attempts, int32_t* pause, int32_t* tone_dialling,
                                            char* buffer, size_t capacity, int32_t* result) {
    Put(attempts, 1);
    Put(pause, 5);
    Put(tone_dialling, 1);
    CopyText(nullptr, 0, buffer, capacity);
    if (Blocked(result)) return Status::kOk;
    Exchange x(link_, "QX_CallbackSettingsGet:bad command result!", kCallbackGet);
    // Six bytes of counts and dial prefix, plus the longest number CallbackSettingsSet accepts.
    constexpr int32_t kMaxAnswer = static_cast<int32_t>(6 + kCallbackNumberMax);
    const int32_t n = x.Send(kMaxAnswer);
    if (n < 2 || n > kMaxAnswer) {
        Put(result, n);
        x.Fail();
        return Status::kOk;
    }
    Put(attempts, x[0]);
    Put(pause, x[1]);
    // Five bytes or fewer carry no tone byte and no number, though attempts and pause are already
    // written. n = 6 gives the tone flag and an empty number.
    if (n <= 5) {
        Put(result, kResultBadLength);  // no number stored
        return Status::kOk;
    }
    Put(tone_dialling, x[5] == 'T' ? 1 : 0);
    CopyText(x.Answer() + 6, static_cast<size_t>(n - 6), buffer, capacity);
    Put(result, kResultDone);
    return Status::kOk;
}

// ---- PTZ pass-through ----

Status UnitCommands::QX_PTZDataTransfer(int32_t send_count, int32_t receive_count, const uint8_t* send,
                                        uint8_t* answer, int32_t* result) {
    if (Blocked(result)) return Status::kOk;
    // Counts outside 0..kPtzMaxCount, or a positive count with a null buffer, are refused before
    // anything is sent.
    if (send_count < 0 || send_count > kPtzMaxCount || receive_count < 0 || receive_count > kPtzMaxCount ||
        (send_count > 0 && !send) || (receive_count > 0 && !answer)) {
        Put(result, kResultOutOfRange);
        return Status::kOk;
    }
    Exchange x(link_, "QX_PTZDataTransfer:bad command result!", kPtzTransfer);
    x.Byte(send_count).Byte(receive_count).Text(send, static_cast<size_t>(send_count));
    // With nothing to receive, a single status byte is awaited instead.
    const int32_t awaited = receive_count > 0 ? receive_count : 1;
    const int32_t n = x.Send(awaited);
    // Checked first, so with receive_count 1 a one-byte answer is taken as data, not as a status
    // byte.
    if (n == awaited && receive_count > 0) {
        std::memcpy(answer, x.Answer(), static_cast<size_t>(n));
        Put(result, kResultDone);
    } else if (n == 1) {
        // A one-byte answer to a larger request is a status byte: 0x30 is done, and anything else
        // is refused.
        Put(result, x[0] == kStatusDone ? kResultDone : kResultRefused);
    } else {
        Put(result, n);
        x.Fail();
    }
    return Status::kOk;
}

// ---- diagnostics ----

bool UnitCommands::QX_Write(const uint8_t* data) {
    // Returns false with no message when the link is blocked or data is null.
    if (link_.LinkBlocked() || !data) return false;
    Exchange x(link_, "QX_Write:not expected answer lenght!", kRtcMemoryWrite);
    // Sends exactly kRtcMemoryBytes from data, so the caller's buffer must hold that many.
    x.Text(data, kRtcMemoryBytes);
    if (x.Send(1) != 1) {
        x.Fail();
        return false;
    }
    if (x[0] != kStatusDone) {
        // A wrong status byte has its own text, separate from the exchange failure text.
        x.Show("QX_Write:Error answer!");
        return false;
    }
    return true;
}

bool UnitCommands::DSRead(uint8_t* data) {
    if (link_.LinkBlocked() || !data) return false;
    Exchange x(link_, "DSRead:bad command result!", kRtcMemoryRead);
    // Anything but exactly kRtcMemoryBytes leaves data untouched.
    if (x.Send(kRtcMemoryBytes) != kRtcMemoryBytes) {
        x.Fail();
        return false;
    }
    std::memcpy(data, x.Answer(), kRtcMemoryBytes);
    return true;
}

bool UnitCommands::I2CRead(uint8_t device, uint8_t cell, uint8_t count, uint8_t* out) {
    if (link_.LinkBlocked() || count == 0 || !out) return false;
    // With no failure text, an I2C error shows nothing and is reported only through the false
    // return.
    Exchange x(link_, nullptr, kI2CFrameHead[0]);
    x.Text(kI2CFrameHead + 1, sizeof kI2CFrameHead - 1).Byte(cell).Byte(count).Byte(device).Byte(kI2CRead);
    // The raw answer goes straight into out, and the call is true only when exactly count bytes
    // arrived.
    return x.SendRaw(count, out) == count;
}

bool UnitCommands::I2CWrite(uint8_t device, uint8_t cell, const uint8_t* data, uint8_t count) {
    if (link_.LinkBlocked() || count == 0 || !data) return false;
    Exchange x(link_, nullptr, kI2CFrameHead[0]);
    x.Text(kI2CFrameHead + 1, sizeof kI2CFrameHead - 1).Byte(cell).Byte(count).Byte(device).Byte(kI2CWrite);
    x.Text(data, count);
    uint8_t answer = 0;
    // Here, unlike in the framed commands, 0x31 is success, and an answer of 0x30 gives false.
    return x.SendRaw(1, &answer) == 1 && answer == kStatusNo;
}

}  // namespace quorvex::link

#include "control/link/commands/unit_commands.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

#include "control/link/answer_check.h"
#include "control/link/commands/bcd.h"
#include "control/link/link_message_box.h"
#include "control/link/unit_link.h"

namespace quorvex::link {
namespace {

// Command codes (first payload byte).
enum Code : uint8_t {
    kPasswordCheck = 0x01,
    kPasswordChange = 0x02,
    kBaudRate = 0x03,
    kStream = 0x04,
    kStreamPause = 0x05,
    kMotionDetection = 0x06,
    kCameraTouring = 0x07,
    kSensorsSet = 0x08,
    kSensorsGet = 0x09,
    kRelaySet = 0x0A,
    kRelayGet = 0x0B,
    kBrightness = 0x0C,
    kContrast = 0x0D,
    kSaturation = 0x0E,
    kQuality = 0x0F,
    kBlockSkipMask = 0x10,
    kImageSize = 0x11,
    kMotionThreshold = 0x12,
    kCyclePriority = 0x13,
    kSearchAll = 0x14,
    kSearchOne = 0x15,
    kSwitchCam = 0x16,
    kTimerSet = 0x17,
    kTimerGet = 0x18,
    kSnapshotCapture = 0x19,
    kSnapshotDownload = 0x1A,
    kSnapshotDelete = 0x1B,
    kSnapshotClear = 0x1C,
    kSnapshotInfo = 0x1D,
    kSnapshotPreviews = 0x1E,
    kSnapshotPreviewAck = 0x1F,
    kModemInitSet = 0x20,
    kModemInitGet = 0x21,
    kCallbackSet = 0x22,
    kCallbackGet = 0x23,
    kRingCountSet = 0x24,
    kRingCountGet = 0x25,
    kPtzTransfer = 0x26,
    kRtcMemoryWrite = 0x2B,
    kRtcMemoryRead = 0x2C,
};

constexpr uint8_t kStatusNo = 0x31;  // the digit 1
constexpr uint8_t kTimerMarker = 0x30;
constexpr size_t kLargestAnswer = 128;  // PTZ receive count; every other answer is smaller
constexpr uint8_t kI2CFrameHead[] = {0xD0, 0x01, 0x02, 0x03};
constexpr uint8_t kI2CRead = 0, kI2CWrite = 1;

void Put(int32_t* out, int32_t value) {
    if (out) *out = value;
}

// Speed codes of the modem settings byte (high nibble).
struct SpeedCode {
    int32_t speed;
    uint8_t code;
};
constexpr SpeedCode kModemSpeeds[] = {
    {9600, 0x30}, {19200, 0x60}, {38400, 0x10}, {57600, 0x20}, {115200, 0x40},
};

// Video standard code of one camera status byte.
uint8_t StandardOf(uint8_t s) {
    if ((s & 0x20) || (s & 0x81) != 0x81) return kStandardNone;
    if (s & 0x08) return kStandard576;
    if (s & 0x14) return kStandard486;
    return kStandard576;
}

bool ValidCamera(int32_t camera) { return camera >= 0 && camera < kCameras; }

ClockTime SystemLocalTime() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return ClockTime{local.tm_sec, local.tm_min, local.tm_hour, local.tm_wday,
                     local.tm_mday, local.tm_mon + 1, local.tm_year % 100};
}

}  // namespace

// One request: its payload, the exchange under the request lock, the answer bytes and the
// failure texts of the command it belongs to.
class UnitCommands::Exchange {
public:
    Exchange(UnitLink& link, const char* name, uint8_t code) : link_(link), name_(name) { payload_.push_back(code); }

    Exchange& Byte(int32_t v) {
        payload_.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    Exchange& Word(int32_t v) {  // 16 bits, high byte first
        payload_.push_back(static_cast<uint8_t>(v >> 8));
        payload_.push_back(static_cast<uint8_t>(v));
        return *this;
    }
    Exchange& Cameras(CameraArray values) {
        for (int32_t v : values) Byte(v);
        return *this;
    }
    Exchange& Text(const char* text, size_t length) {
        payload_.insert(payload_.end(), text, text + length);
        return *this;
    }

    // The framed exchange awaiting up to `await` data bytes (0: none). Returns the count, or the
    // failure code with a blocked link reported as 1.
    int32_t Send(int32_t await) {
        std::lock_guard<std::mutex> lock(link_.RequestLock());
        const int32_t n = link_.SendRequestGetAnswer(payload_.data(), static_cast<int32_t>(payload_.size()), await,
                                                     await > 0 ? answer_.data() : nullptr);
        return n == kFailBlocked ? kResultBlocked : n;
    }

    // An unframed exchange of the payload as it stands.
    int32_t SendRaw(int32_t await, uint8_t* answer) {
        std::lock_guard<std::mutex> lock(link_.RequestLock());
        const int32_t n = link_.RawExchange(payload_.data(), static_cast<int32_t>(payload_.size()), await,
                                            answer ? answer : answer_.data(), link_.Timings().transfer_timeout_ms);
        return n == kFailBlocked ? kResultBlocked : n;
    }

    // Sends awaiting `need` bytes: true when exactly that many came. Otherwise the count (or
    // failure code) is the result and the command's failure text applies.
    bool Expect(int32_t need, int32_t* result) {
        const int32_t n = Send(need);
        if (n == need) return true;
        Put(result, n);
        BadResult();
        return false;
    }

    // A command that awaits no answer: the exchange code is the result.
    Status NoAnswer(int32_t* result) {
        const int32_t n = Send(0);
        if (n != 0) BadResult();
        Put(result, n);
        return Status::kOk;
    }

    // A command answered by one status byte: 0 when it is 0x30, else `refused` (with text when
    // one is given).
    Status StatusByte(int32_t* result, int32_t refused = kResultRefused, const char* refusal_text = nullptr) {
        if (!Expect(1, result)) return Status::kOk;
        if (answer_[0] == kStatusDone) {
            Put(result, kResultDone);
        } else {
            Put(result, refused);
            if (refusal_text) Show(refusal_text);
        }
        return Status::kOk;
    }

    // Motion detection start and stop judge only the answer byte: anything but 0x30, a failed
    // exchange included, is 3 with S_FALSE.
    Status MotionStatus(int32_t* result) {
        int32_t code = kResultDone;
        StatusByte(&code, kResultMotionRefused);
        Put(result, code == kResultDone ? kResultDone : kResultMotionRefused);
        return code == kResultDone ? Status::kOk : Status::kFalse;
    }

    void BadResult() { Show(std::string(name_) + ":bad command result!"); }
    void Show(const std::string& text) const {
        if (link_.ErrorBoxSwitch()) ShowLinkMessage(text, "Error");
    }

    uint8_t operator[](size_t i) const { return answer_[i]; }
    const uint8_t* Answer() const { return answer_.data(); }

private:
    UnitLink& link_;
    const char* name_;
    std::vector<uint8_t> payload_;
    std::array<uint8_t, kLargestAnswer> answer_{};
};

UnitCommands::UnitCommands(UnitLink& link, DecoderHooks* hooks, LineControl* line)
    : link_(link), hooks_(hooks ? hooks : &table_hooks_), line_(line) {
    if (!line_) {
        port_line_ = std::make_unique<PortLineControl>(link);
        line_ = port_line_.get();
    }
}

UnitCommands::~UnitCommands() = default;

void UnitCommands::SetDecoderHooks(DecoderHooks* hooks) { hooks_ = hooks ? hooks : &table_hooks_; }

void UnitCommands::SetLocalClock(std::function<ClockTime()> clock) { local_clock_ = std::move(clock); }

// Every command starts here: a blocked link is result 1 with nothing sent.
bool UnitCommands::Blocked(int32_t* result) const {
    if (!link_.LinkBlocked()) return false;
    Put(result, kResultBlocked);
    return true;
}

// ---- password ----

Status UnitCommands::QX_PasswordCheck(const char* password, int32_t* result) {
    if (Blocked(result)) return Status::kOk;
    const size_t length = password ? std::strlen(password) : 0;
    if (length + 2 > 31) {
        Put(result, kResultOutOfRange);
        return Status::kOk;
    }
    if (unit_version_.load() >= kFramedPasswordVersion) {
        Exchange x(link_, "QX_PasswordCheck", kPasswordCheck);
        x.Text(password ? password : "", length).Byte(0);
        if (x.Expect(1, result)) Put(result, x[0]);
        return Status::kOk;
    }
    // Older units: the raw 'P' exchange, whose answer digits 0 and 1 are the other way round.
    Exchange x(link_, "QX_PasswordCheck", 'P');
    x.Text(password ? password : "", length).Byte(0);
    uint8_t answer = 0;
    int32_t n = x.SendRaw(1, &answer);
    if (n != 1) {
        // Silence must not read as a code: the zero-filled byte would look like "done".
        if (n == 0) n = kFailNoAnswer;
        Put(result, n);
        x.BadResult();
        return Status::kOk;
    }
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
    if (old_length + new_length + 3 > 63) {
        Put(result, kResultOutOfRange);
        return Status::kOk;
    }
    Exchange x(link_, "QX_PasswordChange", kPasswordChange);
    x.Text(old_password ? old_password : "", old_length).Byte(0);
    x.Text(new_password ? new_password : "", new_length).Byte(0);
    if (x.Expect(1, result)) Put(result, x[0]);
    return Status::kOk;
}

// ---- line and stream ----

Status UnitCommands::QX_SetBaudRate(int32_t speed, int32_t flag, int32_t* result) {
    Put(result, kResultDone);
    if (Blocked(result)) return Status::kOk;
    if (speed == 0) speed = default_speed_.load();
    // The unit takes the speed in tens, in 16 bits.
    if (speed <= 0 || speed / 10 > 0xFFFF) {
        Put(result, kResultOutOfRange);
        return Status::kOk;
    }
    if (flag) {
        Exchange x(link_, "QX_SetBaudRate", kBaudRate);
        x.Word(speed / 10);
        int32_t code = kResultDone;
        x.StatusByte(&code);
        if (code != kResultDone) {
            Put(result, code);
            return Status::kOk;
        }
    }
    if (!line_->SetBaud(static_cast<uint32_t>(speed))) Put(result, kResultBlocked);
    return Status::kOk;
}

Status UnitCommands::QX_StreamStart(int32_t* result) {
    if (Blocked(result)) return Status::kOk;
    line_->ResetFramesStarted();
    // The unit's answer already comes inside the stream.
    line_->SetVideoMode(true);
    Exchange x(link_, "QX_StreamStart", kStream);
    x.Byte(1);
    if (!x.Expect(1, result)) {
        line_->SetVideoMode(false);
        return Status::kOk;
    }
    if (x[0] != kStatusDone) {
        Put(result, kResultRefused);
        return Status::kOk;
    }
    if (!hooks_->StartDecoding()) {
        // Nobody would take the frames: stop the unit again rather than report a live stream.
        Exchange stop(link_, "QX_StreamStart", kStream);
        stop.Byte(0);
        stop.Send(1);
        line_->SetVideoMode(false);
        Put(result, kFailBuffers);
        stop.BadResult();
        return Status::kOk;
    }
    Put(result, kResultDone);
    return Status::kOk;
}

Status UnitCommands::QX_StreamStop(int32_t* result) {
    if (Blocked(result)) return Status::kOk;
    if (!line_->VideoMode()) {
        Put(result, kResultOutOfRange);
        return Status::kOk;
    }
    Exchange x(link_, "QX_StreamStop", kStream);
    x.Byte(0);
    int32_t code = kResultDone;
    x.StatusByte(&code);
    if (code == kResultDone) {
        hooks_->StopDecoding();
        // The decompressor leaves video mode as its thread ends; without one nobody else would.
        line_->SetVideoMode(false);
    }
    Put(result, code);
    return Status::kOk;
}

Status UnitCommands::QX_StreamSuspend(int32_t* result) {
    if (Blocked(result)) return Status::kOk;
    Exchange x(link_, "QX_StreamSuspend", kStreamPause);
    x.Byte(0);
    return x.StatusByte(result);
}

Status UnitCommands::QX_StreamResume(int32_t* result) {
    if (Blocked(result)) return Status::kOk;
    Exchange x(link_, "QX_StreamResume", kStreamPause);
    x.Byte(1);
    return x.StatusByte(result);
}

// ---- motion, touring, cameras ----

Status UnitCommands::QX_MotionDetectionStart(CameraArray priorities, CameraArray thresholds, int32_t* result) {
    if (Blocked(result)) return Status::kOk;
    Exchange x(link_, "QX_MotionDetectionStart", kMotionDetection);
    x.Byte(1).Cameras(thresholds).Cameras(priorities);
    return x.MotionStatus(result);
}

Status UnitCommands::QX_MotionDetectionStop(CameraArray priorities, int32_t* result) {
    if (Blocked(result)) return Status::kOk;
    Exchange x(link_, "QX_MotionDetectionStop", kMotionDetection);
    x.Byte(2).Cameras(priorities);
    return x.MotionStatus(result);
}

Status UnitCommands::QX_CameraTouringStart(int32_t /*camera*/, int32_t* result) {
    if (Blocked(result)) return Status::kOk;
    Exchange x(link_, "QX_CameraTouringStart", kCameraTouring);
    x.Byte(1);
    return x.NoAnswer(result);
}

Status UnitCommands::QX_CameraTouringStop(int32_t camera, int32_t* result) {
    if (Blocked(result)) return Status::kOk;
    Exchange x(link_, "QX_CameraTouringStop", kCameraTouring);
    x.Byte(0).Byte(camera);
    return x.NoAnswer(result);
}

Status UnitCommands::QX_SetCamBrightness(int32_t camera, int32_t value, int32_t* result) {
    if (Blocked(result)) return Status::kOk;
    Exchange x(link_, "QX_SetCamBrightness", kBrightness);
    x.Byte(camera).Byte(value);
    return x.NoAnswer(result);
}

Status UnitCommands::QX_SetCamContrast(int32_t camera, int32_t value, int32_t* result) {
    if (Blocked(result)) return Status::kOk;
    Exchange x(link_, "QX_SetCamContrast", kContrast);
    x.Byte(camera).Byte(value);
    return x.NoAnswer(result);
}

Status UnitCommands::QX_SetCamSaturation(int32_t camera, int32_t value, int32_t* result) {
    if (Blocked(result)) return Status::kOk;
    Exchange x(link_, "QX_SetCamSaturation", kSaturation);
    x.Byte(camera).Byte(value);
    return x.NoAnswer(result);
}

Status UnitCommands::QX_SetCamQuality(int32_t camera, int32_t quality, int32_t* result) {
    if (Blocked(result)) return Status::kOk;
    Exchange x(link_, "QX_SetCamQuality", kQuality);
    x.Byte(camera).Word(quality);
    return x.NoAnswer(result);
}

Status UnitCommands::QX_SetCamBlockSkipMask(int32_t camera, CameraArray masks, int32_t* result) {
    if (Blocked(result)) return Status::kOk;
    Exchange x(link_, "QX_SetCamBlockSkipMask", kBlockSkipMask);
    x.Byte(camera).Cameras(masks);
    return x.NoAnswer(result);
}

Status UnitCommands::QX_SetCamImageSize(int32_t camera, int32_t scale_value, int32_t* result) {
    if (Blocked(result)) return Status::kOk;
    // The camera indexes the decoder's table.
    if (!ValidCamera(camera)) {
        Put(result, kResultOutOfRange);
        return Status::kOk;
    }
    Exchange x(link_, "QX_SetCamImageSize", kImageSize);
    x.Byte(camera).Word(scale_value);
    int32_t code = 0;
    x.NoAnswer(&code);
    if (code == 0) hooks_->SetExpectedScaleLevel(camera, (scale_value >> 8) & 0xFF);
    Put(result, code);
    return Status::kOk;
}

Status UnitCommands::QX_MotionThresholdSet(CameraArray thresholds, int32_t* result) {
    if (Blocked(result)) return Status::kOk;
    Exchange x(link_, "QX_MotionThresholdSet", kMotionThreshold);
    x.Cameras(thresholds);
    return x.NoAnswer(result);
}

Status UnitCommands::QX_CyclePrioritySet(CameraArray priorities, int32_t* result) {
    if (Blocked(result)) return Status::kOk;
    Exchange x(link_, "QX_CyclePrioritySet", kCyclePriority);
    x.Cameras(priorities);
    return x.StatusByte(result, kResultRefused, "QX_CyclePrioritySet:send/received data differs!");
}

Status UnitCommands::QX_SearchCam(int32_t flag, int32_t* cameras, int32_t* result) {
    const int32_t asked = cameras ? *cameras : 0;
    Put(cameras, 0);
    if (Blocked(result)) return Status::kOk;
    if (!flag) {
        Exchange x(link_, "QX_SearchCam", kSearchAll);
        if (!x.Expect(kCameras, result)) return Status::kOk;
        for (int c = 0; c < kCameras; ++c) hooks_->SetCameraStandard(c, StandardOf(x[static_cast<size_t>(c)]));
    } else {
        for (int c = 0; c < kCameras; ++c) {
            if (!(asked & (1 << c))) continue;
            Exchange x(link_, "QX_SearchCam", kSearchOne);
            x.Byte(c);
            if (!x.Expect(1, result)) return Status::kOk;
            hooks_->SetCameraStandard(c, StandardOf(x[0]));
        }
    }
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

Status UnitCommands::QX_SwitchCam(int32_t camera, int32_t* result) {
    if (Blocked(result)) return Status::kOk;
    Exchange x(link_, "QX_SwitchCam", kSwitchCam);
    x.Byte(camera);
    return x.NoAnswer(result);
}

// ---- sensors and relays ----

Status UnitCommands::QX_SensorsRelaySettingsSet(const SensorRelaySettings& s, int32_t* result) {
    if (Blocked(result)) return Status::kOk;
    Exchange x(link_, "QX_SensorsRelaySettingsSet", kSensorsSet);
    x.Byte(s.active_sensors).Byte(s.default_sensors_state);
    for (int i = 0; i < kSensors; ++i) x.Byte(((s.relay_to_sensor[i] & 0x0F) << 4) | (s.cam_to_sensor[i] & 0x0F));
    for (int i = 0; i < kSensors; ++i) x.Byte(((s.sensor_num_images[i] & 0x0F) << 4) | (s.sensor_delay[i] & 0x0F));
    for (int i = 0; i < kRelays; ++i) x.Byte(s.time_outalarms_index[i]);
    return x.StatusByte(result, kResultRefused, "QX_SensorsRelaySettingsSet:Quorvex answer is not OK!");
}

Status UnitCommands::QX_SensorsRelaySettingsGet(SensorRelaySettings* s, int32_t* result) {
    if (Blocked(result)) return Status::kOk;
    Exchange x(link_, "QX_SensorsRelaySettingsGet", kSensorsGet);
    if (!x.Expect(23, result)) return Status::kOk;
    if (s) {
        s->active_sensors = x[0];
        s->default_sensors_state = x[1];
        for (size_t i = 0; i < kSensors; ++i) {
            s->relay_to_sensor[i] = x[2 + i] >> 4;
            s->cam_to_sensor[i] = x[2 + i] & 0x07;
            s->sensor_num_images[i] = x[10 + i] >> 4;
            s->sensor_delay[i] = x[10 + i] & 0x0F;
        }
        for (size_t i = 0; i < kRelays; ++i) s->time_outalarms_index[i] = x[18 + i];
    }
    Put(result, kResultDone);
    return Status::kOk;
}

Status UnitCommands::QX_RelayStateSet(int32_t state, int32_t* result) {
    if (Blocked(result)) return Status::kOk;
    Exchange x(link_, "QX_RelayStateSet", kRelaySet);
    x.Byte(state);
    if (!x.Expect(1, result)) return Status::kOk;
    if (x[0] == static_cast<uint8_t>(state)) {
        Put(result, kResultDone);
    } else {
        Put(result, kResultRefused);
        x.Show("QX_RelayStateSet:send/received data differs!");
    }
    return Status::kOk;
}

Status UnitCommands::QX_RelayStateGet(int32_t* state, int32_t* result) {
    if (Blocked(result)) return Status::kOk;
    Exchange x(link_, "QX_RelayStateGet", kRelayGet);
    if (!x.Expect(1, result)) return Status::kOk;
    Put(state, x[0]);
    Put(result, kResultDone);
    return Status::kOk;
}

// ---- clock ----

Status UnitCommands::QX_TimerSet(const ClockTime& time, int32_t* result) {
    if (Blocked(result)) return Status::kOk;
    ClockTime t = time;
    if (t == ClockTime{}) t = local_clock_ ? local_clock_() : SystemLocalTime();
    const int32_t values[] = {t.seconds, t.minutes, t.hours, t.weekday, t.day, t.month, t.year};
    for (int32_t v : values) {
        // Two decimal digits is all a BCD byte holds.
        if (v < 0 || v > 99) {
            Put(result, kResultOutOfRange);
            return Status::kOk;
        }
    }
    Exchange x(link_, "QX_TimerSet", kTimerSet);
    x.Byte(kTimerMarker);
    for (int32_t v : values) x.Byte(ToBcd(v));
    return x.StatusByte(result, kResultRefused, "QX_TimerSet:was not OK responce from Quorvex!");
}

Status UnitCommands::QX_TimerGet(ClockTime* time, int32_t* result) {
    if (Blocked(result)) return Status::kOk;
    Exchange x(link_, "QX_TimerGet", kTimerGet);
    x.Byte(kTimerMarker);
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
    Put(free_memory, 0);
    Put(count, 0);
    if (Blocked(result)) return Status::kOk;
    Exchange x(link_, "QX_SnapshotCapture", kSnapshotCapture);
    x.Byte(camera).Byte(scale_level).Word(quality).Byte(send_preview);
    const int32_t n = x.Send(3);
    if (n == 3) {
        Put(free_memory, (x[0] << 8) | x[1]);
        Put(count, x[2]);
        Put(result, kResultDone);
    } else if (n == 1) {
        // A refusal carries its reason as a digit 1..4.
        const uint8_t reason = x[0];
        Put(result, reason >= 0x31 && reason <= 0x34 ? kResultOutOfRange + (reason - 0x31) : kResultRefused);
    } else {
        Put(result, n);
        x.BadResult();
    }
    return Status::kOk;
}

Status UnitCommands::QX_SnapshotDownload(int32_t image, int32_t* result) {
    if (Blocked(result)) return Status::kOk;
    Exchange x(link_, "QX_SnapshotDownload", kSnapshotDownload);
    x.Byte(image);
    return x.StatusByte(result, kResultOutOfRange);
}

Status UnitCommands::QX_SnapshotDelete(int32_t image, int32_t* result) {
    if (Blocked(result)) return Status::kOk;
    Exchange x(link_, "QX_SnapshotDelete", kSnapshotDelete);
    x.Byte(image);
    return x.StatusByte(result, kResultOutOfRange);
}

Status UnitCommands::QX_SnapshotClearMem(int32_t* result) {
    if (Blocked(result)) return Status::kOk;
    Exchange x(link_, "QX_SnapshotClearMem", kSnapshotClear);
    return x.StatusByte(result);
}

Status UnitCommands::QX_SnapshotInfoGet(int32_t* free_memory, int32_t* count, int32_t* result) {
    if (Blocked(result)) return Status::kOk;
    Exchange x(link_, "QX_SnapshotInfoGet", kSnapshotInfo);
    if (!x.Expect(3, result)) return Status::kOk;
    Put(free_memory, (x[0] << 8) | x[1]);
    Put(count, x[2]);
    Put(result, kResultDone);
    return Status::kOk;
}

Status UnitCommands::QX_SnapshotPreviewsSend(int32_t* result) {
    if (Blocked(result)) return Status::kOk;
    Exchange x(link_, "QX_SnapshotPreviewsSend", kSnapshotPreviews);
    x.Byte(0);
    return x.StatusByte(result);
}

// Enable, disable and acknowledge share one failure text.
Status UnitCommands::QX_SnapshotPreviewEnable(int32_t* result) {
    if (Blocked(result)) return Status::kOk;
    Exchange x(link_, "QX_SnapshotPreviewAck", kSnapshotPreviews);
    x.Byte(1);
    return x.StatusByte(result);
}

Status UnitCommands::QX_SnapshotPreviewDisable(int32_t* result) {
    if (Blocked(result)) return Status::kOk;
    Exchange x(link_, "QX_SnapshotPreviewAck", kSnapshotPreviews);
    x.Byte(2);
    return x.StatusByte(result);
}

Status UnitCommands::QX_SnapshotPreviewAck(int32_t image, int32_t* result) {
    if (Blocked(result)) return Status::kOk;
    Exchange x(link_, "QX_SnapshotPreviewAck", kSnapshotPreviewAck);
    x.Byte(image);
    return x.StatusByte(result);
}

// ---- modem settings ----

namespace {

// Copies length bytes as a NUL-terminated text into buffer, cut to its capacity.
void CopyText(const uint8_t* text, size_t length, char* buffer, size_t capacity) {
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
    for (const SpeedCode& s : kModemSpeeds) {
        if (s.speed == speed) settings = s.code;
    }
    if (settings < 0) {
        Put(result, kResultOutOfRange);
        return Status::kOk;
    }
    const size_t length = init ? std::strlen(init) : 0;
    if (length == 0 || length > kModemInitStringMax) {
        Put(result, kResultBadLength);
        return Status::kOk;
    }
    if (carriage_return) settings += 1;
    if (line_feed) settings += 2;
    Exchange x(link_, "QX_ModemInitStringSet", kModemInitSet);
    x.Byte(settings).Text(init, length);
    return x.StatusByte(result);
}

Status UnitCommands::QX_ModemInitStringGet(int32_t* speed, int32_t* carriage_return, int32_t* line_feed,
                                           char* buffer, size_t capacity, int32_t* result) {
    Put(speed, 9600);
    Put(carriage_return, 1);
    Put(line_feed, 1);
    CopyText(nullptr, 0, buffer, capacity);
    if (Blocked(result)) return Status::kOk;
    Exchange x(link_, "QX_ModemInitStringGet", kModemInitGet);
    const int32_t n = x.Send(static_cast<int32_t>(kModemInitBufferSize));
    if (n < 1 || n > static_cast<int32_t>(kModemInitBufferSize)) {
        Put(result, n);
        x.BadResult();
        return Status::kOk;
    }
    if (n == 1 && x[0] == kStatusNo) {
        Put(result, kResultBadLength);  // no string stored
        return Status::kOk;
    }
    int32_t unit_speed = 0;
    for (const SpeedCode& s : kModemSpeeds) {
        if (s.code == (x[0] & 0xF0)) unit_speed = s.speed;
    }
    if (unit_speed == 0) {
        Put(result, kResultOutOfRange);
        return Status::kOk;
    }
    Put(speed, unit_speed);
    Put(carriage_return, x[0] & 1);
    Put(line_feed, (x[0] >> 1) & 1);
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
    Exchange x(link_, "QX_CallbackSettingsSet", kCallbackSet);
    x.Byte(attempts).Byte(pause).Text("ATD", 3).Byte(tone_dialling ? 'T' : 'P').Text(number ? number : "", length);
    return x.StatusByte(result);
}

Status UnitCommands::QX_CallbackSettingsGet(int32_t* attempts, int32_t* pause, int32_t* tone_dialling,
                                            char* buffer, size_t capacity, int32_t* result) {
    Put(attempts, 1);
    Put(pause, 5);
    Put(tone_dialling, 1);
    CopyText(nullptr, 0, buffer, capacity);
    if (Blocked(result)) return Status::kOk;
    Exchange x(link_, "QX_CallbackSettingsGet", kCallbackGet);
    constexpr int32_t kMaxAnswer = static_cast<int32_t>(6 + kCallbackNumberMax);
    const int32_t n = x.Send(kMaxAnswer);
    if (n < 2 || n > kMaxAnswer) {
        Put(result, n);
        x.BadResult();
        return Status::kOk;
    }
    Put(attempts, x[0]);
    Put(pause, x[1]);
    if (n <= 5) {
        Put(result, kResultBadLength);  // no number stored
        return Status::kOk;
    }
    Put(tone_dialling, x[5] == 'T' ? 1 : 0);
    CopyText(x.Answer() + 6, static_cast<size_t>(n - 6), buffer, capacity);
    Put(result, kResultDone);
    return Status::kOk;
}

Status UnitCommands::QX_RingCountSet(int32_t rings, int32_t* result) {
    if (Blocked(result)) return Status::kOk;
    Exchange x(link_, "QX_RingCountSet", kRingCountSet);
    x.Byte(rings);
    return x.StatusByte(result);
}

Status UnitCommands::QX_RingCountGet(int32_t* rings, int32_t* result) {
    if (Blocked(result)) return Status::kOk;
    Exchange x(link_, "QX_RingCountGet", kRingCountGet);
    if (!x.Expect(1, result)) return Status::kOk;
    Put(rings, x[0]);
    Put(result, kResultDone);
    return Status::kOk;
}

// ---- PTZ pass-through ----

Status UnitCommands::QX_PTZDataTransfer(int32_t send_count, int32_t receive_count, const uint8_t* send,
                                        uint8_t* answer, int32_t* result) {
    if (Blocked(result)) return Status::kOk;
    if (send_count < 0 || send_count > kPtzMaxCount || receive_count < 0 || receive_count > kPtzMaxCount ||
        (send_count > 0 && !send) || (receive_count > 0 && !answer)) {
        Put(result, kResultOutOfRange);
        return Status::kOk;
    }
    Exchange x(link_, "QX_PTZDataTransfer", kPtzTransfer);
    x.Byte(send_count).Byte(receive_count);
    if (send_count > 0) x.Text(reinterpret_cast<const char*>(send), static_cast<size_t>(send_count));
    const int32_t awaited = receive_count > 0 ? receive_count : 1;
    const int32_t n = x.Send(awaited);
    if (n == awaited && receive_count > 0) {
        std::memcpy(answer, x.Answer(), static_cast<size_t>(n));
        Put(result, kResultDone);
    } else if (n == 1) {
        Put(result, x[0] == kStatusDone ? kResultDone : kResultRefused);
    } else {
        Put(result, n);
        x.BadResult();
    }
    return Status::kOk;
}

// ---- diagnostics ----

bool UnitCommands::QX_Write(const uint8_t* data) {
    if (link_.LinkBlocked() || !data) return false;
    Exchange x(link_, "QX_Write", kRtcMemoryWrite);
    x.Text(reinterpret_cast<const char*>(data), kRtcMemoryBytes);
    if (x.Send(1) != 1) {
        x.Show("QX_Write:not expected answer lenght!");
        return false;
    }
    if (x[0] != kStatusDone) {
        x.Show("QX_Write:Error answer!");
        return false;
    }
    return true;
}

bool UnitCommands::DSRead(uint8_t* data) {
    if (link_.LinkBlocked() || !data) return false;
    Exchange x(link_, "DSRead", kRtcMemoryRead);
    if (x.Send(kRtcMemoryBytes) != kRtcMemoryBytes) {
        x.BadResult();
        return false;
    }
    std::memcpy(data, x.Answer(), kRtcMemoryBytes);
    return true;
}

bool UnitCommands::I2CRead(uint8_t device, uint8_t cell, uint8_t count, uint8_t* out) {
    if (link_.LinkBlocked() || count == 0 || !out) return false;
    Exchange x(link_, "I2CRead", kI2CFrameHead[0]);
    x.Text(reinterpret_cast<const char*>(kI2CFrameHead + 1), sizeof kI2CFrameHead - 1);
    x.Byte(cell).Byte(count).Byte(device).Byte(kI2CRead);
    return x.SendRaw(count, out) == count;
}

bool UnitCommands::I2CWrite(uint8_t device, uint8_t cell, const uint8_t* data, uint8_t count) {
    if (link_.LinkBlocked() || count == 0 || !data) return false;
    Exchange x(link_, "I2CWrite", kI2CFrameHead[0]);
    x.Text(reinterpret_cast<const char*>(kI2CFrameHead + 1), sizeof kI2CFrameHead - 1);
    x.Byte(cell).Byte(count).Byte(device).Byte(kI2CWrite);
    x.Text(reinterpret_cast<const char*>(data), count);
    uint8_t answer = 0;
    return x.SendRaw(1, &answer) == 1 && answer == kStatusNo;
}

}  // namespace quorvex::link

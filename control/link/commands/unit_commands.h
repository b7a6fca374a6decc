#pragma once
// The unit command set: one method per command of IQX30Control, each one framed exchange (or,
// for the old password check and the I2C frames, one raw exchange) under the request lock.
//
// Every method writes its result code to *result (a null result pointer is allowed and
// ignored) and returns the interface status: Status::kOk, or Status::kFalse where the command
// reports S_FALSE (motion detection start/stop refused). Result codes:
//    0  done                          1  link blocked, nothing sent
//    2  the unit refused or echoed something else
//    3  motion detection start/stop refused (with Status::kFalse)
//   11  argument out of range; snapshot download/delete refused; stream stop outside video
//       mode; unsupported speed        (11..14: snapshot capture refused, reason digit 1..4)
//   12  a string of bad length, or the unit holds no such setting
//   other positive: the answer count when it was not the count the command needs
//   -1..-7: the failure codes of SendRequestGetAnswer
// Failure texts ("<method>:bad command result!" and the like) go to a box titled "Error" only
// while the link's error-box switch is on.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>

#include "control/link/commands/command_rows.h"
#include "control/link/commands/decoder_hooks.h"
#include "control/link/commands/line_control.h"

namespace quorvex::link {

class UnitLink;

// Numeric values of S_OK and S_FALSE, so the control can return them as its HRESULT.
enum class Status : int32_t { kOk = 0, kFalse = 1 };

constexpr int kSensors = 8;
constexpr int kRelays = 4;
constexpr int32_t kFramedPasswordVersion = 3142;  // units below this use the raw 'P' exchange
constexpr size_t kModemInitStringMax = 40;
constexpr size_t kModemInitBufferSize = kModemInitStringMax + 1;      // string + NUL
constexpr size_t kCallbackNumberMax = 19;                               // 25-byte answer - 6
constexpr size_t kCallbackNumberBufferSize = kCallbackNumberMax + 1;   // number + NUL
constexpr int32_t kPtzMaxCount = 128;
constexpr int32_t kRtcMemoryBytes = 96;  // DS1306 user memory

using CameraArray = std::span<const int32_t, kCameras>;

// Alarm rules of the sensors and relays, in the argument order of the interface.
struct SensorRelaySettings {
    int32_t active_sensors = 0;           // bit i: input i active
    int32_t default_sensors_state = 0;    // bit i: the no-alarm level of input i
    int32_t cam_to_sensor[kSensors] = {};         // camera marked by input i (3 bits on reading)
    int32_t relay_to_sensor[kSensors] = {};       // relay bits toggled by input i (4 bits)
    int32_t sensor_delay[kSensors] = {};          // 4 bits
    int32_t sensor_num_images[kSensors] = {};     // 4 bits
    int32_t time_outalarms_index[kRelays] = {};   // per relay
};

// The unit's clock as plain numbers (year 0..99, weekday 0 = Sunday).
struct ClockTime {
    int32_t seconds = 0, minutes = 0, hours = 0, weekday = 0, day = 0, month = 0, year = 0;
    bool operator==(const ClockTime&) const = default;
};

class UnitCommands {
public:
    // hooks may be null (a TableDecoderHooks is used) and may be replaced later; line null
    // means a PortLineControl over link.
    explicit UnitCommands(UnitLink& link, DecoderHooks* hooks = nullptr, LineControl* line = nullptr);
    ~UnitCommands();
    UnitCommands(const UnitCommands&) = delete;
    UnitCommands& operator=(const UnitCommands&) = delete;

    void SetDecoderHooks(DecoderHooks* hooks);  // null: back to the built-in table
    DecoderHooks& Hooks() { return *hooks_; }
    // The unit's microcode version (from QX_GetVersion; 0 until then) picks the password protocol.
    void SetUnitVersion(int32_t version) { unit_version_ = version; }
    int32_t UnitVersion() const { return unit_version_.load(); }
    // The stored default line speed (COMPORTSPEED) used by QX_SetBaudRate with speed 0.
    void SetDefaultLineSpeed(int32_t speed) { default_speed_ = speed; }
    // The PC's local time for QX_TimerSet with all zero arguments (tests fix it).
    void SetLocalClock(std::function<ClockTime()> clock);

    // ---- the regular commands ----
    // Runs one row of kCommandRows: blocked link 1, payload from args, one exchange, the answer
    // judged as the row says. The per-command methods below call it with their row.
    Status Run(const CommandRow& row, const CommandArgs& args, int32_t* result);

    // ---- password ----
    // Result is the answer byte's value: 48 (0x30) accepted. 11 when strlen + 2 is not 1..31.
    Status QX_PasswordCheck(const char* password, int32_t* result);
    // 11 when the two lengths + 3 are not 1..63.
    Status QX_PasswordChange(const char* old_password, const char* new_password, int32_t* result);

    // ---- line and stream ----
    // speed 0: the default speed. flag set: the unit is told first (speed / 10, 16 bits); then
    // the local speed changes. 11 for a speed that does not fit.
    Status QX_SetBaudRate(int32_t speed, int32_t flag, int32_t* result);
    Status QX_StreamStart(int32_t* result);
    Status QX_StreamStop(int32_t* result);
    Status QX_StreamSuspend(int32_t* result);
    Status QX_StreamResume(int32_t* result);

    // ---- motion, touring, cameras ----
    Status QX_MotionDetectionStart(CameraArray priorities, CameraArray thresholds, int32_t* result);
    Status QX_MotionDetectionStop(CameraArray priorities, int32_t* result);
    Status QX_CameraTouringStart(int32_t camera, int32_t* result);  // camera not sent
    Status QX_CameraTouringStop(int32_t camera, int32_t* result);
    Status QX_SetCamBrightness(int32_t camera, int32_t value, int32_t* result);
    Status QX_SetCamContrast(int32_t camera, int32_t value, int32_t* result);
    Status QX_SetCamSaturation(int32_t camera, int32_t value, int32_t* result);
    Status QX_SetCamQuality(int32_t camera, int32_t quality, int32_t* result);
    Status QX_SetCamBlockSkipMask(int32_t camera, CameraArray masks, int32_t* result);
    // scale_value's high byte is the scale level; camera outside 0..5 gives 11, nothing sent.
    Status QX_SetCamImageSize(int32_t camera, int32_t scale_value, int32_t* result);
    Status QX_MotionThresholdSet(CameraArray thresholds, int32_t* result);
    Status QX_CyclePrioritySet(CameraArray priorities, int32_t* result);
    // flag 0: all six cameras; flag set: the cameras whose bit is set in *cameras on entry.
    // *cameras returns (576-line mask << 8) | 486-line mask, 0 on any failure.
    Status QX_SearchCam(int32_t flag, int32_t* cameras, int32_t* result);
    Status QX_SwitchCam(int32_t camera, int32_t* result);

    // ---- sensors and relays ----
    Status QX_SensorsRelaySettingsSet(const SensorRelaySettings& settings, int32_t* result);
    Status QX_SensorsRelaySettingsGet(SensorRelaySettings* settings, int32_t* result);
    Status QX_RelayStateSet(int32_t state, int32_t* result);
    Status QX_RelayStateGet(int32_t* state, int32_t* result);

    // ---- clock ----
    // All seven 0: the PC's local time. A value outside 0..99 gives 11, nothing sent.
    Status QX_TimerSet(const ClockTime& time, int32_t* result);
    Status QX_TimerGet(ClockTime* time, int32_t* result);

    // ---- snapshots ----
    Status QX_SnapshotCapture(int32_t camera, int32_t scale_level, int32_t quality, int32_t send_preview,
                              int32_t* free_memory, int32_t* count, int32_t* result);
    Status QX_SnapshotDownload(int32_t image, int32_t* result);
    Status QX_SnapshotDelete(int32_t image, int32_t* result);
    Status QX_SnapshotClearMem(int32_t* result);
    Status QX_SnapshotInfoGet(int32_t* free_memory, int32_t* count, int32_t* result);
    Status QX_SnapshotPreviewsSend(int32_t* result);
    Status QX_SnapshotPreviewEnable(int32_t* result);
    Status QX_SnapshotPreviewDisable(int32_t* result);
    Status QX_SnapshotPreviewAck(int32_t image, int32_t* result);

    // ---- modem settings ----
    // speed one of 9600, 19200, 38400, 57600, 115200 (else 11); init 1..40 characters (else 12).
    Status QX_ModemInitStringSet(int32_t speed, int32_t carriage_return, int32_t line_feed, const char* init,
                                 int32_t* result);
    // The string goes into buffer (capacity bytes, NUL-terminated, cut to fit);
    // kModemInitBufferSize always suffices.
    Status QX_ModemInitStringGet(int32_t* speed, int32_t* carriage_return, int32_t* line_feed, char* buffer,
                                 size_t capacity, int32_t* result);
    // tone_dialling non-zero: 'T', else 'P'. number up to 19 characters (else 12).
    Status QX_CallbackSettingsSet(int32_t attempts, int32_t pause, int32_t tone_dialling, const char* number,
                                  int32_t* result);
    // kCallbackNumberBufferSize always suffices for the number.
    Status QX_CallbackSettingsGet(int32_t* attempts, int32_t* pause, int32_t* tone_dialling, char* buffer,
                                  size_t capacity, int32_t* result);
    Status QX_RingCountSet(int32_t rings, int32_t* result);
    Status QX_RingCountGet(int32_t* rings, int32_t* result);

    // ---- PTZ pass-through ----
    // Counts 0..128 (else 11); answer must hold receive_count bytes.
    Status QX_PTZDataTransfer(int32_t send_count, int32_t receive_count, const uint8_t* send, uint8_t* answer,
                              int32_t* result);

    // ---- diagnostics: DS1306 user memory and I2C access frames ----
    // 96 bytes out; true when the unit answered 0x30.
    bool QX_Write(const uint8_t* data);
    // 96 bytes in; true when all 96 came.
    bool DSRead(uint8_t* data);
    // count (1..255) cells from cell of the I2C device into out; true when all came.
    bool I2CRead(uint8_t device, uint8_t cell, uint8_t count, uint8_t* out);
    // count (1..255) bytes to the cells from cell; true when the unit answered 0x31.
    bool I2CWrite(uint8_t device, uint8_t cell, const uint8_t* data, uint8_t count);

private:
    class Exchange;  // one request and its answer
    Status Run(CommandId id, const CommandArgs& args, int32_t* result);
    bool Blocked(int32_t* result) const;

    UnitLink& link_;
    TableDecoderHooks table_hooks_;
    DecoderHooks* hooks_;
    std::unique_ptr<PortLineControl> port_line_;
    LineControl* line_;
    std::atomic<int32_t> unit_version_{0};
    std::atomic<int32_t> default_speed_{115200};
    std::function<ClockTime()> local_clock_;
};

}  // namespace quorvex::link

// IQX30Control's unit commands: argument checks and hand-over to the unit command set.
// Addresses arrive as pointer-sized integers; a null address that the command would write
// through or read from is refused with E_POINTER before anything is sent.
#include "control/link/component/qx30_control.h"

#include <algorithm>
#include <initializer_list>

namespace quorvex::control {

using namespace quorvex::win;

namespace {

// Reinterprets a client-supplied pointer-sized integer as a typed pointer; nothing checks it here,
// which is why callers test for zero first.
template <class T>
T* At(INT_PTR address) {
    return reinterpret_cast<T*>(address);
}

// Only kFalse becomes S_FALSE; every other status, success or not, is returned as S_OK, and the
// outcome the client sees is in *pResult.
HRESULT FromStatus(link::Status status) { return status == link::Status::kFalse ? S_FALSE : S_OK; }

// Six 32-bit values per camera array.
link::CameraArray Cameras(INT_PTR address) { return link::CameraArray(At<const int32_t>(address), link::kCameras); }

// True as soon as one address is zero, so a call listing several outputs is refused whole rather
// than half-written.
bool AnyNull(std::initializer_list<INT_PTR> addresses) {
    for (INT_PTR a : addresses)
        if (a == 0) return true;
    return false;
}

}  // namespace

// The plain commands pass their values straight through; pResult is handed to the command set
// without a check here.
HRESULT QX30Control::QX_SetBaudRate(LONG speed, LONG flag, LONG* pResult) {
    return FromStatus(commands_.QX_SetBaudRate(speed, flag, pResult));
}

// The LONG argument is accepted for the interface's shape and not passed on.
HRESULT QX30Control::QX_StreamStart(LONG, LONG* pResult) { return FromStatus(commands_.QX_StreamStart(pResult)); }

HRESULT QX30Control::QX_StreamStop(LONG, LONG* pResult) { return FromStatus(commands_.QX_StreamStop(pResult)); }

// Both arrays are read as kCameras 32-bit values each, so a caller must supply at least that many
// for each address.
HRESULT QX30Control::QX_MotionDetectionStart(INT_PTR priorities, INT_PTR thresholds, LONG* pResult) {
    if (AnyNull({priorities, thresholds})) return E_POINTER;
    return FromStatus(commands_.QX_MotionDetectionStart(Cameras(priorities), Cameras(thresholds), pResult));
}

HRESULT QX30Control::QX_MotionDetectionStop(INT_PTR priorities, LONG* pResult) {
    if (AnyNull({priorities})) return E_POINTER;
    return FromStatus(commands_.QX_MotionDetectionStop(Cameras(priorities), pResult));
}

HRESULT QX30Control::QX_PasswordCheck(INT_PTR password, LONG* pResult) {
    if (AnyNull({password})) return E_POINTER;
    return FromStatus(commands_.QX_PasswordCheck(At<const char>(password), pResult));
}

HRESULT QX30Control::QX_PasswordChange(INT_PTR oldPassword, INT_PTR newPassword, LONG* pResult) {
    if (AnyNull({oldPassword, newPassword})) return E_POINTER;
    return FromStatus(
        commands_.QX_PasswordChange(At<const char>(oldPassword), At<const char>(newPassword), pResult));
}

HRESULT QX30Control::QX_CameraTouringStart(LONG camera, LONG* pResult) {
    return FromStatus(commands_.QX_CameraTouringStart(camera, pResult));
}

HRESULT QX30Control::QX_CameraTouringStop(LONG camera, LONG* pResult) {
    return FromStatus(commands_.QX_CameraTouringStop(camera, pResult));
}

// The eighth address is neither checked nor written; only the seven listed below receive values.
HRESULT QX30Control::QX_SensorsRelaySettingsGet(INT_PTR pActive, INT_PTR pDefaults, INT_PTR cameras,
                                                INT_PTR relays, INT_PTR delays, INT_PTR images,
                                                INT_PTR timeouts, INT_PTR, LONG* pResult) {
    // All seven outputs are checked before the request, so a refusal sends nothing to the unit.
    if (AnyNull({pActive, pDefaults, cameras, relays, delays, images, timeouts})) return E_POINTER;
    link::SensorRelaySettings s;
    // The result is taken into a local so the outputs can be gated on it even when pResult is
    // null.
    LONG result = 0;
    const HRESULT hr = FromStatus(commands_.QX_SensorsRelaySettingsGet(&s, &result));
    // pResult is written whatever the result, before the outputs are decided.
    if (pResult != nullptr) *pResult = result;
    // The caller's variables and arrays are written only when the unit reported kResultDone; for
    // any other result they keep what they held and the status from the command is still returned.
    if (result != link::kResultDone) return hr;
    *At<LONG>(pActive) = s.active_sensors;
    *At<LONG>(pDefaults) = s.default_sensors_state;
    // Each copy writes the whole fixed-size array from SensorRelaySettings, so the caller's buffer
    // must be at least as long as the matching member.
    std::copy(std::begin(s.cam_to_sensor), std::end(s.cam_to_sensor), At<LONG>(cameras));
    std::copy(std::begin(s.relay_to_sensor), std::end(s.relay_to_sensor), At<LONG>(relays));
    std::copy(std::begin(s.sensor_delay), std::end(s.sensor_delay), At<LONG>(delays));
    std::copy(std::begin(s.sensor_num_images), std::end(s.sensor_num_images), At<LONG>(images));
    std::copy(std::begin(s.time_outalarms_index), std::end(s.time_outalarms_index), At<LONG>(timeouts));
    return hr;
}

// The two scalar settings come by value, so only the five array addresses need checking.
HRESULT QX30Control::QX_SensorsRelaySettingsSet(LONG active, LONG defaults, INT_PTR cameras, INT_PTR relays,
                                                INT_PTR delays, INT_PTR images, INT_PTR timeouts,
                                                LONG* pResult) {
    if (AnyNull({cameras, relays, delays, images, timeouts})) return E_POINTER;
    link::SensorRelaySettings s;
    s.active_sensors = active;
    s.default_sensors_state = defaults;
    // Four arrays are read as kSensors LONGs each, straight into the settings structure.
    std::copy_n(At<const LONG>(cameras), link::kSensors, s.cam_to_sensor);
    std::copy_n(At<const LONG>(relays), link::kSensors, s.relay_to_sensor);
    std::copy_n(At<const LONG>(delays), link::kSensors, s.sensor_delay);
    std::copy_n(At<const LONG>(images), link::kSensors, s.sensor_num_images);
    // The timeout array is read with the relay count, kRelays, not the sensor count.
    std::copy_n(At<const LONG>(timeouts), link::kRelays, s.time_outalarms_index);
    return FromStatus(commands_.QX_SensorsRelaySettingsSet(s, pResult));
}

HRESULT QX30Control::QX_RelayStateSet(LONG state, LONG* pResult) {
    return FromStatus(commands_.QX_RelayStateSet(state, pResult));
}

HRESULT QX30Control::QX_RelayStateGet(INT_PTR pState, LONG* pResult) {
    if (AnyNull({pState})) return E_POINTER;
    // The unit's state is written straight into the caller's 32-bit variable by the command set.
    return FromStatus(commands_.QX_RelayStateGet(At<int32_t>(pState), pResult));
}

HRESULT QX30Control::QX_SetCamBrightness(LONG camera, LONG value, LONG* pResult) {
    return FromStatus(commands_.QX_SetCamBrightness(camera, value, pResult));
}

HRESULT QX30Control::QX_SetCamContrast(LONG camera, LONG value, LONG* pResult) {
    return FromStatus(commands_.QX_SetCamContrast(camera, value, pResult));
}

HRESULT QX30Control::QX_SetCamSaturation(LONG camera, LONG value, LONG* pResult) {
    return FromStatus(commands_.QX_SetCamSaturation(camera, value, pResult));
}

HRESULT QX30Control::QX_SetCamQuality(LONG camera, LONG value, LONG* pResult) {
    return FromStatus(commands_.QX_SetCamQuality(camera, value, pResult));
}

// The masks are read as one camera array of kCameras values even though a single camera is named.
HRESULT QX30Control::QX_SetCamBlockSkipMask(LONG camera, INT_PTR masks, LONG* pResult) {
    if (AnyNull({masks})) return E_POINTER;
    return FromStatus(commands_.QX_SetCamBlockSkipMask(camera, Cameras(masks), pResult));
}

HRESULT QX30Control::QX_SetCamImageSize(LONG camera, LONG scale, LONG* pResult) {
    return FromStatus(commands_.QX_SetCamImageSize(camera, scale, pResult));
}

HRESULT QX30Control::QX_MotionThresholdSet(INT_PTR thresholds, LONG* pResult) {
    if (AnyNull({thresholds})) return E_POINTER;
    return FromStatus(commands_.QX_MotionThresholdSet(Cameras(thresholds), pResult));
}

HRESULT QX30Control::QX_CyclePrioritySet(INT_PTR priorities, LONG* pResult) {
    if (AnyNull({priorities})) return E_POINTER;
    return FromStatus(commands_.QX_CyclePrioritySet(Cameras(priorities), pResult));
}

HRESULT QX30Control::QX_StreamSuspend(LONG* pResult) { return FromStatus(commands_.QX_StreamSuspend(pResult)); }

HRESULT QX30Control::QX_StreamResume(LONG* pResult) { return FromStatus(commands_.QX_StreamResume(pResult)); }

// The found cameras go straight into the caller's 32-bit variable.
HRESULT QX30Control::QX_SearchCam(LONG flag, INT_PTR pCameras, LONG* pResult) {
    if (AnyNull({pCameras})) return E_POINTER;
    return FromStatus(commands_.QX_SearchCam(flag, At<int32_t>(pCameras), pResult));
}

HRESULT QX30Control::QX_SwitchCam(LONG camera, LONG* pResult) {
    return FromStatus(commands_.QX_SwitchCam(camera, pResult));
}

HRESULT QX30Control::QX_TimerSet(LONG seconds, LONG minutes, LONG hours, LONG weekday, LONG day, LONG month,
                                 LONG year, LONG* pResult) {
    // Brace order must follow ClockTime's members: seconds, minutes, hours, weekday, day, month,
    // year.
    const link::ClockTime time{seconds, minutes, hours, weekday, day, month, year};
    return FromStatus(commands_.QX_TimerSet(time, pResult));
}

HRESULT QX30Control::QX_TimerGet(INT_PTR pSeconds, INT_PTR pMinutes, INT_PTR pHours, INT_PTR pWeekday,
                                 INT_PTR pDay, INT_PTR pMonth, INT_PTR pYear, LONG* pResult) {
    // Seven outputs are required together; none is optional.
    if (AnyNull({pSeconds, pMinutes, pHours, pWeekday, pDay, pMonth, pYear})) return E_POINTER;
    link::ClockTime time;
    LONG result = 0;
    const HRESULT hr = FromStatus(commands_.QX_TimerGet(&time, &result));
    if (pResult != nullptr) *pResult = result;
    // As with the sensor settings, the clock outputs are only written once the unit answers
    // kResultDone.
    if (result != link::kResultDone) return hr;
    *At<LONG>(pSeconds) = time.seconds;
    *At<LONG>(pMinutes) = time.minutes;
    *At<LONG>(pHours) = time.hours;
    *At<LONG>(pWeekday) = time.weekday;
    *At<LONG>(pDay) = time.day;
    *At<LONG>(pMonth) = time.month;
    *At<LONG>(pYear) = time.year;
    return hr;
}

HRESULT QX30Control::QX_SnapshotCapture(LONG camera, LONG scale, LONG quality, LONG sendPreview,
                                        INT_PTR pFreeMemory, INT_PTR pCount, LONG* pResult) {
    // Free memory and image count are both outputs and must both be given, even when only one is
    // wanted.
    if (AnyNull({pFreeMemory, pCount})) return E_POINTER;
    return FromStatus(commands_.QX_SnapshotCapture(camera, scale, quality, sendPreview, At<int32_t>(pFreeMemory),
                                                   At<int32_t>(pCount), pResult));
}

HRESULT QX30Control::QX_SnapshotDownload(LONG image, LONG* pResult) {
    return FromStatus(commands_.QX_SnapshotDownload(image, pResult));
}

HRESULT QX30Control::QX_SnapshotDelete(LONG image, LONG* pResult) {
    return FromStatus(commands_.QX_SnapshotDelete(image, pResult));
}

HRESULT QX30Control::QX_SnapshotClearMem(LONG* pResult) {
    return FromStatus(commands_.QX_SnapshotClearMem(pResult));
}

HRESULT QX30Control::QX_SnapshotInfoGet(INT_PTR pFreeMemory, INT_PTR pCount, LONG* pResult) {
    if (AnyNull({pFreeMemory, pCount})) return E_POINTER;
    return FromStatus(commands_.QX_SnapshotInfoGet(At<int32_t>(pFreeMemory), At<int32_t>(pCount), pResult));
}

HRESULT QX30Control::QX_SnapshotPreviewsSend(LONG* pResult) {
    return FromStatus(commands_.QX_SnapshotPreviewsSend(pResult));
}

HRESULT QX30Control::QX_SnapshotPreviewAck(LONG image, LONG* pResult) {
    return FromStatus(commands_.QX_SnapshotPreviewAck(image, pResult));
}

HRESULT QX30Control::QX_SnapshotPreviewEnable(LONG* pResult) {
    return FromStatus(commands_.QX_SnapshotPreviewEnable(pResult));
}

HRESULT QX30Control::QX_SnapshotPreviewDisable(LONG* pResult) {
    return FromStatus(commands_.QX_SnapshotPreviewDisable(pResult));
}

HRESULT QX30Control::QX_ModemInitStringSet(LONG speed, LONG carriageReturn, LONG lineFeed, INT_PTR text,
                                           LONG* pResult) {
    if (AnyNull({text})) return E_POINTER;
    return FromStatus(
        commands_.QX_ModemInitStringSet(speed, carriageReturn, lineFeed, At<const char>(text), pResult));
}

HRESULT QX30Control::QX_ModemInitStringGet(INT_PTR pSpeed, INT_PTR pCarriageReturn, INT_PTR pLineFeed,
                                           INT_PTR buffer, LONG* pResult) {
    if (AnyNull({pSpeed, pCarriageReturn, pLineFeed, buffer})) return E_POINTER;
    // Only the buffer's address reaches the component, so the size passed on is the fixed
    // kModemInitBufferSize; the caller's buffer must hold at least that many characters.
    return FromStatus(commands_.QX_ModemInitStringGet(At<int32_t>(pSpeed), At<int32_t>(pCarriageReturn),
                                                      At<int32_t>(pLineFeed), At<char>(buffer),
                                                      link::kModemInitBufferSize, pResult));
}

HRESULT QX30Control::QX_CallbackSettingsSet(LONG attempts, LONG pause, LONG toneDialling, INT_PTR number,
                                            LONG* pResult) {
    if (AnyNull({number})) return E_POINTER;
    return FromStatus(
        commands_.QX_CallbackSettingsSet(attempts, pause, toneDialling, At<const char>(number), pResult));
}

HRESULT QX30Control::QX_CallbackSettingsGet(INT_PTR pAttempts, INT_PTR pPause, INT_PTR pToneDialling,
                                            INT_PTR buffer, LONG* pResult) {
    if (AnyNull({pAttempts, pPause, pToneDialling, buffer})) return E_POINTER;
    // Same rule as the modem string: the callback number buffer must hold
    // kCallbackNumberBufferSize characters.
    return FromStatus(commands_.QX_CallbackSettingsGet(At<int32_t>(pAttempts), At<int32_t>(pPause),
                                                       At<int32_t>(pToneDialling), At<char>(buffer),
                                                       link::kCallbackNumberBufferSize, pResult));
}

HRESULT QX30Control::QX_RingCountSet(LONG count, LONG* pResult) {
    return FromStatus(commands_.QX_RingCountSet(count, pResult));
}

HRESULT QX30Control::QX_RingCountGet(INT_PTR pCount, LONG* pResult) {
    if (AnyNull({pCount})) return E_POINTER;
    return FromStatus(commands_.QX_RingCountGet(At<int32_t>(pCount), pResult));
}

HRESULT QX30Control::QX_PTZDataTransfer(LONG sendCount, LONG receiveCount, INT_PTR send, INT_PTR answer,
                                        LONG* pResult) {
    // A null buffer is allowed when its count is zero or negative, so a send-only or receive-only
    // transfer may pass 0 for the unused address.
    if ((sendCount > 0 && send == 0) || (receiveCount > 0 && answer == 0)) return E_POINTER;
    return FromStatus(commands_.QX_PTZDataTransfer(sendCount, receiveCount, At<const uint8_t>(send),
                                                   At<uint8_t>(answer), pResult));
}

}  // namespace quorvex::control

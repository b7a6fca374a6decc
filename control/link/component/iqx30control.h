#pragma once
// The control's dual interface and its event interface, as clients see them.
//
// Slots 7 to 65 follow IUnknown and IDispatch in this order. Every method returns an HRESULT;
// `pResult` (the last, retval parameter) carries the command result codes: 0 done, 1 link
// blocked, 2 refused, 11/12 bad argument, other positive values a wrong answer count, -1..-7
// transport failures. Addresses and texts (char strings, zero-terminated) travel as
// pointer-sized integers (INT_PTR), so the interface only works in process; arrays are arrays
// of 32-bit integers (LONG), six per camera array. Pass them with AddressArg().
#include <cstdint>

#include "control/link/component/control_ids.h"
#include "platform/com/interfaces.h"

namespace quorvex::control {

using win::BSTR;
using win::HRESULT;
using win::INT_PTR;
using win::LONG;

template <class T>
INT_PTR AddressArg(T* address) {
    return reinterpret_cast<INT_PTR>(address);
}

// DISPIDs of IQX30Control.
enum QX30ControlDispId : win::DISPID {
    DISPID_QX_GetVersion = 6,
    DISPID_TP_Make_Call = 7,
    DISPID_TP_Hang_Up = 8,
    DISPID_QX_SwitchToMotionDetection = 10,
    DISPID_QX_GetRateConnect = 11,
    DISPID_QX_DataToRS232andAnswer = 13,
    DISPID_TP_Make_Call_Ex = 16,
    DISPID_GetAmountModems = 17,
    DISPID_GetModemName = 18,
    DISPID_QX_SaveJpg = 20,
    DISPID_QX_SetBaudRate = 22,
    DISPID_CreateI2CDlg = 23,
    DISPID_CreateTransPTZDlg = 24,
    DISPID_QX_StreamStart = 25,
    DISPID_QX_StreamStop = 26,
    DISPID_QX_MotionDetectionStart = 27,
    DISPID_QX_MotionDetectionStop = 28,
    DISPID_QX_PasswordCheck = 29,
    DISPID_QX_PasswordChange = 30,
    DISPID_QX_CameraTouringStart = 31,
    DISPID_QX_CameraTouringStop = 32,
    DISPID_ComportOpen = 33,
    DISPID_ComportClose = 34,
    DISPID_QX_SensorsRelaySettingsGet = 35,
    DISPID_QX_SensorsRelaySettingsSet = 36,
    DISPID_QX_RelayStateSet = 37,
    DISPID_QX_RelayStateGet = 38,
    DISPID_QX_SetCamBrightness = 39,
    DISPID_QX_SetCamContrast = 40,
    DISPID_QX_SetCamSaturation = 41,
    DISPID_QX_SetCamQuality = 42,
    DISPID_QX_SetCamBlockSkipMask = 43,
    DISPID_QX_SetCamImageSize = 44,
    DISPID_QX_MotionThresholdSet = 45,
    DISPID_QX_CyclePrioritySet = 46,
    DISPID_QX_StreamSuspend = 47,
    DISPID_QX_StreamResume = 48,
    DISPID_QX_SearchCam = 49,
    DISPID_QX_SwitchCam = 50,
    DISPID_QX_TimerSet = 51,
    DISPID_QX_TimerGet = 52,
    DISPID_QX_SnapshotCapture = 53,
    DISPID_QX_SnapshotDownload = 54,
    DISPID_QX_SnapshotDelete = 55,
    DISPID_QX_SnapshotClearMem = 56,
    DISPID_QX_SnapshotInfoGet = 57,
    DISPID_QX_SnapshotPreviewsSend = 58,
    DISPID_QX_SnapshotPreviewAck = 59,
    DISPID_QX_ModemInitStringSet = 60,
    DISPID_QX_ModemInitStringGet = 61,
    DISPID_QX_CallbackSettingsSet = 62,
    DISPID_QX_CallbackSettingsGet = 63,
    DISPID_QX_RingCountSet = 64,
    DISPID_QX_RingCountGet = 65,
    DISPID_QX_PTZDataTransfer = 66,
    DISPID_DoMicrocodeUpdate = 67,
    DISPID_QX_SnapshotPreviewEnable = 68,
    DISPID_QX_SnapshotPreviewDisable = 69,
    DISPID_QX_ResponceGet = 70,
};

// DISPIDs of _IQX30ControlEvents. Arguments are 32-bit integers except: Status(text BSTR,
// messcode), StatusLine(func, state as 16-bit), and the addresses pFrame, cmd_data of
// MotionEvent, pTime and pDateTime, which are pointer-sized. Buffers are valid only during
// the event.
enum QX30ControlEventId : win::DISPID {
    DISPID_Test = 1,
    DISPID_Test2 = 2,             // (bParam1, bParam2)
    DISPID_ProgressData = 3,      // (x, maxx)
    DISPID_Status = 4,            // (text, messcode)
    DISPID_StatusLine = 5,        // (func, state)
    DISPID_ProgressData2 = 6,     // (Camera, data, maxdata)
    DISPID_AlarmEvent = 7,        // (state)
    DISPID_Decompressed = 8,      // (Camera, pFrame, ComprSize)
    DISPID_CommandFromQX = 9,     // (command, cmd_data, nDataBytes)
    DISPID_MotionEvent = 10,      // (Camera, cmd_data, nDataBytes)
    DISPID_DecompressedFoto = 11, // (Camera, pFrame, ComprSize, ScaleLevel, pTime, pDateTime)
    DISPID_DecompressedPreview = 12,  // (Camera, pFrame, FileNum, PreviewOrigScLevel, MemEofPtr)
};

// StatusLine's connection indicator.
constexpr int16_t kStatusLineConnection = 10;
constexpr int16_t kConnectionUp = 1;
constexpr int16_t kConnectionDown = 12;
// Status codes of this control's own texts.
constexpr LONG kStatusPortInaccessible = 1;
constexpr LONG kStatusDisconnect = 3;
// Status text when the unit's line hung up or its device vanished (sent with kStatusDisconnect).
constexpr const char* kConnectionLostText = "Connection to the unit lost";

class IQX30Control : public win::IDispatch {
public:
    // 7: version probe; *pVersion gets a 20-character string holding the 8 answer bytes.
    // S_FALSE (and an empty 20-character string) when blocked or nothing came.
    virtual HRESULT QX_GetVersion(BSTR* pVersion) = 0;
    // 8: modal dial dialog; flag and number are ignored; *pResult the dialog's choice.
    virtual HRESULT TP_Make_Call(LONG flag, INT_PTR number, LONG* pResult) = 0;
    // 9
    virtual HRESULT TP_Hang_Up() = 0;
    // 10: *pResult 1 when it worked.
    virtual HRESULT QX_SwitchToMotionDetection(LONG on, LONG* pResult) = 0;
    // 11: the modem's rate on a modem link, else COMPORTSPEED.
    virtual HRESULT QX_GetRateConnect(LONG* pResult) = 0;
    // 12: pass-through: sends sendCount bytes, *(LONG*)pReceiveCount bytes awaited; on return
    // it holds the count received. S_FALSE when blocked.
    virtual HRESULT QX_DataToRS232andAnswer(LONG sendCount, INT_PTR pReceiveCount, INT_PTR pSend,
                                            INT_PTR pAnswer) = 0;
    // 13: S_FALSE on failure.
    virtual HRESULT TP_Make_Call_Ex(LONG device, INT_PTR number) = 0;
    // 14: S_FALSE when there are none.
    virtual HRESULT GetAmountModems(LONG* pResult) = 0;
    // 15
    virtual HRESULT GetModemName(LONG device, BSTR* pName) = 0;
    // 16: mode 0 save now, 1 automatic saving on (off with no path), 2 path for AVI saving.
    virtual HRESULT QX_SaveJpg(LONG camera, INT_PTR path, LONG mode, LONG* pResult) = 0;
    // 17: speed 0 = COMPORTSPEED; flag set tells the unit first.
    virtual HRESULT QX_SetBaudRate(LONG speed, LONG flag, LONG* pResult) = 0;
    // 18, 19: diagnostics dialogs; *pResult 0, or -1 with S_FALSE.
    virtual HRESULT CreateI2CDlg(INT_PTR parent, LONG* pResult) = 0;
    virtual HRESULT CreateTransPTZDlg(INT_PTR parent, LONG* pResult) = 0;
    // 20, 21
    virtual HRESULT QX_StreamStart(LONG ignored, LONG* pResult) = 0;
    virtual HRESULT QX_StreamStop(LONG ignored, LONG* pResult) = 0;
    // 22, 23: arrays of six LONGs. S_FALSE with result 3 when refused.
    virtual HRESULT QX_MotionDetectionStart(INT_PTR priorities, INT_PTR thresholds, LONG* pResult) = 0;
    virtual HRESULT QX_MotionDetectionStop(INT_PTR priorities, LONG* pResult) = 0;
    // 24, 25: texts.
    virtual HRESULT QX_PasswordCheck(INT_PTR password, LONG* pResult) = 0;
    virtual HRESULT QX_PasswordChange(INT_PTR oldPassword, INT_PTR newPassword, LONG* pResult) = 0;
    // 26, 27
    virtual HRESULT QX_CameraTouringStart(LONG camera, LONG* pResult) = 0;
    virtual HRESULT QX_CameraTouringStop(LONG camera, LONG* pResult) = 0;
    // 28, 29
    virtual HRESULT ComportOpen(LONG port) = 0;
    virtual HRESULT ComportClose(LONG port) = 0;
    // 30: outputs: active sensors, default states (LONG each), then per-sensor arrays of 8
    // (camera, relay, delay, images) and 4 alarm time-out indexes. currentState is untouched.
    virtual HRESULT QX_SensorsRelaySettingsGet(INT_PTR pActive, INT_PTR pDefaults, INT_PTR cameras,
                                               INT_PTR relays, INT_PTR delays, INT_PTR images,
                                               INT_PTR timeouts, INT_PTR pCurrentState,
                                               LONG* pResult) = 0;
    // 31: the same values as inputs.
    virtual HRESULT QX_SensorsRelaySettingsSet(LONG active, LONG defaults, INT_PTR cameras,
                                               INT_PTR relays, INT_PTR delays, INT_PTR images,
                                               INT_PTR timeouts, LONG* pResult) = 0;
    // 32, 33
    virtual HRESULT QX_RelayStateSet(LONG state, LONG* pResult) = 0;
    virtual HRESULT QX_RelayStateGet(INT_PTR pState, LONG* pResult) = 0;
    // 34 to 37
    virtual HRESULT QX_SetCamBrightness(LONG camera, LONG value, LONG* pResult) = 0;
    virtual HRESULT QX_SetCamContrast(LONG camera, LONG value, LONG* pResult) = 0;
    virtual HRESULT QX_SetCamSaturation(LONG camera, LONG value, LONG* pResult) = 0;
    virtual HRESULT QX_SetCamQuality(LONG camera, LONG value, LONG* pResult) = 0;
    // 38: six masks.
    virtual HRESULT QX_SetCamBlockSkipMask(LONG camera, INT_PTR masks, LONG* pResult) = 0;
    // 39
    virtual HRESULT QX_SetCamImageSize(LONG camera, LONG scale, LONG* pResult) = 0;
    // 40, 41: six each.
    virtual HRESULT QX_MotionThresholdSet(INT_PTR thresholds, LONG* pResult) = 0;
    virtual HRESULT QX_CyclePrioritySet(INT_PTR priorities, LONG* pResult) = 0;
    // 42, 43
    virtual HRESULT QX_StreamSuspend(LONG* pResult) = 0;
    virtual HRESULT QX_StreamResume(LONG* pResult) = 0;
    // 44: *pCameras in/out.
    virtual HRESULT QX_SearchCam(LONG flag, INT_PTR pCameras, LONG* pResult) = 0;
    // 45
    virtual HRESULT QX_SwitchCam(LONG camera, LONG* pResult) = 0;
    // 46, 47
    virtual HRESULT QX_TimerSet(LONG seconds, LONG minutes, LONG hours, LONG weekday, LONG day,
                                LONG month, LONG year, LONG* pResult) = 0;
    virtual HRESULT QX_TimerGet(INT_PTR pSeconds, INT_PTR pMinutes, INT_PTR pHours, INT_PTR pWeekday,
                                INT_PTR pDay, INT_PTR pMonth, INT_PTR pYear, LONG* pResult) = 0;
    // 48 to 54
    virtual HRESULT QX_SnapshotCapture(LONG camera, LONG scale, LONG quality, LONG sendPreview,
                                       INT_PTR pFreeMemory, INT_PTR pCount, LONG* pResult) = 0;
    virtual HRESULT QX_SnapshotDownload(LONG image, LONG* pResult) = 0;
    virtual HRESULT QX_SnapshotDelete(LONG image, LONG* pResult) = 0;
    virtual HRESULT QX_SnapshotClearMem(LONG* pResult) = 0;
    virtual HRESULT QX_SnapshotInfoGet(INT_PTR pFreeMemory, INT_PTR pCount, LONG* pResult) = 0;
    virtual HRESULT QX_SnapshotPreviewsSend(LONG* pResult) = 0;
    virtual HRESULT QX_SnapshotPreviewAck(LONG image, LONG* pResult) = 0;
    // 55, 56: the init string buffer holds 41 bytes.
    virtual HRESULT QX_ModemInitStringSet(LONG speed, LONG carriageReturn, LONG lineFeed,
                                          INT_PTR text, LONG* pResult) = 0;
    virtual HRESULT QX_ModemInitStringGet(INT_PTR pSpeed, INT_PTR pCarriageReturn, INT_PTR pLineFeed,
                                          INT_PTR buffer, LONG* pResult) = 0;
    // 57, 58: the number buffer holds 20 bytes.
    virtual HRESULT QX_CallbackSettingsSet(LONG attempts, LONG pause, LONG toneDialling,
                                           INT_PTR number, LONG* pResult) = 0;
    virtual HRESULT QX_CallbackSettingsGet(INT_PTR pAttempts, INT_PTR pPause, INT_PTR pToneDialling,
                                           INT_PTR buffer, LONG* pResult) = 0;
    // 59, 60
    virtual HRESULT QX_RingCountSet(LONG count, LONG* pResult) = 0;
    virtual HRESULT QX_RingCountGet(INT_PTR pCount, LONG* pResult) = 0;
    // 61: byte buffers.
    virtual HRESULT QX_PTZDataTransfer(LONG sendCount, LONG receiveCount, INT_PTR send,
                                       INT_PTR answer, LONG* pResult) = 0;
    // 62: *pResult the dialog's result, or -1 with S_FALSE.
    virtual HRESULT DoMicrocodeUpdate(LONG ignored, LONG* pResult) = 0;
    // 63, 64
    virtual HRESULT QX_SnapshotPreviewEnable(LONG* pResult) = 0;
    virtual HRESULT QX_SnapshotPreviewDisable(LONG* pResult) = 0;
    // 65: 0 when the unit answers with a version text; 1 when blocked.
    virtual HRESULT QX_ResponceGet(LONG* pResult) = 0;

protected:
    ~IQX30Control() = default;
};

// No methods of its own.
class II2Ccontrol : public win::IDispatch {
protected:
    ~II2Ccontrol() = default;
};

}  // namespace quorvex::control

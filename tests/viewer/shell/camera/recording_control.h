/*
 * Stands in for IQX30Control and keeps a log of the calls a test means to check. Only QX_SaveJpg,
 * QX_SetCamQuality and QX_SetCamBlockSkipMask append a RecordedCall to calls, and they report
 * success with a zero result. Every other interface method apart from QueryInterface, AddRef and
 * Release goes through Unused, which counts the call in unexpected and returns E_NOTIMPL. After
 * driving the viewer logic, a test can compare calls with the RecordedCall values it expects and
 * read unexpected to see whether anything else was asked of the control.
 */
#pragma once
// A control that records the calls a test expects and refuses every other one, for viewer
// logic that drives IQX30Control without a unit.
#include <string>
#include <vector>

#include "control/link/component/iqx30control.h"

namespace quorvex::viewer::test {

using namespace quorvex::win;
using control::INT_PTR;
using control::LONG;

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-parameter"

// One recorded call: the method name, its LONG arguments in the order the method lists them, and
// any text argument. For example, QX_SaveJpg(1, ptr to "a/", 2, &r) is recorded as {"QX_SaveJpg",
// {1, 2}, "a/"}.
struct RecordedCall {
    std::string method;
    std::vector<LONG> args;
    std::string text;  // a path or text argument, "(none)" for a null one

    // The defaulted comparison checks all three fields, so whole vectors of RecordedCall compare
    // directly with EXPECT_EQ.
    bool operator==(const RecordedCall&) const = default;
};

// Holds no link state: each recording method only appends to calls, and each refusing method only
// raises unexpected. Nothing is reset between uses, so a caller that reuses one instance clears
// calls and unexpected itself.
class RecordingControl final : public control::IQX30Control {
public:
    std::vector<RecordedCall> calls;
    int unexpected = 0;  // calls of anything not recorded

    // Offers no interface at all. The out pointer is cleared first when given, so a caller that
    // reads it after the failure sees null.
    HRESULT QueryInterface(REFIID, void** object) override {
        if (object != nullptr) *object = nullptr;
        return E_NOINTERFACE;
    }
    // AddRef and Release always return 1 and never free the object, so its lifetime is that of
    // whoever owns it, not any reference count.
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 1; }
    // The IDispatch methods count as unexpected, like the rest of the interface.
    HRESULT GetTypeInfoCount(UINT* count) override { return Unused(); }
    HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override { return Unused(); }
    HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* dispids) override {
        return Unused();
    }
    HRESULT Invoke(DISPID member, REFIID riid, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO* exception, UINT* arg_error) override {
        return Unused();
    }

    HRESULT QX_GetVersion(BSTR* pVersion) override { return Unused(); }
    HRESULT TP_Make_Call(LONG flag, INT_PTR number, LONG* pResult) override { return Unused(); }
    HRESULT TP_Hang_Up() override { return Unused(); }
    HRESULT QX_SwitchToMotionDetection(LONG on, LONG* pResult) override { return Unused(); }
    HRESULT QX_GetRateConnect(LONG* pResult) override { return Unused(); }
    HRESULT QX_DataToRS232andAnswer(LONG sendCount, INT_PTR pReceiveCount, INT_PTR pSend, INT_PTR pAnswer) override {
        return Unused();
    }
    HRESULT TP_Make_Call_Ex(LONG device, INT_PTR number) override { return Unused(); }
    HRESULT GetAmountModems(LONG* pResult) override { return Unused(); }
    HRESULT GetModemName(LONG device, BSTR* pName) override { return Unused(); }
    // path carries the address of a C string in an integer. A null address is logged as "(none)"
    // so the record stays comparable. The LONG arguments are logged as camera, then mode.
    HRESULT QX_SaveJpg(LONG camera, INT_PTR path, LONG mode, LONG* pResult) override {
        const char* text = reinterpret_cast<const char*>(path);
        calls.push_back({"QX_SaveJpg", {camera, mode}, text != nullptr ? text : "(none)"});
        return Done(pResult);
    }
    HRESULT QX_SetBaudRate(LONG speed, LONG flag, LONG* pResult) override { return Unused(); }
    HRESULT CreateI2CDlg(INT_PTR parent, LONG* pResult) override { return Unused(); }
    HRESULT CreateTransPTZDlg(INT_PTR parent, LONG* pResult) override { return Unused(); }
    HRESULT QX_StreamStart(LONG ignored, LONG* pResult) override { return Unused(); }
    HRESULT QX_StreamStop(LONG ignored, LONG* pResult) override { return Unused(); }
    HRESULT QX_MotionDetectionStart(INT_PTR priorities, INT_PTR thresholds, LONG* pResult) override { return Unused(); }
    HRESULT QX_MotionDetectionStop(INT_PTR priorities, LONG* pResult) override { return Unused(); }
    HRESULT QX_PasswordCheck(INT_PTR password, LONG* pResult) override { return Unused(); }
    HRESULT QX_PasswordChange(INT_PTR oldPassword, INT_PTR newPassword, LONG* pResult) override { return Unused(); }
    HRESULT QX_CameraTouringStart(LONG camera, LONG* pResult) override { return Unused(); }
    HRESULT QX_CameraTouringStop(LONG camera, LONG* pResult) override { return Unused(); }
    HRESULT ComportOpen(LONG port) override { return Unused(); }
    HRESULT ComportClose(LONG port) override { return Unused(); }
    HRESULT QX_SensorsRelaySettingsGet(INT_PTR pActive, INT_PTR pDefaults, INT_PTR cameras, INT_PTR relays,
                                       INT_PTR delays, INT_PTR images, INT_PTR timeouts, INT_PTR pCurrentState,
                                       LONG* pResult) override {
        return Unused();
    }
    HRESULT QX_SensorsRelaySettingsSet(LONG active, LONG defaults, INT_PTR cameras, INT_PTR relays, INT_PTR delays,
                                       INT_PTR images, INT_PTR timeouts, LONG* pResult) override {
        return Unused();
    }
    HRESULT QX_RelayStateSet(LONG state, LONG* pResult) override { return Unused(); }
    HRESULT QX_RelayStateGet(INT_PTR pState, LONG* pResult) override { return Unused(); }
    HRESULT QX_SetCamBrightness(LONG camera, LONG value, LONG* pResult) override { return Unused(); }
    HRESULT QX_SetCamContrast(LONG camera, LONG value, LONG* pResult) override { return Unused(); }
    HRESULT QX_SetCamSaturation(LONG camera, LONG value, LONG* pResult) override { return Unused(); }
    HRESULT QX_SetCamQuality(LONG camera, LONG value, LONG* pResult) override {
        // No text argument, so text stays empty and compares equal only to an empty expectation.
        calls.push_back({"QX_SetCamQuality", {camera, value}, {}});
        return Done(pResult);
    }
    HRESULT QX_SetCamBlockSkipMask(LONG camera, INT_PTR masks, LONG* pResult) override {
        // masks is read as the address of six consecutive LONGs. The caller must pass at least
        // that many, because all six are copied into args after the camera number.
        const auto* m = reinterpret_cast<const LONG*>(masks);
        calls.push_back({"QX_SetCamBlockSkipMask", {camera, m[0], m[1], m[2], m[3], m[4], m[5]}, {}});
        return Done(pResult);
    }
    HRESULT QX_SetCamImageSize(LONG camera, LONG scale, LONG* pResult) override { return Unused(); }
    HRESULT QX_MotionThresholdSet(INT_PTR thresholds, LONG* pResult) override { return Unused(); }
    HRESULT QX_CyclePrioritySet(INT_PTR priorities, LONG* pResult) override { return Unused(); }
    HRESULT QX_StreamSuspend(LONG* pResult) override { return Unused(); }
    HRESULT QX_StreamResume(LONG* pResult) override { return Unused(); }
    HRESULT QX_SearchCam(LONG flag, INT_PTR pCameras, LONG* pResult) override { return Unused(); }
    HRESULT QX_SwitchCam(LONG camera, LONG* pResult) override { return Unused(); }
    HRESULT QX_TimerSet(LONG seconds, LONG minutes, LONG hours, LONG weekday, LONG day, LONG month, LONG year,
                        LONG* pResult) override {
        return Unused();
    }
    HRESULT QX_TimerGet(INT_PTR pSeconds, INT_PTR pMinutes, INT_PTR pHours, INT_PTR pWeekday, INT_PTR pDay,
                        INT_PTR pMonth, INT_PTR pYear, LONG* pResult) override {
        return Unused();
    }
    HRESULT QX_SnapshotCapture(LONG camera, LONG scale, LONG quality, LONG sendPreview, INT_PTR pFreeMemory,
                               INT_PTR pCount, LONG* pResult) override {
        return Unused();
    }
    HRESULT QX_SnapshotDownload(LONG image, LONG* pResult) override { return Unused(); }
    HRESULT QX_SnapshotDelete(LONG image, LONG* pResult) override { return Unused(); }
    HRESULT QX_SnapshotClearMem(LONG* pResult) override { return Unused(); }
    HRESULT QX_SnapshotInfoGet(INT_PTR pFreeMemory, INT_PTR pCount, LONG* pResult) override { return Unused(); }
    HRESULT QX_SnapshotPreviewsSend(LONG* pResult) override { return Unused(); }
    HRESULT QX_SnapshotPreviewAck(LONG image, LONG* pResult) override { return Unused(); }
    HRESULT QX_ModemInitStringSet(LONG speed, LONG carriageReturn, LONG lineFeed, INT_PTR text,
                                  LONG* pResult) override {
        return Unused();
    }
    HRESULT QX_ModemInitStringGet(INT_PTR pSpeed, INT_PTR pCarriageReturn, INT_PTR pLineFeed, INT_PTR buffer,
                                  LONG* pResult) override {
        return Unused();
    }
    HRESULT QX_CallbackSettingsSet(LONG attempts, LONG pause, LONG toneDialling, INT_PTR number,
                                   LONG* pResult) override {
        return Unused();
    }
    HRESULT QX_CallbackSettingsGet(INT_PTR pAttempts, INT_PTR pPause, INT_PTR pToneDialling, INT_PTR buffer,
                                   LONG* pResult) override {
        return Unused();
    }
    HRESULT QX_RingCountSet(LONG count, LONG* pResult) override { return Unused(); }
    HRESULT QX_RingCountGet(INT_PTR pCount, LONG* pResult) override { return Unused(); }
    HRESULT QX_PTZDataTransfer(LONG sendCount, LONG receiveCount, INT_PTR send, INT_PTR answer,
                               LONG* pResult) override {
        return Unused();
    }
    HRESULT DoMicrocodeUpdate(LONG ignored, LONG* pResult) override { return Unused(); }
    HRESULT QX_SnapshotPreviewEnable(LONG* pResult) override { return Unused(); }
    HRESULT QX_SnapshotPreviewDisable(LONG* pResult) override { return Unused(); }
    HRESULT QX_ResponceGet(LONG* pResult) override { return Unused(); }

private:
    // Shared refusal path. unexpected grows by one per refused call, including repeats of the same
    // method.
    HRESULT Unused() {
        ++unexpected;
        return E_NOTIMPL;
    }
    // Success path for recorded calls: writes 0 through pResult when it is not null, then returns
    // S_OK.
    static HRESULT Done(LONG* pResult) {
        if (pResult != nullptr) *pResult = 0;
        return S_OK;
    }
};

#pragma GCC diagnostic pop

}  // namespace quorvex::viewer::test

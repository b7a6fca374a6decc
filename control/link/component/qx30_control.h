#pragma once
// QX30Control: the component object through which clients use the unit. It owns the link
// (port object, blocked flag, request lock), the unit commands, the decoder and its settings,
// answers IQX30Control (vtable and dispatch), IConnectionPointContainer for
// _IQX30ControlEvents and IQX30ControlHost. Events are fired on the thread where they arise.
#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "control/dialler/connection_dialog_core.h"
#include "control/dialler/dialler.h"
#include "control/link/commands/unit_commands.h"
#include "control/link/component/control_host.h"
#include "control/link/component/control_settings.h"
#include "control/link/component/decoder_seam.h"
#include "control/link/component/iqx30control.h"
#include "control/link/component/picture_events.h"
#include "control/link/diagnostics/i2c_debug_core.h"
#include "control/link/diagnostics/ptz_debug_core.h"
#include "control/link/link_events.h"
#include "control/link/unit_link.h"
#include "platform/com/connection_point.h"
#include "platform/com/server_module.h"
#include "platform/telephony/message_queue.h"

namespace quorvex::control {

class QX30Control final : public IQX30Control,
                          public win::IConnectionPointContainer,
                          public IQX30ControlHost,
                          private link::LinkEvents,
                          private PictureEvents,
                          private dialler::DiallerHost,
                          private dialler::ConnectionDialogControl {
public:
    // Reads the settings; no port; link blocked. Created with one reference.
    QX30Control();

    // IUnknown
    HRESULT QueryInterface(win::REFIID riid, void** object) override;
    win::ULONG AddRef() override;
    win::ULONG Release() override;

    // IDispatch
    HRESULT GetTypeInfoCount(win::UINT* count) override;
    HRESULT GetTypeInfo(win::UINT index, win::LCID lcid, win::ITypeInfo** info) override;
    HRESULT GetIDsOfNames(win::REFIID riid, win::LPOLESTR* names, win::UINT count, win::LCID lcid,
                          win::DISPID* dispids) override;
    HRESULT Invoke(win::DISPID member, win::REFIID riid, win::LCID lcid, win::WORD flags,
                   win::DISPPARAMS* params, win::VARIANT* result, win::EXCEPINFO* exception,
                   win::UINT* arg_error) override;

    // IConnectionPointContainer
    HRESULT EnumConnectionPoints(win::IEnumConnectionPoints** points) override;
    HRESULT FindConnectionPoint(win::REFIID riid, win::IConnectionPoint** point) override;

    // IQX30ControlHost
    HRESULT SetMessageBoxFunction(HostMessageBoxFunction show) override;
    HRESULT SetMessagePump(HostWakeFunction wake, HostPumpFunction pump, void* context) override;
    HRESULT PumpMessages(LONG timeout_ms, LONG* dispatched) override;
    HRESULT SetDiagnosticsWindowFunctions(HostPtzDebugWindowFunction ptz, HostI2CDebugWindowFunction i2c) override;
    HRESULT SetMicrocodeDialogFunction(HostMicrocodeDialogFunction show) override;
    HRESULT SetConnectionDialogFunction(HostConnectionDialogFunction show) override;

    // IQX30Control
    HRESULT QX_GetVersion(BSTR* pVersion) override;
    HRESULT TP_Make_Call(LONG flag, INT_PTR number, LONG* pResult) override;
    HRESULT TP_Hang_Up() override;
    HRESULT QX_SwitchToMotionDetection(LONG on, LONG* pResult) override;
    HRESULT QX_GetRateConnect(LONG* pResult) override;
    HRESULT QX_DataToRS232andAnswer(LONG sendCount, INT_PTR pReceiveCount, INT_PTR pSend,
                                    INT_PTR pAnswer) override;
    HRESULT TP_Make_Call_Ex(LONG device, INT_PTR number) override;
    HRESULT GetAmountModems(LONG* pResult) override;
    HRESULT GetModemName(LONG device, BSTR* pName) override;
    HRESULT QX_SaveJpg(LONG camera, INT_PTR path, LONG mode, LONG* pResult) override;
    HRESULT QX_SetBaudRate(LONG speed, LONG flag, LONG* pResult) override;
    HRESULT CreateI2CDlg(INT_PTR parent, LONG* pResult) override;
    HRESULT CreateTransPTZDlg(INT_PTR parent, LONG* pResult) override;
    HRESULT QX_StreamStart(LONG ignored, LONG* pResult) override;
    HRESULT QX_StreamStop(LONG ignored, LONG* pResult) override;
    HRESULT QX_MotionDetectionStart(INT_PTR priorities, INT_PTR thresholds, LONG* pResult) override;
    HRESULT QX_MotionDetectionStop(INT_PTR priorities, LONG* pResult) override;
    HRESULT QX_PasswordCheck(INT_PTR password, LONG* pResult) override;
    HRESULT QX_PasswordChange(INT_PTR oldPassword, INT_PTR newPassword, LONG* pResult) override;
    HRESULT QX_CameraTouringStart(LONG camera, LONG* pResult) override;
    HRESULT QX_CameraTouringStop(LONG camera, LONG* pResult) override;
    HRESULT ComportOpen(LONG port) override;
    HRESULT ComportClose(LONG port) override;
    HRESULT QX_SensorsRelaySettingsGet(INT_PTR pActive, INT_PTR pDefaults, INT_PTR cameras, INT_PTR relays,
                                       INT_PTR delays, INT_PTR images, INT_PTR timeouts,
                                       INT_PTR pCurrentState, LONG* pResult) override;
    HRESULT QX_SensorsRelaySettingsSet(LONG active, LONG defaults, INT_PTR cameras, INT_PTR relays,
                                       INT_PTR delays, INT_PTR images, INT_PTR timeouts,
                                       LONG* pResult) override;
    HRESULT QX_RelayStateSet(LONG state, LONG* pResult) override;
    HRESULT QX_RelayStateGet(INT_PTR pState, LONG* pResult) override;
    HRESULT QX_SetCamBrightness(LONG camera, LONG value, LONG* pResult) override;
    HRESULT QX_SetCamContrast(LONG camera, LONG value, LONG* pResult) override;
    HRESULT QX_SetCamSaturation(LONG camera, LONG value, LONG* pResult) override;
    HRESULT QX_SetCamQuality(LONG camera, LONG value, LONG* pResult) override;
    HRESULT QX_SetCamBlockSkipMask(LONG camera, INT_PTR masks, LONG* pResult) override;
    HRESULT QX_SetCamImageSize(LONG camera, LONG scale, LONG* pResult) override;
    HRESULT QX_MotionThresholdSet(INT_PTR thresholds, LONG* pResult) override;
    HRESULT QX_CyclePrioritySet(INT_PTR priorities, LONG* pResult) override;
    HRESULT QX_StreamSuspend(LONG* pResult) override;
    HRESULT QX_StreamResume(LONG* pResult) override;
    HRESULT QX_SearchCam(LONG flag, INT_PTR pCameras, LONG* pResult) override;
    HRESULT QX_SwitchCam(LONG camera, LONG* pResult) override;
    HRESULT QX_TimerSet(LONG seconds, LONG minutes, LONG hours, LONG weekday, LONG day, LONG month,
                        LONG year, LONG* pResult) override;
    HRESULT QX_TimerGet(INT_PTR pSeconds, INT_PTR pMinutes, INT_PTR pHours, INT_PTR pWeekday, INT_PTR pDay,
                        INT_PTR pMonth, INT_PTR pYear, LONG* pResult) override;
    HRESULT QX_SnapshotCapture(LONG camera, LONG scale, LONG quality, LONG sendPreview, INT_PTR pFreeMemory,
                               INT_PTR pCount, LONG* pResult) override;
    HRESULT QX_SnapshotDownload(LONG image, LONG* pResult) override;
    HRESULT QX_SnapshotDelete(LONG image, LONG* pResult) override;
    HRESULT QX_SnapshotClearMem(LONG* pResult) override;
    HRESULT QX_SnapshotInfoGet(INT_PTR pFreeMemory, INT_PTR pCount, LONG* pResult) override;
    HRESULT QX_SnapshotPreviewsSend(LONG* pResult) override;
    HRESULT QX_SnapshotPreviewAck(LONG image, LONG* pResult) override;
    HRESULT QX_ModemInitStringSet(LONG speed, LONG carriageReturn, LONG lineFeed, INT_PTR text,
                                  LONG* pResult) override;
    HRESULT QX_ModemInitStringGet(INT_PTR pSpeed, INT_PTR pCarriageReturn, INT_PTR pLineFeed, INT_PTR buffer,
                                  LONG* pResult) override;
    HRESULT QX_CallbackSettingsSet(LONG attempts, LONG pause, LONG toneDialling, INT_PTR number,
                                   LONG* pResult) override;
    HRESULT QX_CallbackSettingsGet(INT_PTR pAttempts, INT_PTR pPause, INT_PTR pToneDialling, INT_PTR buffer,
                                   LONG* pResult) override;
    HRESULT QX_RingCountSet(LONG count, LONG* pResult) override;
    HRESULT QX_RingCountGet(INT_PTR pCount, LONG* pResult) override;
    HRESULT QX_PTZDataTransfer(LONG sendCount, LONG receiveCount, INT_PTR send, INT_PTR answer,
                               LONG* pResult) override;
    HRESULT DoMicrocodeUpdate(LONG ignored, LONG* pResult) override;
    HRESULT QX_SnapshotPreviewEnable(LONG* pResult) override;
    HRESULT QX_SnapshotPreviewDisable(LONG* pResult) override;
    HRESULT QX_ResponceGet(LONG* pResult) override;

private:
    ~QX30Control();  // through Release only

    // Link events (reader thread).
    void ProgressData(int32_t x, int32_t maxx) override;
    void ProgressData2(int32_t camera, int32_t data, int32_t maxdata) override;
    void CommandFromQX(int32_t command, int32_t cmd_data, int32_t nDataBytes) override;
    void MotionEvent(int32_t camera, const uint8_t* cell, int32_t nDataBytes) override;
    // The diagnostics tap goes to the "Debug" window's core, once it exists.
    void Tap(int category, const uint8_t* bytes, size_t count) override;
    // The device hung up or vanished: the link is closed and the client told, as when a
    // modem call drops.
    void LineLost() override;
    // Runs fn holding a reference of our own, so that a handler releasing the client's last
    // reference does not free the control under the firing; the last Release then comes after
    // fn. Nothing runs when the control is already being destroyed.
    template <class Fn>
    void HoldingSelf(Fn&& fn) {
        if (!refs_.AddIfAlive()) return;
        fn();
        Release();
    }
    // Picture events (decompressor thread).
    void Decompressed(int32_t camera, const uint8_t* frame, int32_t compressed_size) override;
    void DecompressedFoto(int32_t camera, const uint8_t* frame, int32_t compressed_size, int32_t scale_level,
                          const char* time, const char* date_time) override;
    void DecompressedPreview(int32_t camera, const uint8_t* frame, int32_t file_number,
                             int32_t original_scale_level, int32_t memory_end) override;

    void FireStatus(const std::string& text, LONG code);
    void FireStatusLine(int16_t func, int16_t state);
    // Closing the port: blocked flag, wait for requests in flight, destroy.
    void ClosePort();

    // The dialler's host (client's thread).
    void DiallerStatus(const std::string& text, LONG code) override;
    void DiallerStatusLine(int16_t state) override;
    bool AttachModemLine(int fd) override;
    void CloseModemLink() override;

    // The connection dialog's view of the connection settings and the COM port.
    bool ModemMode() override { return settings_.modem_connect != 0; }
    void SetModemMode(bool modem) override { settings_.modem_connect = modem ? 1 : 0; }
    int ComPort() override { return settings_.com_port; }
    void SetComPort(int port) override { settings_.com_port = port; }
    int ComSpeed() override { return settings_.com_port_speed; }
    void SetComSpeed(int speed) override;
    void StatusLine(int func, int state) override { FireStatusLine(int16_t(func), int16_t(state)); }
    bool OpenComPort(int port) override;

    win::RefCount refs_;
    win::ConnectionPoint events_;
    ControlSettings settings_;
    link::UnitLink link_;
    DecoderSeam decoder_;
    link::UnitCommands commands_;
    std::mutex status_mutex_;
    std::u16string status_text_;  // the last Status text
    // The diagnostics windows' cores: made on first use, they live as long as the control.
    HostMicrocodeDialogFunction microcode_dialog_ = nullptr;
    HostPtzDebugWindowFunction ptz_window_ = nullptr;
    HostI2CDebugWindowFunction i2c_window_ = nullptr;
    std::unique_ptr<diagnostics::PtzDebugCore> ptz_debug_;
    std::unique_ptr<diagnostics::I2CDebugCore> i2c_debug_;
    std::atomic<diagnostics::PtzDebugCore*> ptz_tap_{nullptr};  // read by the reader thread
    std::shared_ptr<win::MessageQueue> hooked_queue_;  // the queue the host's wake is set on
    HostConnectionDialogFunction connection_dialog_ = nullptr;
    // Last: destroyed first, it hangs up while the link and the events still exist.
    dialler::Dialler dialler_;
};

}  // namespace quorvex::control

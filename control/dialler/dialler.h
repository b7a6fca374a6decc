#pragma once
// Dialler: places a data call on a telephony line device, follows its states, hands the
// connected modem's descriptor to the control's link, and drops the call.
//
// Needs a TelephonyApi (the telephony calls) and a DiallerHost (events, the link). Everything
// runs on one thread, the client's: the telephony callback arrives through that thread's
// message queue, and every wait below pumps it (and runs the host's own event pump, so that a
// window stays alive). A host event handler may re-enter the dialler from inside a wait (a
// hang-up while dialling): the hanging-up and shutting-down flags guard against the loops that
// would cause. Only ConnectionRate() may be read from other threads.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "control/dialler/dialler_host.h"
#include "control/dialler/telephony_api.h"

namespace quorvex::dialler {

// What the connection dialog keeps between its openings.
struct DialData {
    long device = 0;              // the chosen line device
    std::string country_text;     // e.g. "Germany (49)"
    std::string area_code;
    std::string number;           // as typed
    bool use_country_code = false;  // the "use country and area code" check box
    bool valid = false;             // set once the dialog has been confirmed
    std::vector<uint8_t> device_config;  // from "Configure Line", set on the device when dialling
};

// Which of the line checks a device failed.
enum class LineCheck {
    kOk,
    kIncompatible,   // no usable API version or no device capabilities
    kNoVoice,        // bearer mode VOICE missing
    kNoDataModem,    // media mode DATAMODEM missing
    kNoMakeCall,     // line feature MAKECALL missing
    kInUseNonTapi,   // lineOpen: LINEERR_ALLOCATED
    kInUse,          // lineOpen failed otherwise, or the address cannot make a call
    kNoCommDevice,   // no "comm/datamodem" ID
};

class Dialler {
public:
    struct Timing {
        int call_state_wait_ms = 30000;  // waits for a call state
        // Waits for a request's reply: a modem that never answers would otherwise hold the
        // client's thread for ever. Long enough for any dialling; on expiry the wait ends as
        // an aborted one.
        int reply_wait_ms = 180000;
        int pump_slice_ms = 20;  // how long one pump waits for a message
    };

    Dialler(DiallerHost& host, std::unique_ptr<TelephonyApi> api);
    Dialler(DiallerHost& host, std::unique_ptr<TelephonyApi> api, const Timing& timing);
    // Drops the call, closes the line and the link on it, shuts down: without waits or events,
    // as the owner may be going away on another thread.
    ~Dialler();
    Dialler(const Dialler&) = delete;
    Dialler& operator=(const Dialler&) = delete;

    // ---- the host's pump ----
    // Run inside every wait, between pumps of the message queue (null: none).
    void SetHostPump(std::function<void()> pump);
    // Set while a connection dialog is open (null when it closes).
    void SetDialogHooks(DialDialogHooks* hooks);

    // ---- operations ----
    // lineInitialize ("RedoDAD"); keeps the application handle and device count. False (with
    // its box or debug line) when telephony cannot be used. True at once when initialised.
    bool InitTelephony();
    // Places the call for the selected device and dialable number, with every device check;
    // a refusal shows its box and hangs up. Returns whether a call is in progress.
    bool DialCall();
    // Drops and deallocates the call, closes the line, "Ready to make a call.".
    void HangUp();
    // HangUp, lineShutdown, forgets every handle.
    void ShutdownTelephony();
    // The device checks and lineOpen of DialCall without a call, so that an offered call (the
    // unit calling back) is answered. True when the line is open.
    bool OpenLineOnly();
    // Selects the device, dials "T" + number (shown as number). Returns whether a call is in
    // progress afterwards.
    bool MakeCallEx(long device, const std::string& number);
    // The number of line devices, initialising if needed; 0 when telephony cannot be used.
    DWORD AmountModems();
    // The device's line name, or "Line Unavailable", "Line Unnamed", "Line Name is Empty".
    std::string ModemName(DWORD device);
    // The connection dialog's line check (no call, the trial line is closed again).
    LineCheck CheckLine(DWORD device);
    // The rate of the connected call (0 before one connected). Any thread.
    DWORD ConnectionRate() const { return rate_.load(); }

    // ---- state and settings ----
    bool CallInProgress() const { return call_in_progress_; }
    bool Connected() const { return connected_; }
    bool Initialised() const { return app_ != 0; }
    bool LineOpen() const { return line_ != 0; }
    DWORD DeviceCount() const { return device_count_; }
    HLINEAPP AppHandle() const { return app_; }
    TelephonyApi& Api() { return *api_; }
    // -1 marks a selection the dialog refused.
    void SelectDevice(long device) { selected_device_ = device; }
    long SelectedDevice() const { return selected_device_; }
    void SetDialableNumber(std::string number) { dialable_ = std::move(number); }
    void SetDisplayableNumber(std::string number) { displayable_ = std::move(number); }
    const std::string& DialableNumber() const { return dialable_; }
    const std::string& DisplayableNumber() const { return displayable_; }
    // Set on the device (lineSetDevConfig) when the next call is dialled; freed by HangUp.
    void SetDeviceConfig(std::vector<uint8_t> config) { dial_data_.device_config = std::move(config); }
    DialData& KeptDialData() { return dial_data_; }
    // The telephony error handler: true to retry the call, false to give up (with its box).
    bool RetryAfter(LONG result);
    // The no-devices case: its box, and the modem set-up when asked for. False: no device.
    bool CheckDevicesPresent();

    // The telephony callback (dwInstance is the Dialler).
    static void LineCallback(DWORD_PTR device, DWORD message, DWORD_PTR instance, DWORD_PTR param1,
                             DWORD_PTR param2, DWORD_PTR param3);

private:
    enum WaitResult { kWaitDone = 0, kWaitAborted = 1, kWaitTimedOut = 2 };

    void OnMessage(DWORD_PTR device, DWORD message, DWORD_PTR param1, DWORD_PTR param2, DWORD_PTR param3);
    void OnCallState(HCALL call, DWORD state, DWORD mode, DWORD privilege);
    void OnLineDevState(DWORD state, DWORD cause, DWORD cause_param);
    void OnConnected();
    void OnDisconnected(DWORD reason);
    void OnLineCreate(DWORD device);

    // The checks and lineOpen shared by DialCall and OpenLineOnly; false after a refusal
    // (box shown, hung up).
    bool PrepareLine();
    bool DialCallInParts();
    // Dials one piece (first: lineMakeCall, then lineDial); the reply's result.
    LONG DialPiece(const std::string& piece, const tapi::LINECALLPARAMS* params, bool first);
    bool WaitForDialEnabled();
    LONG WaitForReply(LONG request);
    WaitResult WaitForCallState(DWORD state);
    // Pumps until done() or the call is no longer in progress or the time is up.
    WaitResult PumpUntil(const std::function<bool()>& done, int timeout_ms);
    void PumpOnce();

    DWORD NegotiateVersion(DWORD device);
    // The device capabilities' flags the dialler checks; false without capabilities.
    struct DeviceCaps {
        DWORD bearer_modes = 0, media_modes = 0, line_features = 0, dev_cap_flags = 0;
    };
    bool GetDeviceCaps(DWORD device, DWORD version, DeviceCaps* caps);
    // The diagnostic line of a step that gave up, naming the caller's place.
    static void LineError(const char* operation, LONG result, const char* file = __builtin_FILE(),
                          int line = __builtin_LINE());
    // Runs call() until it succeeds, returns a result in pass (left to the caller), or the
    // error handler gives up; the last result.
    template <class Call>
    LONG WithRetries(Call&& call, std::initializer_list<LONG> pass = {});
    // Refusal of a line: the box, then HangUp.
    void RefuseLine(const char* text, const char* caption);
    // The diallers initialised, with their threads, for messages without a line's instance.
    void Register();
    void Unregister();

    DiallerHost& host_;
    std::unique_ptr<TelephonyApi> api_;
    const Timing timing_;
    std::function<void()> host_pump_;
    DialDialogHooks* dialog_ = nullptr;

    HLINEAPP app_ = 0;
    DWORD device_count_ = 0;
    HLINE line_ = 0;
    HCALL call_ = 0;
    DWORD version_ = 0;
    DWORD dev_cap_flags_ = 0;  // of the open line
    long selected_device_ = 0;
    std::string dialable_, displayable_;
    DialData dial_data_;
    bool call_in_progress_ = false;
    bool connected_ = false;
    bool hanging_up_ = false;
    bool shutting_down_ = false;
    bool transport_on_modem_ = false;
    DWORD call_state_ = 0;
    bool call_state_changed_ = false;
    LONG awaited_request_ = 0;
    bool reply_arrived_ = false;
    LONG reply_result_ = tapi::LINEERR_OPERATIONFAILED;
    std::atomic<DWORD> rate_{0};
};

}  // namespace quorvex::dialler

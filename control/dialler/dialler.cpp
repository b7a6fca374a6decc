/*
 * Runs the Dialler's life cycle, its hang-up and its device queries. InitTelephony gets the
 * application handle and device count and registers the dialler for callbacks on its thread.
 * ShutdownTelephony and the destructor undo that: the first through HangUp and its waits, the
 * second with no waits. HangUp drops the call by pumping until its reply and the IDLE state
 * arrive, then closes the line and resets the call flags. ModemName and CheckLine each initialise
 * on demand, negotiate an API version and read the device capabilities; failing telephony calls go
 * through WithRetries, which leaves the listed results to the caller.
 */
#include "control/dialler/dialler.h"

#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "control/dialler/dialler_internal.h"
#include "control/dialler/dialler_tables.h"
#include "control/dialler/variable_block.h"
#include "platform/debug/debug_output.h"

namespace quorvex::dialler {

using namespace tapi;

// Delegates with the default Timing: 30 s for a call state, 180 s for a reply, 20 ms per pump
// slice.
Dialler::Dialler(DiallerHost& host, std::unique_ptr<TelephonyApi> api) : Dialler(host, std::move(api), Timing{}) {}

Dialler::Dialler(DiallerHost& host, std::unique_ptr<TelephonyApi> api, const Timing& timing)
    : host_(host), api_(std::move(api)), timing_(timing) {}

// No waits here: the owner may be destroyed on another thread than the client's, whose queue
// would never deliver the replies. Shutting the application down drops what is left.
Dialler::~Dialler() {
    call_in_progress_ = false;
    // The modem link is closed before the call is dropped, and only when a connected call handed
    // it over.
    if (transport_on_modem_) host_.CloseModemLink();
    if (call_ != 0) {
        // The drop's request id is not awaited, and deallocation follows at once.
        api_->lineDrop(call_, nullptr, 0);
        api_->lineDeallocateCall(call_);
    }
    if (line_ != 0) api_->lineClose(line_);
    if (app_ != 0) api_->lineShutdown(app_);
    // Taken off the shared list, so messages without a line's instance no longer reach this
    // object.
    Unregister();
}

void Dialler::SetHostPump(std::function<void()> pump) { host_pump_ = std::move(pump); }

void Dialler::SetDialogHooks(DialDialogHooks* hooks) { dialog_ = hooks; }

// ---- initialisation and shut-down ----

bool Dialler::InitTelephony() {
    // Initialises once: later calls keep the handle and the device count, which grows after that
    // only through LINE_CREATE.
    if (app_ != 0) return true;
    DWORD count = 0;
    HLINEAPP app = 0;
    // LINEERR_NODEVICE passes straight back without the retry handler's box, so it is reported
    // only by the debug line below.
    const LONG result = WithRetries(
        [&] { return api_->lineInitialize(&app, nullptr, &Dialler::LineCallback, kApplicationName, &count); },
        {LINEERR_NODEVICE});
    if (result == LINEERR_NODEVICE) {
        debug::Output("No devices installed.\n");
        return false;
    }
    if (result != 0) {
        LineError("lineInitialize unhandled error: ", result);
        return false;
    }
    // The handle and count are kept only on success; Register ties this dialler to the current
    // thread for callbacks without an instance.
    app_ = app;
    device_count_ = count;
    Register();
    return true;
}

bool Dialler::CheckDevicesPresent() {
    // With no devices the result is false even after the set-up was launched; devices added later
    // raise the count through OnLineCreate.
    if (device_count_ != 0) return true;
    if (Box("There are no devices configured for Telephony use.\n\n"
            "Would you like to run the Modem Control Panel to add a modem driver?",
            "Warning", win::MB_YESNO | win::MB_ICONEXCLAMATION) == win::IDYES &&
        !host_.LaunchModemSetup()) {
        // Reached only when the user chose Yes and the launch failed.
        Box("Unable to launch the Modem Control Panel", "Warning", kWarningBox);
    }
    return false;
}

void Dialler::ShutdownTelephony() {
    // HangUp's waits pump messages, and a handler such as OnDisconnected may call this again; the
    // flag makes that inner call return at once.
    if (shutting_down_) return;
    shutting_down_ = true;
    HangUp();
    // After HangUp, so the call and the line are gone before the application handle is.
    if (app_ != 0) api_->lineShutdown(app_);
    Unregister();
    // Handles and flags are cleared here whatever HangUp did, since HangUp returns early when no
    // call is in progress.
    app_ = 0;
    line_ = 0;
    call_ = 0;
    device_count_ = 0;
    call_in_progress_ = false;
    connected_ = false;
    shutting_down_ = false;
}

// ---- hang-up ----

void Dialler::HangUp() {
    // Handlers run inside the waits below may call HangUp again; this flag ends those inner calls
    // at once.
    if (hanging_up_) return;
    // An open connection dialog is cancelled even when there is no call to drop.
    if (dialog_ != nullptr) dialog_->CancelDialog();
    if (!call_in_progress_) return;
    hanging_up_ = true;
    host_.DiallerStatusLine(kLineHungUp);
    if (transport_on_modem_) {
        // Cleared before closing, so the destructor will not close the link a second time.
        transport_on_modem_ = false;
        host_.CloseModemLink();
    }
    if (call_ != 0) {
        // The status is read first, so the drop is requested only for a call that is not already
        // idle.
        VariableBlock<LINECALLSTATUS> status(1060);
        status.Fetch([&](LINECALLSTATUS* s) { return api_->lineGetCallStatus(call_, s); });
        if (status->dwCallState != LINECALLSTATE_IDLE) {
            // WaitForReply pumps until the LINE_REPLY for this request arrives or reply_wait_ms
            // runs out.
            const LONG dropped = WaitForReply(api_->lineDrop(call_, nullptr, 0));
            // LINEERR_INVALCALLSTATE is treated like success here: the wait for IDLE still runs.
            if (dropped == 0 || dropped == LINEERR_INVALCALLSTATE) {
                const WaitResult idle = WaitForCallState(LINECALLSTATE_IDLE);
                if (idle == kWaitTimedOut) debug::Output("Call timed out waiting for IDLE state.\n");
                if (idle == kWaitAborted) debug::Output("WAITERR_WAITABORTED while waiting for IDLE state.\n");
            } else {
                LineError("lineDrop unhandled error: ", dropped);
            }
            debug::Output("Call Dropped.\n");
        }
        // A shut-down from inside the waits has forgotten the call already.
        if (call_ != 0) {
            api_->lineDeallocateCall(call_);
            debug::Output("Call Deallocated.\n");
        }
    }
    if (line_ != 0) api_->lineClose(line_);
    // A configuration from "Configure Line" lasts for one call only, so it must be set again
    // before the next one.
    dial_data_.device_config.clear();
    call_ = 0;
    line_ = 0;
    call_in_progress_ = false;
    connected_ = false;
    hanging_up_ = false;
    host_.DiallerStatus("Ready to make a call.", 3);
}

// ---- devices ----

DWORD Dialler::NegotiateVersion(DWORD device) {
    DWORD version = 0;
    const LONG result = WithRetries(
        [&] { return api_->lineNegotiateAPIVersion(app_, device, kApiVersion, kApiVersion, &version, nullptr); },
        {LINEERR_INCOMPATIBLEAPIVERSION});
    // Both failures return 0, which callers take as "no usable version".
    if (result == LINEERR_INCOMPATIBLEAPIVERSION) {
        debug::Output("lineNegotiateAPIVersion, INCOMPATIBLEAPIVERSION.\n");
        return 0;
    }
    if (result != 0) {
        LineError("lineNegotiateAPIVersion unhandled error: ", result);
        return 0;
    }
    return version;
}

bool Dialler::GetDeviceCaps(DWORD device, DWORD version, DeviceCaps* caps) {
    VariableBlock<LINEDEVCAPS> block(4336);
    const LONG result = WithRetries(
        [&] { return block.Fetch([&](LINEDEVCAPS* c) { return api_->lineGetDevCaps(app_, device, version, 0, c); }); });
    if (result != 0) {
        LineError("lineGetDevCaps unhandled error: ", result);
        return false;
    }
    // Only these four flags are kept; the capability block is freed on return.
    caps->bearer_modes = block->dwBearerModes;
    caps->media_modes = block->dwMediaModes;
    caps->line_features = block->dwLineFeatures;
    caps->dev_cap_flags = block->dwDevCapFlags;
    return true;
}

DWORD Dialler::AmountModems() { return InitTelephony() ? device_count_ : 0; }

std::string Dialler::ModemName(DWORD device) {
    if (!InitTelephony()) return "Line Unavailable";
    const DWORD version = NegotiateVersion(device);
    if (version == 0) return "Line Unavailable";
    VariableBlock<LINEDEVCAPS> caps(4336);
    const LONG result = WithRetries(
        [&] { return caps.Fetch([&](LINEDEVCAPS* c) { return api_->lineGetDevCaps(app_, device, version, 0, c); }); });
    if (result != 0) {
        LineError("lineGetDevCaps unhandled error: ", result);
        return "Line Unavailable";
    }
    // A name with no terminator inside its size is copied by length: size 5 holding "Modem" gives
    // "Modem" without reading past the block.
    const DWORD size = caps->dwLineNameSize;
    const char* name = caps.At(caps->dwLineNameOffset, size);
    if (size == 0 || name == nullptr) return "Line Unnamed";
    if (name[0] == '\0') return "Line Name is Empty";
    if (std::memchr(name, '\0', size) == nullptr) {
        debug::Printf("Device name for device 0x%lx is not null terminated.\n", static_cast<unsigned long>(device));
        return std::string(name, size);
    }
    return std::string(name);
}

LineCheck Dialler::CheckLine(DWORD device) {
    if (!InitTelephony()) return LineCheck::kIncompatible;
    const DWORD version = NegotiateVersion(device);
    DeviceCaps caps;
    if (version == 0 || !GetDeviceCaps(device, version, &caps)) return LineCheck::kIncompatible;
    // Checks run in this order and the first one failing decides the verdict.
    if (!(caps.bearer_modes & LINEBEARERMODE_VOICE)) return LineCheck::kNoVoice;
    if (!(caps.media_modes & LINEMEDIAMODE_DATAMODEM)) return LineCheck::kNoDataModem;
    if (!(caps.line_features & LINEFEATURE_MAKECALL)) return LineCheck::kNoMakeCall;
    HLINE trial = 0;
    // A trial open with monitor privilege only; the instance is this dialler, so its messages
    // reach OnMessage directly.
    const LONG opened = api_->lineOpen(app_, device, &trial, version, 0, reinterpret_cast<DWORD_PTR>(this),
                                       LINECALLPRIVILEGE_MONITOR, LINEMEDIAMODE_DATAMODEM, nullptr);
    if (opened == LINEERR_ALLOCATED) return LineCheck::kInUseNonTapi;
    if (opened != 0) return LineCheck::kInUse;
    LineCheck verdict = LineCheck::kOk;
    VariableBlock<LINEADDRESSSTATUS> status(1088);
    if (status.Fetch([&](LINEADDRESSSTATUS* s) { return api_->lineGetAddressStatus(trial, 0, s); }) != 0 ||
        !(status->dwAddressFeatures & LINEADDRFEATURE_MAKECALL)) {
        verdict = LineCheck::kInUse;
    } else {
        VariableBlock<VARSTRING> id(1048);
        const LONG got = id.Fetch(
            [&](VARSTRING* v) { return api_->lineGetID(trial, 0, 0, LINECALLSELECT_LINE, v, kCommDataModem); });
        const char* handle = got == 0 ? id.At(id->dwStringOffset, id->dwStringSize) : nullptr;
        // The ID data must hold at least a 4-byte descriptor.
        if (handle == nullptr || id->dwStringSize < sizeof(int32_t)) {
            verdict = LineCheck::kNoCommDevice;
        } else {
            int32_t fd = -1;
            std::memcpy(&fd, handle, sizeof fd);
            if (fd >= 0) ::close(fd);  // a duplicate, ours to close
        }
    }
    // The trial line is closed for every verdict once it has been opened.
    api_->lineClose(trial);
    return verdict;
}

bool Dialler::MakeCallEx(long device, const std::string& number) {
    SelectDevice(device);
    // Only the dialable number gets the "T" prefix: "5551234" is dialled as "T5551234" and shown
    // as "5551234".
    SetDialableNumber("T" + number);
    SetDisplayableNumber(number);
    DialCall();
    // Returns the state after dialling rather than DialCall's result; a refusal has hung up and
    // cleared the flag.
    return call_in_progress_;
}

}  // namespace quorvex::dialler

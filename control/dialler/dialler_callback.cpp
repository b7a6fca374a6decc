// The telephony callback: replies, call states, line device states, and the hand-over of a
// connected call to the control's link.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "control/dialler/dialler.h"
#include "control/dialler/dialler_internal.h"
#include "control/dialler/dialler_tables.h"
#include "control/dialler/variable_block.h"
#include "platform/debug/debug_output.h"

namespace quorvex::dialler {

using namespace tapi;

namespace {

// Messages without a line's instance go to the diallers initialised on the thread that
// dispatches them. A dialler may be destroyed on another thread: the list is shared.
std::mutex g_diallers_mutex;
// Each entry pairs a dialler with the thread that registered it; Register removes any older entry
// first, so a dialler appears at most once.
std::vector<std::pair<Dialler*, std::thread::id>> g_diallers;

// Matches pointer and current thread, so a dialler unregistered by an earlier handler in the same
// dispatch is skipped.
bool Registered(Dialler* dialler) {
    std::lock_guard<std::mutex> lock(g_diallers_mutex);
    for (const auto& [d, thread] : g_diallers)
        if (d == dialler && thread == std::this_thread::get_id()) return true;
    return false;
}

constexpr DWORD kLineDevStateTranslateChange = 0x400000;
constexpr DWORD kLineDevStateRemoved = 0x1000000;

}  // namespace

void Dialler::Register() {
    std::lock_guard<std::mutex> lock(g_diallers_mutex);
    // Erased first, so registering again, possibly from another thread, replaces the old entry.
    std::erase_if(g_diallers, [this](const auto& entry) { return entry.first == this; });
    g_diallers.emplace_back(this, std::this_thread::get_id());
}

void Dialler::Unregister() {
    std::lock_guard<std::mutex> lock(g_diallers_mutex);
    // Removes the entry whichever thread registered it.
    std::erase_if(g_diallers, [this](const auto& entry) { return entry.first == this; });
}

void Dialler::LineCallback(DWORD_PTR device, DWORD message, DWORD_PTR instance, DWORD_PTR param1, DWORD_PTR param2,
                           DWORD_PTR param3) {
    // A nonzero instance is the dialler passed to lineOpen and is called directly, without looking
    // at the shared list.
    if (instance != 0) {
        reinterpret_cast<Dialler*>(instance)->OnMessage(device, message, param1, param2, param3);
        return;
    }
    // Targets are copied under the lock and called without it, so a handler may Register or
    // Unregister without blocking on the mutex.
    std::vector<Dialler*> targets;
    {
        std::lock_guard<std::mutex> lock(g_diallers_mutex);
        for (const auto& [d, thread] : g_diallers)
            if (thread == std::this_thread::get_id()) targets.push_back(d);
    }
    // A handler may shut another one down (its own thread only, so it is not destroyed here).
    for (Dialler* dialler : targets)
        if (Registered(dialler)) dialler->OnMessage(device, message, param1, param2, param3);
}

void Dialler::OnMessage(DWORD_PTR device, DWORD message, DWORD_PTR param1, DWORD_PTR param2, DWORD_PTR param3) {
    switch (message) {
        case LINE_CALLSTATE:
            // An offered call is adopted only when no call is held, so OnCallState follows it; a
            // second offer then counts as an unknown call.
            if (param1 == LINECALLSTATE_OFFERING && call_ == 0) call_ = device;
            OnCallState(device, static_cast<DWORD>(param1), static_cast<DWORD>(param2), static_cast<DWORD>(param3));
            return;
        case LINE_CLOSE:
            // Handles are cleared first, so HangUp neither drops nor closes them again; it still
            // closes the modem link and resets the flags.
            line_ = 0;
            call_ = 0;
            host_.DiallerStatus("Call was shut down.", 15);
            Box("Call was shut down.", "Warning", kWarningBox);
            HangUp();
            return;
        case LINE_LINEDEVSTATE:
            OnLineDevState(static_cast<DWORD>(param1), static_cast<DWORD>(param2), static_cast<DWORD>(param3));
            return;
        case LINE_REPLY: {
            const auto result = static_cast<LONG>(param2);
            if (result != 0) {
                char unknown[48];
                debug::Printf("LINE_REPLY error: %s\n", LineErrorText(result, unknown, sizeof unknown));
            }
            // Only the reply to the awaited request is recorded for WaitForReply; with
            // awaited_request_ 0 no reply is recorded, and other replies are only logged.
            if (awaited_request_ != 0 && static_cast<LONG>(param1) == awaited_request_) {
                reply_result_ = result;
                reply_arrived_ = true;
            }
            return;
        }
        case LINE_CREATE:
            OnLineCreate(static_cast<DWORD>(param1));
            return;
        default:
            debug::Output("lineCallbackFunc message ignored\n");
    }
}

void Dialler::OnLineCreate(DWORD device) {
    // Device ids count from zero, so a new device 5 means at least 6 devices; max keeps the count
    // from shrinking (count 8 with new device 5 stays 8).
    device_count_ = std::max(device_count_, device + 1);
    if (dialog_ != nullptr) dialog_->RefreshDevices();
}

void Dialler::OnLineDevState(DWORD state, DWORD cause, DWORD cause_param) {
    if (state == LINEDEVSTATE_RINGING) {
        host_.DiallerStatus("Line Ringing", 16);
        return;
    }
    // Any state listed in the table shows its box and ends the call.
    if (const LineDevStateRow* row = FindLineDevState(state)) {
        std::string text = row->text;
        if (call_ != 0) text += "\nClosing existing call.";
        Box(text.c_str(), "Warning", kWarningBox);
        HangUp();
        return;
    }
    switch (state) {
        case LINEDEVSTATE_REINIT:
            // Cause 0 shuts telephony down; otherwise the cause names a message whose handling is
            // rerun with cause_param as its parameter.
            if (cause == 0) {
                ShutdownTelephony();
                Box("Tapi line configuration has changed.", "Warning", kWarningBox);
            } else if (cause == LINE_LINEDEVSTATE) {
                OnLineDevState(cause_param, 0, 0);
            } else if (cause == LINE_CREATE) {
                OnLineCreate(cause_param);
            } else {
                debug::Output("Ignoring soft REINIT\n");
            }
            return;
        case kLineDevStateTranslateChange:
            if (dialog_ != nullptr) dialog_->RefreshLocations();
            return;
        case kLineDevStateRemoved:
            debug::Output("A Line device has been removed; no action taken.\n");
            return;
        default:
            return;
    }
}

void Dialler::OnCallState(HCALL call, DWORD state, DWORD mode, DWORD privilege) {
    // States of other calls are only logged and never recorded.
    if (call != call_) {
        debug::Printf("LINE_CALLSTATE: Unknown device ID '0x%lx'.", static_cast<unsigned long>(call));
        return;
    }
    // Recorded before the privilege check, so WaitForCallState sees the state even when a hang-up
    // follows.
    call_state_ = state;
    call_state_changed_ = true;
    // A privilege other than owner hangs up before the state's own action runs.
    if (privilege != 0) {
        if (privilege == LINECALLPRIVILEGE_OWNER) {
            debug::Output("line given owner privilege; \n");
        } else {
            debug::Output(privilege == LINECALLPRIVILEGE_MONITOR ? "line given monitor privilege; closing\n"
                                                                 : "Unknown LINECALLPRIVILEGE message: closing\n");
            HangUp();
            return;
        }
    }
    // The table row gives the status text and code, the debug line and the action for the state.
    const CallStateRow* row = FindCallState(state);
    if (row == nullptr) {
        debug::Output("Unhandled LINECALLSTATE message\n");
        return;
    }
    if (row->status != nullptr) host_.DiallerStatus(row->status, row->code);
    if (row->debug != nullptr) debug::Output(row->debug);
    switch (row->action) {
        case CallStateAction::kNone:
            return;
        case CallStateAction::kHangUp:
            HangUp();
            return;
        case CallStateAction::kAnswer:
            api_->lineAnswer(call_, nullptr, 0);
            return;
        case CallStateAction::kConnected:
            OnConnected();
            return;
        case CallStateAction::kDisconnected:
            OnDisconnected(mode);
            return;
    }
}

void Dialler::OnDisconnected(DWORD reason) {
    // A busy line gets its own status before the general disconnect text.
    if (reason == 0x20) host_.DiallerStatus("Line is busy", 9);  // LINEDISCONNECTMODE_BUSY
    host_.DiallerStatus(DisconnectText(reason), kDisconnectedCode);
    host_.DiallerStatusLine(kLineHungUp);
    // Shutting down, not only hanging up, so the next call must initialise telephony again.
    ShutdownTelephony();
}

void Dialler::OnConnected() {
    // Repeated CONNECTED states are ignored once one has been handled.
    if (connected_) return;
    connected_ = true;
    VariableBlock<VARSTRING> id(1048);
    const LONG got =
        id.Fetch([&](VARSTRING* v) { return api_->lineGetID(0, 0, call_, LINECALLSELECT_CALL, v, kCommDataModem); });
    int32_t fd = -1;
    const char* handle = got == 0 ? id.At(id->dwStringOffset, id->dwStringSize) : nullptr;
    // The descriptor is the first four bytes of the ID data; shorter or missing data leaves fd at
    // -1, and attaching is not tried.
    if (handle != nullptr && id->dwStringSize >= sizeof fd) std::memcpy(&fd, handle, sizeof fd);
    if (got != 0) LineError("lineGetID unhandled error: ", got);
    const bool attached = fd >= 0 && host_.AttachModemLine(fd);
    // This copy of the descriptor is closed whether or not the host attached the link.
    if (fd >= 0) ::close(fd);
    if (attached) {
        // Set here as well, so a later HangUp closes the link and drops the call.
        call_in_progress_ = true;
        transport_on_modem_ = true;
        char text[300];
        std::snprintf(text, sizeof text, "%s '%s'", "Connected to ", displayable_.c_str());
        host_.DiallerStatus(text, 13);
        VariableBlock<LINECALLINFO> info(sizeof(LINECALLINFO) + 1024);
        // The rate is stored atomically for readers on other threads; if the info cannot be read
        // it keeps its previous value.
        if (info.Fetch([&](LINECALLINFO* i) { return api_->lineGetCallInfo(call_, i); }) == 0) rate_ = info->dwRate;
        host_.DiallerStatusLine(kLineConnected);
        return;
    }
    // HangUp posts "Ready to make a call." first, so the failure text below is the last status
    // shown.
    HangUp();
    char text[300];
    std::snprintf(text, sizeof text, "Failed to Connect to '%s'", displayable_.c_str());
    host_.DiallerStatus(text, 14);
}

}  // namespace quorvex::dialler

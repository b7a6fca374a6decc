/*
 * Builds and tears down the link that a command works over. Open creates the control and connects
 * the event sink, then brings the link up in one of three ways: a serial port, dialling a number,
 * or waiting for the unit's call. It reads the version text as proof that a unit answers and can
 * switch the line speed; OpenControl stops after the control is created. Dial and WaitForCall pump
 * the control's messages until the sink reports the link up, the line goes down, the time runs out
 * or SIGINT or SIGTERM is pending. The destructor undoes whatever the flags and the advise cookie
 * record, in a fixed order.
 */
#include "tools/quorvex-cli/session.h"

#include <unistd.h>

#include <csignal>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "control/link/component/control_client.h"
#include "control/link/component/control_host.h"
#include "platform/com/com.h"
#include "platform/debug/debug_output.h"
#include "platform/serial/serial_line.h"
#include "tools/quorvex-cli/device_link.h"
#include "tools/quorvex-cli/result_codes.h"

namespace quorvex::cli {

using namespace quorvex::win;
using namespace quorvex::control;

namespace {

// Dial's limit for PumpUntilLinkUp; it is also quoted in seconds ("no connection within 120 s")
// when a dial times out.
constexpr int kDialTimeoutMs = 120000;  // dialling, the unit's rings and the modems' handshake
// The length of each message-pumping slice, and so about how often the line state, stop signals
// and the deadline are checked again.
constexpr int kPumpSliceMs = 50;

// What a failed call set-up ends the program with, by the dialler's status text.
struct CallFailureExit {
    const char* status;
    int exit_status;
};
// The dialler's status text must match a row exactly; any other text, including an empty one, maps
// to kExitNoConnection.
constexpr CallFailureExit kCallFailureExits[] = {
    {"Line is busy", kExitBusy},
    {"Disconnected: Busy", kExitBusy},
    {"Disconnected: No Answer", kExitNoAnswer},
};

int ExitStatusForCallFailure(const std::string& status) {
    for (const CallFailureExit& row : kCallFailureExits)
        if (status == row.status) return row.exit_status;
    return kExitNoConnection;
}

}  // namespace

// Stops after creating the control and advising the events; no port, dialler or version query is
// involved.
std::unique_ptr<Session> Session::OpenControl(CommandContext& context, int* exit_status) {
    std::unique_ptr<Session> session(new Session());
    session->context_ = &context;
    if (!session->CreateControl(exit_status)) return {};
    *exit_status = kExitOk;
    return session;
}

std::unique_ptr<Session> Session::Open(CommandContext& context, int* exit_status) {
    *exit_status = kExitNoConnection;
    const GlobalOptions& options = context.options;
    std::unique_ptr<Session> session(new Session());
    session->context_ = &context;
    // --modem without --number is a usage error unless the command waits for the unit's call. This
    // is checked before any control is created.
    if (options.modem != 0 && options.number.empty() && !options.wait_call) {
        context.err << "quorvex-cli: --modem needs --number NUMBER (or wait-call, to wait for the unit's call)\n";
        *exit_status = kExitUsage;
        return {};
    }
    if (!session->CreateControl(exit_status)) return {};
    // Modem 0 means the serial port; otherwise wait_call chooses between answering the unit's call
    // and dialling.
    const bool up = options.modem == 0 ? session->OpenComPort(exit_status)
                    : options.wait_call ? session->WaitForCall(exit_status)
                                        : session->Dial(exit_status);
    if (!up) return {};

    BSTR version = nullptr;
    HRESULT hr = session->control_->QX_GetVersion(&version);
    std::string text = version != nullptr ? Utf8FromBstr(version) : std::string();
    SysFreeString(version);
    while (!text.empty() && (text.back() == '\0' || text.back() == '\n' || text.back() == '\r')) text.pop_back();
    if (hr != S_OK || text.empty()) {
        context.err << "quorvex-cli: no unit answers on " << session->LineText() << ": no version text\n";
        *exit_status = kExitNoConnection;
        return {};
    }
    session->version_ = text;

    // Over a modem the line speed is the modems' business: the unit keeps its own.
    LONG result = 0;
    const bool change_baud = options.change_baud && options.modem == 0;
    if (change_baud) {
        session->control_->QX_SetBaudRate(options.baud, 1, &result);
        // These notes replace the general meanings of 11 and 2 for this one call.
        if (!CheckResult(context.err, "QX_SetBaudRate", result,
                         {{11, "unsupported speed"}, {2, "the unit refused the speed"}}))
            return {};
    }
    // 0 records that the line kept the speed the port opened with.
    session->line_speed_ = change_baud ? options.baud : 0;
    *exit_status = kExitOk;
    return session;
}

bool Session::CreateControl(int* exit_status) {
    *exit_status = kExitNoConnection;
    CommandContext& context = *context_;
    if (context.options.verbose) {
        // The library keeps its own debug channel, configured from the environment.
        ::setenv("QUORVEX_DEBUG", "stderr", 1);
        debug::ReloadConfiguration();
    }
    std::string error;
    control_ = control::CreateControl(&error);
    if (!control_) {
        context.err << "quorvex-cli: " << error << "\n";
        return false;
    }
    RouteControlMessageBoxesToHost(control_.Get());

    // The sink is released in the destructor. That still happens when the advise fails here,
    // because Open and OpenControl then drop the session.
    sink_ = new EventSink();
    const HRESULT hr = AdviseControlEvents(control_.Get(), sink_, &point_, &cookie_);
    if (FAILED(hr)) {
        context.err << "quorvex-cli: cannot connect to the control's events: " << HresultText(hr) << "\n";
        return false;
    }
    return true;
}

bool Session::OpenComPort(int* exit_status) {
    const GlobalOptions& options = context_->options;
    port_ = options.port;
    if (!options.device.empty()) {
        std::string error;
        // --device overrides --port; LinkDeviceAsComPort answers 0 on failure and fills error.
        port_ = LinkDeviceAsComPort(options.device, &error);
        if (port_ == 0) {
            context_->err << "quorvex-cli: --device: " << error << "\n";
            *exit_status = kExitUsage;
            return false;
        }
    }
    device_ = serial::DevicePathForComPort(port_);
    // The call's own outcome is not read; success is judged by the sink's Connected state. open_
    // is set before that check, so the destructor closes the port even when opening failed.
    control_->ComportOpen(port_);
    open_ = true;
    if (!sink_->Connected()) {
        const std::string status = sink_->LastStatus();
        context_->err << "quorvex-cli: cannot open " << LineText() << (status.empty() ? "" : ": " + status) << "\n";
        return false;
    }
    return true;
}

// The line device of --modem, checked against those the telephony layer finds.
static bool CheckModem(IQX30Control* control, CommandContext& context, int* exit_status) {
    LONG count = 0;
    control->GetAmountModems(&count);
    // Modems are numbered from 1. For example, with 2 modems found, --modem 3 prints "no modem 3
    // (2 found; see quorvex-cli modems)".
    if (count <= 0 || context.options.modem > count) {
        context.err << "quorvex-cli: no modem " << context.options.modem << " ("
                    << (count <= 0 ? std::string("no modems") : std::to_string(count) + " found")
                    << "; see quorvex-cli modems)\n";
        *exit_status = kExitNoModem;
        return false;
    }
    return true;
}

bool Session::Dial(int* exit_status) {
    const GlobalOptions& options = context_->options;
    if (!CheckModem(control_.Get(), *context_, exit_status)) return false;
    sink_->ResetCall();
    sink_->SetStatusEcho(&context_->err);
    // The control takes the modem index from 0, hence the -1. The number is passed as the address
    // of options' C string.
    const HRESULT hr = control_->TP_Make_Call_Ex(options.modem - 1, reinterpret_cast<INT_PTR>(options.number.c_str()));
    // Set before checking the outcome, so the destructor hangs up even after a failed call.
    on_modem_ = true;
    if (hr == S_OK && PumpUntilLinkUp(kDialTimeoutMs)) {
        LONG rate = 0;
        control_->QX_GetRateConnect(&rate);
        rate_ = int(rate);
        return true;
    }
    std::string failure = sink_->CallFailure();
    // An accepted call with no failure text and the line still up means the time ran out, which
    // gives kExitNoAnswer. Otherwise the text decides: "Line is busy" gives kExitBusy, and an
    // empty text after a failed TP_Make_Call_Ex gives kExitNoConnection.
    if (failure.empty() && hr == S_OK && !sink_->LineDown()) {
        failure = "no connection within " + std::to_string(kDialTimeoutMs / 1000) + " s";
        *exit_status = kExitNoAnswer;
    } else {
        *exit_status = ExitStatusForCallFailure(failure);
    }
    context_->err << "quorvex-cli: the call to " << options.number << " on modem " << options.modem
                  << " failed" << (failure.empty() ? "" : ": " + failure) << "\n";
    return false;
}

// The line stays open until the unit calls; a call that fails before the link comes up closes
// it, so it is opened again for the next attempt of the unit.
bool Session::WaitForCall(int* exit_status) {
    const GlobalOptions& options = context_->options;
    if (!CheckModem(control_.Get(), *context_, exit_status)) return false;
    sink_->SetStatusEcho(&context_->err);
    const auto start = std::chrono::steady_clock::now();
    // A wait_seconds of 0 sets no deadline: left_ms stays 0, which PumpUntilLinkUp treats as no
    // limit.
    const auto deadline = start + std::chrono::seconds(options.wait_seconds);
    bool told = false;
    while (true) {
        sink_->ResetCall();
        LONG result = 0;
        // Only a result of 1 counts as the line now waiting; anything else ends with kExitNoModem.
        control_->QX_SwitchToMotionDetection(1, &result);
        if (result != 1) {
            context_->err << "quorvex-cli: cannot open the line of modem " << options.modem << " to wait for a call\n";
            *exit_status = kExitNoModem;
            return false;
        }
        on_modem_ = true;
        // told keeps the waiting notice to a single line, however often the line is reopened.
        if (!told) context_->err << "quorvex-cli: waiting for the unit's call on modem " << options.modem << "\n";
        told = true;
        int left_ms = 0;
        if (options.wait_seconds > 0) {
            left_ms = int(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
            if (left_ms <= 0) break;
        }
        if (PumpUntilLinkUp(left_ms)) {
            LONG rate = 0;
            control_->QX_GetRateConnect(&rate);
            rate_ = int(rate);
            return true;
        }
        // A false result with the line still up means a timeout or a pending stop signal, and
        // either one ends the wait.
        if (!sink_->LineDown()) break;  // time is up
        // A short pause before the line is reopened for the unit's next attempt.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    context_->err << "quorvex-cli: no call from the unit within " << options.wait_seconds << " s\n";
    *exit_status = kExitNoAnswer;
    return false;
}

// A stop signal held back by a command's StopSignal ends the wait (and, once the command
// restores the mask on its way out, the program).
static bool StopSignalPending() {
    sigset_t pending;
    sigemptyset(&pending);
    // sigpending only reports signals that are blocked and waiting; it does not take them, so they
    // stay pending for later.
    return sigpending(&pending) == 0 && (sigismember(&pending, SIGINT) == 1 || sigismember(&pending, SIGTERM) == 1);
}

bool Session::PumpUntilLinkUp(int timeout_ms) {
    const auto start = std::chrono::steady_clock::now();
    while (!sink_->Connected()) {
        if (sink_->LineDown()) return false;
        if (StopSignalPending()) {
            context_->err << "quorvex-cli: interrupted\n";
            return false;
        }
        const auto elapsed = std::chrono::steady_clock::now() - start;
        // A timeout_ms of 0 skips this check, so the loop then ends only on link up, line down or
        // a stop signal.
        if (timeout_ms > 0 && elapsed >= std::chrono::milliseconds(timeout_ms)) return false;
        PumpControlMessages(control_.Get(), kPumpSliceMs, nullptr);
    }
    return true;
}

std::string Session::LineText() const {
    const GlobalOptions& options = context_->options;
    if (options.modem == 0) return "COM" + std::to_string(port_) + " (" + device_ + ")";
    std::string text = "modem " + std::to_string(options.modem);
    text += options.wait_call ? ", the unit's call" : ", number " + options.number;
    // The bit rate is known only after a connection, so it is left out while rate_ is still 0.
    if (rate_ > 0) text += " at " + std::to_string(rate_) + " bit/s";
    return text;
}

int32_t Session::StartStream() {
    LONG result = 0;
    control_->QX_StreamStart(0, &result);
    // A refusal leaves the port in video mode, so stop on the way out all the same.
    if (result == 0 || result == 2) streaming_ = true;
    return result;
}

int32_t Session::StopStream() {
    LONG result = 0;
    control_->QX_StreamStop(0, &result);
    // Cleared whatever the result, so the destructor never stops a stream twice.
    streaming_ = false;
    return result;
}

Session::~Session() {
    // The lost link is reported first, while LineText still has everything it reads.
    if (sink_ != nullptr && sink_->LinkLost()) {
        context_->err << "quorvex-cli: " << sink_->LostReason() << " (" << LineText() << ")\n";
        context_->link_lost = true;
    }
    if (control_) {
        // Teardown runs in order: stop the stream, close the port, hang up, detach the status
        // echo, unadvise, then drop the pointers.
        if (streaming_) StopStream();
        if (open_) control_->ComportClose(port_);
        if (on_modem_) control_->TP_Hang_Up();  // also closes a line left waiting for a call
        // Keeps the sink from writing to the command's error stream once the session is gone.
        sink_->SetStatusEcho(nullptr);
        if (point_ && cookie_ != 0) point_->Unadvise(cookie_);
    }
    point_.Reset();
    control_.Reset();
    // The sink is released last, after the control no longer holds its advise.
    if (sink_ != nullptr) sink_->Release();
}

}  // namespace quorvex::cli

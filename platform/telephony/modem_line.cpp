#include "platform/telephony/modem_line.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>

#include "platform/debug/debug_output.h"

namespace quorvex::tapi::detail {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kCommandTimeoutMs = 2000;
constexpr int kCallTimeoutMs = 90000;                   // longest a dialled call may take to connect
constexpr int kPartTimeoutMs = 60000;                   // a part with pauses in it
constexpr int kGuardMs = 1100;                          // the escape's guard time (S12 = 50) and a margin
constexpr auto kRingsEnded = std::chrono::seconds(12);  // no RING for this long: the caller gave up
constexpr const char* kInit = "ATE0V1S0=0";             // echo off, verbose results, we answer ourselves
constexpr const char* kLineControl = "AT&C1&D2";        // carrier detect follows the carrier, DTR drop hangs up

bool IsFinal(ModemResult r) { return r != ModemResult::None && r != ModemResult::Ring; }

}  // namespace

bool DialStringAcceptable(const std::string& number) {
    if (number.size() > 60) return false;
    for (const char c : number)
        if (!((c >= '0' && c <= '9') ||
              std::string_view("*#ABCDabcdTtPpWw@,;!$? ()-").find(c) != std::string_view::npos))
            return false;
    return true;
}

ModemLine::ModemLine(HLINE handle, DWORD device, PostFn post, NewCallFn new_call)
    : handle_(handle), device_(device), post_(std::move(post)), new_call_(std::move(new_call)) {}

ModemLine::~ModemLine() {
    stop_.store(true);
    if (worker_.joinable()) worker_.join();
    // A call still up when the line closes is dropped with it.
    if (serial_ && !gone_.load() && call_ && state_ != LINECALLSTATE_IDLE) {
        if (handed_over_.load()) Escape();
        at_->Exchange("ATH", kCommandTimeoutMs);
    }
}

LONG ModemLine::Open(const std::string& link, const std::string& extra_init) {
    link_ = link;
    extra_init_ = extra_init;
    if (const LONG r = OpenDevice(); r != 0) return r;
    worker_ = std::thread([this] { Loop(); });
    return 0;
}

std::string ModemLine::DevicePath() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return path_;
}

LONG ModemLine::OpenDevice() {
    at_.reset();
    serial_.reset();
    std::string path = link_;
    if (char* resolved = ::realpath(link_.c_str(), nullptr)) {
        path = resolved;
        std::free(resolved);
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        path_ = path;
    }
    std::string error;
    auto line = serial::SerialLine::Open(path, &error);
    if (!line) {
        debug::Printf("telephony: cannot open %s: %s\n", path.c_str(), error.c_str());
        return error.find("busy") != std::string::npos ? LINEERR_ALLOCATED : LINEERR_OPERATIONFAILED;
    }
    if (!line->Configure(115200, &error)) return LINEERR_OPERATIONFAILED;
    auto at = std::make_unique<AtChannel>(line.get());
    at->DiscardInput();
    // A modem that was left in a call or half a command answers the second AT at the latest.
    bool alive = false;
    for (int attempt = 0; attempt < 3 && !alive; ++attempt) alive = at->Exchange("AT", 1000) == ModemResult::Ok;
    if (!alive || at->Exchange(kInit, kCommandTimeoutMs) != ModemResult::Ok) {
        debug::Printf("telephony: no answer from the modem on %s\n", path.c_str());
        return LINEERR_OPERATIONFAILED;
    }
    at->Exchange(kLineControl, kCommandTimeoutMs);  // optional: older modems refuse it
    serial_ = std::move(line);
    at_ = std::move(at);
    gone_.store(false);
    handed_over_.store(false);
    return 0;
}

bool ModemLine::BeginCall(HCALL call) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (call_) return false;
    call_ = call;
    state_ = LINECALLSTATE_IDLE;
    mode_ = rate_ = 0;
    dial_enabled_ = false;
    return true;
}

LONG ModemLine::Submit(JobKind kind, LONG request, HCALL call, const std::string& number) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (call != call_ || !call_) return LINEERR_INVALCALLHANDLE;
    switch (kind) {
        case JobKind::Dial:
            // The first part needs an idle new call, every later one a call waiting for more.
            if (!(state_ == LINECALLSTATE_IDLE && rate_ == 0 && jobs_.empty()) && !dial_enabled_)
                return LINEERR_INVALCALLSTATE;
            dial_enabled_ = false;
            break;
        case JobKind::Answer:
            if (state_ != LINECALLSTATE_OFFERING) return LINEERR_INVALCALLSTATE;
            break;
        case JobKind::Drop:
            if (state_ == LINECALLSTATE_IDLE && jobs_.empty()) return LINEERR_INVALCALLSTATE;
            drop_waiting_.store(true);
            break;
    }
    jobs_.push_back(Job{kind, request, number});
    return 0;
}

ModemLine::CallSnapshot ModemLine::Call() const {
    std::lock_guard<std::mutex> lock(mutex_);
    CallSnapshot s;
    s.call = call_;
    s.state = state_;
    s.mode = mode_;
    s.rate = rate_;
    if (call_) {
        if (state_ != LINECALLSTATE_IDLE) s.features |= LINECALLFEATURE_DROP;
        if (state_ == LINECALLSTATE_OFFERING) s.features |= LINECALLFEATURE_ANSWER;
        if (dial_enabled_) s.features |= LINECALLFEATURE_DIAL;
    }
    return s;
}

bool ModemLine::Deallocate(HCALL call) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!call_ || call != call_ || state_ != LINECALLSTATE_IDLE || !jobs_.empty()) return false;
    call_ = 0;
    state_ = mode_ = rate_ = 0;
    return true;
}

int ModemLine::HandOver() {
    ++io_wanted_;
    std::lock_guard<std::mutex> io(io_mutex_);
    --io_wanted_;
    if (!serial_ || gone_.load()) return -1;
    const int fd = ::fcntl(serial_->Descriptor(), F_DUPFD_CLOEXEC, 0);
    if (fd >= 0) handed_over_.store(true);
    return fd;
}

void ModemLine::SetState(DWORD state, DWORD mode, DWORD privilege) {
    HCALL call;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        state_ = state;
        mode_ = mode;
        call = call_;
    }
    if (call) post_(LINE_CALLSTATE, call, state, mode, privilege);
}

// ---- the worker ----

void ModemLine::Loop() {
    while (!stop_.load()) {
        Job job;
        bool have = false;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!jobs_.empty()) {
                job = std::move(jobs_.front());
                jobs_.pop_front();
                have = true;
            }
        }
        if (!have && io_wanted_.load()) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        std::lock_guard<std::mutex> io(io_mutex_);
        if (have) Run(job);
        else Idle();
    }
}

void ModemLine::Run(const Job& job) {
    switch (job.kind) {
        case JobKind::Dial: return RunDial(job);
        case JobKind::Answer: return RunAnswer(job);
        case JobKind::Drop: return RunDrop(job);
    }
}

// Between requests: unsolicited results (RING, a carrier lost before the hand-over), or,
// once the transport has the line, only whether the device hung up.
void ModemLine::Idle() {
    const DWORD state = Call().state;
    if (gone_.load()) {
        // The device hung up or went away: try it again now and then while no call needs it.
        if (state == 0 && Clock::now() >= next_reopen_) {
            next_reopen_ = Clock::now() + std::chrono::seconds(2);
            if (OpenDevice() == 0) debug::Printf("telephony: %s is back\n", link_.c_str());
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return;
    }
    if (handed_over_.load()) {
        pollfd p{serial_->Descriptor(), 0, 0};
        if (::poll(&p, 1, 20) > 0 && (p.revents & (POLLHUP | POLLERR | POLLNVAL))) {
            gone_.store(true);
            if (state == LINECALLSTATE_CONNECTED) SetState(LINECALLSTATE_DISCONNECTED, LINEDISCONNECTMODE_NORMAL);
            return;
        }
        // A real port ignores the carrier line (the transport wants no hang-ups of the
        // terminal), so its fall is watched here; a pseudo-terminal has no modem lines.
        int lines = 0;
        if (state == LINECALLSTATE_CONNECTED && ::ioctl(serial_->Descriptor(), TIOCMGET, &lines) == 0) {
            if (lines & TIOCM_CD) carrier_seen_ = true;
            else if (carrier_seen_) {
                carrier_seen_ = false;
                SetState(LINECALLSTATE_DISCONNECTED, LINEDISCONNECTMODE_NORMAL);
            }
        }
        return;
    }
    std::string text;
    if (!at_->ReadLine(&text, 20)) {
        if (serial_->Gone()) {
            gone_.store(true);
            if (state != 0 && state != LINECALLSTATE_IDLE && state != LINECALLSTATE_DISCONNECTED)
                SetState(LINECALLSTATE_DISCONNECTED, LINEDISCONNECTMODE_NORMAL);
        } else if (state == LINECALLSTATE_OFFERING && Clock::now() - last_ring_ > kRingsEnded) {
            SetState(LINECALLSTATE_DISCONNECTED, LINEDISCONNECTMODE_NORMAL);  // the caller hung up
        }
        return;
    }
    const ParsedResult parsed = ParseResultLine(text);
    if (!parsed.row) return;
    if (parsed.row->result == ModemResult::Ring) {
        last_ring_ = Clock::now();
        post_(LINE_LINEDEVSTATE, handle_, LINEDEVSTATE_RINGING, 0, 0);
        // The handle comes from the layer's table, taken outside our lock (lock order).
        HCALL offered = Call().call ? 0 : new_call_();
        if (offered) {
            std::lock_guard<std::mutex> lock(mutex_);
            if (call_) offered = 0;
            else call_ = offered, state_ = LINECALLSTATE_IDLE;
        }
        if (offered) SetState(LINECALLSTATE_OFFERING, 0, LINECALLPRIVILEGE_OWNER);
    } else if (parsed.row->result == ModemResult::NoCarrier && state == LINECALLSTATE_CONNECTED) {
        SetState(LINECALLSTATE_DISCONNECTED, LINEDISCONNECTMODE_NORMAL);
    }
}

ModemResult ModemLine::WaitFinal(int timeout_ms, ParsedResult* parsed) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    while (Clock::now() < deadline && !drop_waiting_.load() && !stop_.load()) {
        std::string text;
        if (!at_->ReadLine(&text, 50)) {
            if (serial_->Gone()) break;
            continue;
        }
        const ParsedResult r = ParseResultLine(text);
        if (r.row && IsFinal(r.row->result)) {
            *parsed = r;
            return r.row->result;
        }
    }
    return ModemResult::None;
}

// What a final result means for the call.
void ModemLine::Outcome(ModemResult result, const ParsedResult& parsed) {
    if (result == ModemResult::Connect) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            rate_ = parsed.rate ? parsed.rate : serial_->Baud();
        }
        SetState(LINECALLSTATE_CONNECTED);
    } else if (result == ModemResult::None) {
        if (drop_waiting_.load()) return;  // the drop that follows ends the call
        at_->Send("");                     // any character stops a modem that is still dialling or waiting
        SetState(LINECALLSTATE_DISCONNECTED,
                 serial_->Gone() ? LINEDISCONNECTMODE_UNAVAIL : LINEDISCONNECTMODE_NOANSWER);
    } else if (result == ModemResult::Error) {
        SetState(LINECALLSTATE_DISCONNECTED, LINEDISCONNECTMODE_BADADDRESS);
    } else {
        SetState(LINECALLSTATE_DISCONNECTED,
                 parsed.row->disconnect_mode ? parsed.row->disconnect_mode : LINEDISCONNECTMODE_NORMAL);
    }
}

void ModemLine::RunDial(const Job& job) {
    // The pauses a Hayes modem cannot take: the dialler splits the number there and asks.
    if (job.number.find('$') != std::string::npos) return Reply(job.request, LINEERR_DIALBILLING);
    if (job.number.find('?') != std::string::npos) return Reply(job.request, LINEERR_DIALPROMPT);
    bool first;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        first = state_ == LINECALLSTATE_IDLE;
    }
    if (gone_.load()) {
        Reply(job.request, LINEERR_OPERATIONFAILED);
        return;
    }
    if (first) {
        at_->DiscardInput();
        if (at_->Exchange(kInit, kCommandTimeoutMs) != ModemResult::Ok) {
            Reply(job.request, LINEERR_OPERATIONFAILED);
            return;
        }
        if (!extra_init_.empty()) at_->Exchange(extra_init_, kCommandTimeoutMs);
    }
    std::string dial;
    for (const char c : job.number)
        if (c != ' ' && c != '(' && c != ')' && c != '-') dial += c;
    const bool part = !dial.empty() && dial.back() == ';';
    if (!at_->Send("ATD" + dial)) {
        Reply(job.request, LINEERR_OPERATIONFAILED);
        return;
    }
    if (first) SetState(LINECALLSTATE_DIALING);
    ParsedResult parsed;
    if (part) {
        const ModemResult r = WaitFinal(kPartTimeoutMs, &parsed);
        if (r == ModemResult::Ok) {
            {
                std::lock_guard<std::mutex> lock(mutex_);
                dial_enabled_ = true;
            }
            Reply(job.request, 0);
            return;
        }
        Reply(job.request, r == ModemResult::Error ? LINEERR_INVALADDRESS : 0);
        Outcome(r, parsed);
        return;
    }
    Reply(job.request, 0);
    SetState(LINECALLSTATE_PROCEEDING);
    Outcome(WaitFinal(kCallTimeoutMs, &parsed), parsed);
}

void ModemLine::RunAnswer(const Job& job) {
    if (gone_.load() || !at_->Send("ATA")) {
        Reply(job.request, LINEERR_OPERATIONFAILED);
        return;
    }
    Reply(job.request, 0);
    SetState(LINECALLSTATE_ACCEPTED);
    ParsedResult parsed;
    Outcome(WaitFinal(kCallTimeoutMs, &parsed), parsed);
}

void ModemLine::Escape() {
    // Guard time, "+++", guard time: the modem returns to command mode and says OK.
    std::this_thread::sleep_for(std::chrono::milliseconds(kGuardMs));
    at_->DiscardInput();
    const uint8_t plus[3] = {'+', '+', '+'};
    serial_->Write(plus, sizeof plus);
    const auto deadline = Clock::now() + std::chrono::milliseconds(kGuardMs + 2000);
    std::string text;
    while (Clock::now() < deadline) {
        if (!at_->ReadLine(&text, 100)) continue;
        const ParsedResult r = ParseResultLine(text);
        if (r.row && r.row->result == ModemResult::Ok) return;
        if (r.row && r.row->result == ModemResult::NoCarrier) return;  // the call ended anyway
    }
    LowerDtr();  // no answer to the escape: &D2 makes the modem hang up
}

void ModemLine::LowerDtr() {
    int dtr = TIOCM_DTR;
    if (::ioctl(serial_->Descriptor(), TIOCMBIC, &dtr) != 0) return;  // not a real port
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    ::ioctl(serial_->Descriptor(), TIOCMBIS, &dtr);
}

void ModemLine::RunDrop(const Job& job) {
    drop_waiting_.store(false);
    const DWORD state = Call().state;
    if (!gone_.load()) {
        if (handed_over_.load() && state == LINECALLSTATE_CONNECTED) {
            Escape();
        } else if (state != LINECALLSTATE_CONNECTED && state != LINECALLSTATE_DISCONNECTED &&
                   state != LINECALLSTATE_OFFERING) {
            // Still dialling or waiting for the answer: a character stops the modem.
            at_->Send("");
            ParsedResult ignored;
            WaitFinal(kCommandTimeoutMs, &ignored);
        }
        handed_over_.store(false);
        at_->DiscardInput();
        if (at_->Exchange("ATH", kCommandTimeoutMs) != ModemResult::Ok) LowerDtr();
    } else {
        OpenDevice();  // the hang-up ended the call; the next one needs the device again
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        dial_enabled_ = false;
    }
    carrier_seen_ = false;
    SetState(LINECALLSTATE_IDLE);
    Reply(job.request, 0);
}

}  // namespace quorvex::tapi::detail

#pragma once
// One open line device: its modem, the call on it, and the worker thread that talks to the
// modem. Requests are queued to the worker; it reports through post(), which the telephony
// layer routes to the application's message queue. Internal to platform/telephony.
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/serial/serial_line.h"
#include "platform/telephony/at_channel.h"
#include "platform/telephony/tapi.h"

namespace quorvex::tapi::detail {

// Sends one message to the line's owner: message, device handle, three parameters.
using PostFn = std::function<void(DWORD, DWORD_PTR, DWORD_PTR, DWORD_PTR, DWORD_PTR)>;
// Gives a new call handle for an offered call.
using NewCallFn = std::function<HCALL()>;

class ModemLine {
public:
    ModemLine(HLINE handle, DWORD device, PostFn post, NewCallFn new_call);
    ~ModemLine();  // stops the worker; a call still up is hung up; the modem is closed

    // Opens and initialises the modem behind link (echo off, verbose results, no auto-answer);
    // 0 or a LINEERR code. extra_init (may be empty) is sent with every call. A device that hung
    // up (a carrier lost hangs a terminal up) is opened again through the link once the call
    // is dropped, or while no call is held.
    LONG Open(const std::string& link, const std::string& extra_init);

    enum class JobKind { Dial, Answer, Drop };
    // Checks the call state for the request, then queues it; 0 when queued, else a LINEERR.
    LONG Submit(JobKind kind, LONG request, HCALL call, const std::string& number);
    // Takes a new outgoing call handle (lineMakeCall); false when a call exists already.
    bool BeginCall(HCALL call);

    struct CallSnapshot {
        HCALL call = 0;
        DWORD state = 0, mode = 0, features = 0, rate = 0;
    };
    CallSnapshot Call() const;
    // Forgets an idle call; false when the call is not idle.
    bool Deallocate(HCALL call);
    // A duplicate of the line's descriptor for the serial transport; -1 on failure. From now on
    // the worker leaves the line's bytes alone until the call is dropped.
    int HandOver();
    std::string DevicePath() const;
    HLINE Handle() const { return handle_; }
    DWORD Device() const { return device_; }

private:
    struct Job {
        JobKind kind;
        LONG request;
        std::string number;
    };
    void Loop();
    void Idle();
    void Run(const Job& job);
    void RunDial(const Job& job);
    void RunAnswer(const Job& job);
    void RunDrop(const Job& job);
    // Reads until a final result; None on time-out or when a drop is waiting.
    ModemResult WaitFinal(int timeout_ms, ParsedResult* parsed);
    void Outcome(ModemResult result, const ParsedResult& parsed);
    void SetState(DWORD state, DWORD mode = 0, DWORD privilege = 0);
    void Reply(LONG request, LONG result) { post_(LINE_REPLY, handle_, DWORD_PTR(request), DWORD_PTR(result), 0); }
    LONG OpenDevice();
    void Escape();
    void LowerDtr();

    const HLINE handle_;
    const DWORD device_;
    PostFn post_;
    NewCallFn new_call_;
    std::string link_;
    std::string path_;  // the device the link led to when opened; under mutex_
    std::string extra_init_;
    std::chrono::steady_clock::time_point next_reopen_{};
    std::unique_ptr<serial::SerialLine> serial_;
    std::unique_ptr<AtChannel> at_;

    // Held by the worker while it uses the line, so that a hand-over waits for a read under way
    // (it would take the first bytes meant for the transport).
    std::mutex io_mutex_;
    std::atomic<int> io_wanted_{0};  // a hand-over waits for io_mutex_: the worker steps aside
    mutable std::mutex mutex_;       // guards the call and the job queue
    HCALL call_ = 0;
    DWORD state_ = 0, mode_ = 0, rate_ = 0;
    bool dial_enabled_ = false;  // a part ended with ';' was dialled; lineDial may go on
    std::deque<Job> jobs_;
    std::atomic<bool> handed_over_{false};
    std::atomic<bool> gone_{false};
    std::atomic<bool> drop_waiting_{false};
    std::atomic<bool> stop_{false};
    std::chrono::steady_clock::time_point last_ring_{};
    bool carrier_seen_ = false;  // the worker's: carrier detect was up during this call
    std::thread worker_;
};

// Characters a dial string may hold; everything else (a carriage return that would end the
// command and start another, for one) is refused before it reaches the modem.
bool DialStringAcceptable(const std::string& number);

}  // namespace quorvex::tapi::detail

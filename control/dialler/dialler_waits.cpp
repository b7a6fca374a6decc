// The dialler's waits: each pumps the thread's message queue (the telephony callback runs
// from there) and the host's own events until its condition holds.
#include <chrono>

#include "control/dialler/dialler.h"
#include "platform/debug/debug_output.h"
#include "platform/telephony/message_queue.h"

namespace quorvex::dialler {

void Dialler::PumpOnce() {
    if (host_pump_) host_pump_();
    win::PumpMessagesFor(timing_.pump_slice_ms);
}

Dialler::WaitResult Dialler::PumpUntil(const std::function<bool()>& done, int timeout_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        if (done()) return kWaitDone;
        if (!call_in_progress_) return kWaitAborted;
        if (std::chrono::steady_clock::now() >= deadline) return kWaitTimedOut;
        PumpOnce();
    }
}

LONG Dialler::WaitForReply(LONG request) {
    if (request <= 0) return request;
    // A handler inside this wait may wait for a reply of its own (a hang-up drops the call):
    // the outer wait's request must not take the inner one's reply.
    const LONG outer_request = awaited_request_;
    const bool outer_arrived = reply_arrived_;
    const LONG outer_result = reply_result_;
    awaited_request_ = request;
    reply_arrived_ = false;
    reply_result_ = tapi::LINEERR_OPERATIONFAILED;
    const WaitResult waited = PumpUntil([this] { return reply_arrived_; }, timing_.reply_wait_ms);
    const LONG result = reply_result_;
    awaited_request_ = outer_request;
    reply_arrived_ = outer_arrived;
    reply_result_ = outer_result;
    if (waited == kWaitDone) return result;
    if (waited == kWaitTimedOut) debug::Output("WaitForReply timed out.\n");
    return 1;  // aborted, or no reply in time: the same to the caller
}

Dialler::WaitResult Dialler::WaitForCallState(DWORD state) {
    if (state == 0) call_state_changed_ = false;
    const WaitResult waited = PumpUntil(
        [this, state] { return state == 0 ? call_state_changed_ : call_state_ == state; },
        timing_.call_state_wait_ms);
    if (waited == kWaitAborted) debug::Output("WAITABORTED\n");
    if (waited == kWaitTimedOut) debug::Output("WAITTIMEDOUT\n");
    return waited;
}

}  // namespace quorvex::dialler

/*
 * Receives the control's _IQX30ControlEvents through Invoke, which runs every event under the
 * sink's mutex. Connection and Status events update the sink's own state: connected, link lost,
 * line down, last status, reason for the loss and the first call failure. The getters read that
 * state under the same mutex or from atomics. Progress, decompression, command and motion events
 * go to the attached listener. ResetCall clears the call state between dials.
 */
#include "tools/quorvex-cli/event_sink.h"

#include <cstring>

#include "platform/com/com.h"
#include "platform/com/dispatch_args.h"

namespace quorvex::cli {

using namespace quorvex::win;
using namespace quorvex::control;

namespace {

std::string Text(const DISPPARAMS* params, UINT i) {
    const VARIANT* v = ArgAt(params, i);
    // A missing or non-text argument gives an empty string.
    if (v == nullptr || v->vt != VT_BSTR) return std::string();
    return Utf8FromBstr(v->bstrVal);
}

// A zero-terminated text the control passes by address, valid during the event.
std::string AddressText(const DISPPARAMS* params, UINT i) {
    // The integer argument is used as the text's address; reading stops at the terminator or after
    // 256 characters.
    const auto* text = reinterpret_cast<const char*>(static_cast<intptr_t>(IntegerArg(params, i)));
    return text != nullptr ? std::string(text, strnlen(text, 256)) : std::string();
}

// Status codes of the dialler that end a call set-up: idle, busy, couldn't dial, disconnected,
// failed to connect, shut down.
bool IsCallFailure(int32_t code) {
    static constexpr int32_t kCodes[] = {9, 10, 11, 12, 14, 15};
    for (int32_t c : kCodes)
        if (c == code) return true;
    return false;
}

}  // namespace

void EventSink::SetListener(EventListener* listener) {
    std::lock_guard<std::mutex> lock(mutex_);
    listener_ = listener;
}

std::string EventSink::LastStatus() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return status_;
}

std::string EventSink::LostReason() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // A generic text stands in when no status came after the loss.
    return lost_reason_.empty() ? "the connection to the unit was lost" : lost_reason_;
}

void EventSink::SetStatusEcho(std::ostream* echo) {
    std::lock_guard<std::mutex> lock(mutex_);
    echo_ = echo;
}

void EventSink::ResetCall() {
    std::lock_guard<std::mutex> lock(mutex_);
    line_down_ = false;
    // Only the call state is cleared; connected_ and link_lost_ stay as they are.
    call_failure_.clear();
}

std::string EventSink::CallFailure() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return call_failure_;
}

HRESULT EventSink::Invoke(DISPID member, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) {
    // The lock is held while the listener runs, so a listener must not call the sink's locked
    // getters, and SetListener waits for an event in progress.
    std::lock_guard<std::mutex> lock(mutex_);
    auto n = [&](UINT i) { return static_cast<int32_t>(IntegerArg(params, i)); };
    switch (member) {
        case DISPID_StatusLine:
            if (n(0) == kStatusLineConnection) {
                const bool up = n(1) == kConnectionUp;
                // A loss counts only when a connection that was up stops being up. line_down_
                // needs exactly kConnectionDown, while any other value that is not up only clears
                // connected_.
                if (!up && connected_.load()) link_lost_ = true;
                if (n(1) == kConnectionDown) line_down_ = true;
                connected_ = up;
            }
            break;
        case DISPID_Status:
            status_ = Text(params, 0);
            // The first status after a loss becomes its reason; later statuses do not replace it.
            if (link_lost_.load() && lost_reason_.empty()) lost_reason_ = status_;
            if (echo_ != nullptr) *echo_ << "quorvex-cli: " << status_ << "\n" << std::flush;
            // The second argument carries the dialler's code; only the first failing status is
            // kept until ResetCall.
            if (call_failure_.empty() && IsCallFailure(n(1))) call_failure_ = status_;
            break;
        case DISPID_ProgressData:
            if (listener_) listener_->OnProgressData(n(0), n(1));
            break;
        case DISPID_ProgressData2:
            if (listener_) listener_->OnProgressData2(n(0), n(1), n(2));
            break;
        case DISPID_Decompressed:
            // Argument 1 of these events is not passed on.
            if (listener_) listener_->OnDecompressed(n(0), n(2));
            break;
        case DISPID_DecompressedFoto:
            if (listener_) listener_->OnDecompressedFoto(n(0), n(2), n(3), AddressText(params, 5));
            break;
        case DISPID_DecompressedPreview:
            if (listener_) listener_->OnDecompressedPreview(n(0), n(2), n(3), n(4));
            break;
        case DISPID_CommandFromQX:
            if (listener_) listener_->OnCommandFromQX(n(0), n(1), n(2));
            break;
        case DISPID_MotionEvent:
            if (listener_) listener_->OnMotion(n(0));
            break;
        default: break;
    }
    // Every member, known or not, is answered with S_OK.
    return S_OK;
}

}  // namespace quorvex::cli

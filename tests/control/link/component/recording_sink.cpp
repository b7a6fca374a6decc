/*
 * Records control events and message boxes in arrival order on a shared Timeline, guarded by one
 * mutex and condition variable. RecordingSink copies each event's integer and string arguments in
 * parameter order, counts calls and keeps the last locale and flags. TimelinePresenter adds each
 * box to the timeline before delegating, while ActingSink runs a single action on the first
 * matching event.
 */
#include "tests/control/link/component/recording_sink.h"

#include <chrono>

namespace quorvex::control::testing {

using namespace quorvex::win;

void Timeline::Add(TimelineEntry entry) {
    // Notified under the lock: a waiter that sees the entry may end the test and destroy the
    // timeline at once, while the control's thread is still here.
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.push_back(std::move(entry));
    changed_.notify_all();
}

std::vector<TimelineEntry> Timeline::Entries() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_;
}

// Filters a copy returned by Entries, so the lock is not held while filtering.
std::vector<TimelineEntry> Timeline::Events(DISPID id) const {
    std::vector<TimelineEntry> out;
    for (const TimelineEntry& e : Entries())
        if (e.kind == TimelineEntry::kEvent && e.id == id) out.push_back(e);
    return out;
}

// Clearing wakes no waiter.
void Timeline::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.clear();
}

// Scans all entries, so an event recorded before the call satisfies it at once unless Clear ran in
// between.
bool Timeline::WaitForEvent(DISPID id, int timeout_ms) const {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] {
        for (const TimelineEntry& e : entries_)
            if (e.kind == TimelineEntry::kEvent && e.id == id) return true;
        return false;
    });
}

// The box is on the timeline before the base recorder handles it.
int TimelinePresenter::Present(const ui::MessageBoxRequest& request) {
    TimelineEntry entry;
    entry.kind = TimelineEntry::kBox;
    entry.text = request.text;
    entry.caption = request.caption;
    timeline_.Add(std::move(entry));
    return RecordingMessageBoxPresenter::Present(request);
}

// Null params gives an entry with no args. Types other than the integer and BSTR cases keep their
// vt, with number 0 and empty text.
HRESULT RecordingSink::Invoke(DISPID member, REFIID, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT*,
                              EXCEPINFO*, UINT*) {
    TimelineEntry entry;
    entry.id = member;
    entry.sink = id_;
    const UINT count = params != nullptr ? params->cArgs : 0;
    for (UINT i = 0; i < count; ++i) {
        // The dispatch array holds the arguments reversed.
        const VARIANT& v = params->rgvarg[count - 1 - i];
        EventArg arg;
        arg.vt = v.vt;
        switch (v.vt) {
            case VT_I2: arg.number = v.iVal; break;
            case VT_I4: arg.number = v.lVal; break;
            case VT_I8: arg.number = v.llVal; break;
            case VT_BSTR: arg.text = Utf8FromBstr(v.bstrVal); break;
            default: break;
        }
        entry.args.push_back(std::move(arg));
    }
    {
        // The counters change before the timeline entry is added, so a waiter that sees the entry
        // reads an updated InvokeCount.
        std::lock_guard<std::mutex> lock(mutex_);
        ++invokes_;
        last_lcid_ = lcid;
        last_flags_ = flags;
    }
    timeline_.Add(std::move(entry));
    return S_OK;
}

int RecordingSink::InvokeCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return invokes_;
}

LCID RecordingSink::LastLocale() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return last_lcid_;
}

WORD RecordingSink::LastFlags() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return last_flags_;
}

HRESULT ActingSink::Invoke(DISPID member, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*, UINT*) {
    // exchange lets only the first matching event run the action, even when events race on several
    // threads; done_ is set only after the action returns.
    if (member == on_ && !acted_.exchange(true)) {
        action_();
        done_.store(true);
    }
    return S_OK;
}

}  // namespace quorvex::control::testing

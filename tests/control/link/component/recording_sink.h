#pragma once
// An event sink for _IQX30ControlEvents that records every call (DISPID and the arguments in
// parameter order) on a timeline it may share with a message box recorder, so tests can check
// the order of boxes and events. Thread-safe: events arrive on the control's threads.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "control/link/component/iqx30control.h"
#include "platform/com/com.h"
#include "platform/ui/recording_presenter.h"

namespace quorvex::control::testing {

struct EventArg {
    win::VARTYPE vt = win::VT_EMPTY;
    int64_t number = 0;  // integer forms
    std::string text;    // VT_BSTR (UTF-8)
};

struct TimelineEntry {
    enum Kind { kEvent, kBox } kind = kEvent;
    win::DISPID id = 0;          // events
    std::vector<EventArg> args;  // events, in parameter order
    std::string text, caption;   // boxes
    int sink = 0;                // which sink recorded it
};

class Timeline {
public:
    void Add(TimelineEntry entry);
    std::vector<TimelineEntry> Entries() const;
    std::vector<TimelineEntry> Events(win::DISPID id) const;
    void Clear();
    // Waits until an event with the DISPID was recorded; false after timeout_ms.
    bool WaitForEvent(win::DISPID id, int timeout_ms) const;

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::vector<TimelineEntry> entries_;
};

// A message box recorder that also writes each box on the timeline.
class TimelinePresenter final : public ui::RecordingMessageBoxPresenter {
public:
    explicit TimelinePresenter(Timeline& timeline) : timeline_(timeline) {}
    int Present(const ui::MessageBoxRequest& request) override;

private:
    Timeline& timeline_;
};

class RecordingSink final : public win::DispatchSink {
public:
    // Created with one reference; the last Release deletes it.
    RecordingSink(Timeline& timeline, int id)
        : DispatchSink(DIID__IQX30ControlEvents, Lifetime::kDeleteAtZero), timeline_(timeline), id_(id) {}

    win::HRESULT Invoke(win::DISPID member, win::REFIID riid, win::LCID lcid, win::WORD flags,
                        win::DISPPARAMS* params, win::VARIANT* result, win::EXCEPINFO*, win::UINT*) override;

    int InvokeCount() const;
    win::LCID LastLocale() const;
    win::WORD LastFlags() const;

private:
    ~RecordingSink() override = default;
    Timeline& timeline_;
    const int id_;
    mutable std::mutex mutex_;
    int invokes_ = 0;
    win::LCID last_lcid_ = 0;
    win::WORD last_flags_ = 0;
};

// A sink that acts once, on the first event with the DISPID, on whatever thread the control
// fires it (a handler that closes or releases the control).
class ActingSink final : public win::DispatchSink {
public:
    ActingSink(win::DISPID on, std::function<void()> action)
        : DispatchSink(DIID__IQX30ControlEvents, Lifetime::kDeleteAtZero), on_(on), action_(std::move(action)) {}
    win::HRESULT Invoke(win::DISPID member, win::REFIID, win::LCID, win::WORD, win::DISPPARAMS*, win::VARIANT*,
                        win::EXCEPINFO*, win::UINT*) override;
    // The action has returned.
    bool Done() const { return done_.load(); }

private:
    ~ActingSink() override = default;
    const win::DISPID on_;
    const std::function<void()> action_;
    std::atomic<bool> acted_{false}, done_{false};
};

}  // namespace quorvex::control::testing

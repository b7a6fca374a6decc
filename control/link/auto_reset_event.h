#pragma once
// An auto-reset event: Set wakes one waiter (or the next one to wait); a successful wait
// clears it again.
#include <condition_variable>
#include <mutex>
#include <string>

namespace quorvex::link {

class AutoResetEvent {
public:
    explicit AutoResetEvent(std::string name = {}) : name_(std::move(name)) {}
    AutoResetEvent(const AutoResetEvent&) = delete;
    AutoResetEvent& operator=(const AutoResetEvent&) = delete;

    void Set();
    void Reset();
    // Waits up to timeout_ms (negative: without limit). True when signalled (and clears it).
    bool WaitFor(int timeout_ms);
    // Current state without consuming it (tests, diagnostics).
    bool IsSet() const;
    const std::string& Name() const { return name_; }

private:
    std::string name_;
    mutable std::mutex mutex_;
    std::condition_variable cv_;
    bool signalled_ = false;
};

}  // namespace quorvex::link

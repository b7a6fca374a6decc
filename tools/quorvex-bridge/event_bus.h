#pragma once
// Server-Sent Events to any number of subscribers. Publishing never blocks on a subscriber:
// each has a bounded queue, and when it is full the oldest event goes and the subscriber is
// told with an `overflow` event before its next ones. Thread-safe; Next blocks.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace quorvex::bridge {

// "event: <type>\ndata: <data>\n\n"; data must be one line (JSON is).
std::string SseMessage(const std::string& type, const std::string& data);

class EventBus;

class EventSubscription {
public:
    ~EventSubscription();  // leaves the bus
    EventSubscription(const EventSubscription&) = delete;
    EventSubscription& operator=(const EventSubscription&) = delete;

    // The queued events as one SSE text (with an overflow event first when some were lost);
    // false after timeout with nothing queued, or when the bus is closed.
    bool Next(std::string* text, std::chrono::milliseconds timeout);

private:
    friend class EventBus;
    explicit EventSubscription(EventBus* bus) : bus_(bus) {}
    EventBus* bus_;
    std::deque<std::string> queue_;  // under the bus's mutex
    bool overflowed_ = false;
};

class EventBus {
public:
    explicit EventBus(size_t queue_limit = 256) : queue_limit_(queue_limit) {}
    ~EventBus();  // subscriptions must be gone

    std::unique_ptr<EventSubscription> Subscribe();
    void Publish(const std::string& type, const std::string& data);
    size_t Subscribers() const;
    // Wakes every subscriber; Next returns false from now on.
    void Close();

private:
    friend class EventSubscription;
    void Leave(EventSubscription* subscription);

    const size_t queue_limit_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<EventSubscription*> subscriptions_;
    bool closed_ = false;
};

}  // namespace quorvex::bridge

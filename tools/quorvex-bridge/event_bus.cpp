/*
 * Fans each published event out, already in SSE form, to every subscription's own deque under the
 * bus's single mutex, then wakes all waiters on one condition variable. A subscription registers
 * in Subscribe, removes itself in its destructor, and drains its whole deque in Next. After Close,
 * every Next returns false.
 */
#include "tools/quorvex-bridge/event_bus.h"

#include <algorithm>

namespace quorvex::bridge {

std::string SseMessage(const std::string& type, const std::string& data) {
    return "event: " + type + "\ndata: " + data + "\n\n";
}

EventSubscription::~EventSubscription() { bus_->Leave(this); }

bool EventSubscription::Next(std::string* text, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> lock(bus_->mutex_);
    // The predicate is checked under the lock, so a Publish between waits is not missed; false
    // here means the timeout passed with nothing queued.
    if (!bus_->changed_.wait_for(lock, timeout, [&] { return bus_->closed_ || !queue_.empty(); })) return false;
    if (bus_->closed_) return false;
    text->clear();
    if (overflowed_) {
        *text += SseMessage("overflow", "{}");
        overflowed_ = false;
    }
    for (const std::string& message : queue_) *text += message;
    queue_.clear();
    return true;
}

EventBus::~EventBus() = default;

std::unique_ptr<EventSubscription> EventBus::Subscribe() {
    std::unique_ptr<EventSubscription> subscription(new EventSubscription(this));
    std::lock_guard<std::mutex> lock(mutex_);
    subscriptions_.push_back(subscription.get());
    return subscription;
}

void EventBus::Leave(EventSubscription* subscription) {
    std::lock_guard<std::mutex> lock(mutex_);
    subscriptions_.erase(std::remove(subscriptions_.begin(), subscriptions_.end(), subscription), subscriptions_.end());
}

void EventBus::Publish(const std::string& type, const std::string& data) {
    const std::string message = SseMessage(type, data);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (EventSubscription* s : subscriptions_) {
            // At the limit the oldest message is dropped: with a limit of 2 and a queue of [a,b],
            // publishing c leaves [b,c] and marks the loss for the next Next.
            if (s->queue_.size() >= queue_limit_) {
                s->queue_.pop_front();
                s->overflowed_ = true;
            }
            s->queue_.push_back(message);
        }
    }
    changed_.notify_all();
}

size_t EventBus::Subscribers() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return subscriptions_.size();
}

void EventBus::Close() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
    }
    changed_.notify_all();
}

}  // namespace quorvex::bridge

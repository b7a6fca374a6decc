/*
 * Keeps per-thread message queues: a deque of MSG under a mutex with a condition variable for
 * blocking waits. Post appends a message, wakes one waiter and then runs the optional post hook
 * outside the lock. The Win32-shaped free functions all work on ThreadQueue(), the calling
 * thread's own queue, and dispatching just calls the handler stored in the message.
 */
#include "platform/telephony/message_queue.h"

namespace quorvex::win {

void MessageQueue::Post(const MSG& msg) {
    std::shared_ptr<const std::function<void()>> hook;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        messages_.push_back(msg);
        // The hook is copied under the lock as a shared_ptr, so a concurrent SetPostHook cannot
        // destroy it while it runs below.
        hook = hook_;
    }
    ready_.notify_one();
    if (hook) (*hook)();
}

void MessageQueue::SetPostHook(std::function<void()> hook) {
    // The shared_ptr is built before the lock is taken, so allocation happens outside it.
    auto next = hook ? std::make_shared<const std::function<void()>>(std::move(hook)) : nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    hook_ = std::move(next);
}

bool MessageQueue::Peek(MSG* msg, UINT remove) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (messages_.empty()) return false;
    *msg = messages_.front();
    if (remove & PM_REMOVE) messages_.pop_front();
    return true;
}

bool MessageQueue::Wait(MSG* msg, int timeout_ms) {
    std::unique_lock<std::mutex> lock(mutex_);
    auto have = [this] { return !messages_.empty(); };
    // The predicate guards against spurious wake-ups; on time-out the output message stays
    // untouched.
    if (timeout_ms < 0) ready_.wait(lock, have);
    else if (!ready_.wait_for(lock, std::chrono::milliseconds(timeout_ms), have)) return false;
    *msg = messages_.front();
    messages_.pop_front();
    return true;
}

size_t MessageQueue::Size() {
    std::lock_guard<std::mutex> lock(mutex_);
    return messages_.size();
}

std::shared_ptr<MessageQueue> ThreadQueue() {
    // thread_local gives each thread its own queue, and posters keep it alive through their
    // shared_ptr copies.
    thread_local std::shared_ptr<MessageQueue> queue = std::make_shared<MessageQueue>();
    return queue;
}

BOOL PeekMessage(MSG* msg, UINT remove) { return ThreadQueue()->Peek(msg, remove) ? 1 : 0; }

BOOL GetMessage(MSG* msg) {
    ThreadQueue()->Wait(msg, -1);
    // With no time-out the wait always yields a message; only WM_QUIT returns 0.
    return msg->message == WM_QUIT ? 0 : 1;
}

void DispatchMessage(const MSG& msg) {
    if (msg.handler) msg.handler(msg);
}

int PumpMessages() {
    int count = 0;
    MSG msg;
    // Messages that handlers post during the loop also run before it returns.
    while (PeekMessage(&msg, PM_REMOVE)) {
        DispatchMessage(msg);
        ++count;
    }
    return count;
}

bool PumpMessagesFor(int timeout_ms) {
    MSG msg;
    if (!ThreadQueue()->Wait(&msg, timeout_ms)) return false;
    DispatchMessage(msg);
    PumpMessages();
    return true;
}

}  // namespace quorvex::win

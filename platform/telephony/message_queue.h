#pragma once
// A per-thread message queue in the GetMessage/PeekMessage shape. Any thread may post to a
// queue; only its owner takes messages out and dispatches them, on its own thread, so that
// callbacks run where the waiting code expects them. A queue exists from the first use on its
// thread (ThreadQueue()) until the thread ends. Dispatching calls the message's handler.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>

#include "platform/win_types.h"

namespace quorvex::win {

struct MSG;
using MessageHandler = void (*)(const MSG& msg);

struct MSG {
    UINT message = 0;
    ULONG_PTR device = 0;    // the handle the message is about
    ULONG_PTR instance = 0;  // the receiver's own value (a callback instance)
    ULONG_PTR param1 = 0, param2 = 0, param3 = 0;
    MessageHandler handler = nullptr;  // what DispatchMessage calls; null: nothing
    void* target = nullptr;            // the handler's receiver
    ULONG_PTR sender = 0;              // who posted it (the handler may check it is still there)
};

constexpr UINT PM_NOREMOVE = 0;
constexpr UINT PM_REMOVE = 1;
constexpr UINT WM_QUIT = 0x0012;

class MessageQueue {
public:
    void Post(const MSG& msg);
    // The next message, removed or left (PM_NOREMOVE); false when there is none.
    bool Peek(MSG* msg, UINT remove);
    // Waits up to timeout_ms (negative: without limit) for a message; false on time-out.
    bool Wait(MSG* msg, int timeout_ms);
    size_t Size();
    // Called after every Post, on the posting thread, outside the queue's lock (e.g. to wake
    // the owner's event loop); empty removes it.
    void SetPostHook(std::function<void()> hook);

private:
    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<MSG> messages_;
    std::shared_ptr<const std::function<void()>> hook_;  // under mutex_
};

// The calling thread's queue, created on first use; shared with posters that hold it.
std::shared_ptr<MessageQueue> ThreadQueue();

// The Win32-shaped calls on the calling thread's queue.
BOOL PeekMessage(MSG* msg, UINT remove);
// Blocks for the next message; returns 0 for WM_QUIT, else 1.
BOOL GetMessage(MSG* msg);
void DispatchMessage(const MSG& msg);
// Dispatches every message waiting now; returns how many ran.
int PumpMessages();
// Waits up to timeout_ms for one message and dispatches it (and any behind it); false when
// none came.
bool PumpMessagesFor(int timeout_ms);

}  // namespace quorvex::win

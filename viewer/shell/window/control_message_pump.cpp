#include "viewer/shell/window/control_message_pump.h"

#include <QCoreApplication>
#include <QTimer>
#include <mutex>
#include <set>

#include "control/link/component/control_host.h"

namespace quorvex::viewer {
namespace {

// Wakes come from the telephony threads and may race with the pump's destruction: they only
// reach a pump still in this set.
std::mutex g_live_mutex;
std::set<void*> g_live;

}  // namespace

ControlMessagePump::ControlMessagePump(win::IUnknown* control) : control_(control) {
    {
        std::lock_guard<std::mutex> lock(g_live_mutex);
        g_live.insert(this);
    }
    control::SetControlMessagePump(control_, &ControlMessagePump::Wake, &ControlMessagePump::RunEvents, this);
}

ControlMessagePump::~ControlMessagePump() {
    control::SetControlMessagePump(control_, nullptr, nullptr, nullptr);
    std::lock_guard<std::mutex> lock(g_live_mutex);
    g_live.erase(this);
}

void ControlMessagePump::Wake(void* context) {
    std::lock_guard<std::mutex> lock(g_live_mutex);
    if (!g_live.count(context)) return;
    auto* pump = static_cast<ControlMessagePump*>(context);
    QMetaObject::invokeMethod(pump, [pump] { pump->Dispatch(); }, Qt::QueuedConnection);
}

void ControlMessagePump::RunEvents(void*) { QCoreApplication::processEvents(); }

void ControlMessagePump::Dispatch() {
    if (dispatching_) {
        // The outer dispatch is held up in a handler's box; try again once it may have ended.
        QTimer::singleShot(50, this, [this] { Dispatch(); });
        return;
    }
    dispatching_ = true;
    control::PumpControlMessages(control_, 0);
    dispatching_ = false;
}

}  // namespace quorvex::viewer

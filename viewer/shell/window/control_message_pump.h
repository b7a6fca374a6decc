#pragma once
// Keeps the control library's telephony messages moving on the GUI thread: a message posted for
// this thread (from any thread) queues a call here that dispatches it, and the dialler's waits
// run the Qt event loop so that the window stays alive during a call set-up. Created and
// destroyed on the GUI thread, after the control and before it is released.
#include <QObject>

#include "control/link/component/iqx30control.h"

namespace quorvex::viewer {

class ControlMessagePump final : public QObject {
public:
    explicit ControlMessagePump(win::IUnknown* control);
    ~ControlMessagePump() override;  // removes the hooks from the control

private:
    static void Wake(void* context);
    static void RunEvents(void* context);
    void Dispatch();

    win::IUnknown* control_;
    bool dispatching_ = false;  // a box shown by a handler runs a nested event loop
};

}  // namespace quorvex::viewer

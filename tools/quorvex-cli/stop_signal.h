#pragma once
// Ctrl-C (SIGINT) and SIGTERM as a request to stop, for commands that run until told.
//
// The signals are blocked in the creating thread before the control starts its threads, which
// inherit the mask, so no reader or decoder thread is ever interrupted; the creating thread
// takes them with Wait() instead of sleeping. After the first one a second ends the program
// as usual.
namespace quorvex::cli {

class StopSignal {
public:
    StopSignal();   // create before the control's threads
    ~StopSignal();  // restores the thread's mask and the handlers
    StopSignal(const StopSignal&) = delete;
    StopSignal& operator=(const StopSignal&) = delete;

    // Sleeps up to ms; true once a stop was requested (now or before).
    bool Wait(int ms);
    bool Requested() const { return requested_; }

private:
    bool requested_ = false;
};

}  // namespace quorvex::cli

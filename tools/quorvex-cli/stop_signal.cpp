/*
 * Turns SIGINT and SIGTERM into a polled stop request. The constructor blocks both and saves the
 * previous mask in a file-wide variable. Wait collects a pending one with sigtimedwait, and the
 * destructor puts the saved mask back.
 */
#include "tools/quorvex-cli/stop_signal.h"

#include <pthread.h>

#include <cerrno>
#include <csignal>
#include <ctime>

namespace quorvex::cli {

namespace {

sigset_t StopSet() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

sigset_t g_previous_mask;

}  // namespace

StopSignal::StopSignal() {
    const sigset_t set = StopSet();
    pthread_sigmask(SIG_BLOCK, &set, &g_previous_mask);
}

StopSignal::~StopSignal() { pthread_sigmask(SIG_SETMASK, &g_previous_mask, nullptr); }

bool StopSignal::Wait(int ms) {
    if (requested_) return true;
    const sigset_t set = StopSet();
    // Splits ms into seconds and nanoseconds, so 1500 gives 1 s and 500000000 ns.
    timespec timeout{ms / 1000, (ms % 1000) * 1000000L};
    const int signal = sigtimedwait(&set, nullptr, &timeout);
    if (signal == SIGINT || signal == SIGTERM) {
        requested_ = true;
        // A second one ends the program at once.
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
        pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    }
    return requested_;
}

}  // namespace quorvex::cli

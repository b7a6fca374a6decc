/*
 * Turns SIGTERM and SIGINT into one byte each on a non-blocking pipe. The GUI side watches the
 * pipe through ReadFd and empties it with Take. The write end, the pending flag and the previous
 * handlers are file-level globals shared by every StopRequest, so only one may exist at a time.
 */
#include "viewer/shell/window/stop_request.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

namespace quorvex::viewer {

namespace {

int g_write_fd = -1;
std::atomic<int> g_pending{0};
struct sigaction g_previous_term {};
struct sigaction g_previous_int {};

void OnStopSignal(int signal) {
    const int saved = errno;
    // g_pending is set by the first signal and reset only in the constructor. Every later signal
    // therefore restores the default action and raises the signal again.
    if (g_pending.exchange(1) != 0) {
        // Asked twice: the orderly close is stuck (a box nobody answers, a unit that does not
        // let go), so end as the signal would.
        std::signal(signal, SIG_DFL);
        raise(signal);
    }
    const unsigned char byte = static_cast<unsigned char>(signal);
    // The write is non-blocking. With a full pipe the byte is lost, but the read end still has
    // earlier bytes waiting, so the notifier still fires.
    [[maybe_unused]] const ssize_t n = write(g_write_fd, &byte, 1);
    errno = saved;
}

}  // namespace

StopRequest::StopRequest() {
    int fds[2];
    // If the pipe cannot be made, no handler is installed and Valid stays false.
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
    read_fd_ = fds[0];
    g_write_fd = fds[1];
    g_pending.store(0);
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // SA_RESTART makes the system calls a signal interrupts resume instead of failing.
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, &g_previous_term);
    sigaction(SIGINT, &action, &g_previous_int);
}

StopRequest::~StopRequest() {
    if (read_fd_ < 0) return;
    sigaction(SIGTERM, &g_previous_term, nullptr);
    sigaction(SIGINT, &g_previous_int, nullptr);
    close(read_fd_);
    close(g_write_fd);
    g_write_fd = -1;
}

int StopRequest::Take() {
    int last = 0;
    unsigned char byte;
    while (read(read_fd_, &byte, 1) == 1) last = byte;
    // The loop stops at the first read that fails, which on this non-blocking pipe means it is
    // empty. Only the last signal number survives.
    return last;
}

}  // namespace quorvex::viewer

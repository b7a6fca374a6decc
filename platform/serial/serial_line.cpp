/*
 * Wraps a non-blocking tty descriptor together with an eventfd that serves as a close event. Open
 * and OpenComPort go through OpenNamed, which opens, checks for a tty, takes flock and TIOCEXCL,
 * creates the eventfd and purges stale bytes; Adopt wraps a descriptor that is already open,
 * without locking it. Configure sets raw 8N1 with RTS/CTS at a given speed before traffic, and
 * SetBaud later changes only the speed. Waits for input and for room to write poll the tty and the
 * eventfd together, so SignalClose from another thread wakes them. EIO, ENXIO, ENODEV or a hang-up
 * latches gone_ once through MarkGone.
 */
#include "platform/serial/serial_line.h"

#include <fcntl.h>
#include <linux/serial.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "platform/debug/debug_output.h"
#include "platform/serial/baud_rates.h"
#include "platform/serial/line_settings.h"

namespace quorvex::serial {
namespace {

using Clock = std::chrono::steady_clock;

// Logs every failure, even when the caller passed no error string.
void SetError(std::string* error, const std::string& text) {
    debug::Printf("serial: %s\n", text.c_str());
    if (error) *error = text;
}

std::string ErrnoText(int err) { return std::strerror(err); }

// Milliseconds left until deadline, never negative.
int RemainingMs(Clock::time_point deadline) {
    // The cap of 1 << 30 keeps the narrowing to int from overflowing on far deadlines; a deadline
    // already past gives 0, so poll returns at once.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(std::min<long long>(left, 1 << 30)) : 0;
}

std::string DescriptorPath(int fd) {
    char target[4096];
    const std::string link = "/proc/self/fd/" + std::to_string(fd);
    // readlink does not NUL-terminate; only the n bytes it returned are used. When the link cannot
    // be read, the label "fd N" stands in the messages.
    ssize_t n = readlink(link.c_str(), target, sizeof target - 1);
    if (n <= 0) return "fd " + std::to_string(fd);
    return std::string(target, static_cast<size_t>(n));
}

// Sum of the UART's error counters (framing, parity, overrun, break, buffer overrun).
bool ReadErrorCount(int fd, uint32_t* count) {
    serial_icounter_struct ic {};
    // Drivers without the counters (a pseudo-terminal, for one) fail this ioctl, and the caller
    // then never checks counters at all.
    if (ioctl(fd, TIOCGICOUNT, &ic) != 0) return false;
    *count = static_cast<uint32_t>(ic.frame) + static_cast<uint32_t>(ic.parity) +
             static_cast<uint32_t>(ic.overrun) + static_cast<uint32_t>(ic.brk) +
             static_cast<uint32_t>(ic.buf_overrun);
    // The sum may wrap, but PollLineErrors only compares it with the last value for inequality, so
    // a wrap still counts as a change.
    return true;
}

bool QueuedBytes(int fd, size_t* queued) {
    int n = 0;
    if (ioctl(fd, FIONREAD, &n) != 0) return false;
    *queued = n > 0 ? static_cast<size_t>(n) : 0;
    return true;
}

}  // namespace

SerialLine::SerialLine(posix::UniqueFd fd, posix::UniqueFd close_event_fd, std::string path)
    : fd_(std::move(fd)), close_event_fd_(std::move(close_event_fd)), path_(std::move(path)) {
    // Records the counters as they stand at open, so errors from before this object existed are
    // not reported as new ones.
    have_icount_ = ReadErrorCount(fd_.get(), &last_error_count_);
    termios t {};
    // Starts baud_ at the speed the device already has; it stays 0 when tcgetattr fails or the
    // speed is not in the table.
    if (tcgetattr(fd_.get(), &t) == 0) baud_.store(BaudForSpeedCode(cfgetospeed(&t)));
}

// TIOCNXCL runs in the body, while fd_ is still open; the members, and with them the descriptor,
// are destroyed only after it.
SerialLine::~SerialLine() {
    // The exclusive flag outlives our descriptor on some ttys (a pty whose master stays open).
    if (exclusive_) ioctl(fd_.get(), TIOCNXCL);
}

std::unique_ptr<SerialLine> SerialLine::Open(const std::string& device_path, std::string* error) {
    // The path doubles as the name in error messages.
    return OpenNamed(device_path, device_path, error);
}

std::unique_ptr<SerialLine> SerialLine::OpenComPort(int port_number, std::string* error) {
    const std::string name = "COM" + std::to_string(port_number);
    // Checked here, before the path lookup, so the user sees a port-number message instead of the
    // generic "does not exist" that the empty path would give.
    if (port_number < 1) {
        SetError(error, name + " is not a valid port number (ports start at COM1)");
        return nullptr;
    }
    const std::string path = DevicePathForComPort(port_number);
    // For example, port 3 with no link under devices gives the path /dev/ttyS2 and the name "COM3
    // (/dev/ttyS2)".
    return OpenNamed(path, name + " (" + path + ")", error);
}

std::unique_ptr<SerialLine> SerialLine::OpenNamed(const std::string& device_path, const std::string& name,
                                                  std::string* error) {
    // O_NONBLOCK keeps open from waiting for a carrier and makes every later read and write
    // non-blocking; O_NOCTTY keeps the port from becoming the controlling terminal.
    posix::UniqueFd fd(open(device_path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
        const int err = errno;
        // EBUSY is what another holder's TIOCEXCL produces, so it is reported as "in use".
        if (err == ENOENT || err == ENXIO || err == ENODEV || err == ENOTDIR || device_path.empty())
            SetError(error, name + " does not exist");
        else if (err == EBUSY)
            SetError(error, name + " is in use by another program");
        else
            SetError(error, name + " cannot be opened: " + ErrnoText(err));
        // Each early return closes the descriptor through UniqueFd.
        return nullptr;
    }
    if (!isatty(fd.get())) {
        SetError(error, name + " is not a serial device");
        return nullptr;
    }
    // Two locks: flock keeps out our own programs (and root, whom TIOCEXCL does not stop),
    // TIOCEXCL keeps out programs that do not take advisory locks.
    if (flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
        const int err = errno;
        // EWOULDBLOCK means another open file already holds the flock.
        if (err == EWOULDBLOCK)
            SetError(error, name + " is in use by another program");
        else
            SetError(error, name + " cannot be locked: " + ErrnoText(err));
        return nullptr;
    }
    // A failed TIOCEXCL is only logged; the flock is still held, and exclusive_ records whether
    // the destructor must undo the flag.
    const bool exclusive = ioctl(fd.get(), TIOCEXCL) == 0;
    if (!exclusive) debug::Printf("serial: %s: TIOCEXCL failed: %s\n", name.c_str(), ErrnoText(errno).c_str());

    posix::UniqueFd event_fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!event_fd) {
        const int err = errno;
        // No SerialLine exists yet to undo the flag in its destructor, so it is cleared here
        // before fd closes.
        if (exclusive) ioctl(fd.get(), TIOCNXCL);
        SetError(error, name + ": cannot create the close event: " + ErrnoText(err));
        return nullptr;
    }
    // The constructor is private, so make_unique cannot reach it.
    std::unique_ptr<SerialLine> line(new SerialLine(std::move(fd), std::move(event_fd), device_path));
    line->exclusive_ = exclusive;
    // Drops bytes the device queued before this open, so the first read sees only new traffic.
    line->PurgeBuffers(Purge::Both);
    return line;
}

std::unique_ptr<SerialLine> SerialLine::Adopt(int adopted) {
    // A negative value is refused without anything being closed.
    if (adopted < 0) return nullptr;
    posix::UniqueFd fd(adopted);
    const int flags = fcntl(fd.get(), F_GETFL);
    if (flags < 0 || fcntl(fd.get(), F_SETFL, flags | O_NONBLOCK) != 0) {
        const int err = errno;
        debug::Printf("serial: cannot adopt fd %d: %s\n", fd.get(), ErrnoText(err).c_str());
        // On EBADF no descriptor was open, so ownership is released instead of closing a number
        // that is not ours.
        if (err == EBADF) fd.release();  // nothing open to close
        return nullptr;
    }
    // exclusive_ stays false here, so the destructor leaves the terminal's exclusive flag alone.
    fcntl(fd.get(), F_SETFD, FD_CLOEXEC);
    posix::UniqueFd event_fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
    if (!event_fd) {
        debug::Printf("serial: cannot create the close event: %s\n", ErrnoText(errno).c_str());
        return nullptr;
    }
    std::string path = DescriptorPath(fd.get());
    return std::unique_ptr<SerialLine>(new SerialLine(std::move(fd), std::move(event_fd), std::move(path)));
}

bool SerialLine::Configure(uint32_t baud, std::string* error) {
    // Rejected before the device is touched, so an unsupported rate leaves the current settings as
    // they are.
    const auto code = SpeedCodeForBaud(baud);
    if (!code) {
        SetError(error, path_ + ": unsupported baud rate " + std::to_string(baud) +
                            " (standard rates from 300 to 921600 only)");
        return false;
    }
    termios t {};
    if (tcgetattr(fd_.get(), &t) != 0) {
        SetError(error, path_ + ": cannot read the line settings: " + ErrnoText(errno));
        return false;
    }
    ApplyUnitLineSettings(&t, *code);
    if (tcsetattr(fd_.get(), TCSANOW, &t) != 0) {
        SetError(error, path_ + ": cannot set the line settings: " + ErrnoText(errno));
        return false;
    }
    // tcsetattr succeeds when any part was taken; the speed is the part that must be.
    termios got {};
    // The speed is checked by reading the settings back: a driver may take the call yet keep
    // another speed.
    if (tcgetattr(fd_.get(), &got) != 0 || cfgetospeed(&got) != *code) {
        SetError(error, path_ + ": the device does not accept " + std::to_string(baud) + " baud");
        return false;
    }
    // A missing handshake is only logged; the line is still usable without it.
    if (!(got.c_cflag & CRTSCTS)) debug::Printf("serial: %s: no RTS/CTS handshake on this device\n", path_.c_str());

    int dtr = TIOCM_DTR;
    // ENOTTY and EINVAL, which come from lines without modem control, are ignored silently; other
    // failures are logged but do not fail Configure.
    if (ioctl(fd_.get(), TIOCMBIS, &dtr) != 0 && errno != ENOTTY && errno != EINVAL)
        debug::Printf("serial: %s: cannot raise DTR: %s\n", path_.c_str(), ErrnoText(errno).c_str());
    // baud_ changes only after every step has succeeded, so Baud never reports a speed the device
    // refused.
    baud_.store(baud);
    return true;
}

bool SerialLine::SetBaud(uint32_t baud) {
    const auto code = SpeedCodeForBaud(baud);
    if (!code) {
        debug::Printf("serial: %s: unsupported baud rate %u\n", path_.c_str(), baud);
        return false;
    }
    // Bytes queued at the old speed are dropped first, since they would be misread at the new one.
    PurgeBuffers(Purge::Both);
    termios t {};
    if (tcgetattr(fd_.get(), &t) != 0) return false;
    cfsetispeed(&t, *code);
    cfsetospeed(&t, *code);
    termios got {};
    // Short-circuits: the read-back and the speed comparison run only once the set has succeeded.
    if (tcsetattr(fd_.get(), TCSANOW, &t) != 0 || tcgetattr(fd_.get(), &got) != 0 || cfgetospeed(&got) != *code) {
        debug::Printf("serial: %s: cannot change the speed to %u baud\n", path_.c_str(), baud);
        return false;
    }
    baud_.store(baud);
    return true;
}

uint32_t SerialLine::Baud() const { return baud_.load(); }

void SerialLine::SetTimeouts(const Timeouts& t) {
    std::lock_guard<std::mutex> lock(timeouts_mutex_);
    timeouts_ = t;
}

Timeouts SerialLine::GetTimeouts() const {
    std::lock_guard<std::mutex> lock(timeouts_mutex_);
    return timeouts_;
}

void SerialLine::PurgeBuffers(Purge which) {
    // Both, and any value other than Input or Output, flushes both directions.
    int queue = TCIOFLUSH;
    if (which == Purge::Input) queue = TCIFLUSH;
    if (which == Purge::Output) queue = TCOFLUSH;
    if (tcflush(fd_.get(), queue) != 0)
        debug::Printf("serial: %s: purge failed: %s\n", path_.c_str(), ErrnoText(errno).c_str());
}

WaitResult SerialLine::WaitForInputOrClose(int timeout_ms) {
    // The deadline is fixed once, so a wait restarted after EINTR only gets the time that is left;
    // a negative timeout still waits without limit through wait_ms of -1.
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeout_ms, 0));
    for (;;) {
        // The close event comes first so that Closed wins when input and close are both ready.
        pollfd fds[2] = {{close_event_fd_.get(), POLLIN, 0}, {fd_.get(), POLLIN, 0}};
        const int wait_ms = timeout_ms < 0 ? -1 : RemainingMs(deadline);
        const int r = poll(fds, 2, wait_ms);
        if (r < 0) {
            if (errno == EINTR) continue;
            debug::Printf("serial: %s: poll failed: %s\n", path_.c_str(), ErrnoText(errno).c_str());
            return WaitResult::Error;
        }
        if (r == 0) return WaitResult::Timeout;
        if (fds[0].revents & POLLIN) return WaitResult::Closed;
        const short rev = fds[1].revents;
        if (rev & (POLLHUP | POLLERR | POLLNVAL)) {
            // A hung-up tty also reports POLLIN; only queued bytes make it real input, and
            // they are read before the hang-up is reported.
            size_t queued = 0;
            // POLLNVAL means the descriptor is invalid, so FIONREAD is not asked.
            if ((rev & POLLIN) && !(rev & POLLNVAL) && QueuedBytes(fd_.get(), &queued) && queued > 0)
                return WaitResult::Input;
            // POLLERR without a hang-up is reported as Error, and gone_ stays unchanged.
            if (rev & (POLLHUP | POLLNVAL)) {
                MarkGone("hung up");
                return WaitResult::Gone;
            }
            return WaitResult::Error;
        }
        // Events outside those tested here fall through and the loop polls again.
        if (rev & POLLIN) return WaitResult::Input;
    }
}

void SerialLine::SignalClose() {
    // The flag is set before the event is written, so a waiter woken by the event already sees
    // CloseSignalled true.
    close_signalled_.store(true);
    const uint64_t one = 1;
    // Never read back, so the event stays signalled for every later waiter.
    if (write(close_event_fd_.get(), &one, sizeof one) != static_cast<ssize_t>(sizeof one) && errno != EAGAIN)
        debug::Printf("serial: %s: cannot signal close: %s\n", path_.c_str(), ErrnoText(errno).c_str());
}

bool SerialLine::CloseSignalled() const { return close_signalled_.load(); }

size_t SerialLine::InputQueueCount() const {
    size_t queued = 0;
    // A failed ioctl reads as 0, which looks the same as an empty queue.
    return QueuedBytes(fd_.get(), &queued) ? queued : 0;
}

bool SerialLine::PollLineErrors() {
    // exchange clears the injected flag, so each injection is reported by exactly one call.
    bool error = injected_line_error_.exchange(false);
    uint32_t count = 0;
    // For example, with last_error_count_ at 3, a read of 5 reports an error and stores 5; the
    // next call, still at 5, reports none.
    if (have_icount_ && ReadErrorCount(fd_.get(), &count) && count != last_error_count_) {
        last_error_count_ = count;
        error = true;
    }
    return error;
}

long SerialLine::ReadAvailable(uint8_t* buffer, size_t max, bool* line_error) {
    // One read takes what is queued, up to max: a non-blocking read never waits for more.
    long result = 0;
    ssize_t n;
    do {
        n = read(fd_.get(), buffer, max);
    } while (n < 0 && errno == EINTR);
    if (n >= 0) {
        // With VMIN and VTIME at 0, a result of 0 just means nothing was queued.
        result = static_cast<long>(n);
    } else if (errno != EAGAIN && errno != EWOULDBLOCK) {
        // A hung-up tty (unplugged adapter, closed pty master) fails the read.
        if (!NoteGone(errno))
            debug::Printf("serial: %s: read failed: %s\n", path_.c_str(), ErrnoText(errno).c_str());
        result = -1;
    }
    // Counters are checked on every call, even after an empty or failed read, so errors are never
    // held back.
    const bool error = PollLineErrors();
    if (line_error) *line_error = error;
    return result;
}

bool SerialLine::NoteGone(int err) {
    // Only these three codes mark the device as gone; any other failure is just logged by the
    // caller.
    if (err != EIO && err != ENXIO && err != ENODEV) return false;
    MarkGone(std::strerror(err));
    return true;
}

void SerialLine::MarkGone(const char* why) {
    // exchange makes the first caller the only one that logs, even when several threads notice the
    // hang-up.
    if (!gone_.exchange(true)) debug::Printf("serial: %s: device gone: %s\n", path_.c_str(), why);
}

bool SerialLine::WaitWritable(int timeout_ms) {
    pollfd fds[2] = {{close_event_fd_.get(), POLLIN, 0}, {fd_.get(), POLLOUT, 0}};
    const int r = poll(fds, 2, timeout_ms);
    if (r < 0) {
        // An interrupted poll returns true so that Write simply tries the write again.
        if (errno == EINTR) return true;
        debug::Printf("serial: %s: poll failed: %s\n", path_.c_str(), ErrnoText(errno).c_str());
        return false;
    }
    if (fds[0].revents & POLLIN) {
        // Nobody will drain a line that is being closed; give the writer back.
        debug::Printf("serial: %s: write abandoned, the line is closing\n", path_.c_str());
        return false;
    }
    if (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) {
        debug::Printf("serial: %s: write failed, the device hung up\n", path_.c_str());
        return false;
    }
    // A plain poll time-out also lands here; Write then finds no time left and fails.
    return true;
}

bool SerialLine::Write(const uint8_t* data, size_t length) {
    // The time-out is read once, under its lock, so SetTimeouts during a write changes only later
    // writes.
    const uint32_t limit_ms = GetTimeouts().write_total_ms;
    const auto deadline = Clock::now() + std::chrono::milliseconds(limit_ms);
    size_t done = 0;
    while (done < length) {
        const ssize_t n = write(fd_.get(), data + done, length - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            if (!NoteGone(errno))
                debug::Printf("serial: %s: write failed: %s\n", path_.c_str(), ErrnoText(errno).c_str());
            return false;
        }
        // With a limit of 0 the wait has no end; only the close event or a hang-up stops it.
        int wait_ms = -1;
        if (limit_ms != 0) {
            wait_ms = RemainingMs(deadline);
            // For example, with a limit of 100 ms and the line full for the whole time,
            // RemainingMs gives 0 and the write fails, reporting how many bytes went out.
            if (wait_ms == 0) {
                debug::Printf("serial: %s: write timed out after %u ms (%zu of %zu bytes sent)\n", path_.c_str(),
                              limit_ms, done, length);
                return false;
            }
        }
        if (!WaitWritable(wait_ms)) return false;
    }
    return true;
}

}  // namespace quorvex::serial

#pragma once
// A serial line to the unit: the operations the port object needs, over termios and poll().
// "COMn" names map to $QUORVEX_HOME/devices/comN when that link exists, else /dev/ttyS<n-1>.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "platform/posix/unique_fd.h"

namespace quorvex::serial {

// Where "COM<n>" lives on this machine: the device a $QUORVEX_HOME/devices/com<n> link points
// to (the link itself when its target is gone, so that opening fails on it), else
// /dev/ttyS<n-1>; empty for n < 1.
std::string DevicePathForComPort(int port_number);

enum class Purge : unsigned {
    Input = 1,   // drop bytes received but not yet read
    Output = 2,  // drop bytes written but not yet sent
    Both = 3,
};

// Read/write time-outs in the shape the transport sets them; 0 means "do not wait".
struct Timeouts {
    uint32_t read_total_ms = 500;   // longest a blocking Read waits for its first byte
    uint32_t write_total_ms = 0;    // 0: a write waits as long as the line needs
};

enum class WaitResult {
    Input,    // bytes are ready to read
    Closed,   // the close event was signalled
    Error,    // the device reported an error
    Gone,     // the device hung up or was removed; nothing more will come
    Timeout,  // only with a finite time-out
};

class SerialLine {
public:
    // Opens a device exclusively (a second opener fails as busy). On failure returns null and
    // puts a human-readable reason in *error (when given).
    static std::unique_ptr<SerialLine> Open(const std::string& device_path, std::string* error = nullptr);
    static std::unique_ptr<SerialLine> OpenComPort(int port_number, std::string* error = nullptr);
    // Takes ownership of a descriptor that is already open and configured (the modem path).
    static std::unique_ptr<SerialLine> Adopt(int fd);

    ~SerialLine();  // closes the descriptors
    SerialLine(const SerialLine&) = delete;
    SerialLine& operator=(const SerialLine&) = delete;

    // 8 data bits, no parity, one stop bit, DTR on, RTS/CTS handshake, no XON/XOFF, raw bytes.
    bool Configure(uint32_t baud, std::string* error = nullptr);
    // Changes only the speed of the open line.
    bool SetBaud(uint32_t baud);
    uint32_t Baud() const;
    void SetTimeouts(const Timeouts& t);
    Timeouts GetTimeouts() const;
    void PurgeBuffers(Purge which);

    // Blocks until input is available, the close event is signalled, or timeout_ms passes
    // (negative: no time-out). Safe to call while another thread calls SignalClose().
    WaitResult WaitForInputOrClose(int timeout_ms = -1);
    // The close event: wakes every waiter now and later; thread-safe.
    void SignalClose();
    bool CloseSignalled() const;

    // Bytes waiting in the input queue.
    size_t InputQueueCount() const;
    // Reads what is available, at most max bytes, in one call without blocking; returns the
    // count (0 when nothing is there, -1 when the device failed). Sets *line_error when the
    // line reported framing, parity, overrun or break errors since the last read.
    long ReadAvailable(uint8_t* buffer, size_t max, bool* line_error = nullptr);
    // True once the device hung up or vanished (EIO, ENXIO, ENODEV, POLLHUP): a pulled USB
    // adapter, a closed pseudo-terminal master, a dropped modem carrier. It never comes back.
    bool Gone() const { return gone_.load(); }
    // Writes all bytes (honouring the write time-out); false when the line failed, the time-out
    // passed, or the close event was signalled while the line was full.
    bool Write(const uint8_t* data, size_t length);

    int Descriptor() const { return fd_.get(); }
    const std::string& DevicePath() const { return path_; }

    // Test hook: the next ReadAvailable reports a line error, as a UART would after a
    // framing or parity error (a pseudo-terminal cannot carry those).
    void InjectLineErrorForTest() { injected_line_error_.store(true); }

private:
    SerialLine(posix::UniqueFd fd, posix::UniqueFd close_event_fd, std::string path);
    static std::unique_ptr<SerialLine> OpenNamed(const std::string& device_path, const std::string& name,
                                                 std::string* error);
    bool PollLineErrors();
    bool WaitWritable(int timeout_ms);
    // Records a hang-up when err says the device is gone; returns whether it did.
    bool NoteGone(int err);
    void MarkGone(const char* why);  // reported once

    posix::UniqueFd fd_;
    posix::UniqueFd close_event_fd_;  // eventfd standing in for the close event
    std::string path_;
    bool exclusive_ = false;   // we set TIOCEXCL and clear it again on close
    mutable std::mutex timeouts_mutex_;
    Timeouts timeouts_;
    std::atomic<uint32_t> baud_{0};
    std::atomic<bool> close_signalled_{false};
    std::atomic<bool> injected_line_error_{false};
    std::atomic<bool> gone_{false};
    // Last UART error counters seen (TIOCGICOUNT), where the driver has them.
    bool have_icount_ = false;
    uint32_t last_error_count_ = 0;
};

}  // namespace quorvex::serial

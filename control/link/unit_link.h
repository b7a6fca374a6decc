#pragma once
// The control's side of the link: port object, link blocked flag, requests in flight, request
// lock, error-box switch, the framed exchange SendRequestGetAnswer and the version probe.
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "control/link/link_events.h"
#include "control/link/link_transport.h"
#include "control/link/wire_format.h"
#include "platform/serial/serial_line.h"

namespace quorvex::link {

class Port;

class UnitLink {
public:
    // Waits of the exchanges; tests shorten them.
    struct Timing {
        int32_t transfer_timeout_ms = kTransferTimeoutMs;
        int32_t probe_timeout_ms = kProbeTimeoutMs;
        int32_t probe_pause_ms = kProbePauseMs;
        int32_t close_poll_ms = 100;
        int32_t close_polls = 50;
    };

    UnitLink();  // link blocked, no port
    explicit UnitLink(const Timing& timing);
    ~UnitLink();  // closes the port
    UnitLink(const UnitLink&) = delete;
    UnitLink& operator=(const UnitLink&) = delete;

    // ---- port lifecycle ----
    // Creates the port for COM<n> unless one exists; clears the blocked flag when it has a live
    // line and returns that. Leaves the blocked flag as it is otherwise.
    bool OpenPort(int port_number, LinkEvents* owner);
    // Builds the port around an open line (modem path) unless one exists; clears the blocked flag.
    bool AttachLine(std::unique_ptr<serial::SerialLine> line, LinkEvents* owner);
    // Installs any transport as the port (tests); clears the blocked flag when it has a line.
    bool InstallTransport(std::shared_ptr<LinkTransport> transport);
    // Closing: blocked flag, wait for requests in flight (close_polls x close_poll_ms, then
    // "COMPORT OBJECT IS INCORRECTLY KILLED !!!!!!!!!!!!!!"), destroy. A port left while blocked
    // is destroyed without waiting. The port object is released once the last exchange using it
    // has returned. Any thread may close, an event handler on the port's reader thread too:
    // the requests in flight then end at once, as nothing is left to read their answers.
    void ClosePort();
    bool HasPort() const;
    // The port object when it is a serial port (null otherwise). Valid until ClosePort.
    Port* SerialPort() const;
    // Diagnostics tap categories (bit 1 << category) of the port now and of ports made later;
    // all until set.
    void SetTapMask(uint32_t mask);

    // ---- control state ----
    bool LinkBlocked() const { return blocked_.load(); }
    void SetLinkBlocked(bool blocked) { blocked_.store(blocked); }
    int32_t RequestsInFlight() const { return in_flight_.load(); }
    // Callers of SendRequestGetAnswer and of raw exchanges hold this for the whole call.
    std::mutex& RequestLock() { return request_lock_; }
    bool ErrorBoxSwitch() const { return error_boxes_.load(); }
    void SetErrorBoxSwitch(bool on) { error_boxes_.store(on); }
    const Timing& Timings() const { return timing_; }

    // ---- exchanges (caller holds the request lock) ----
    // Sends the framed request (request[0] is the command code) and takes its answer: returns
    // the data count n copied into answer (0 when answerLength <= 0), or a LinkFailure code.
    int32_t SendRequestGetAnswer(const uint8_t* request, int32_t requestLength, int32_t answerLength,
                                 uint8_t* answer);
    // Unframed exchange through the port's transfer: bytes out, up to expected bytes back.
    // Returns the count received, or kFailBlocked / kFailBuffers.
    int32_t RawExchange(const uint8_t* request, int32_t length, int32_t expected, uint8_t* answer,
                        int32_t timeout_ms);
    // The version probe (QX_ResponceGet): 0 when the answer starts with "mc" (either case);
    // the count when 1 to 3 bytes came; -3 when nothing came; otherwise 2 after a pause;
    // 1 when blocked. version (optional, 8 bytes) receives the answer bytes.
    int32_t ResponceGet(uint8_t* version = nullptr);

    // Runs fn(LinkTransport&) on the port object while counted as a request in flight, so that
    // closing waits for it. False (fn not run) when the link is blocked or there is no port.
    template <class Fn>
    bool WithTransport(Fn&& fn) {
        InFlight counted(*this);
        std::shared_ptr<LinkTransport> port = AcquireTransport();
        if (!port) return false;
        fn(*port);
        return true;
    }

private:
    // Counts one use of the port in the requests in flight while it lives, and for the calling
    // thread too: a close from an event handler fired inside such a use (the decoder's picture
    // events) must not wait for its own thread.
    class InFlight {
    public:
        explicit InFlight(UnitLink& link);
        ~InFlight();
        InFlight(const InFlight&) = delete;
        InFlight& operator=(const InFlight&) = delete;

    private:
        UnitLink& link_;
        bool held_here_ = false;
    };
    // Requests in flight counted by the calling thread.
    int32_t InFlightOnThisThread() const;
    std::shared_ptr<LinkTransport> AcquireTransport();  // counts in flight; null when blocked
    void ApplyTapMaskLocked();

    Timing timing_;
    std::atomic<bool> blocked_{true};
    std::atomic<int32_t> in_flight_{0};
    std::atomic<bool> error_boxes_{false};
    std::mutex request_lock_;
    mutable std::mutex port_mutex_;
    std::shared_ptr<LinkTransport> port_;
    uint32_t tap_mask_ = kTapAll;  // under port_mutex_
};

}  // namespace quorvex::link

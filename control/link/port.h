#pragma once
// The port object: owns the line to the unit, its reader thread, the answer buffer, the frame
// slots and the stream demultiplexer. Command mode at creation; in video mode incoming bytes
// go through the demultiplexer, otherwise they are answers.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>

#include "control/link/frame_slots.h"
#include "control/link/link_events.h"
#include "control/link/link_transport.h"
#include "control/link/stream_demux.h"
#include "platform/serial/serial_line.h"

namespace quorvex::link {

class Port final : public LinkTransport, private AnswerSink {
public:
    // Opens "COM<n>" at 9600 baud, 8N1, RTS handshake, and starts the reader thread. Always
    // returns an object; HasLine() tells whether the line opened. owner may be null.
    static std::unique_ptr<Port> Open(int port_number, LinkEvents* owner);
    // Takes over a line that is already open and configured (the modem path) and starts the
    // reader thread. A null line gives an object without a line.
    static std::unique_ptr<Port> Attach(std::unique_ptr<serial::SerialLine> line, LinkEvents* owner);
    // The same around an open descriptor (owned from now on).
    static std::unique_ptr<Port> Attach(int fd, LinkEvents* owner);

    // Signals close, waits for the reader thread, purges and releases the line.
    ~Port() override;
    Port(const Port&) = delete;
    Port& operator=(const Port&) = delete;

    bool HasLine() const override { return line_ != nullptr; }
    int PortNumber() const { return port_number_; }

    int32_t Transfer(const uint8_t* request, int32_t length, int32_t expected, uint8_t* answer,
                     int32_t timeout_ms) override;
    // Hands bytes to the line; false without a line or when the line failed.
    bool Write(const uint8_t* data, size_t length);
    // Changes the line speed (purging both directions first); failures are ignored.
    void SetBaud(uint32_t rate);

    void SetVideoMode(bool on) { video_mode_.store(on, std::memory_order_release); }
    bool VideoMode() const { return video_mode_.load(std::memory_order_acquire); }

    // Tap categories passed to the owner (bit 1 << category); all by default.
    void SetTapMask(uint32_t mask);

    // Bytes in the answer buffer now (diagnostics, tests).
    size_t AnswerCount();

    FrameSlots& Slots() { return slots_; }
    StreamDemux& Demux() { return demux_; }
    AutoResetEvent& SOFFound() { return slots_.SOFFound(); }
    bool ReaderRunning() const { return reader_running_.load(std::memory_order_acquire); }
    serial::SerialLine* Line() { return line_.get(); }

private:
    explicit Port(LinkEvents* owner);
    void StartReader();
    void ReaderLoop();
    void ReadChunks();
    void AppendCommandModeBytes(const uint8_t* data, size_t count);
    void ReplaceAnswer(const uint8_t* payload, size_t count) override;
    void Tap(int category, const uint8_t* bytes, size_t count);

    LinkEvents* owner_;
    int port_number_ = 0;
    std::unique_ptr<serial::SerialLine> line_;
    std::atomic<bool> video_mode_{false};
    std::atomic<uint32_t> tap_mask_{kTapAll};

    // Answer buffer shared by the reader (writes) and Transfer (waits, copies).
    std::mutex answer_mutex_;
    std::condition_variable answer_cv_;
    std::unique_ptr<uint8_t[]> answer_;
    size_t answer_count_ = 0;

    std::unique_ptr<uint8_t[]> write_buffer_;
    std::unique_ptr<uint8_t[]> read_buffer_;
    FrameSlots slots_;
    StreamDemux demux_;

    std::thread reader_;
    std::atomic<bool> reader_running_{false};
};

}  // namespace quorvex::link

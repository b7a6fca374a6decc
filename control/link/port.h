#pragma once
// The port object: owns the line to the unit, its reader thread, the answer buffer, the frame
// slots and the stream demultiplexer. Command mode at creation; in video mode incoming bytes
// go through the demultiplexer, otherwise they are answers. Buffers are allocated once.
// The reader thread fires the owner's events; any thread may transfer, and any thread, the
// reader's own event handlers included, may destroy the port (see Deleter). While no request
// waits for its answer the reader lets bytes gather on the line between reads, so that a
// stream costs a wake-up per chunk rather than per few bytes; a hang-up stops the reader and
// is told to the owner (LinkEvents::LineLost).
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

class Port final : public LinkTransport, private AnswerSink, private LinkEvents {
public:
    // Destroys a port from any thread. Elsewhere than on the port's own reader thread it stops
    // the reader and joins it. On the reader thread (an event handler that closes the link)
    // it releases the line at once, so that the COM port can be opened again straight away,
    // and leaves the object to the reader thread, which frees it when it has unwound.
    struct Deleter {
        void operator()(Port* port) const;
    };
    using Ptr = std::unique_ptr<Port, Deleter>;

    // Opens "COM<n>" at 9600 baud, 8N1, RTS handshake, and starts the reader thread. Always
    // returns an object; HasLine() tells whether the line opened. owner may be null.
    static Ptr Open(int port_number, LinkEvents* owner);
    // Takes over a line that is already open and configured (the modem path) and starts the
    // reader thread. A null line gives an object without a line.
    static Ptr Attach(std::unique_ptr<serial::SerialLine> line, LinkEvents* owner);
    // The same around an open descriptor (owned from now on).
    static Ptr Attach(int fd, LinkEvents* owner);

    Port(const Port&) = delete;
    Port& operator=(const Port&) = delete;

    bool HasLine() const override { return line_ != nullptr; }
    int PortNumber() const { return port_number_; }

    int32_t Transfer(const uint8_t* request, int32_t length, int32_t expected, uint8_t* answer,
                     int32_t timeout_ms) override;
    bool OnReaderThread() const override;
    void AbandonTransfers() override;
    void Close() override;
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
    // The device hung up or vanished; the reader has stopped and the owner was told.
    bool LineGone() const { return lost_.load(); }

    FrameSlots& Slots() { return slots_; }
    StreamDemux& Demux() { return demux_; }
    AutoResetEvent& SOFFound() { return slots_.SOFFound(); }
    bool ReaderRunning() const { return reader_running_.load(std::memory_order_acquire); }
    serial::SerialLine* Line() { return line_.get(); }

private:
    explicit Port(LinkEvents* owner);
    ~Port() override;  // joins a reader that has ended; purges and releases the line
    void StartReader();
    void ReaderLoop();
    // Runs one chunk read from the line through the demultiplexer or into the answer buffer.
    void Deliver(const uint8_t* chunk, size_t count, bool line_error);
    // While no request waits for its answer, lets the next chunk gather on the line instead of
    // waking for every few bytes; false when the port is closing.
    bool GatherNextChunk();
    void LoseLine();
    void AppendCommandModeBytes(const uint8_t* data, size_t count);
    void ReplaceAnswer(const uint8_t* payload, size_t count) override;

    // The owner's events, passed on until the port is closed: a closed port's owner may be
    // gone while the reader thread is still unwinding.
    void ProgressData(int32_t x, int32_t maxx) override;
    void ProgressData2(int32_t camera, int32_t data, int32_t maxdata) override;
    void CommandFromQX(int32_t command, int32_t cmd_data, int32_t nDataBytes) override;
    void MotionEvent(int32_t camera, const uint8_t* cell, int32_t nDataBytes) override;
    void Tap(int category, const uint8_t* bytes, size_t count) override;
    LinkEvents* Owner() const { return closing_.load(std::memory_order_acquire) ? nullptr : owner_; }

    LinkEvents* owner_;
    int port_number_ = 0;
    std::unique_ptr<serial::SerialLine> line_;
    std::atomic<bool> video_mode_{false};
    std::atomic<uint32_t> tap_mask_{kTapAll};
    std::atomic<bool> closing_{false};    // no more events, answers or reads
    std::atomic<bool> abandoned_{false};  // transfers return at once
    std::atomic<bool> lost_{false};

    // Answer buffer shared by the reader (writes) and Transfer (waits, copies).
    std::mutex answer_mutex_;
    std::condition_variable answer_cv_;
    std::unique_ptr<uint8_t[]> answer_;
    size_t answer_count_ = 0;
    // Transfers waiting for an answer: the reader reads at once instead of gathering.
    std::atomic<int> answers_awaited_{0};
    std::mutex gather_mutex_;
    std::condition_variable gather_cv_;
    // The gathering pause is the chunk's time on the line divided by 2^gather_shift_ (reader
    // thread only).
    static constexpr int kMaxGatherShift = 4;
    int gather_shift_ = 0;

    std::unique_ptr<uint8_t[]> write_buffer_;
    std::unique_ptr<uint8_t[]> read_buffer_;
    FrameSlots slots_;
    StreamDemux demux_;

    std::thread reader_;
    std::atomic<std::thread::id> reader_id_{};
    std::atomic<bool> reader_running_{false};
    // Who frees the object: the deleter, or the reader thread when it ends (see Deleter).
    std::mutex end_mutex_;
    std::condition_variable end_cv_;
    bool reader_ended_ = true;
    bool reader_frees_ = false;
};

}  // namespace quorvex::link

#include "control/link/port.h"

#include <algorithm>
#include <chrono>
#include <cstring>

#include "control/link/link_message_box.h"
#include "platform/debug/debug_output.h"

namespace quorvex::link {
namespace {

constexpr uint32_t kOpenBaud = 9600;
// After a failed wait or read the line is retried at this pace rather than spun on.
constexpr auto kErrorBackoff = std::chrono::milliseconds(20);
// Destruction from another thread waits this long for the reader to end; a reader still in an
// event handler after that is left to free the port itself.
constexpr auto kReaderEndWait = std::chrono::seconds(5);
// Start bit, eight data bits and a stop bit.
constexpr uint64_t kBitsPerByte = 10;
// Gathering never holds events (alarms, motion, progress) back longer than this.
constexpr uint64_t kMaxGatherMs = 100;

// How long a full read chunk takes to arrive at the line speed.
std::chrono::milliseconds GatherTime(uint32_t baud) {
    if (baud == 0) return std::chrono::milliseconds(0);
    return std::chrono::milliseconds(std::min<uint64_t>(kReadChunkBytes * kBitsPerByte * 1000 / baud, kMaxGatherMs));
}

}  // namespace

Port::Port(LinkEvents* owner)
    : owner_(owner),
      answer_(std::make_unique<uint8_t[]>(kAnswerBufferBytes)),
      write_buffer_(std::make_unique<uint8_t[]>(kWriteBufferBytes)),
      read_buffer_(std::make_unique<uint8_t[]>(kReadChunkBytes)),
      demux_(slots_, static_cast<LinkEvents*>(this), static_cast<AnswerSink*>(this)) {}

Port::Ptr Port::Open(int port_number, LinkEvents* owner) {
    Ptr port(new Port(owner));
    port->port_number_ = port_number;
    std::string error;
    port->line_ = serial::SerialLine::OpenComPort(port_number, &error);
    if (!port->line_) {
        debug::Output("Error open com port\n");
        ShowLinkMessage("Error open com port file\n", "Error");
        return port;
    }
    port->line_->PurgeBuffers(serial::Purge::Both);
    if (!port->line_->Configure(kOpenBaud, &error)) ShowLinkMessage(error, "SetCommConfig failed with error:");
    serial::Timeouts timeouts;
    timeouts.read_total_ms = 500;
    timeouts.write_total_ms = 0;
    port->line_->SetTimeouts(timeouts);
    port->StartReader();
    return port;
}

Port::Ptr Port::Attach(std::unique_ptr<serial::SerialLine> line, LinkEvents* owner) {
    Ptr port(new Port(owner));
    port->line_ = std::move(line);
    if (!port->line_) return port;
    // The line configuration stays as the dialler set it.
    serial::Timeouts timeouts;
    timeouts.read_total_ms = UINT32_MAX;
    timeouts.write_total_ms = 0;
    port->line_->SetTimeouts(timeouts);
    port->StartReader();
    return port;
}

Port::Ptr Port::Attach(int fd, LinkEvents* owner) {
    return Attach(fd >= 0 ? serial::SerialLine::Adopt(fd) : nullptr, owner);
}

void Port::Deleter::operator()(Port* port) const {
    port->Close();
    if (port->OnReaderThread()) {
        // An event handler closed the link: the reader cannot join itself. The line goes now;
        // the object stays until the handler has returned and the reader has left.
        if (port->line_ && !port->line_->Gone()) port->line_->PurgeBuffers(serial::Purge::Both);
        port->line_.reset();
        std::lock_guard<std::mutex> lock(port->end_mutex_);
        port->reader_frees_ = true;
        return;
    }
    {
        std::unique_lock<std::mutex> lock(port->end_mutex_);
        if (!port->end_cv_.wait_for(lock, kReaderEndWait, [port] { return port->reader_ended_; })) {
            // Its event handler still runs, perhaps waiting for this very thread.
            debug::Output("Reader thread of the COM port is slow to end\n");
            port->reader_frees_ = true;
            return;
        }
    }
    delete port;
}

Port::~Port() {
    if (reader_.joinable()) reader_.join();
    if (line_ && !line_->Gone()) line_->PurgeBuffers(serial::Purge::Both);
}

void Port::Close() {
    closing_.store(true, std::memory_order_release);
    AbandonTransfers();
    if (line_) line_->SignalClose();
    { std::lock_guard<std::mutex> lock(gather_mutex_); }
    gather_cv_.notify_all();
}

bool Port::OnReaderThread() const { return std::this_thread::get_id() == reader_id_.load(); }

void Port::AbandonTransfers() {
    abandoned_.store(true);
    { std::lock_guard<std::mutex> lock(answer_mutex_); }
    answer_cv_.notify_all();
}

void Port::StartReader() {
    if (reader_.joinable() || !line_) return;
    reader_running_.store(true);
    reader_ended_ = false;
    reader_ = std::thread([this] {
        reader_id_.store(std::this_thread::get_id());
        ReaderLoop();
        reader_running_.store(false, std::memory_order_release);
        reader_id_.store(std::thread::id());
        bool frees = false;
        {
            std::lock_guard<std::mutex> lock(end_mutex_);
            reader_ended_ = true;
            frees = reader_frees_;
            end_cv_.notify_all();
        }
        if (frees) {
            reader_.detach();
            delete this;
        }
    });
}

void Port::ReaderLoop() {
    bool error_reported = false;
    while (!closing_.load(std::memory_order_acquire)) {
        const serial::WaitResult w = line_->WaitForInputOrClose(-1);
        if (w == serial::WaitResult::Closed) {
            line_->PurgeBuffers(serial::Purge::Both);
            return;
        }
        if (w == serial::WaitResult::Gone) return LoseLine();
        if (w == serial::WaitResult::Error) {
            if (!error_reported) debug::Output("COM port ERROR event was detected!!!!!!!!!!!!!!\n");
            error_reported = true;
            if (VideoMode()) demux_.MarkFrameCorrupt();
            std::this_thread::sleep_for(kErrorBackoff);
            continue;
        }
        if (w != serial::WaitResult::Input) continue;
        // Read chunk after chunk until the line has nothing more.
        for (;;) {
            bool line_error = false;
            const long n = line_->ReadAvailable(read_buffer_.get(), kReadChunkBytes, &line_error);
            if (closing_.load(std::memory_order_acquire)) return;
            if (n < 0) {
                if (line_->Gone()) return LoseLine();
                std::this_thread::sleep_for(kErrorBackoff);
                break;
            }
            if (n == 0) break;
            error_reported = false;
            const int32_t frames_before = demux_.FramesStarted();
            Deliver(read_buffer_.get(), static_cast<size_t>(n), line_error);
            // Many small frames in one chunk could find every slot busy before the decoder
            // wakes: gather less while they come that thick, more again when they thin out.
            const int32_t frames_begun = demux_.FramesStarted() - frames_before;
            if (frames_begun >= 2) gather_shift_ = std::min(gather_shift_ + 1, kMaxGatherShift);
            else if (gather_shift_ > 0) --gather_shift_;
            if (closing_.load(std::memory_order_acquire)) return;  // an event handler closed the port
            if (static_cast<size_t>(n) < kReadChunkBytes && !GatherNextChunk()) return;
        }
    }
}

void Port::Deliver(const uint8_t* chunk, size_t count, bool line_error) {
    Tap(kTapIncoming, chunk, count);
    if (VideoMode()) {
        demux_.BeginChunk(line_error);
        demux_.Feed(chunk, count);
    } else {
        Tap(kTapAnswer, chunk, count);
        AppendCommandModeBytes(chunk, count);
    }
}

bool Port::GatherNextChunk() {
    // Waking for every few bytes costs a poll and a read each time; while only video flows the
    // bytes may as well wait in the driver until a full chunk is there. A request waiting for
    // its answer, or the close, ends the pause at once.
    const std::chrono::milliseconds pause = GatherTime(line_->Baud()) / (1 << gather_shift_);
    std::unique_lock<std::mutex> lock(gather_mutex_);
    gather_cv_.wait_for(lock, pause, [this] {
        return answers_awaited_.load() > 0 || closing_.load(std::memory_order_acquire);
    });
    return !closing_.load(std::memory_order_acquire);
}

void Port::LoseLine() {
    debug::Output("COM port: the line hung up or its device is gone\n");
    lost_.store(true);
    AbandonTransfers();
    if (LinkEvents* owner = Owner()) owner->LineLost();
}

void Port::AppendCommandModeBytes(const uint8_t* data, size_t count) {
    {
        std::lock_guard<std::mutex> lock(answer_mutex_);
        if (answer_count_ + count >= kCommandModeAnswerLimit) {
            debug::Output("OVERFLOW OF THE DATA BUFFER IN NON VIDEO MODE\n");
            return;
        }
        std::memcpy(answer_.get() + answer_count_, data, count);
        answer_count_ += count;
    }
    answer_cv_.notify_all();
}

void Port::ReplaceAnswer(const uint8_t* payload, size_t count) {
    {
        std::lock_guard<std::mutex> lock(answer_mutex_);
        count = std::min(count, kAnswerBufferBytes);
        std::memcpy(answer_.get(), payload, count);
        answer_count_ = count;
    }
    answer_cv_.notify_all();
}

int32_t Port::Transfer(const uint8_t* request, int32_t length, int32_t expected, uint8_t* answer,
                       int32_t timeout_ms) {
    // Every request goes through the write buffer; a longer one is refused, not cut.
    if (length < 0 || static_cast<size_t>(length) > kWriteBufferBytes || (length > 0 && request == nullptr)) return -1;
    if (expected < 0) expected = 0;
    if (expected > 0 && answer == nullptr) return -1;

    Tap(kTapRequest, request, static_cast<size_t>(length));
    if (abandoned_.load()) {  // closing, or the line is gone: nothing will answer
        if (expected != 0) std::memset(answer, 0, static_cast<size_t>(expected));
        Tap(kTapExchangeEnd, nullptr, 0);
        return 0;
    }
    // Stale input must not be read as the answer: drop it before the count is cleared.
    if (!VideoMode() && line_) line_->PurgeBuffers(serial::Purge::Input);
    if (expected != 0) {
        std::lock_guard<std::mutex> lock(answer_mutex_);
        answer_count_ = 0;
    }
    // While an answer is awaited the reader reads as bytes come instead of letting them gather.
    struct Awaiting {
        Awaiting(Port& p, bool on) : port(on ? &p : nullptr) {
            if (!port) return;
            port->answers_awaited_.fetch_add(1);
            { std::lock_guard<std::mutex> lock(port->gather_mutex_); }
            port->gather_cv_.notify_all();
        }
        ~Awaiting() {
            if (port) port->answers_awaited_.fetch_sub(1);
        }
        Port* port;
    } awaiting(*this, expected != 0);
    if (length > 0) std::memcpy(write_buffer_.get(), request, static_cast<size_t>(length));
    Write(write_buffer_.get(), static_cast<size_t>(length));

    std::unique_lock<std::mutex> lock(answer_mutex_);
    size_t want = static_cast<size_t>(expected);
    auto complete = [&] {
        // A complete answer packet shorter than expected ends the wait early.
        if (answer_count_ > 5 && answer_[0] == kStx && answer_[1] == kPacketLetter) {
            const size_t packet = size_t(answer_[2] | (answer_[3] << 8)) + 7;
            if (packet < want && packet > 9 && want > 9) want = packet;
        }
        return answer_count_ >= want;
    };
    answer_cv_.wait_for(lock, std::chrono::milliseconds(std::max(timeout_ms, 0)),
                        [&] { return complete() || abandoned_.load(); });

    if (expected != 0 && answer_count_ == 0) {
        lock.unlock();
        Tap(kTapExchangeEnd, nullptr, 0);
        std::memset(answer, 0, static_cast<size_t>(expected));
        return 0;
    }
    const size_t copied = std::min(want, answer_count_);
    if (copied > 0) std::memcpy(answer, answer_.get(), copied);
    if (expected != 0) answer_count_ = 0;
    lock.unlock();
    Tap(kTapExchangeEnd, nullptr, 0);
    return static_cast<int32_t>(copied);
}

size_t Port::AnswerCount() {
    std::lock_guard<std::mutex> lock(answer_mutex_);
    return answer_count_;
}

bool Port::Write(const uint8_t* data, size_t length) {
    if (!line_) return false;
    if (length == 0) return true;
    if (!line_->Write(data, length)) {
        debug::Output("The other sort error occure in Com port");
        return false;
    }
    return true;
}

void Port::SetBaud(uint32_t rate) {
    if (!line_) return;
    line_->PurgeBuffers(serial::Purge::Both);
    line_->SetBaud(rate);
}

void Port::SetTapMask(uint32_t mask) {
    tap_mask_.store(mask, std::memory_order_relaxed);
    demux_.SetTapMask(mask);
}

void Port::Tap(int category, const uint8_t* bytes, size_t count) {
    if (!(tap_mask_.load(std::memory_order_relaxed) & (1u << category))) return;
    if (LinkEvents* owner = Owner()) owner->Tap(category, bytes, count);
}

void Port::ProgressData(int32_t x, int32_t maxx) {
    if (LinkEvents* owner = Owner()) owner->ProgressData(x, maxx);
}

void Port::ProgressData2(int32_t camera, int32_t data, int32_t maxdata) {
    if (LinkEvents* owner = Owner()) owner->ProgressData2(camera, data, maxdata);
}

void Port::CommandFromQX(int32_t command, int32_t cmd_data, int32_t nDataBytes) {
    if (LinkEvents* owner = Owner()) owner->CommandFromQX(command, cmd_data, nDataBytes);
}

void Port::MotionEvent(int32_t camera, const uint8_t* cell, int32_t nDataBytes) {
    if (LinkEvents* owner = Owner()) owner->MotionEvent(camera, cell, nDataBytes);
}

}  // namespace quorvex::link

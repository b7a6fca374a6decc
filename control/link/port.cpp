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
// Destruction reports a reader thread that has not ended after this long (it still waits:
// freeing the buffers under a running reader would be worse).
constexpr int kReaderEndPolls = 50;
constexpr auto kReaderEndPoll = std::chrono::milliseconds(100);

}  // namespace

Port::Port(LinkEvents* owner)
    : owner_(owner),
      answer_(std::make_unique<uint8_t[]>(kAnswerBufferBytes)),
      write_buffer_(std::make_unique<uint8_t[]>(kWriteBufferBytes)),
      read_buffer_(std::make_unique<uint8_t[]>(kReadChunkBytes)),
      demux_(slots_, owner, this) {}

std::unique_ptr<Port> Port::Open(int port_number, LinkEvents* owner) {
    std::unique_ptr<Port> port(new Port(owner));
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

std::unique_ptr<Port> Port::Attach(std::unique_ptr<serial::SerialLine> line, LinkEvents* owner) {
    std::unique_ptr<Port> port(new Port(owner));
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

std::unique_ptr<Port> Port::Attach(int fd, LinkEvents* owner) {
    return Attach(fd >= 0 ? serial::SerialLine::Adopt(fd) : nullptr, owner);
}

Port::~Port() {
    if (line_) line_->SignalClose();
    if (reader_.joinable()) {
        for (int i = 0; i < kReaderEndPolls && reader_running_.load(); ++i)
            std::this_thread::sleep_for(kReaderEndPoll);
        if (reader_running_.load()) debug::Output("Reader thread of the COM port is slow to end\n");
        reader_.join();
    }
    if (line_) line_->PurgeBuffers(serial::Purge::Both);
}

void Port::StartReader() {
    if (reader_.joinable() || !line_) return;
    reader_running_.store(true);
    reader_ = std::thread([this] {
        ReaderLoop();
        reader_running_.store(false, std::memory_order_release);
    });
}

void Port::ReaderLoop() {
    bool error_reported = false;
    while (!line_->CloseSignalled()) {
        const serial::WaitResult w = line_->WaitForInputOrClose(-1);
        if (w == serial::WaitResult::Closed) {
            line_->PurgeBuffers(serial::Purge::Both);
            return;
        }
        if (w == serial::WaitResult::Error) {
            if (!error_reported) debug::Output("COM port ERROR event was detected!!!!!!!!!!!!!!\n");
            error_reported = true;
            if (VideoMode()) demux_.MarkFrameCorrupt();
            std::this_thread::sleep_for(kErrorBackoff);
            continue;
        }
        if (w != serial::WaitResult::Input) continue;
        // Drain the input queue chunk by chunk.
        for (;;) {
            bool line_error = false;
            const long n = line_->ReadAvailable(read_buffer_.get(), kReadChunkBytes, &line_error);
            if (line_->CloseSignalled()) return;
            if (n < 0) {
                std::this_thread::sleep_for(kErrorBackoff);
                break;
            }
            if (n == 0) break;
            error_reported = false;
            const uint8_t* chunk = read_buffer_.get();
            const size_t count = static_cast<size_t>(n);
            Tap(kTapIncoming, chunk, count);
            if (VideoMode()) {
                demux_.BeginChunk(line_error);
                demux_.Feed(chunk, count);
            } else {
                Tap(kTapAnswer, chunk, count);
                AppendCommandModeBytes(chunk, count);
            }
        }
    }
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
    // Stale input must not be read as the answer: drop it before the count is cleared.
    if (!VideoMode() && line_) line_->PurgeBuffers(serial::Purge::Input);
    if (expected != 0) {
        std::lock_guard<std::mutex> lock(answer_mutex_);
        answer_count_ = 0;
    }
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
    answer_cv_.wait_for(lock, std::chrono::milliseconds(std::max(timeout_ms, 0)), complete);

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
    if (owner_ && (tap_mask_.load(std::memory_order_relaxed) & (1u << category))) owner_->Tap(category, bytes, count);
}

}  // namespace quorvex::link

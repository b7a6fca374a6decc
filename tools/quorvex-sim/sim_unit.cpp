#include "tools/quorvex-sim/sim_unit.h"

#include <algorithm>
#include <cstring>

#include "tools/quorvex-sim/unit_wire.h"

namespace quorvex::sim {
namespace {

StreamSettings ToStreamSettings(const SimOptions& o) {
    StreamSettings s;
    s.camera_cycle = o.camera_cycle;
    s.frame_limit = o.frames;
    s.snapshot_rate = o.snapshots;
    s.unit_command_rate = o.unit_commands;
    s.audio_rate = o.audio;
    s.drop_command_rate = o.drop_commands;
    return s;
}

FaultRates ToFaultRates(const SimOptions& o) {
    FaultRates r;
    r.bit_error_rate = o.bit_error_rate;
    r.drop_rate = o.drop_bytes;
    r.insert_rate = o.insert_bytes;
    return r;
}

}  // namespace

SimUnit::SimUnit(const SimOptions& options, std::unique_ptr<FrameSource> source, std::FILE* manifest, std::FILE* log)
    : options_(options),
      source_(std::move(source)),
      manifest_(manifest),
      log_(log),
      reader_([this](std::span<const uint8_t> b) { return commands_.MeasureRaw(state_, b); }),
      composer_(*source_, ToStreamSettings(options), options.seed),
      faults_(ToFaultRates(options), options.seed),
      baud_(options.baud) {
    state_.version = options.version;
    state_.password = options.password;
    if (manifest_) std::fputs("# sequence camera type bytes hash fate\n", manifest_);
}

SimUnit::~SimUnit() {
    if (manifest_) std::fflush(manifest_);
}

void SimUnit::Log(const char* what, std::span<const uint8_t> bytes) const {
    if (!log_) return;
    std::fprintf(log_, "quorvex-sim: %s:", what);
    const size_t shown = std::min<size_t>(bytes.size(), 48);
    for (size_t i = 0; i < shown; ++i) std::fprintf(log_, " %02X", bytes[i]);
    std::fputs(bytes.size() > shown ? " ...\n" : "\n", log_);
}

// ---- input ----

void SimUnit::Receive(const uint8_t* data, size_t count, Clock::time_point now) {
    reader_.Feed(data, count, now, *this);
}

void SimUnit::Tick(Clock::time_point now) { reader_.Expire(now, *this); }

void SimUnit::OnFramedRequest(std::span<const uint8_t> payload) {
    Log("request", payload);
    if (!commands_.HandleFramed(state_, payload, *this)) Log("unknown command, not answered", payload);
}

void SimUnit::OnRawExchange(std::span<const uint8_t> bytes) {
    Log("raw exchange", bytes);
    commands_.HandleRaw(state_, bytes, *this);
}

void SimUnit::OnRejected(const std::string& why, std::span<const uint8_t> bytes) { Log(why.c_str(), bytes); }

// ---- actions of the commands ----

void SimUnit::Answer(uint8_t code, std::span<const uint8_t> data) {
    std::vector<uint8_t> packet;
    AppendAnswerPacket(code, data.data(), data.size(), &packet);
    AnswerRaw(packet);
}

void SimUnit::AnswerRaw(std::span<const uint8_t> bytes) {
    if (options_.silent) {
        Log("silent, not answering", bytes);
        return;
    }
    Log(video_ ? "answer in stream" : "answer", bytes);
    if (video_) {
        composer_.QueueAnswer(bytes);
    } else {
        Queue(bytes.data(), bytes.size(), -1);
        AnswerEmitted();
    }
}

void SimUnit::StartStream() { video_ = true; }

void SimUnit::StopStream() {
    if (!video_) return;
    composer_.Stop(*this);
    video_ = false;
}

void SimUnit::SetLineSpeedAfterAnswer(uint32_t baud) {
    baud_after_answer_ = baud;
    // In command mode the answer is queued already; a silent unit has none to wait for. In
    // video mode it waits in the composer until its place in the stream comes.
    if (!video_ || options_.silent) AnswerEmitted();
}

void SimUnit::AnswerEmitted() {
    if (!baud_after_answer_) return;
    markers_.push_back(Marker{taken_ + Queued(), baud_after_answer_});
    baud_after_answer_ = 0;
}

// ---- the stream ----

void SimUnit::Queue(const uint8_t* bytes, size_t count, int64_t owner) {
    if (!faults_.Apply(bytes, count, &queue_) || owner < 0) return;
    const uint32_t sequence = uint32_t(owner);
    if (auto it = open_frames_.find(sequence); it != open_frames_.end()) it->second.spoiled = true;
    else spoiled_ahead_.insert(sequence);
}

void SimUnit::Emit(const uint8_t* bytes, size_t count, uint32_t owner) { Queue(bytes, count, owner); }

void SimUnit::FrameBegun(const ManifestEntry& entry) {
    ManifestEntry e = entry;
    if (spoiled_ahead_.erase(e.sequence)) e.spoiled = true;
    open_frames_[e.sequence] = e;
}

void SimUnit::FrameEnded(uint32_t sequence, bool cut) {
    auto it = open_frames_.find(sequence);
    if (it == open_frames_.end()) return;
    it->second.cut = cut;
    if (manifest_) {
        std::fputs(FormatManifestLine(it->second).c_str(), manifest_);
        std::fflush(manifest_);
    }
    open_frames_.erase(it);
    ++frames_ended_;
    if (options_.stall_every && !cut && frames_ended_ % options_.stall_every == 0)
        markers_.push_back(Marker{taken_ + Queued(), 0});
}

// ---- output ----

bool SimUnit::HasOutput(Clock::time_point now) const {
    if (now < stalled_until_) return false;
    return Queued() > 0 || (video_ && !composer_.Ended());
}

size_t SimUnit::TakeOutput(uint8_t* out, size_t max, Clock::time_point now) {
    if (now < stalled_until_ || max == 0) return 0;
    if (video_ && Queued() < max) composer_.Compose(max - Queued(), *this);
    size_t n = std::min(max, Queued());
    // Markers at the current offset take effect before the bytes behind them leave.
    while (!markers_.empty() && markers_.front().at <= taken_) {
        const Marker m = markers_.front();
        markers_.pop_front();
        if (m.baud) {
            baud_ = m.baud;
        } else {
            stalled_until_ = now + std::chrono::milliseconds(options_.stall_ms);
            return 0;
        }
    }
    if (!markers_.empty()) n = std::min<uint64_t>(n, markers_.front().at - taken_);
    if (n == 0) return 0;
    std::memcpy(out, queue_.data() + head_, n);
    head_ += n;
    taken_ += n;
    if (head_ == queue_.size()) {
        queue_.clear();
        head_ = 0;
    } else if (head_ > 65536 && head_ * 2 > queue_.size()) {
        queue_.erase(queue_.begin(), queue_.begin() + long(head_));
        head_ = 0;
    }
    // A speed change right behind these bytes applies to what follows them.
    while (!markers_.empty() && markers_.front().at <= taken_ && markers_.front().baud) {
        baud_ = markers_.front().baud;
        markers_.pop_front();
    }
    return n;
}

void SimUnit::DiscardOutput() {
    taken_ += Queued();
    queue_.clear();
    head_ = 0;
}

bool SimUnit::StreamEnded() const { return composer_.Ended() && Queued() == 0; }

}  // namespace quorvex::sim

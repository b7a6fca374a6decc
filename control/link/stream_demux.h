#pragma once
// Splits the video-mode byte stream into frames (into FrameSlots), in-stream answers (to an
// AnswerSink), unit commands, motion data and audio (to LinkEvents). Usable on its own: feed
// it captured bytes with Feed(); no thread, no line and no allocation after construction.
// Only one thread may call the non-const members; counters and slots are safe to read from
// others.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "control/link/frame_slots.h"
#include "control/link/link_events.h"
#include "control/link/wire_format.h"

namespace quorvex::link {

class StreamDemux {
public:
    // events and answers may be null (nothing is reported then). slots must outlive this.
    StreamDemux(FrameSlots& slots, LinkEvents* events, AnswerSink* answers);
    StreamDemux(const StreamDemux&) = delete;
    StreamDemux& operator=(const StreamDemux&) = delete;

    // Start of a chunk read from the line: remembers its line-error flag; a line error spoils
    // the frame and the packet being received.
    void BeginChunk(bool line_error);
    // Runs bytes through the state machine.
    void Feed(const uint8_t* data, size_t count);
    // The line reported an error event: the frame being received is dropped at its end.
    void MarkFrameCorrupt() { frame_corrupt_ = true; }
    // All state back to that of a new port (slot 2 current, counters kept).
    void Reset();

    // Categories (bit 1 << category) passed to LinkEvents::Tap; all by default.
    void SetTapMask(uint32_t mask) { tap_mask_.store(mask, std::memory_order_relaxed); }
    uint32_t TapMask() const { return tap_mask_.load(std::memory_order_relaxed); }

    // Statistics.
    int32_t FramesDropped() const { return frames_dropped_.load(std::memory_order_relaxed); }
    int32_t FramesStarted() const { return frames_started_.load(std::memory_order_relaxed); }
    void ResetFramesDropped() { frames_dropped_.store(0, std::memory_order_relaxed); }
    void ResetFramesStarted() { frames_started_.store(0, std::memory_order_relaxed); }

    // The six motion cells (4 bytes each).
    const uint8_t* MotionCell(int camera) const { return &motion_cells_[size_t(camera) * 4]; }

    // State, for tests and diagnostics.
    int64_t FramePosition() const { return frame_position_; }
    int64_t HeaderIndex() const { return header_index_; }
    int WordPhase() const { return word_phase_; }
    int32_t FrameLength() const { return frame_length_; }
    int Camera() const { return camera_; }
    uint8_t FrameType() const { return frame_type_; }
    int TwoPartCount() const { return two_part_count_; }
    bool FrameCorrupt() const { return frame_corrupt_; }
    bool DropNextFrame() const { return drop_next_frame_; }
    bool InPacket() const { return in_packet_; }

private:
    enum class Delimiter : uint8_t { None, FrameStart, Packet, FrameEnd };
    enum class PacketKind : uint8_t { UnitCommand, Answer, Audio };

    void PacketByte(uint8_t b);
    void DispatchPacket();
    void DispatchUnitCommand();
    void DelimiterTakesEffect();
    void StartFrameDelimiter();
    void EndFrameDelimiter();
    void StartNewFrame();
    void RunningProgress();
    void CompletionProgress();
    void Tap(int category, const uint8_t* bytes, size_t count) {
        if (events_ && (tap_mask_.load(std::memory_order_relaxed) & (1u << category))) events_->Tap(category, bytes, count);
    }

    FrameSlots& slots_;
    LinkEvents* events_;
    AnswerSink* answers_;
    std::atomic<uint32_t> tap_mask_{kTapAll};

    // Where video bytes go: the current slot's buffer, or null while it may not be written
    // (handed over, or no free slot when the frame began).
    uint8_t* store_ = nullptr;

    bool frame_corrupt_ = false;
    bool drop_next_frame_ = false;
    bool line_error_ = false;
    bool ignore_packet_ = false;
    int ff_run_ = 0;
    int saved_ff_count_ = 0;
    int zero_run_ = 0;
    int word_phase_ = 0;
    int64_t header_index_ = 0;
    int64_t frame_position_ = 0;
    int32_t frame_length_ = 0;
    int camera_ = 0;
    uint8_t frame_type_ = 0;
    uint8_t length_high_ = 0;
    int two_part_count_ = 0;
    Delimiter delimiter_ = Delimiter::None;

    bool in_packet_ = false;
    PacketKind packet_kind_ = PacketKind::Answer;
    int packet_length_ = 0;
    int packet_bytes_ = 0;     // payload bytes seen
    int packet_total_ = 0;     // length byte, payload and padding seen
    int stored_count_ = 0;
    bool length_received_ = false;
    std::array<uint8_t, 256> packet_{};

    std::array<uint8_t, kMotionCells * 4> motion_cells_{};
    std::atomic<int32_t> frames_dropped_{0};
    std::atomic<int32_t> frames_started_{0};
};

}  // namespace quorvex::link

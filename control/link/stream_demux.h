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
    ~StreamDemux();  // says the debug lines still pending

    // Start of a chunk read from the line: remembers its line-error flag; a line error spoils
    // the frame and the packet being received.
    void BeginChunk(bool line_error);
    // Runs bytes through the state machine.
    void Feed(const uint8_t* data, size_t count);
    // The line reported an error event: the frame being received is dropped at its end.
    void MarkFrameCorrupt() { frame_.corrupt = true; }
    // All state back to that of a new port (slot 2 current, counters kept).
    void Reset();
    // Bytes dropped one by one (past the frame buffer, or from a packet after a line error)
    // are said on the debug channel once, when their frame or packet ends; this says them now,
    // for a stream that stops in the middle of one.
    void FlushDebugLines();

    // Categories (bit 1 << category) passed to LinkEvents::Tap; all by default.
    void SetTapMask(uint32_t mask) { tap_mask_.store(mask, std::memory_order_relaxed); }
    uint32_t TapMask() const { return tap_mask_.load(std::memory_order_relaxed); }

    // Coded data inside a frame takes a shortcut that does what the byte-by-byte steps would;
    // off, every byte takes those steps (the reference the shortcut is tested against).
    void SetPlainRunShortcut(bool on) { plain_run_shortcut_ = on; }

    // Statistics.
    int32_t FramesDropped() const { return frames_dropped_.load(std::memory_order_relaxed); }
    int32_t FramesStarted() const { return frames_started_.load(std::memory_order_relaxed); }
    void ResetFramesDropped() { frames_dropped_.store(0, std::memory_order_relaxed); }
    void ResetFramesStarted() { frames_started_.store(0, std::memory_order_relaxed); }

    // The six motion cells (4 bytes each).
    const uint8_t* MotionCell(int camera) const { return &motion_cells_[size_t(camera) * 4]; }

    // State, for tests and diagnostics.
    int64_t FramePosition() const { return frame_.position; }
    int64_t HeaderIndex() const { return frame_.header_index; }
    int WordPhase() const { return frame_.word_phase; }
    int32_t FrameLength() const { return frame_.length; }
    int Camera() const { return frame_.camera; }
    uint8_t FrameType() const { return frame_.type; }
    int TwoPartCount() const { return frame_.two_part_count; }
    bool FrameCorrupt() const { return frame_.corrupt; }
    bool DropNextFrame() const { return frame_.drop_next; }
    bool InPacket() const { return packet_.active; }

private:
    // The delimiter whose marker was seen; it takes effect on its third 0x00.
    enum class Delimiter : uint8_t { None, FrameStart, UnitCommand, Answer, Audio, FrameEnd };
    static const std::array<Delimiter, 256> kMarkerDelimiter;
    // What is left to do for a video byte once it was scanned.
    enum class VideoStep : uint8_t { Store, StoreAndEndFrame, Skip };

    // Video bytes: delimiter recognition, the header, and where the frame stands.
    struct FrameScan {
        int word_phase = 0;  // 1 to 4 within a 32-bit word once counted
        int64_t header_index = 0;
        int64_t position = 0;
        int ff_run = 0;
        int saved_ff_count = 0;  // the run before a packet delimiter, given back after its packet
        int zero_run = 0;
        Delimiter pending = Delimiter::None;
        bool corrupt = false;
        bool drop_next = false;
        int32_t length = 0;  // announced, in bytes
        int camera = 0;
        uint8_t type = 0;
        uint8_t length_high = 0;
        int two_part_count = 0;
        int64_t overflow_bytes = 0;  // dropped past the buffer, not yet said
    };

    // The in-stream packet being collected.
    struct PacketScan {
        bool active = false;
        Delimiter kind = Delimiter::Answer;
        bool ignore = false;  // a line error spoiled it
        bool length_received = false;
        int length = 0;
        int payload_seen = 0;
        int total = 0;  // length byte, payload and padding seen
        int stored = 0;
        int ignored_bytes = 0;  // payload dropped, not yet said
    };

    size_t PlainVideoBytes(const uint8_t* data, size_t count, bool tap);
    VideoStep ScanVideoByte(uint8_t b);
    void CaptureHeader(uint8_t b);
    VideoStep DelimiterTakesEffect();
    bool RecogniseMarker(uint8_t b);
    void StoreVideoByte(uint8_t b, bool tap);
    void PacketByte(uint8_t b);
    void DispatchPacket();
    void DispatchUnitCommand();
    void StartFrameDelimiter();
    void EndFrameDelimiter();
    void StartNewFrame();
    void RunningProgress();
    void CompletionProgress();
    bool Tapping(int category) const {
        return events_ && (tap_mask_.load(std::memory_order_relaxed) & (1u << category));
    }
    void Tap(int category, const uint8_t* bytes, size_t count) {
        if (Tapping(category)) events_->Tap(category, bytes, count);
    }

    FrameSlots& slots_;
    LinkEvents* events_;
    AnswerSink* answers_;
    std::atomic<uint32_t> tap_mask_{kTapAll};

    // Where video bytes go: the current slot's buffer, or null while it may not be written
    // (handed over, or no free slot when the frame began).
    uint8_t* store_ = nullptr;
    bool line_error_ = false;  // of the chunk being fed
    bool plain_run_shortcut_ = true;
    FrameScan frame_;
    PacketScan packet_;
    std::array<uint8_t, 256> packet_bytes_{};

    std::array<uint8_t, kMotionCells * 4> motion_cells_{};
    std::atomic<int32_t> frames_dropped_{0};
    std::atomic<int32_t> frames_started_{0};
};

}  // namespace quorvex::link

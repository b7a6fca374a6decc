#pragma once
// Composes the video-mode stream: frames from a frame source as whole 32-bit words, with
// in-stream packets (answers, unit commands, audio) between frames and between the words of a
// frame. Answers and the unit's own unit commands go at the next word where a packet may
// stand; random unit commands and audio are scattered; a drop-frame command is sent only
// inside a frame, which it spoils. Which frame comes next is the planner's choice; ready
// frames (stored snapshots, previews) go before it.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <span>
#include <vector>

#include "tools/quorvex-sim/camera_frame_source.h"
#include "tools/quorvex-sim/sim_manifest.h"
#include "tools/quorvex-sim/sim_random.h"

namespace quorvex::sim {

struct StreamSettings {
    uint64_t frame_limit = 0;                         // 0: no limit
    double snapshot_rate = 0;                         // share of frames sent as two-part snapshots
    double unit_command_rate = 0;                     // per frame: a random sensor, motion or error report
    double audio_rate = 0;                            // per frame: an audio packet
    double drop_command_rate = 0;                     // per frame: a drop-frame command inside it
};

// Receives what the composer produces, in order.
class StreamSink {
public:
    virtual ~StreamSink() = default;
    // Stream bytes; owner is the sequence number of the frame they belong to, or of the frame
    // they precede when they lie between frames.
    virtual void Emit(const uint8_t* bytes, size_t count, uint32_t owner) = 0;
    virtual void FrameBegun(const ManifestEntry& entry) = 0;
    virtual void FrameEnded(uint32_t sequence, bool cut) = 0;
    // A queued answer has just been emitted.
    virtual void AnswerEmitted() = 0;
};

// Decides the next live frame: camera, picture settings and time. False when none is due now.
class FramePlanner {
public:
    virtual ~FramePlanner() = default;
    virtual bool PlanFrame(FrameRequest* request) = 0;
};

// What the composer has put into the stream so far.
struct StreamCounts {
    uint64_t unit_commands[5] = {};  // by code 0 to 4 (1 sensor, 2 drop frame, 3 error, 4 motion)
    uint64_t audio = 0;
    uint64_t answers = 0;
};

class StreamComposer {
public:
    StreamComposer(FrameSource& source, FramePlanner& planner, StreamSettings settings, uint64_t seed);

    // The payload (an answer packet or a raw answer) goes into the stream at the next word
    // where a packet may stand.
    void QueueAnswer(std::span<const uint8_t> payload);
    // A unit command (AA, code, data) likewise.
    void QueueUnitCommand(std::span<const uint8_t> payload);
    // A ready frame goes out before the next planned one.
    void QueueFrame(const SourceFrame& frame, int camera);
    // Composes about want bytes (whole words; more when a packet must stay whole). Returns the
    // count composed: 0 once the frame limit is reached and nothing is queued.
    size_t Compose(size_t want, StreamSink& sink);
    // The stream stops: queued answers go out now, the frame under way is abandoned.
    void Stop(StreamSink& sink);

    bool LimitReached() const { return settings_.frame_limit && frames_begun_ >= settings_.frame_limit; }
    bool Ended() const { return LimitReached() && !in_frame_ && packets_.empty(); }
    // Something is under way or waiting: a frame, a packet or a ready frame.
    bool Busy() const { return in_frame_ || !packets_.empty() || (!ready_.empty() && !LimitReached()); }
    size_t ReadyFrames() const { return ready_.size(); }
    uint64_t FramesBegun() const { return frames_begun_; }
    const StreamCounts& Counts() const { return counts_; }

    // Packets never stand before this offset of a part (its delimiter and header words), so
    // the receiver's header capture sees only header bytes.
    static constexpr size_t kHeaderZone = 20;

private:
    struct Packet {
        uint8_t marker;
        std::vector<uint8_t> payload;
    };
    struct Ready {
        SourceFrame frame;
        int camera;
    };
    struct Planned {
        size_t offset;
        uint8_t marker;
        std::vector<uint8_t> payload;
    };
    void BeginFrame(StreamSink& sink);
    // At a random word of the frame from not_before on, or (may_precede) just before the frame.
    void PlanPacket(uint8_t marker, std::vector<uint8_t> payload, bool may_precede, std::vector<uint8_t>* before,
                    size_t not_before = 0);
    bool PacketAllowedAt(size_t offset) const;
    size_t NextAllowed(size_t offset) const;  // frame size when none is left
    size_t EmitPackets(StreamSink& sink, uint32_t owner);
    std::vector<uint8_t> RandomUnitCommand(int camera);
    void CountPacket(uint8_t marker, const std::vector<uint8_t>& payload);

    FrameSource& source_;
    FramePlanner& planner_;
    StreamSettings settings_;
    Random random_;
    std::deque<Packet> packets_;
    std::deque<Ready> ready_;

    bool in_frame_ = false;
    SourceFrame frame_;
    uint32_t sequence_ = 0;  // of the frame under way, or of the next one between frames
    size_t position_ = 0;
    std::vector<Planned> planned_;  // sorted by offset
    size_t next_planned_ = 0;
    uint64_t frames_begun_ = 0;
    std::vector<uint8_t> scratch_;
    StreamCounts counts_;
};

}  // namespace quorvex::sim

/*
 * Feeds a byte stream to the link's demultiplexer in 512-byte chunks and copies each busy frame
 * slot out as a ReceivedFrame before releasing it, so the demultiplexer is not left short of free
 * slots. Unit commands, motion cells and replaced answers arrive through the LinkEvents and
 * AnswerSink callbacks and are appended to public vectors, which tests read and may clear between
 * steps. Drain runs after every chunk and again whenever a progress callback reports data and max
 * both zero.
 */
#pragma once
// The PC's side of the stream for tests: the link's demultiplexer and frame slots, every slot
// taken out as soon as it fills, unit commands, motion data and answers recorded.
#include <array>
#include <cstdint>
#include <vector>

#include "control/link/frame_slots.h"
#include "control/link/link_events.h"
#include "control/link/stream_demux.h"

namespace quorvex::sim::testing {

// Words hold the frame's bytes most significant first: Byte(i) takes word i/4 and shifts right by
// 24 - 8*(i%4), so byte 13 is bits 23..16 of word 3. Bytes past the end read as 0, so a frame
// shorter than 17 bytes reports type 0, and one shorter than 14 bytes reports camera 0.
struct ReceivedFrame {
    std::vector<uint32_t> words;
    int camera() const { return int(Byte(13) >> 4); }
    int type() const { return Byte(16); }
    uint8_t Byte(size_t i) const { return i / 4 < words.size() ? uint8_t(words[i / 4] >> (24 - 8 * (i % 4))) : 0; }
};

struct UnitCommand {
    int code;
    int32_t value;
    int count;
};

struct Motion {
    int camera_byte;
    uint32_t value;
};

class StreamReceiver : public link::LinkEvents, public link::AnswerSink {
public:
    StreamReceiver() : demux_(slots_, this, this) {}

    void Feed(const std::vector<uint8_t>& bytes) {
        // Each piece is its own chunk without a line error, and the last piece may be shorter:
        // 1300 bytes go in as 512, 512 and 276.
        for (size_t at = 0; at < bytes.size(); at += 512) {
            demux_.BeginChunk(false);
            demux_.Feed(bytes.data() + at, std::min<size_t>(512, bytes.size() - at));
            Drain();
        }
    }
    void Drain() {
        for (int k = 0; k < link::FrameSlots::kCount; ++k)
            if (slots_.Busy(k)) {
                // The words are copied before ReleaseSlot, because the slot may be filled again by
                // the next chunk.
                frames.push_back(ReceivedFrame{std::vector<uint32_t>(slots_.Words(k), slots_.Words(k) + slots_.WordCount(k))});
                slots_.ReleaseSlot(k);
            }
    }
    std::vector<ReceivedFrame> OfType(int type) const {
        std::vector<ReceivedFrame> out;
        for (const auto& f : frames)
            if (f.type() == type) out.push_back(f);
        return out;
    }

    // A progress report with data and max both zero is a point at which the filled slots are taken
    // out.
    void ProgressData2(int32_t, int32_t data, int32_t max) override {
        if (data == 0 && max == 0) Drain();
    }
    void CommandFromQX(int32_t code, int32_t value, int32_t count) override { commands.push_back({code, value, count}); }
    // The first four bytes of the cell are read as a little-endian value; the top byte is widened
    // to uint32_t before the 24-bit shift, so a byte of 0x80 or more does not shift into an int's
    // sign bit.
    void MotionEvent(int32_t camera, const uint8_t* cell, int32_t) override {
        motion.push_back({camera, uint32_t(cell[0] | cell[1] << 8 | cell[2] << 16 | uint32_t(cell[3]) << 24)});
    }
    void ReplaceAnswer(const uint8_t* payload, size_t count) override { answers.emplace_back(payload, payload + count); }

    std::vector<ReceivedFrame> frames;
    std::vector<UnitCommand> commands;
    std::vector<Motion> motion;
    std::vector<std::vector<uint8_t>> answers;

private:
    link::FrameSlots slots_;
    link::StreamDemux demux_;
};

}  // namespace quorvex::sim::testing

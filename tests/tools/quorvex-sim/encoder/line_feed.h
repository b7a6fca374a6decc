#pragma once
// Runs line bytes through the link's demultiplexer, as the port's reader thread does, and
// gives back what the decoder would get: the words of the handed-over frame slot.
#include <cstdint>
#include <vector>

#include "control/link/frame_slots.h"
#include "control/link/stream_demux.h"

namespace quorvex::encoder::testing {

struct Delivery {
    int slots_handed_over = 0;
    int frames_dropped = 0;
    int frames_started = 0;
    std::vector<uint32_t> words;  // of the first handed-over slot
};

inline Delivery ThroughLink(const std::vector<uint8_t>& line) {
    link::FrameSlots slots;
    link::StreamDemux demux(slots, nullptr, nullptr);
    demux.BeginChunk(false);
    demux.Feed(line.data(), line.size());
    Delivery d;
    d.frames_dropped = demux.FramesDropped();
    d.frames_started = demux.FramesStarted();
    for (int k = 0; k < link::FrameSlots::kCount; ++k) d.slots_handed_over += slots.Busy(k) ? 1 : 0;
    const int k = slots.FirstBusy();
    if (k >= 0) d.words.assign(slots.Words(k), slots.Words(k) + slots.WordCount(k));
    return d;
}

// Word i of the line as the decoder reads it: line bytes 4i..4i+3, the first most significant.
inline uint32_t LineWord(const std::vector<uint8_t>& line, size_t i) {
    return uint32_t(line[4 * i]) << 24 | uint32_t(line[4 * i + 1]) << 16 | uint32_t(line[4 * i + 2]) << 8 |
           line[4 * i + 3];
}

// Every run of four or more 0xFF bytes must end in a delimiter: its last four bytes start a
// word and are followed by a frame marker or a block code. Returns the offset of the first
// offending run, or -1.
inline long StrayFFRun(const std::vector<uint8_t>& line) {
    size_t i = 0;
    while (i < line.size()) {
        if (line[i] != 0xFF) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < line.size() && line[end] == 0xFF) ++end;
        const size_t run = end - i;
        if (run >= 4) {
            const bool aligned = (end - 4) % 4 == 0;
            const uint8_t next = end < line.size() ? line[end] : 0;
            const bool marker = next == 0x40 || next == 0x41 || next == 0x44 || (next >= 0x81 && next <= 0x84) ||
                                next == 0x8F;
            if (run > 7 || !aligned || !marker) return static_cast<long>(i);
        }
        i = end;
    }
    return -1;
}

}  // namespace quorvex::encoder::testing

/*
 * Builds the words of one decoder frame slot from raw line bytes. It feeds the bytes through a
 * link demultiplexer over a fresh set of frame slots and copies out the first busy slot.
 * EncodedSlot runs the simulator's scene encoder first and sends its output through the same path.
 */
#include "tests/control/decoder/encoded_slot.h"

#include "control/link/frame_slots.h"
#include "control/link/stream_demux.h"
#include "tools/quorvex-sim/encoder/scene.h"

namespace quorvex::decoder::testing {

std::vector<uint32_t> SlotWords(const std::vector<uint8_t>& line_bytes) {
    link::FrameSlots slots;
    link::StreamDemux demux(slots, nullptr, nullptr);
    demux.BeginChunk(false);
    demux.Feed(line_bytes.data(), line_bytes.size());
    const int k = slots.FirstBusy();
    // No busy slot means the bytes completed no frame.
    if (k < 0) return {};
    // The slots are local to this call, so their words are copied into the returned vector.
    return std::vector<uint32_t>(slots.Words(k), slots.Words(k) + slots.WordCount(k));
}

std::vector<uint32_t> EncodedSlot(const encoder::FrameParams& p, double seconds) {
    return SlotWords(encoder::EncodeSceneFrame(p, seconds));
}

}  // namespace quorvex::decoder::testing

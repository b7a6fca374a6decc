#pragma once
// Test and benchmark support: frames as the decoder receives them. The simulator's encoder
// makes a scene frame; the link's demultiplexer stores it in a frame slot; these are that
// slot's words. Allocates per call.
#include <cstdint>
#include <vector>

#include "tools/quorvex-sim/encoder/frame_encoder.h"

namespace quorvex::decoder::testing {

// The slot words of one frame on the line, as the demultiplexer stores them; empty when the
// bytes complete no frame.
std::vector<uint32_t> SlotWords(const std::vector<uint8_t>& line_bytes);

// The slot words of the encoder's scene frame for p at the time of day (seconds after
// midnight); empty when the encoder refuses p.
std::vector<uint32_t> EncodedSlot(const encoder::FrameParams& p, double seconds);

}  // namespace quorvex::decoder::testing

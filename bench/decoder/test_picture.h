#pragma once
// The picture every benchmark of this program works on: an encoded scene frame as the link
// hands it to the decoder, and the picture our decoder makes of it (for the yardsticks).
#include <cstdint>
#include <vector>

namespace quorvex::bench {

// Rows top-down, three bytes per pixel in red, green, blue order.
struct RgbImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb;
};

// Frame slot words of the scene at a typical live quality; empty when the encoder failed.
std::vector<uint32_t> EncodedSlot(int frame_type, int scale_level);

// The picture decoded from a slot (one field, or the two of a full-size picture); empty when
// decoding failed.
RgbImage DecodedPicture(const std::vector<uint32_t>& slot);

}  // namespace quorvex::bench

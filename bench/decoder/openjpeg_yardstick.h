#pragma once
// Yardstick: OpenJPEG coding and decoding a lossy JPEG 2000 codestream (irreversible 9/7
// wavelet, irreversible colour transform) in memory.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "bench/decoder/test_picture.h"

namespace quorvex::bench {

// A single-layer codestream of about target_bytes; empty on failure.
std::vector<uint8_t> EncodeJpeg2000(const RgbImage& image, size_t target_bytes);

// Decodes a codestream into bottom-up blue-green-red rows of the given pitch. False on
// failure or when the picture does not fit.
bool DecodeJpeg2000(const std::vector<uint8_t>& codestream, uint8_t* buffer, int pitch, int max_height);

}  // namespace quorvex::bench

#pragma once
// Yardstick: libjpeg-turbo compressing and decompressing a baseline 4:2:2 JPEG in memory.
#include <cstdint>
#include <vector>

#include "bench/decoder/test_picture.h"

namespace quorvex::bench {

// Baseline JPEG, luma sampled 2 x 1 (4:2:2), at the given quality; empty on failure.
std::vector<uint8_t> EncodeJpeg(const RgbImage& image, int quality);

// Decodes JPEGs into bottom-up blue-green-red rows of the given pitch, as our pictures are
// laid out. One decompressor object, reused.
class JpegDecoder {
public:
    JpegDecoder();
    ~JpegDecoder();
    JpegDecoder(const JpegDecoder&) = delete;
    JpegDecoder& operator=(const JpegDecoder&) = delete;

    // False on a libjpeg error or when the picture does not fit.
    bool Decode(const std::vector<uint8_t>& jpeg, uint8_t* buffer, int pitch, int max_height);

private:
    struct State;
    State* state_;
};

}  // namespace quorvex::bench

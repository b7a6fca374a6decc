#pragma once
// quorvex-cli decode CAPTURE -o PICTURE.bmp [--standard pal|ntsc]
//
// CAPTURE holds one frame as its bytes came on the line in video mode, from the first byte of
// the start-of-frame delimiter through the end-of-frame delimiter (both parts of a full-size
// snapshot included). The bytes run through the stream demultiplexer into a frame slot, as
// live frames do, and the slot through the wavelet decoder into a live or snapshot picture
// buffer; the buffer is written as a 24-bit BMP exactly as it stands.
#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

#include "control/decoder/picture_output.h"

namespace quorvex::cli {

// Picture buffer sizes of a camera.
constexpr size_t kLivePictureBytes = 360 * 288 * 3;
constexpr size_t kSnapshotPictureBytes = 1'245'184;

struct DecodedPicture {
    decoder::BitmapInfoHeader header;
    std::vector<uint8_t> buffer;  // the live or snapshot picture buffer, whole
    size_t row_bytes = 0;         // bytes of buffer holding the picture's rows
    int camera = 0;
    int frame_type = 0;
    int scale_level = 0;
};

// Runs captured line bytes through the demultiplexer and the decoder. False with a message
// (the decoder's own lines included) when no picture came out.
bool DecodeCapture(const std::vector<uint8_t>& capture, uint8_t standard_code, DecodedPicture& picture,
                   std::string& message);

// The command; args are the words after "decode". Returns the exit status.
int RunDecode(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

extern const char kDecodeUsage[];

}  // namespace quorvex::cli

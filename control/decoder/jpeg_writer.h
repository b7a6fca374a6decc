#pragma once
// Baseline JPEG files through libjpeg (the IJG 6 interface): top-down rows of red, green, blue.
#include <cstdint>
#include <string>

namespace quorvex::decoder {

// Writes width x height pixels (row r at rgb + r * pitch) at quality (baseline tables) into
// path. On failure shows the box of the failure ("JpegFile :\nCan't open <path>\n" titled
// "Error", or the library's message titled "JPEG Fatal Error") and returns false; a partly
// written file is closed.
bool WriteJpegFile(const std::string& path, const uint8_t* rgb, int width, int height, int pitch, int quality);

}  // namespace quorvex::decoder

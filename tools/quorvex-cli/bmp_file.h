#pragma once
// Writes a bottom-up 24-bit picture buffer with its bitmap information header as a BMP file.
#include <cstddef>
#include <cstdint>
#include <string>

#include "control/decoder/picture_output.h"

namespace quorvex::cli {

// The file holds the 14-byte file header, the information header as given and the rows as
// they stand in the buffer (pitch bytes each, padding included). False when the file cannot
// be written; error then says why.
bool WriteBmpFile(const std::string& path, const decoder::BitmapInfoHeader& header,
                  const uint8_t* rows, size_t row_bytes, std::string& error);

}  // namespace quorvex::cli

#pragma once
// Baseline JPEG files through libjpeg (the IJG 6 interface): top-down rows of red, green, blue.
#include <cstdint>
#include <string>
#include <vector>

namespace quorvex::decoder {

// How saving a picture as a JPEG file ended (the writer below and PictureSaver).
enum class SaveResult {
    kSaved,        // written (Prepare: the canvas holds the picture)
    kNoPicture,    // no such camera, or its buffer never received a picture
    kNoCanvas,     // the save buffer could not be allocated
    kTooLarge,     // larger than the 720 x 576 canvas
    kNoFolder,     // the file could not be created, nor its folder
    kCannotOpen,   // the file could not be opened for writing
    kWriteFailed,  // the JPEG library failed, or the file could not be closed
};

// Writes width x height pixels (row r at rgb + r * pitch) at quality (baseline tables) into
// path. On failure shows the box of the failure ("JpegFile :\nCan't open <path>\n" titled
// "Error": kCannotOpen, or the library's message titled "JPEG Fatal Error": kWriteFailed);
// a partly written file is closed.
SaveResult WriteJpegFile(const std::string& path, const uint8_t* rgb, int width, int height, int pitch, int quality);

// The same JPEG in memory: *out holds the whole file on success. A library failure shows the
// same box as the file writer and leaves *out untouched.
bool EncodeJpeg(const uint8_t* rgb, int width, int height, int pitch, int quality, std::vector<uint8_t>* out);

}  // namespace quorvex::decoder

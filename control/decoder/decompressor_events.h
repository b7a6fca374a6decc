#pragma once
// What the decompressor tells its owner (the control turns each call into its event). Calls
// come on the decompressor thread inside the image lock; the buffers and texts belong to the
// decompressor and are valid during the call only.
#include <cstdint>

namespace quorvex::decoder {

class DecompressorEvents {
public:
    virtual ~DecompressorEvents() = default;
    // A live picture of the camera's expected scale level; compressed_size in bytes.
    virtual void Decompressed(int32_t camera, const uint8_t* frame, int32_t compressed_size) = 0;
    // A snapshot picture (a full-size one after its second field); time "hh:mm:ss" and
    // date_time "<date>, <time>" of the snapshot's time stamp.
    virtual void DecompressedFoto(int32_t camera, const uint8_t* frame, int32_t compressed_size,
                                  int32_t scale_level, const char* time, const char* date_time) = 0;
    // A thumbnail (always 45 pixels wide) of the snapshot with that file number.
    virtual void DecompressedPreview(int32_t camera, const uint8_t* frame, int32_t file_number,
                                     int32_t original_scale_level, int32_t memory_end) = 0;
};

}  // namespace quorvex::decoder

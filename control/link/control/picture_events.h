#pragma once
// Where the decompressor delivers its pictures: the control turns each call into its event.
// Buffers belong to the decompressor and are valid during the call only.
#include <cstdint>

namespace quorvex::control {

class PictureEvents {
public:
    virtual ~PictureEvents() = default;
    virtual void Decompressed(int32_t camera, const uint8_t* frame, int32_t compressed_size) = 0;
    virtual void DecompressedFoto(int32_t camera, const uint8_t* frame, int32_t compressed_size,
                                  int32_t scale_level, const char* time, const char* date_time) = 0;
    virtual void DecompressedPreview(int32_t camera, const uint8_t* frame, int32_t file_number,
                                     int32_t original_scale_level, int32_t memory_end) = 0;
};

}  // namespace quorvex::control

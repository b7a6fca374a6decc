#pragma once
// YCbCr planes to 24-bit bottom-up pictures: colour conversion with its range check and clamp,
// progressive pictures and the two interlaced fields of a full frame.
#include <cstddef>
#include <cstdint>

#include "control/decoder/band_geometry.h"
#include "control/decoder/decode_error.h"

namespace quorvex::decoder {

// The 40-byte device-independent bitmap header, as laid out in memory and in BMP files.
#pragma pack(push, 1)
struct BitmapInfoHeader {
    uint32_t biSize = 40;
    int32_t biWidth = 0;
    int32_t biHeight = 0;  // positive: rows bottom-up
    uint16_t biPlanes = 1;
    uint16_t biBitCount = 24;
    uint32_t biCompression = 0;
    uint32_t biSizeImage = 0;  // width x height x 3 (padding not counted)
    int32_t biXPelsPerMeter = 0;
    int32_t biYPelsPerMeter = 0;
    uint32_t biClrUsed = 0;
    uint32_t biClrImportant = 0;
};
struct RgbQuad {
    uint8_t blue = 255;
    uint8_t green = 255;
    uint8_t red = 255;
    uint8_t reserved = 0;
};
// The header as kept per camera: followed by one white palette entry.
struct PictureHeader {
    BitmapInfoHeader info;
    RgbQuad palette;
};
#pragma pack(pop)
static_assert(sizeof(BitmapInfoHeader) == 40);

BitmapInfoHeader MakePictureHeader(const FieldLayout& layout);
// Bytes per row: 3 x width padded to a multiple of 4.
constexpr int RowPitch(int width) { return (3 * width + 3) & ~3; }

struct Rgb {
    float red, green, blue;
};

// One YCbCr triple to RGB floats. Throws DecodeError 9 when R, G or B lies outside -255..511.
Rgb ConvertPixel(float y, float cb, float cr);
// Rounds half to even and clamps to 1..254.
uint8_t ClampToByte(float value);

enum class PictureStatus : int {
    kWritten = 0,
    kNoBuffer = -1,          // missing, or too small for the layout
    kColourError = kColourOutOfRange,  // the field is dropped; its line was printed
};

// Progressive picture of the layout's width x height into a bottom-up buffer, from the plane
// buffer after InverseTransform (the picture where the layout's picture_offset says). Padding
// bytes are left as they are.
PictureStatus WritePicture(const FieldLayout& layout, const float* planes, uint8_t* buffer,
                           size_t buffer_size);

// One field (index 0 or 1) of a full frame into every other row; the field's parity depends
// on the standard. Only for layouts of scale level 0.
PictureStatus WriteField(const FieldLayout& layout, const float* planes, int field_index,
                         uint8_t* buffer, size_t buffer_size);

// The same pictures from the planes after InverseTransformStages: the transform's last stage
// runs row by row (SynthesisePictureRows), each row converted while it is in the cache.
// WritePictureFromStages is for scale levels 1 to 4 (level 5 has no stage).
PictureStatus WriteFieldFromStages(const FieldLayout& layout, float* planes, int field_index, uint8_t* buffer,
                                   size_t buffer_size);
PictureStatus WritePictureFromStages(const FieldLayout& layout, float* planes, uint8_t* buffer, size_t buffer_size);

}  // namespace quorvex::decoder

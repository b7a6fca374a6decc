#include "control/decoder/picture_output.h"

#include <algorithm>
#include <cmath>

#include "control/decoder/decode_error.h"

namespace quorvex::decoder {

BitmapInfoHeader MakePictureHeader(const FieldLayout& layout) {
    BitmapInfoHeader h;
    h.biWidth = layout.width;
    h.biHeight = layout.height;
    h.biSizeImage = static_cast<uint32_t>(layout.width * layout.height * 3);
    return h;
}

Rgb ConvertPixel(float y, float cb, float cr) {
    const double luma = ((static_cast<double>(y) + 114.0) * 0.883) * 1.164;
    const double red = luma + 1.596 * cr;
    const double green = luma - 0.391 * cb - 0.813 * cr;
    const double blue = luma + 2.0 * cb;
    for (double v : {red, green, blue}) {
        if (!(v >= -255.0 && v <= 511.0)) throw DecodeError{kColourOutOfRange, 0};
    }
    return Rgb{static_cast<float>(red), static_cast<float>(green), static_cast<float>(blue)};
}

uint8_t ClampToByte(float value) {
    const long v = std::lrint(value);  // the default rounding mode: half to even
    return static_cast<uint8_t>(std::clamp(v, 1L, 254L));
}

namespace {

// Converts picture row i of the planes into one row of bytes (blue, green, red).
void ConvertRow(const FieldLayout& layout, const float* planes, int i, uint8_t* out) {
    const float* luma = planes + layout.plane_offset[kLuma] + static_cast<size_t>(i) * layout.luma_stride;
    const float* cb = planes + layout.plane_offset[kBlue] + static_cast<size_t>(i) * layout.chroma_stride;
    const float* cr = planes + layout.plane_offset[kRed] + static_cast<size_t>(i) * layout.chroma_stride;
    for (int x = 0; x < layout.width; ++x) {
        const Rgb rgb = ConvertPixel(luma[x], cb[x / 2], cr[x / 2]);
        out[3 * x] = ClampToByte(rgb.blue);
        out[3 * x + 1] = ClampToByte(rgb.green);
        out[3 * x + 2] = ClampToByte(rgb.red);
    }
}

bool Fits(const FieldLayout& layout, const uint8_t* buffer, size_t buffer_size) {
    return buffer != nullptr && layout.width > 0 &&
           buffer_size >= static_cast<size_t>(layout.pitch) * layout.height;
}

}  // namespace

PictureStatus WritePicture(const FieldLayout& layout, const float* planes, uint8_t* buffer,
                           size_t buffer_size) {
    if (planes == nullptr || !Fits(layout, buffer, buffer_size)) return PictureStatus::kNoBuffer;
    try {
        for (int i = 0; i < layout.height; ++i) {
            ConvertRow(layout, planes, i, buffer + static_cast<size_t>(layout.height - 1 - i) * layout.pitch);
        }
    } catch (const DecodeError& error) {
        PrintDecodeError(error);
        return PictureStatus::kColourError;
    }
    return PictureStatus::kWritten;
}

PictureStatus WriteField(const FieldLayout& layout, const float* planes, int field_index,
                         uint8_t* buffer, size_t buffer_size) {
    if (planes == nullptr || layout.scale_level != 0 || (field_index != 0 && field_index != 1) ||
        !Fits(layout, buffer, buffer_size)) {
        return PictureStatus::kNoBuffer;
    }
    // The 576-line system sends the field of the odd memory rows first, the 486-line the even.
    const int parity = layout.pal ? 1 - field_index : field_index;
    const int rows = layout.height / 2;
    try {
        for (int i = 0; i < rows; ++i) {
            const int memory_row = parity + 2 * (rows - 1 - i);
            ConvertRow(layout, planes, i, buffer + static_cast<size_t>(memory_row) * layout.pitch);
        }
    } catch (const DecodeError& error) {
        PrintDecodeError(error);
        return PictureStatus::kColourError;
    }
    return PictureStatus::kWritten;
}

}  // namespace quorvex::decoder

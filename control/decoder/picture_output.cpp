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

namespace {

// The conversion of one pixel, shared by ConvertPixel and the row converter.
inline Rgb ToRgb(float y, float cb, float cr) {
    const float luma = ((y + 114.0f) * 0.883f) * 1.164f;
    return Rgb{luma + 1.596f * cr, luma - 0.391f * cb - 0.813f * cr, luma + 2.0f * cb};
}

inline bool InRange(float v) { return v >= -255.0f && v <= 511.0f; }

// Half to even, for |v| < 2^22 (the range check comes first): adding and taking away 1.5 x 2^23
// leaves the value rounded in the default rounding mode, and vectorises where lrint does not.
inline float RoundHalfEven(float v) {
    constexpr float kMagic = 12582912.0f;
    return (v + kMagic) - kMagic;
}

inline uint8_t ToByte(float v) {
    const float r = RoundHalfEven(v);
    return static_cast<uint8_t>(static_cast<int>(r < 1.0f ? 1.0f : (r > 254.0f ? 254.0f : r)));
}

}  // namespace

Rgb ConvertPixel(float y, float cb, float cr) {
    const Rgb rgb = ToRgb(y, cb, cr);
    if (!InRange(rgb.red) || !InRange(rgb.green) || !InRange(rgb.blue)) {
        throw DecodeError{kColourOutOfRange, 0};
    }
    return rgb;
}

uint8_t ClampToByte(float value) { return ToByte(value); }

namespace {

constexpr int kMaxWidth = 720;

// Converts picture row i of the planes into one row of bytes (blue, green, red): first every
// pixel to floats with the range check over the whole row, then to clamped bytes.
void ConvertRow(const FieldLayout& layout, const float* planes, int i, uint8_t* out) {
    const float* luma = planes + layout.plane_offset[kLuma] + static_cast<size_t>(i) * layout.luma_stride;
    const float* cb = planes + layout.plane_offset[kBlue] + static_cast<size_t>(i) * layout.chroma_stride;
    const float* cr = planes + layout.plane_offset[kRed] + static_cast<size_t>(i) * layout.chroma_stride;
    float bgr[3 * kMaxWidth];
    const int width = layout.width < kMaxWidth ? layout.width : kMaxWidth;
    float low = 0.0f;
    float high = 0.0f;
    for (int x = 0; x < width; ++x) {
        const Rgb rgb = ToRgb(luma[x], cb[x / 2], cr[x / 2]);
        bgr[3 * x] = rgb.blue;
        bgr[3 * x + 1] = rgb.green;
        bgr[3 * x + 2] = rgb.red;
        low = std::min(low, std::min(rgb.red, std::min(rgb.green, rgb.blue)));
        high = std::max(high, std::max(rgb.red, std::max(rgb.green, rgb.blue)));
    }
    if (!InRange(low) || !InRange(high)) throw DecodeError{kColourOutOfRange, 0};
    for (int k = 0; k < 3 * width; ++k) out[k] = ToByte(bgr[k]);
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

#include "control/decoder/picture_output.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "control/decoder/decode_error.h"
#include "control/decoder/vector_clones.h"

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

// Bitwise and: no branch, so that loops calling it vectorise.
inline bool InRange(float v) { return (v >= -255.0f) & (v <= 511.0f); }

// Adding 1.5 x 2^23 to a value of magnitude below 2^22 rounds it half to even (the default
// rounding mode) into the low mantissa bits; it vectorises where lrint does not.
constexpr float kRoundingMagic = 12582912.0f;

inline float RoundHalfEven(float v) { return (v + kRoundingMagic) - kRoundingMagic; }

// The same rounding straight to an integer, read from the mantissa bits. Meaningless (but
// defined) beyond 2^22: only for values that pass the range check.
inline int32_t RoundedInRange(float v) {
    return static_cast<int32_t>(std::bit_cast<uint32_t>(v + kRoundingMagic) - std::bit_cast<uint32_t>(kRoundingMagic));
}

// The clamp table over the rounded value: 1..254.
inline int32_t ClampedLevel(float v) {
    const float r = RoundHalfEven(v);
    const float at_least_1 = r < 1.0f ? 1.0f : r;
    return static_cast<int32_t>(at_least_1 > 254.0f ? 254.0f : at_least_1);
}

}  // namespace

Rgb ConvertPixel(float y, float cb, float cr) {
    const Rgb rgb = ToRgb(y, cb, cr);
    if (!InRange(rgb.red) || !InRange(rgb.green) || !InRange(rgb.blue)) {
        throw DecodeError{kColourOutOfRange, 0};
    }
    return rgb;
}

uint8_t ClampToByte(float value) { return static_cast<uint8_t>(ClampedLevel(value)); }

namespace {

constexpr int kMaxWidth = 720;

// One pixel to a blue-green-red word (blue in the low byte), clamped; out_of_range collects
// whether any channel lay outside -255..511 (NaN included). No branches, so that the pair loop
// below vectorises.
inline uint32_t PackPixel(float y, float cb, float cr, uint32_t& out_of_range) {
    const Rgb rgb = ToRgb(y, cb, cr);
    out_of_range |= static_cast<uint32_t>(!InRange(rgb.red)) | static_cast<uint32_t>(!InRange(rgb.green)) |
                    static_cast<uint32_t>(!InRange(rgb.blue));
    auto level = [](float v) {  // the clamp table, in integers
        const int32_t r = RoundedInRange(v);
        const int32_t at_least_1 = r < 1 ? 1 : r;
        return static_cast<uint32_t>(at_least_1 > 254 ? 254 : at_least_1);
    };
    return level(rgb.blue) | level(rgb.green) << 8 | level(rgb.red) << 16;
}

// Converts picture row i of the planes into one row of bytes (blue, green, red). The whole
// row is converted and checked before any byte is stored; false, with nothing stored, when a
// colour value lies outside -255..511.
QV_VECTOR_CLONES bool ConvertRow(const FieldLayout& layout, const float* planes, int i, uint8_t* out) {
    const float* __restrict luma = planes + layout.plane_offset[kLuma] + static_cast<size_t>(i) * layout.luma_stride;
    const float* __restrict cb = planes + layout.plane_offset[kBlue] + static_cast<size_t>(i) * layout.chroma_stride;
    const float* __restrict cr = planes + layout.plane_offset[kRed] + static_cast<size_t>(i) * layout.chroma_stride;
    uint32_t packed_row[kMaxWidth];
    uint32_t* __restrict packed = packed_row;
    const int width = layout.width < kMaxWidth ? layout.width : kMaxWidth;
    const int pairs = width / 2;
    uint32_t out_of_range = 0;
    for (int j = 0; j < pairs; ++j) {  // two pixels share one chroma sample
        packed[2 * j] = PackPixel(luma[2 * j], cb[j], cr[j], out_of_range);
        packed[2 * j + 1] = PackPixel(luma[2 * j + 1], cb[j], cr[j], out_of_range);
    }
    if (width % 2 != 0) packed[width - 1] = PackPixel(luma[width - 1], cb[pairs], cr[pairs], out_of_range);
    if (out_of_range != 0) return false;
    if (width <= 0) return true;
    for (int x = 0; x < width - 1; ++x) {
        out[3 * x] = static_cast<uint8_t>(packed[x]);
        out[3 * x + 1] = static_cast<uint8_t>(packed[x] >> 8);
        out[3 * x + 2] = static_cast<uint8_t>(packed[x] >> 16);
    }
    const uint32_t last = packed[width - 1];
    uint8_t* end = out + 3 * (width - 1);
    end[0] = static_cast<uint8_t>(last);
    end[1] = static_cast<uint8_t>(last >> 8);
    end[2] = static_cast<uint8_t>(last >> 16);
    return true;
}

// The colour error drops the picture with its debugger line.
PictureStatus ColourError() {
    PrintDecodeError(DecodeError{kColourOutOfRange, 0});
    return PictureStatus::kColourError;
}

bool Fits(const FieldLayout& layout, const uint8_t* buffer, size_t buffer_size) {
    return buffer != nullptr && layout.width > 0 &&
           buffer_size >= static_cast<size_t>(layout.pitch) * layout.height;
}

}  // namespace

PictureStatus WritePicture(const FieldLayout& layout, const float* planes, uint8_t* buffer,
                           size_t buffer_size) {
    if (planes == nullptr || !Fits(layout, buffer, buffer_size)) return PictureStatus::kNoBuffer;
    for (int i = 0; i < layout.height; ++i) {
        if (!ConvertRow(layout, planes, i, buffer + static_cast<size_t>(layout.height - 1 - i) * layout.pitch)) {
            return ColourError();
        }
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
    for (int i = 0; i < rows; ++i) {
        const int memory_row = parity + 2 * (rows - 1 - i);
        if (!ConvertRow(layout, planes, i, buffer + static_cast<size_t>(memory_row) * layout.pitch)) {
            return ColourError();
        }
    }
    return PictureStatus::kWritten;
}

}  // namespace quorvex::decoder

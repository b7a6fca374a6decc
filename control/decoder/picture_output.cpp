#include "control/decoder/picture_output.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "control/decoder/decode_error.h"
#include "control/decoder/kernels.h"
#include "control/decoder/sample_math.h"

namespace quorvex::decoder {

BitmapInfoHeader MakePictureHeader(const FieldLayout& layout) {
    BitmapInfoHeader h;
    h.biWidth = layout.width;
    h.biHeight = layout.height;
    h.biSizeImage = static_cast<uint32_t>(layout.width * layout.height * 3);
    return h;
}

namespace {

inline float RoundHalfEven(float v) { return (v + kRoundingMagic) - kRoundingMagic; }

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

// Converts picture row i of the reconstructed picture into one row of bytes; false, with nothing stored, when
// a colour value lies outside -255..511.
bool ConvertRow(const DecoderKernels& kernels, const FieldLayout& layout, const float* planes, int i, uint8_t* out) {
    const float* luma = planes + layout.picture_offset[kLuma] + static_cast<size_t>(i) * layout.picture_luma_stride;
    const float* cb = planes + layout.picture_offset[kBlue] + static_cast<size_t>(i) * layout.picture_chroma_stride;
    const float* cr = planes + layout.picture_offset[kRed] + static_cast<size_t>(i) * layout.picture_chroma_stride;
    return kernels.convert_row(luma, cb, cr, layout.width, out);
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
    const DecoderKernels& kernels = Kernels();
    for (int i = 0; i < layout.height; ++i) {
        if (!ConvertRow(kernels, layout, planes, i,
                        buffer + static_cast<size_t>(layout.height - 1 - i) * layout.pitch)) {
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
    const DecoderKernels& kernels = Kernels();
    for (int i = 0; i < rows; ++i) {
        const int memory_row = parity + 2 * (rows - 1 - i);
        if (!ConvertRow(kernels, layout, planes, i, buffer + static_cast<size_t>(memory_row) * layout.pitch)) {
            return ColourError();
        }
    }
    return PictureStatus::kWritten;
}

}  // namespace quorvex::decoder

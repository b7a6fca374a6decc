#include "control/decoder/picture_output.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "control/decoder/decode_error.h"
#include "control/decoder/kernels.h"
#include "control/decoder/reconstruction.h"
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

// Field row i goes to memory row parity + 2 (rows - 1 - i): the picture is bottom-up.
uint8_t* FieldRowAt(const FieldLayout& layout, int parity, uint8_t* buffer, int i) {
    const int memory_row = parity + 2 * (layout.height / 2 - 1 - i);
    return buffer + static_cast<size_t>(memory_row) * layout.pitch;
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

namespace {

// Converts each row the last stage hands over into its place in the picture: row r of a
// progressive picture at first_row - r, of a field at first_row - 2 r (bottom-up either way).
class RowWriter final : public PictureRowSink {
public:
    RowWriter(const FieldLayout& layout, int rows, int first_row, int row_step, uint8_t* buffer)
        : kernels_(Kernels()),
          layout_(layout),
          rows_(rows),
          first_row_(first_row),
          row_step_(row_step),
          buffer_(buffer) {}
    bool Take(int r, const float* luma, const float* cb, const float* cr) override {
        if (r >= rows_) return true;  // the coded rows past the picture have no place
        uint8_t* out = buffer_ + static_cast<size_t>(first_row_ - row_step_ * r) * layout_.pitch;
        return kernels_.convert_row(luma, cb, cr, layout_.width, out);
    }

private:
    const DecoderKernels& kernels_;
    const FieldLayout& layout_;
    int rows_;
    int first_row_;
    int row_step_;
    uint8_t* buffer_;
};

// The field's parity, or -1 when the layout, index or buffer does not fit a field.
// The 576-line system sends the field of the odd memory rows first, the 486-line the even.
int FieldParity(const FieldLayout& layout, const float* planes, int field_index, const uint8_t* buffer,
                size_t buffer_size) {
    if (planes == nullptr || layout.scale_level != 0 || (field_index != 0 && field_index != 1) ||
        !Fits(layout, buffer, buffer_size)) {
        return -1;
    }
    return layout.pal ? 1 - field_index : field_index;
}

}  // namespace

PictureStatus WriteField(const FieldLayout& layout, const float* planes, int field_index, uint8_t* buffer,
                         size_t buffer_size) {
    const int parity = FieldParity(layout, planes, field_index, buffer, buffer_size);
    if (parity < 0) return PictureStatus::kNoBuffer;
    const DecoderKernels& kernels = Kernels();
    for (int i = 0; i < layout.height / 2; ++i) {
        if (!ConvertRow(kernels, layout, planes, i, FieldRowAt(layout, parity, buffer, i))) return ColourError();
    }
    return PictureStatus::kWritten;
}

PictureStatus WriteFieldFromStages(const FieldLayout& layout, float* planes, int field_index, uint8_t* buffer,
                                   size_t buffer_size) {
    const int parity = FieldParity(layout, planes, field_index, buffer, buffer_size);
    if (parity < 0) return PictureStatus::kNoBuffer;
    const int rows = layout.height / 2;
    RowWriter writer(layout, rows, parity + 2 * (rows - 1), 2, buffer);
    return SynthesisePictureRows(layout, planes, writer) ? PictureStatus::kWritten : ColourError();
}

PictureStatus WritePictureFromStages(const FieldLayout& layout, float* planes, uint8_t* buffer, size_t buffer_size) {
    if (planes == nullptr || layout.scale_level < 1 || layout.scale_level > 4 || !Fits(layout, buffer, buffer_size)) {
        return PictureStatus::kNoBuffer;
    }
    RowWriter writer(layout, layout.height, layout.height - 1, 1, buffer);
    return SynthesisePictureRows(layout, planes, writer) ? PictureStatus::kWritten : ColourError();
}

}  // namespace quorvex::decoder

/*
 * Tests the step that turns decoded Y, Cb and Cr float planes into 24-bit bottom-up BMP pictures.
 * ConvertPixel maps one sample to RGB and throws DecodeError when a channel leaves its allowed
 * range. ClampToByte rounds and limits each channel, and RowPitch and MakePictureHeader describe
 * the bitmap a FieldLayout produces. WritePicture writes a scaled picture into a caller's buffer,
 * while WriteField interleaves the two fields of a full frame. Both report kNoBuffer when the
 * buffer is too small and kColourError when a conversion throws.
 */
#include "control/decoder/picture_output.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/debug/debug_output.h"

namespace quorvex::decoder {
namespace {

// Turns the exception into its code so range checks read as plain comparisons. It returns 0 when
// the conversion does not throw.
int ColourError(float y, float cb, float cr) {
    try {
        ConvertPixel(y, cb, cr);
    } catch (const DecodeError& e) {
        return e.code;
    }
    return 0;
}

TEST(ColourConversion, RangeLimits) {
    // Y = -114 makes the luma term exactly 0, so B = 2 x Cb exactly.
    EXPECT_EQ(ColourError(-114.f, -127.5f, 0.f), 0);   // B = -255
    // Accepted blue runs from -255 to 511 inclusive. Half a unit past either end is rejected.
    EXPECT_EQ(ColourError(-114.f, 255.5f, 0.f), 0);    // B = 511
    EXPECT_EQ(ColourError(-114.f, -127.75f, 0.f), kColourOutOfRange);  // -255.5
    EXPECT_EQ(ColourError(-114.f, 255.75f, 0.f), kColourOutOfRange);   // 511.5
    // With Y and Cb at 0, a Cr of 300 pushes red above its limit and -300 pushes it below.
    EXPECT_EQ(ColourError(0.f, 0.f, 300.f), kColourOutOfRange);        // R too high
    EXPECT_EQ(ColourError(0.f, 0.f, -300.f), kColourOutOfRange);       // R too low
    EXPECT_EQ(ColourError(0.f, 0.f, 0.f), 0);
    // At the upper blue limit, red is 0 because Cr and the luma term are both 0. Green comes only
    // from the -0.391 × Cb term.
    const Rgb limit = ConvertPixel(-114.f, 255.5f, 0.f);
    EXPECT_EQ(limit.blue, 511.f);
    EXPECT_EQ(limit.red, 0.f);
    EXPECT_NEAR(limit.green, -0.391 * 255.5, 1e-4);
    // Y = 0 gives (0 + 114) × 0.883 × 1.164 ≈ 117.17 on every channel. This is the grey 117 that
    // the picture tests build on.
    const Rgb grey = ConvertPixel(0.f, 0.f, 0.f);
    EXPECT_NEAR(grey.red, 114 * 0.883 * 1.164, 1e-4);
    EXPECT_EQ(grey.red, grey.green);
    EXPECT_EQ(grey.red, grey.blue);
}

TEST(ColourConversion, RoundingAndClamp) {
    const struct {
        float value;
        int byte;
    } cases[] = {{-255.f, 1}, {0.f, 1}, {0.5f, 1}, {1.f, 1}, {1.5f, 2}, {2.5f, 2}, {100.5f, 100},
                 {101.5f, 102}, {253.5f, 254}, {254.f, 254}, {254.5f, 254}, {255.f, 254}, {511.f, 254}};
    // Halves round to even (1.5 → 2, 2.5 → 2, 100.5 → 100, 101.5 → 102), then the value is clamped
    // to 1..254, so 0 and 255 never appear.
    for (const auto& c : cases) EXPECT_EQ(ClampToByte(c.value), c.byte) << c.value;
}

TEST(PictureHeader, FieldsAndRowPitches) {
    // The pitch is 3 × width rounded up to a multiple of 4: 90 → 270 → 272, 45 → 135 → 136, 23 →
    // 69 → 72. 360 → 1080 needs no padding.
    EXPECT_EQ(RowPitch(90), 272);
    EXPECT_EQ(RowPitch(45), 136);
    EXPECT_EQ(RowPitch(23), 72);
    EXPECT_EQ(RowPitch(360), 1080);
    // Level 3 on NTSC gives a 90 × 61 picture.
    const FieldLayout l = MakeFieldLayout(3, kStandardNtsc);
    EXPECT_EQ(l.pitch, 272);
    const BitmapInfoHeader h = MakePictureHeader(l);
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biWidth, 90);
    EXPECT_EQ(h.biHeight, 61);
    EXPECT_EQ(h.biPlanes, 1);
    EXPECT_EQ(h.biBitCount, 24);
    EXPECT_EQ(h.biCompression, 0u);
    // 90 × 61 × 3 = 16470, whereas the padded rows actually take 272 × 61 = 16592 bytes.
    EXPECT_EQ(h.biSizeImage, 90u * 61 * 3);  // padding not counted
    EXPECT_EQ(h.biXPelsPerMeter | h.biYPelsPerMeter | int32_t(h.biClrUsed) | int32_t(h.biClrImportant), 0);
    const PictureHeader kept{};
    // The kept header is the 40-byte info block plus one 4-byte palette entry. That entry is
    // white, with reserved set to 0.
    EXPECT_EQ(sizeof kept, 44u);
    EXPECT_EQ(kept.palette.blue & kept.palette.green & kept.palette.red, 255);
    EXPECT_EQ(kept.palette.reserved, 0);
    // Level 0 on PAL is the full 576-line frame.
    EXPECT_EQ(MakePictureHeader(MakeFieldLayout(0, kStandardPal)).biHeight, 576);
}

class PictureTest : public ::testing::Test {
protected:
    std::vector<float> planes_ = std::vector<float>(kPlaneSamples, 0.f);
    // Addresses component c through the layout's offset for that plane. Luma uses the luma stride,
    // and both chroma planes use the chroma stride.
    float& Sample(const FieldLayout& l, int c, int row, int x) {
        const int stride = c == kLuma ? l.picture_luma_stride : l.picture_chroma_stride;
        return planes_[l.picture_offset[c] + row * stride + x];
    }
};

// Luma 0 and Cb = Cr = 0 give grey 117; Cb moves blue by 2 per unit; luma steps of 1/1.028
// move every channel by one.
TEST_F(PictureTest, ProgressiveRowsAreBottomUpWithSharedChroma) {
    const FieldLayout l = MakeFieldLayout(5, kStandardNtsc);  // 23 x 16, pitch 72
    for (int row = 0; row < l.height; ++row) {
        // Each step of 1/(0.883 × 1.164) in luma adds exactly one to every channel, so row r gives
        // grey 117 + r.
        Sample(l, kLuma, row, 0) = static_cast<float>(row) / (0.883f * 1.164f);
        for (int j = 0; j < l.chroma_stride; ++j) Sample(l, kBlue, row, j) = static_cast<float>(j);
    }
    // The 0xAB fill shows whether the writer touches the padding bytes past 3 × width.
    std::vector<uint8_t> buffer(l.pitch * l.height, 0xAB);
    ASSERT_EQ(WritePicture(l, planes_.data(), buffer.data(), buffer.size()), PictureStatus::kWritten);
    for (int row = 0; row < l.height; ++row) {
        // Rows are stored bottom-up, so picture row r sits at memory row height - 1 - r.
        const uint8_t* mem = &buffer[(l.height - 1 - row) * l.pitch];
        EXPECT_EQ(mem[0], 117 + row) << "blue of the first pixel of picture row " << row;
        EXPECT_EQ(mem[1], 117 + row);
        EXPECT_EQ(mem[2], 117 + row);
        for (int x = 1; x < l.width; ++x) {
            // Each pair of pixels shares one chroma sample. For example, pixel 5 uses sample 2, so
            // its blue is 117 + 4 = 121. Bytes are in blue, green, red order.
            EXPECT_EQ(mem[3 * x], 117 + 2 * (x / 2)) << "pixel " << x << " uses chroma sample " << x / 2;
            EXPECT_EQ(mem[3 * x + 2], 117) << x;
        }
        for (int pad = 3 * l.width; pad < l.pitch; ++pad) EXPECT_EQ(mem[pad], 0xAB) << "padding left";
    }
}

TEST_F(PictureTest, ClampsAndRefusesSmallBuffers) {
    const FieldLayout l = MakeFieldLayout(4, kStandardPal);
    Sample(l, kLuma, 0, 0) = 200.f;   // 323: white clamps to 254
    Sample(l, kLuma, 0, 1) = -200.f;  // -88: clamps to 1
    std::vector<uint8_t> buffer(l.pitch * l.height);
    ASSERT_EQ(WritePicture(l, planes_.data(), buffer.data(), buffer.size()), PictureStatus::kWritten);
    const uint8_t* top = &buffer[(l.height - 1) * l.pitch];
    EXPECT_EQ(top[0], 254);
    EXPECT_EQ(top[3], 1);
    // A buffer only one byte short of pitch × height is refused, and so is a null buffer.
    EXPECT_EQ(WritePicture(l, planes_.data(), buffer.data(), buffer.size() - 1), PictureStatus::kNoBuffer);
    EXPECT_EQ(WritePicture(l, planes_.data(), nullptr, 0), PictureStatus::kNoBuffer);
    // A full frame does not fit a live picture buffer of 360 x 288.
    EXPECT_EQ(WritePicture(MakeFieldLayout(0, kStandardPal), planes_.data(), buffer.data(), 311040),
              PictureStatus::kNoBuffer);
}

TEST_F(PictureTest, ColourErrorDropsThePictureWithItsLine) {
    const FieldLayout l = MakeFieldLayout(5, kStandardPal);
    // Cr 400 drives red out of range, so the whole picture is dropped instead of being written in
    // part.
    Sample(l, kRed, 3, 4) = 400.f;
    std::vector<uint8_t> buffer(l.pitch * l.height);
    debug::Capture capture;
    EXPECT_EQ(WritePicture(l, planes_.data(), buffer.data(), buffer.size()), PictureStatus::kColourError);
    EXPECT_EQ(capture.Text(), "Произошла мистическая ошибка!\n");
}

TEST_F(PictureTest, FieldsInterleaveWithParityByStandard) {
    for (uint8_t standard : {kStandardPal, kStandardNtsc}) {
        const FieldLayout l = MakeFieldLayout(0, standard);
        std::fill(planes_.begin(), planes_.end(), 0.f);
        // 1,245,184 bytes covers the 2160 × 576 = 1,244,160 that a full frame needs.
        std::vector<uint8_t> buffer(1'245'184, 0);
        for (int field = 0; field < 2; ++field) {
            // Field rows carry grey 117 + field + 2 x (row mod 50).
            for (int row = 0; row < l.field_height; ++row) {
                const float level = static_cast<float>(field + 2 * (row % 50)) / (0.883f * 1.164f);
                for (int x = 0; x < l.width; ++x) Sample(l, kLuma, row, x) = level;
            }
            ASSERT_EQ(WriteField(l, planes_.data(), field, buffer.data(), buffer.size()), PictureStatus::kWritten);
        }
        // On PAL, field 0 lands on the odd memory rows; on NTSC it lands on the even ones. Each
        // field row fills one memory row of each parity. For example, on PAL memory row 0 holds
        // field 1 row 287 and memory row 1 holds field 0 row 287.
        const int first_parity = IsPal(standard) ? 1 : 0;
        for (int memory_row = 0; memory_row < l.height; ++memory_row) {
            const int field = (memory_row % 2 == first_parity) ? 0 : 1;
            const int field_row = l.height / 2 - 1 - memory_row / 2;
            // Pixel 719 is the last column, so the check covers the full row width.
            EXPECT_EQ(buffer[memory_row * l.pitch + 3 * 719], 117 + field + 2 * (field_row % 50))
                << "standard " << int(standard) << " memory row " << memory_row;
        }
        // Field index 2 is refused, and so is a layout scaled below full size.
        EXPECT_EQ(WriteField(l, planes_.data(), 2, buffer.data(), buffer.size()), PictureStatus::kNoBuffer);
        EXPECT_EQ(WriteField(MakeFieldLayout(1, standard), planes_.data(), 0, buffer.data(), buffer.size()),
                  PictureStatus::kNoBuffer);
    }
}

}  // namespace
}  // namespace quorvex::decoder

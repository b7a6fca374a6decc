// The annotated picture (trim, black canvas, stamp) and the JPEG files written from it, read
// back with djpeg.
#include "control/decoder/picture_saver.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <vector>

#include "control/decoder/band_geometry.h"
#include "control/decoder/jpeg_writer.h"
#include "control/decoder/picture_output.h"
#include "platform/debug/debug_output.h"
#include "platform/ui/recording_presenter.h"
#include "tests/control/decoder/jpeg/djpeg_reader.h"
#include "tests/control/decoder/jpeg/temp_folder.h"

namespace quorvex::decoder {
namespace {

// A bottom-up picture whose pixel at (x, y from the top) is red 1 + x % 250, green
// 1 + y % 250, blue 77: never black and never the stamp's green.
struct SourcePicture {
    // Rows are stored bottom-up with RowPitch(w) bytes each, and the padding bytes are left at
    // 0xEE. Each pixel is stored as blue, green, red, with blue being the constant 77.
    int width, height;
    std::vector<uint8_t> bytes;
    SourcePicture(int w, int h) : width(w), height(h), bytes(static_cast<size_t>(RowPitch(w)) * h, 0xEE) {
        for (int y = 0; y < h; ++y) {
            // The row for y counted from the top sits at index h − 1 − y.
            uint8_t* row = bytes.data() + static_cast<size_t>(h - 1 - y) * RowPitch(w);
            for (int x = 0; x < w; ++x) {
                row[3 * x + 0] = 77;
                row[3 * x + 1] = static_cast<uint8_t>(1 + y % 250);
                row[3 * x + 2] = static_cast<uint8_t>(1 + x % 250);
            }
        }
    }
    // The returned description points into bytes, so this picture has to outlive any use of it.
    PictureToSave ToSave(int camera, StampTime stamp) const { return {bytes.data(), width, height, camera, stamp}; }
};

bool IsStampColour(const uint8_t* p) {
    // The stamp draws green strokes (0, 200, 0) with a black shadow, so both colours are allowed
    // on text lines.
    return (p[0] == 0 && p[1] == 200 && p[2] == 0) || (p[0] == 0 && p[1] == 0 && p[2] == 0);
}

// Year, month, day, hour, minute and second are confirmed by the saved file name
// March_05_2002_14h_07m_09s. The fourth field is not checked by any name in this file.
const StampTime kStamp{2002, 3, 5, 2, 14, 7, 9};

TEST(PictureSaver, TrimMarginsOfEveryLevel) {
    // Each entry is {left, right, top} in pixels for levels 0 up to kMaxScaleLevel.
    const TrimMargins expected[] = {{15, 0, 8}, {8, 7, 6}, {5, 5, 4}, {3, 1, 1}, {2, 1, 1}, {1, 0, 0}};
    for (int level = 0; level <= kMaxScaleLevel; ++level) {
        const TrimMargins m = TrimMarginsFor(level);
        EXPECT_EQ(m.left, expected[level].left) << level;
        EXPECT_EQ(m.right, expected[level].right) << level;
        EXPECT_EQ(m.top, expected[level].top) << level;
        // ScaleLevelOfWidth inverts OutputWidth, and a width that matches no level, such as 100,
        // gives −1.
        EXPECT_EQ(ScaleLevelOfWidth(OutputWidth(level)), level);
    }
    EXPECT_EQ(ScaleLevelOfWidth(100), -1);
}

// Every canvas pixel is the source pixel it is moved from, black where nothing covers the
// canvas, or the stamp's colours on the text lines.
TEST(PictureSaver, CanvasIsTheTrimmedPictureShiftedOntoBlack) {
    PictureSaver saver;
    ASSERT_TRUE(saver.HasBuffer());
    // With no font, the text height is 0 and no row counts as a text line, so every pixel must
    // match the moved picture exactly.
    const int th = saver.Font().Available() ? saver.Font().TextHeight() : 0;
    for (int level = 0; level <= kMaxScaleLevel; ++level) {
        for (uint8_t standard : {kStandardPal, kStandardNtsc}) {
            const int w = OutputWidth(level), h = OutputHeight(level, standard);
            SCOPED_TRACE(::testing::Message() << w << " x " << h);
            const SourcePicture source(w, h);
            ASSERT_EQ(saver.Prepare(source.ToSave(2, kStamp)), SaveResult::kSaved);
            const TrimMargins m = TrimMarginsFor(level);
            // The trimmed picture is centred by half the side margins and half the top margin. At
            // level 0, the margins 15, 0, 8 give x0 = 7 and y0 = 4.
            const int x0 = (m.left + m.right) / 2, y0 = m.top / 2;
            EXPECT_EQ(saver.LabelTop(), y0);
            // The text starts 5 pixels past the shift on pictures up to 180 wide and 10 pixels
            // past it on wider ones.
            EXPECT_EQ(saver.TextLeft(), x0 + (w <= 180 ? 5 : 10));
            if (th > 0) {
                EXPECT_EQ(saver.DateLineTop(), h - th - y0 - 5);
            }
            auto on_text_line = [&](int y) {
                return (y >= saver.LabelTop() && y < saver.LabelTop() + th) ||
                       (y >= saver.DateLineTop() && y < saver.DateLineTop() + th);
            };
            int wrong = 0;
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    const uint8_t* p = saver.Canvas() + static_cast<size_t>(y) * saver.Pitch() + 3 * x;
                    // Canvas pixel (x, y) comes from source (x − x0 + left, y − y0 + top). At
                    // level 0, canvas x = 7 shows source column 15, the first kept column, and
                    // columns 0 to 6 stay black.
                    const int sx = x - x0 + m.left, sy = y - y0 + m.top;
                    // Rows are covered down to the source's bottom edge. At level 0, y − 4 + 8 < h
                    // leaves the last 4 canvas rows black.
                    const bool covered = sx >= m.left && sx < w - m.right && sy >= m.top && sy < h;
                    // The canvas holds red, green, blue top-down, which is the reverse of the
                    // source's byte order.
                    const uint8_t want[3] = {covered ? uint8_t(1 + sx % 250) : uint8_t(0),
                                             covered ? uint8_t(1 + sy % 250) : uint8_t(0), covered ? uint8_t(77) : uint8_t(0)};
                    const bool as_moved = p[0] == want[0] && p[1] == want[1] && p[2] == want[2];
                    // A pixel that differs from the moved picture is allowed only when it is a
                    // stamp colour on a text line.
                    if (!as_moved && !(on_text_line(y) && IsStampColour(p))) ++wrong;
                }
            }
            EXPECT_EQ(wrong, 0);
        }
    }
}

// Rightmost stamp-green column on the rows [top, top + height).
int RightmostGreen(const PictureSaver& saver, int w, int top, int height) {
    // Returns −1 when those rows hold no green pixel.
    int right = -1;
    for (int y = std::max(0, top); y < top + height; ++y) {
        for (int x = 0; x < w; ++x) {
            const uint8_t* p = saver.Canvas() + static_cast<size_t>(y) * saver.Pitch() + 3 * x;
            if (p[0] == 0 && p[1] == 200 && p[2] == 0) right = std::max(right, x);
        }
    }
    return right;
}

// Camera 0 is labelled "Cam #1". A 360-wide picture carries the full date and time, while a
// 180-wide one gets only the time.
TEST(PictureSaver, StampIsGreenOverBlackShadowWithShortTimeOnSmallPictures) {
    PictureSaver saver;
    if (!saver.Font().Available()) GTEST_SKIP() << "no stamp font on this machine";
    const int th = saver.Font().TextHeight();
    // 360 wide: the full date-time line runs far right; 180 wide: only "14:07:09".
    const SourcePicture wide(360, 288);
    ASSERT_EQ(saver.Prepare(wide.ToSave(0, kStamp)), SaveResult::kSaved);
    EXPECT_GT(RightmostGreen(saver, 360, saver.DateLineTop(), th), 200);
    const int label_right = RightmostGreen(saver, 360, saver.LabelTop(), th);
    EXPECT_GT(label_right, saver.TextLeft() + 20);  // "Cam #1"
    EXPECT_LT(label_right, saver.TextLeft() + 80);
    // The shadow: black pixels two to the right of the green strokes' right ends.
    int shadow = 0;
    // Counts green pixels that have a pure black pixel two columns to the right, where the shadow
    // sits.
    for (int y = saver.LabelTop(); y < saver.LabelTop() + th; ++y) {
        const uint8_t* row = saver.Canvas() + static_cast<size_t>(y) * saver.Pitch();
        for (int x = 0; x + 2 < 360; ++x) {
            const uint8_t* g = row + 3 * x;
            const uint8_t* s = row + 3 * (x + 2);
            if (g[1] == 200 && s[0] == 0 && s[1] == 0 && s[2] == 0) ++shadow;
        }
    }
    EXPECT_GT(shadow, 5);

    const SourcePicture small(180, 144);
    ASSERT_EQ(saver.Prepare(small.ToSave(0, kStamp)), SaveResult::kSaved);
    const int time_right = RightmostGreen(saver, 180, saver.DateLineTop(), th);
    // The time alone must end well short of a full date line on the 180-wide canvas.
    EXPECT_GT(time_right, saver.TextLeft() + 30);
    EXPECT_LT(time_right, saver.TextLeft() + 90);
}

TEST(PictureSaver, RefusesMissingAndOversizedPictures) {
    auto boxes = std::make_shared<ui::RecordingMessageBoxPresenter>();
    ui::ScopedMessageBoxPresenter scoped(boxes);
    PictureSaver saver;
    debug::Capture capture;
    // A picture with no pixels is reported only to the debug output, never in a message box.
    EXPECT_EQ(saver.Prepare(PictureToSave{}), SaveResult::kNoPicture);
    EXPECT_TRUE(capture.Contains("Can't find source buffer for saving\n"));
    EXPECT_TRUE(boxes->Requests().empty());

    // The buffer is large enough for 721 × 576, so only the size check rejects the picture.
    std::vector<uint8_t> big(static_cast<size_t>(RowPitch(721)) * 576);
    EXPECT_EQ(saver.Prepare(PictureToSave{big.data(), 721, 576, 0, kStamp}), SaveResult::kTooLarge);
    ASSERT_EQ(boxes->Requests().size(), 1u);
    // One box is expected here, with the text and caption checked word for word.
    EXPECT_EQ(boxes->Requests()[0].text, "INVALID lpbiDst->biWidth*lpbiDst->biHeight");
    EXPECT_EQ(boxes->Requests()[0].caption, "ERROR");
}

// First value of the first quantisation table (DQT) of a JPEG file, -1 when none.
int FirstQuantValue(const std::vector<uint8_t>& jpeg) {
    // After the DQT marker come two length bytes and one precision and table-id byte, so the first
    // table value is at i + 5. The function returns the first match it finds.
    for (size_t i = 0; i + 5 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDB) return jpeg[i + 5];
    }
    return -1;
}

bool HasMarker(const std::vector<uint8_t>& jpeg, uint8_t marker) {
    // Reports whether any 0xFF byte is followed by the given marker byte.
    for (size_t i = 0; i + 1 < jpeg.size(); ++i) {
        if (jpeg[i] == 0xFF && jpeg[i + 1] == marker) return true;
    }
    return false;
}

TEST(PictureSaver, SavesABaselineJpegThatDjpegReadsWithTheStamp) {
    test_support::TempFolder temp;
    PictureSaver saver;
    const SourcePicture source(720, 576);
    std::string path;
    ASSERT_EQ(saver.Save(source.ToSave(0, kStamp), temp.Folder(), kStamp, 80, &path), SaveResult::kSaved);
    // The file name spells out the stamp time, and camera 0 is saved as cam1.
    EXPECT_EQ(path, temp.Folder() + "March_05_2002_14h_07m_09s_cam1.jpg");
    const std::vector<uint8_t> bytes = test_support::ReadFileBytes(path);
    EXPECT_TRUE(HasMarker(bytes, 0xC0));   // baseline
    EXPECT_FALSE(HasMarker(bytes, 0xC2));  // not progressive
    // Under the usual IJG scaling, quality 80 scales the first base value 16 by 200 − 2 × 80 = 40
    // percent, and (16 × 40 + 50) / 100 gives 6.
    EXPECT_EQ(FirstQuantValue(bytes), 6);  // 16 scaled for quality 80

    const test_support::DecodedJpeg jpeg = test_support::ReadWithDjpeg(path);
    ASSERT_TRUE(jpeg.ok);
    EXPECT_EQ(jpeg.width, 720);
    EXPECT_EQ(jpeg.height, 576);
    // Left border (7 columns at level 0) black; the picture's colours after it.
    for (int y = 100; y < 500; y += 50) {
        // Column 2 lies inside the 7-column black border. The bound of 40 on the channel sum
        // allows for JPEG error.
        EXPECT_LT(jpeg.Pixel(2, y)[0] + jpeg.Pixel(2, y)[1] + jpeg.Pixel(2, y)[2], 40) << y;
        // djpeg gives red, green, blue order, so index 2 is blue, which should stay near the
        // source's constant 77.
        EXPECT_NEAR(jpeg.Pixel(300, y)[2], 77, 12) << y;
    }
    if (saver.Font().Available()) {
        const int th = saver.Font().TextHeight();
        // The label needs at least 15 green pixels and the date line at least 60, counted after
        // JPEG compression.
        EXPECT_GT(test_support::CountStampGreen(jpeg, 0, saver.LabelTop(), 120, saver.LabelTop() + th), 15);
        EXPECT_GT(test_support::CountStampGreen(jpeg, 0, saver.DateLineTop(), 720, saver.DateLineTop() + th), 60);
    }

    // Same second again: the repeat counter.
    ASSERT_EQ(saver.Save(source.ToSave(0, kStamp), temp.Folder(), kStamp, 80, &path), SaveResult::kSaved);
    // A second save in the same second gets the repeat suffix _1 and does not overwrite the first
    // file.
    EXPECT_EQ(path, temp.Folder() + "March_05_2002_14h_07m_09s_cam1_1.jpg");
    EXPECT_TRUE(std::filesystem::exists(path));
}

TEST(PictureSaver, FolderCreatedWhenMissingAndFailuresReported) {
    auto boxes = std::make_shared<ui::RecordingMessageBoxPresenter>();
    ui::ScopedMessageBoxPresenter scoped(boxes);
    test_support::TempFolder temp;
    PictureSaver saver;
    const SourcePicture source(90, 72);
    std::string path;

    // A missing folder is created.
    const std::string nested = temp.Path() + "/a/b/";
    // Both missing folder levels, a and b, are created, and camera 1 is saved as cam2.
    EXPECT_EQ(saver.Save(source.ToSave(1, kStamp), nested, kStamp, 80, &path), SaveResult::kSaved);
    EXPECT_TRUE(std::filesystem::exists(nested + "March_05_2002_14h_07m_09s_cam2.jpg"));

    // A folder that cannot be made (a file stands there): nothing saved, no box.
    const std::string blocked = temp.Path() + "/file";
    std::ofstream(blocked) << "x";
    // A plain file stands where the folder should be, so the save fails with kNoFolder and shows
    // no message box.
    EXPECT_EQ(saver.Save(source.ToSave(1, kStamp), blocked + "/", kStamp, 80, &path), SaveResult::kNoFolder);
    EXPECT_TRUE(boxes->Requests().empty());

    // The file name taken by a folder: the encoder cannot open it.
    StampTime later = kStamp;
    later.second = 30;
    // The name comes from the time argument later, with its second of 30, and not from the
    // picture's own stamp.
    const std::string taken = temp.Folder() + "March_05_2002_14h_07m_30s_cam2.jpg";
    std::filesystem::create_directory(taken);
    EXPECT_EQ(saver.Save(source.ToSave(1, kStamp), temp.Folder(), later, 80, &path), SaveResult::kCannotOpen);
    // The path is still reported when the open fails, and the message box quotes it.
    EXPECT_EQ(path, taken);
    ASSERT_EQ(boxes->Requests().size(), 1u);
    EXPECT_EQ(boxes->Requests()[0].text, "JpegFile :\nCan't open " + taken + "\n");
    EXPECT_EQ(boxes->Requests()[0].caption, "Error");
}

TEST(JpegWriter, LibraryFatalErrorShowsItsMessageAndFails) {
    auto boxes = std::make_shared<ui::RecordingMessageBoxPresenter>();
    ui::ScopedMessageBoxPresenter scoped(boxes);
    test_support::TempFolder temp;
    const uint8_t pixel[4] = {};
    // A width of 0 makes the JPEG library fail. The error comes back as kWriteFailed along with
    // one message box.
    EXPECT_EQ(WriteJpegFile(temp.Folder() + "empty.jpg", pixel, 0, 1, 4, 80), SaveResult::kWriteFailed);
    ASSERT_EQ(boxes->Requests().size(), 1u);
    EXPECT_EQ(boxes->Requests()[0].caption, "JPEG Fatal Error");
    EXPECT_FALSE(boxes->Requests()[0].text.empty());

    std::vector<uint8_t> jpeg = {1, 2, 3};
    EXPECT_FALSE(EncodeJpeg(pixel, 0, 1, 4, 80, &jpeg));
    // A failed in-memory encoding leaves the output vector as it was.
    EXPECT_EQ(jpeg, (std::vector<uint8_t>{1, 2, 3}));
    ASSERT_EQ(boxes->Requests().size(), 2u);
    EXPECT_EQ(boxes->Requests()[1].caption, "JPEG Fatal Error");
}

TEST(JpegWriter, InMemoryEncodingGivesTheFileBytes) {
    test_support::TempFolder temp;
    // At a width of 45, RowPitch gives padded rows, so the pitch is passed apart from the width.
    constexpr int kWidth = 45, kHeight = 36, kPitch = RowPitch(kWidth);
    std::vector<uint8_t> rgb(size_t(kPitch) * kHeight);
    // Arbitrary pixel bytes, including those in the row padding.
    for (size_t i = 0; i < rgb.size(); ++i) rgb[i] = uint8_t(i * 7 + i / 97);
    const std::string path = temp.Folder() + "picture.jpg";
    ASSERT_EQ(WriteJpegFile(path, rgb.data(), kWidth, kHeight, kPitch, 85), SaveResult::kSaved);
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<uint8_t> memory;
    ASSERT_TRUE(EncodeJpeg(rgb.data(), kWidth, kHeight, kPitch, 85, &memory));
    // The bytes encoded in memory must match the written file byte for byte at the same quality.
    EXPECT_EQ(memory, file);
}

}  // namespace
}  // namespace quorvex::decoder

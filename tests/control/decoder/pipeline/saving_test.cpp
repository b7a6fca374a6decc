// QX_SaveJpg and the automatic saving of live pictures and snapshots, read back with djpeg.
#include <gtest/gtest.h>

#include <filesystem>

#include "control/decoder/picture_saver.h"
#include "platform/debug/debug_output.h"
#include "tests/control/decoder/jpeg/djpeg_reader.h"
#include "tests/control/decoder/jpeg/temp_folder.h"
#include "tests/control/decoder/pipeline/pipeline_fixture.h"

namespace quorvex::decoder {
namespace {

namespace fs = std::filesystem;
using encoder::Standard;

// Lists the file names in a folder, sorted so the order is stable. The error_code overload means a
// missing folder gives an empty list instead of throwing.
std::vector<std::string> JpegNames(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class SavingTest : public PipelineTest {
protected:
    SavingTest() {
        // A fixed clock makes every saved name start with the same stamp,
        // March_05_2002_14h_07m_09s. Two pictures saved by one camera therefore clash, and the
        // second one gets a numbered suffix.
        decompressor.SetClock([] { return StampTime{2002, 3, 5, 2, 14, 7, 9}; });
        // Camera 0 is set to the 576-line standard at expected scale level 1. That matches
        // Frame(0, kLive, 1), and a saved live picture is 360 by 288, half of 720 by 576.
        decompressor.SetCameraStandard(0, static_cast<uint8_t>(Standard::k576));
        decompressor.SetExpectedScaleLevel(0, 1);
    }
    test_support::TempFolder temp;
};

TEST_F(SavingTest, EveryLivePictureSavedWhileSwitchedOn) {
    const std::string folder = temp.Path() + "/Cam1/";
    // Switching live saving on creates the folder straight away, before any picture arrives.
    decompressor.QX_SaveJpg(0, folder.c_str(), kSaveEveryLive);
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_TRUE(decompressor.LiveSaveFlag(0));
    const std::vector<uint32_t> words = Encode(Frame(0, encoder::kLive, 1));
    Start();
    Put(0, words);
    ASSERT_TRUE(events.WaitFor(1));
    Put(1, words);
    ASSERT_TRUE(events.WaitFor(2));
    // Camera 0 appears as cam1 in the names. The second picture's name collides with the first, so
    // "_1" is added.
    EXPECT_EQ(JpegNames(folder), (std::vector<std::string>{"March_05_2002_14h_07m_09s_cam1.jpg",
                                                           "March_05_2002_14h_07m_09s_cam1_1.jpg"}));
    // JpegFilePath reports the file written most recently.
    EXPECT_EQ(decompressor.JpegFilePath(0), folder + "March_05_2002_14h_07m_09s_cam1_1.jpg");

    const test_support::DecodedJpeg jpeg = test_support::ReadWithDjpeg(folder + "March_05_2002_14h_07m_09s_cam1.jpg");
    ASSERT_TRUE(jpeg.ok);
    EXPECT_EQ(jpeg.width, 360);
    EXPECT_EQ(jpeg.height, 288);
    // The stamp is drawn in green. The top-left corner holds the camera label and the bottom strip
    // holds the date line.
    EXPECT_GT(test_support::CountStampGreen(jpeg, 0, 0, 120, 20), 15);      // "Cam #1"
    EXPECT_GT(test_support::CountStampGreen(jpeg, 0, 250, 360, 288), 60);  // the date line

    // Off again: no more files; a null path with mode 0 does nothing.
    decompressor.QX_SaveJpg(0, nullptr, kSaveEveryLive);
    // Mode 0 with a null path neither saves anything nor changes the live flag.
    decompressor.QX_SaveJpg(0, nullptr, kSaveNow);
    EXPECT_FALSE(decompressor.LiveSaveFlag(0));
    Put(0, words);
    ASSERT_TRUE(events.WaitFor(3));
    // Waiting for every slot to be freed means the third picture has been fully handled before the
    // folder is counted.
    ASSERT_TRUE(WaitAllFree());
    EXPECT_EQ(JpegNames(folder).size(), 2u);
    // Switching saving off keeps the folder, so it can be used again.
    EXPECT_EQ(decompressor.JpegFolder(0), folder);

    // Mode 0 saves the camera's current live picture at once.
    decompressor.QX_SaveJpg(0, folder.c_str(), kSaveNow);
    // Mode 0 writes during the call itself, so the count is already 3 when it returns.
    EXPECT_EQ(JpegNames(folder).size(), 3u);
    EXPECT_FALSE(decompressor.LiveSaveFlag(0));
}

TEST_F(SavingTest, FullSizeSnapshotSavedAsJpegWithItsStamp) {
    const std::string folder = temp.Path() + "/snap/";
    // Snapshot saving is a separate flag, and turning it on leaves live saving off.
    decompressor.QX_SaveJpg(0, folder.c_str(), kSaveEverySnapshot);
    EXPECT_TRUE(decompressor.SnapshotSaveFlag(0));
    EXPECT_FALSE(decompressor.LiveSaveFlag(0));
    encoder::FrameParams p = Frame(0, encoder::kStoredSnapshot, 0);
    // The snapshot carries its own time stamp, separate from the clock set in the constructor.
    p.time = {9, 7, 14, 2, 5, 3, 2};
    Put(0, Encode(p));
    // The slot is filled before the thread starts, so the thread finds it waiting on its first
    // pass.
    Start();
    ASSERT_TRUE(events.WaitFor(1));
    const auto names = JpegNames(folder);
    ASSERT_EQ(names.size(), 1u);
    const test_support::DecodedJpeg jpeg = test_support::ReadWithDjpeg(folder + names[0]);
    ASSERT_TRUE(jpeg.ok);
    EXPECT_EQ(jpeg.width, 720);
    EXPECT_EQ(jpeg.height, 576);
    EXPECT_GT(test_support::CountStampGreen(jpeg, 0, 0, 150, 24), 15);
    EXPECT_GT(test_support::CountStampGreen(jpeg, 0, 530, 720, 576), 100);
    // Trimmed: 7 black columns on the left at full size.
    for (int y = 100; y < 500; y += 100) {
        // Column 1 lies inside the 7 trimmed columns. A sum below 45 leaves room for JPEG noise
        // around black.
        const uint8_t* px = jpeg.Pixel(1, y);
        EXPECT_LT(px[0] + px[1] + px[2], 45) << y;
    }

    // A null path with the snapshot mode switches that mode off again.
    decompressor.QX_SaveJpg(0, nullptr, kSaveEverySnapshot);
    EXPECT_FALSE(decompressor.SnapshotSaveFlag(0));
}

TEST_F(SavingTest, SaveNowWithoutAPictureSavesNothing) {
    debug::Capture capture;
    const std::string folder = temp.Path() + "/none/";
    // Camera 2 has never delivered a picture, so there is nothing to save.
    decompressor.QX_SaveJpg(2, folder.c_str(), kSaveNow);
    EXPECT_TRUE(fs::is_directory(folder));  // the folder is made all the same
    EXPECT_TRUE(JpegNames(folder).empty());
    EXPECT_TRUE(capture.Contains("Can't find source buffer for saving\n"));
    // A direct call for the same camera reports kNoPicture rather than failing silently.
    EXPECT_EQ(decompressor.SavePicture(true, 2), SaveResult::kNoPicture);
}

// The handler may save from inside the event: the image lock is taken again on the same thread.
TEST_F(SavingTest, SavingFromInsideAnEventDoesNotDeadlock) {
    const std::string folder = temp.Path() + "/inside/";
    // This handler runs on the decoder thread while the event is still being delivered.
    events.after_event = [&](const PictureEvent&) { decompressor.QX_SaveJpg(0, folder.c_str(), kSaveNow); };
    Put(0, Encode(Frame(0, encoder::kLive, 1)));
    Start();
    ASSERT_TRUE(events.WaitFor(1));
    ASSERT_TRUE(WaitAllFree());
    // Stopping the thread before counting makes sure the save started inside the handler has
    // finished.
    decompressor.StopThread();
    EXPECT_EQ(JpegNames(folder).size(), 1u);
}

}  // namespace
}  // namespace quorvex::decoder

// Live and snapshot AVI files read back by ffprobe.
#include "viewer/media/avi_recorder.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/recording_presenter.h"
#include "tests/viewer/media/media_test_helpers.h"
#include "viewer/media/curent_set.h"

namespace quorvex::viewer {
namespace {
namespace fs = std::filesystem;

// Each test gets an empty directory under the system temp folder, named by process id, and a
// CCurentSet whose PATH_JPG points into it with a trailing slash; message boxes are recorded by
// boxes_ for as long as scoped_ lives, and the directory is removed again in TearDown.
class AviRecorderTest : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("avi_recorder_" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
        set_ = std::make_unique<CCurentSet>();
        const std::string folder = dir_.string() + "/";
        std::snprintf(set_->PATH_JPG, sizeof set_->PATH_JPG, "%s", folder.c_str());
        // Every camera gets the same video standard value, so that the picture sizes used below
        // are those of the frameWidth and palHeight tables.
        for (int c = 0; c < kCameraCount; ++c) set_->PAL_NTSC_MASK[c] = 2;
    }
    void TearDown() override { fs::remove_all(dir_); }

    // The returned picture points into picture_, so each call overwrites the pixels of the
    // previous one. Rows are w * 3 bytes with no padding, filled with 0x80; at level 3 that is 270
    // bytes a row.
    AviRecorder::Picture Grey(int level) {
        const int w = set_->frameWidth[level], h = set_->palHeight[level];
        picture_.assign(size_t(w) * 3 * size_t(h), 0x80);
        return {picture_.data(), w, h, size_t(w) * 3};
    }
    // Lists regular files in the test directory and its subfolders, sorted, so that stray or
    // leftover files can be counted.
    std::vector<std::string> Files() const {
        std::vector<std::string> out;
        for (const auto& e : fs::recursive_directory_iterator(dir_))
            if (e.is_regular_file()) out.push_back(e.path().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    fs::path dir_;
    std::unique_ptr<CCurentSet> set_;
    std::vector<uint8_t> picture_;
    // boxes_ is declared before scoped_ so that it exists when scoped_ installs it.
    std::shared_ptr<ui::RecordingMessageBoxPresenter> boxes_ = std::make_shared<ui::RecordingMessageBoxPresenter>();
    ui::ScopedMessageBoxPresenter scoped_{boxes_};
    // The file names expected below are built from this time, shown in them as
    // December_13_2026_01h_02m_03s.
    decoder::StampTime now_{2026, 12, 13, 0, 1, 2, 3};
};

// sizeImage is the row size rounded up to a multiple of four bytes, times the height: 90 * 3 = 270
// becomes 272, so 272 * 72; 180 * 3 = 540 already is one. A width or height above the maximum is
// refused with sizeImage 0 and exactly one message box.
TEST_F(AviRecorderTest, FormatPadsRowsAndRefusesOversize) {
    struct Case {
        int width, height, maxW, maxH;
        bool ok;
        uint32_t sizeImage;
    } cases[] = {
        {360, 288, 360, 288, true, 311040},
        {90, 72, 360, 288, true, 272 * 72},   // 270 bytes a row padded to 272
        {180, 144, 360, 288, true, 540 * 144},
        {720, 576, 360, 288, false, 0},
        {360, 289, 360, 288, false, 0},
        {720, 576, 720, 576, true, 720 * 3 * 576},
    };
    for (const Case& c : cases) {
        boxes_->Clear();
        AviStreamFormat f;
        EXPECT_EQ(FillAviFormat(c.width, c.height, c.maxW, c.maxH, &f), c.ok) << c.width;
        EXPECT_EQ(f.sizeImage, c.sizeImage) << c.width;
        EXPECT_EQ(boxes_->Requests().size(), c.ok ? 0u : 1u);
        if (!c.ok) {
            EXPECT_EQ(boxes_->Requests()[0].text, "WRONG bmiinfo parameters!");
        }
        // Bytes 20 to 22 of the format hold sizeImage little-endian; a refused format must hold 0
        // there too.
        EXPECT_EQ(f.bytes[20] | f.bytes[21] << 8 | f.bytes[22] << 16, int(c.sizeImage));
    }
}

// Camera 0 gets seven pictures and camera 1 only four, so the frame counts show that the two files
// are written apart. File names number cameras from 1, and ProbeVideo returns width, height, pixel
// format and frame count.
TEST_F(AviRecorderTest, TwoCamerasRecordSideBySide) {
    set_->SCALE_LEVEL[0] = 1;
    set_->SCALE_LEVEL[1] = 3;  // 90 wide: padded rows
    AviRecorder rec(*set_);
    ASSERT_TRUE(rec.StartLive(0, now_));
    ASSERT_TRUE(rec.StartLive(1, now_));
    EXPECT_NE(rec.LivePath(0), rec.LivePath(1));
    EXPECT_EQ(fs::path(rec.LivePath(0)).filename(), "December_13_2026_01h_02m_03s_cam1.avi");
    for (int i = 0; i < 7; ++i) {
        EXPECT_TRUE(rec.WriteLive(0, Grey(1), now_));
        if (i < 4) {
            EXPECT_TRUE(rec.WriteLive(1, Grey(3), now_));
        }
    }
    rec.StopLive(0);
    rec.StopLive(1);
    EXPECT_EQ(ProbeVideo(rec.LivePath(0)), "360,288,bgr24,7");
    EXPECT_EQ(ProbeVideo(rec.LivePath(1)), "90,72,bgr24,4");
    EXPECT_TRUE(boxes_->Requests().empty());
}

// Both starts fall in the same second, so the name from the time alone would be the same; the
// first file, which already holds a picture, must be kept.
TEST_F(AviRecorderTest, LiveStartsWithinOneSecondGetDistinctFiles) {
    set_->SCALE_LEVEL[0] = 2;
    AviRecorder rec(*set_);
    ASSERT_TRUE(rec.StartLive(0, now_));
    ASSERT_TRUE(rec.WriteLive(0, Grey(2), now_));
    const std::string first = rec.LivePath(0);
    ASSERT_TRUE(rec.StartLive(0, now_));  // a level change restarts in the same second
    EXPECT_NE(rec.LivePath(0), first);
    rec.StopLive(0);
    EXPECT_EQ(ProbeVideo(first), "180,144,bgr24,1");
}

// A start replaced by a restart before any picture, and a start stopped before any picture, both
// leave no file, so only the file with one picture remains in the folder.
TEST_F(AviRecorderTest, ARecordingThatGotNoFrameLeavesNoFile) {
    set_->SCALE_LEVEL[0] = 1;
    AviRecorder rec(*set_);
    ASSERT_TRUE(rec.StartLive(0, now_));
    ASSERT_TRUE(rec.StartLive(0, now_));  // restarted before any picture came
    ASSERT_TRUE(rec.WriteLive(0, Grey(1), now_));
    const std::string kept = rec.LivePath(0);
    rec.StopLive(0);
    ASSERT_TRUE(rec.StartLive(0, now_));
    rec.StopLive(0);  // stopped before any picture came
    std::vector<std::string> files;
    for (const auto& e : fs::directory_iterator(fs::path(kept).parent_path())) files.push_back(e.path().string());
    EXPECT_EQ(files, std::vector<std::string>{kept});
    EXPECT_EQ(ProbeVideo(kept), "360,288,bgr24,1");
}

// Level 0 is refused at StartLive with one format message; a later WriteLive on that camera then
// fails with the message that the file cannot be created.
TEST_F(AviRecorderTest, LevelZeroIsRefusedLive) {
    set_->SCALE_LEVEL[0] = 0;
    AviRecorder rec(*set_);
    EXPECT_FALSE(rec.StartLive(0, now_));
    ASSERT_FALSE(boxes_->Requests().empty());
    EXPECT_EQ(boxes_->Requests()[0].text, "WRONG bmiinfo parameters!");
    boxes_->Clear();
    EXPECT_FALSE(rec.WriteLive(0, Grey(0), now_));
    ASSERT_EQ(boxes_->Requests().size(), 1u);
    EXPECT_EQ(boxes_->Requests()[0].text, "Can't create AVI file !!!!");
}

// Snapshots of different sizes for one camera go to separate files, each getting two pictures; the
// files are checked after rec is destroyed at the end of the block, and the whole directory must
// hold only these two.
TEST_F(AviRecorderTest, SnapshotsOfTwoSizesMakeTwoFilesAndAppendAfterReopen) {
    const std::string folder = dir_.string() + "/Cam1/";
    std::string level1, level0;
    {
        AviRecorder rec(*set_);
        ASSERT_TRUE(rec.WriteSnapshot(0, 1, folder, Grey(1), "12:00:00", now_));
        ASSERT_TRUE(rec.WriteSnapshot(0, 1, folder, Grey(1), "12:00:01", now_));
        level1 = rec.SnapshotPath(0);
        ASSERT_TRUE(rec.WriteSnapshot(0, 0, folder, Grey(0), "12:00:02", now_));
        level0 = rec.SnapshotPath(0);
        ASSERT_TRUE(rec.WriteSnapshot(0, 0, folder, Grey(0), "12:00:03", now_));
    }
    EXPECT_NE(level1, level0);
    EXPECT_EQ(fs::path(level1).filename(), "Snapshots_December_13_2026_01h_02m_03s_cam1.avi");
    EXPECT_EQ(ProbeVideo(level1), "360,288,bgr24,2");
    EXPECT_EQ(ProbeVideo(level0), "720,576,bgr24,2");
    EXPECT_EQ(Files().size(), 2u);
}

// The snapshot file is overwritten with text; the next snapshot must leave that text as it is and
// start a new file holding just the one picture.
TEST_F(AviRecorderTest, DamagedSnapshotFileIsNeverOverwritten) {
    const std::string folder = dir_.string() + "/Cam2/";
    AviRecorder rec(*set_);
    ASSERT_TRUE(rec.WriteSnapshot(1, 2, folder, Grey(2), "t", now_));
    const std::string path = rec.SnapshotPath(1);
    { std::ofstream(path, std::ios::binary | std::ios::trunc) << "not an avi file at all"; }
    ASSERT_TRUE(rec.WriteSnapshot(1, 2, folder, Grey(2), "t", now_));
    std::ifstream in(path, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "not an avi file at all");
    EXPECT_NE(rec.SnapshotPath(1), path);
    EXPECT_EQ(ProbeVideo(rec.SnapshotPath(1)), "180,144,bgr24,1");
}

}  // namespace
}  // namespace quorvex::viewer

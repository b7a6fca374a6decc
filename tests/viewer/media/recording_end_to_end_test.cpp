// AVI files written by the viewer against quorvex-sim: a camera whose recording flag is stored
// starts a file when the link comes up, the camera window's AVI button stops it and starts it
// again; downloaded snapshots go into one AVI file per camera and size. Read back by ffprobe.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "tests/viewer/media/media_test_helpers.h"
#include "tests/viewer/shell/window/sim_viewer_fixture.h"
#include "viewer/media/image_memory_panel.h"
#include "viewer/shell/camera/camera_view.h"

namespace quorvex::viewer {
namespace {

namespace fs = std::filesystem;

constexpr int kPort = 11;

// "width,height,pix_fmt,frames" of the file's video stream.
std::vector<fs::path> AviFiles(const fs::path& folder) {
    std::vector<fs::path> out;
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(folder, ec))
        if (e.path().extension() == ".avi") out.push_back(e.path());
    std::sort(out.begin(), out.end());
    return out;
}

int Frames(const std::string& probe) { return std::atoi(probe.substr(probe.rfind(',') + 1).c_str()); }

class RecordingEndToEndTest : public SimViewerFixture {
protected:
    void Connect(std::function<void(CCurentSet&)> adjust) {
        StartSim({"--port", std::to_string(kPort), "--cameras", "0,1"});
        ASSERT_TRUE(StartViewer({"--port", std::to_string(kPort)}, [&](CCurentSet& set) {
            std::snprintf(set.PATH_JPG, sizeof set.PATH_JPG, "%s", Pictures().c_str());
            fs::create_directories(Pictures());
            adjust(set);
        }));
        ASSERT_TRUE(WaitFor([&] { return controller_->State().streaming.load() == 1; }, 30000));
    }
    std::string Pictures() const { return dir_ + "/pictures/"; }
};

TEST_F(RecordingEndToEndTest, StoredFlagRecordsFromLinkUpAndTheButtonStopsAndRestarts) {
    Connect([](CCurentSet& set) {
        set.SAVEAVIENABLE[0] = 1;
        // The stored standard (NTSC by default) is not the cameras' (PAL): the file must
        // take the size of the pictures the camera search announced.
        set.PAL_NTSC_MASK[0] = set.PAL_NTSC_MASK[1] = kNtsc;
    });
    ASSERT_TRUE(WaitFor([&] { return AviFiles(Pictures()).size() == 1; }, 10000));
    EXPECT_TRUE(controller_->Camera(0)->Recording());
    QTest::qWait(1500);
    // Camera 2 starts from its button; camera 1 stops from its own.
    emit controller_->Camera(1)->recordToggled(1);
    EXPECT_EQ(set_->SAVEAVIENABLE[1], 1);
    QTest::qWait(1500);
    emit controller_->Camera(0)->recordToggled(0);
    emit controller_->Camera(1)->recordToggled(1);
    EXPECT_EQ(set_->SAVEAVIENABLE[0], 0);
    EXPECT_FALSE(controller_->Camera(0)->Recording());

    const std::vector<fs::path> files = AviFiles(Pictures());
    ASSERT_EQ(files.size(), 2u);
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.string());
        const int c = file.filename().string().find("_cam1.avi") != std::string::npos ? 0 : 1;
        const int level = set_->SCALE_LEVEL[c];
        const int height = set_->PAL_NTSC_MASK[c] == kPal ? set_->palHeight[level] : set_->ntscHeight[level];
        const std::string probe = ProbeVideo(file);
        EXPECT_EQ(probe.substr(0, probe.rfind(',')),
                  std::to_string(set_->frameWidth[level]) + "," + std::to_string(height) + ",bgr24");
        EXPECT_GT(Frames(probe), 0);
    }
    EXPECT_TRUE(boxes_->Requests().empty());
}

TEST_F(RecordingEndToEndTest, SnapshotsOfTwoSizesGoIntoTwoFiles) {
    Connect([](CCurentSet& set) { set.SAVESNAPSHOTSINAVI = 1; });
    for (int level : {1, 2, 1}) {
        set_->FOTO_SCALE_LEVEL = level;
        controller_->Flow()->CaptureSnapshot(0);
    }
    ThumbnailList& list = controller_->SnapshotSequence()->List();
    ASSERT_EQ(list.Count(), 3);
    SnapshotMemory& memory = *controller_->SnapshotSequence();
    ASSERT_TRUE(WaitFor([&] { return PreviewsLoaded(list, 3); }, 20000));
    ASSERT_TRUE(memory.OnCommand(kCmdDownloadAll));
    ASSERT_TRUE(WaitFor([&] { return list.Count() == 0 && !memory.Running(); }, 60000));

    // Level 1, level 2, then level 1 again: a new file for each change of size.
    std::vector<std::string> probes;
    for (const fs::path& file : AviFiles(Pictures() + "Cam1")) probes.push_back(ProbeVideo(file));
    std::sort(probes.begin(), probes.end());
    EXPECT_EQ(probes, (std::vector<std::string>{"180,144,bgr24,1", "360,288,bgr24,1", "360,288,bgr24,1"}));
    EXPECT_TRUE(boxes_->Requests().empty());
}

}  // namespace
}  // namespace quorvex::viewer

// The image-memory panel and the snapshot download against quorvex-sim on a pseudo-terminal:
// snapshots of three sizes taken from the viewer arrive as labelled previews, "download all"
// leaves one JPEG file per snapshot (read back by djpeg) and an empty memory on the unit, also
// when the unit loses one download on the way.
#include <cstdio>
#include <filesystem>

#include "tests/viewer/media/media_test_helpers.h"
#include "tests/viewer/shell/window/sim_viewer_fixture.h"
#include "viewer/media/image_memory_panel.h"

namespace quorvex::viewer {
namespace {

namespace fs = std::filesystem;

constexpr int kPort = 9;

class SnapshotEndToEndTest : public SimViewerFixture {
protected:
    void StartSim(std::vector<std::string> extra = {}) {
        std::vector<std::string> args{"--port", std::to_string(kPort), "--cameras", "0,1:ntsc,2"};
        args.insert(args.end(), extra.begin(), extra.end());
        SimViewerFixture::StartSim(args);
    }

    // Connects, takes three snapshots (camera 1 large, 2 medium, 3 small) and waits for
    // their previews.
    void ConnectAndCapture() {
        ASSERT_TRUE(StartViewer({"--port", std::to_string(kPort)}, [&](CCurentSet& set) {
            std::snprintf(set.PATH_JPG, sizeof set.PATH_JPG, "%s", Pictures().c_str());
        }));
        ASSERT_TRUE(WaitFor([&] { return controller_->State().streaming.load() == 1; }, 30000));
        for (int camera = 0; camera < 3; ++camera) {
            set_->FOTO_SCALE_LEVEL = camera;  // 0 large, 1 medium, 2 small
            controller_->Flow()->CaptureSnapshot(camera);
        }
        ThumbnailList& list = List();
        ASSERT_EQ(list.Count(), 3);
        EXPECT_EQ(controller_->State().activePanel.load(), kPanelImageMemory);
        ASSERT_TRUE(WaitFor([&] { return PreviewsLoaded(list, 3); }, 20000));
        QTest::qWait(50);  // the posted redraws
        ImageMemoryPanel* panel = controller_->MemoryPanel();
        ASSERT_TRUE(panel->isVisible());
        ASSERT_GE(panel->VisibleSlots(), 3);
        const char* labels[] = {"Large", "Medium", "Small"};
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            const PreviewImage* preview = panel->Preview(i);
            EXPECT_TRUE(preview->isVisible());
            EXPECT_EQ(preview->Id(), kCmdFirstEntry + i);
            EXPECT_EQ(preview->Label().toStdString(), labels[i]);
            EXPECT_FALSE(preview->Picture().isNull());
        }
        EXPECT_GT(list.GaugeFill(), 0);
    }

    void DownloadAllAndCheck() {
        SnapshotMemory& memory = *controller_->SnapshotSequence();
        ASSERT_TRUE(memory.OnCommand(kCmdDownloadAll));
        EXPECT_TRUE(controller_->Snapshots()->isVisible());
        ASSERT_TRUE(WaitFor([&] { return List().Count() == 0 && !memory.Running(); }, 60000))
            << "left: " << List().Count();
        EXPECT_FALSE(controller_->Snapshots()->Picture().isNull());
        EXPECT_EQ(controller_->Snapshots()->CaptionLine().left(3).toStdString(), "Cam");

        // One readable JPEG file per snapshot, in its camera's folder.
        QTest::qWait(300);
        for (int camera = 1; camera <= 3; ++camera) {
            const fs::path folder = fs::path(Pictures()) / ("Cam" + std::to_string(camera));
            SCOPED_TRACE(folder.string());
            ASSERT_TRUE(fs::is_directory(folder));
            int files = 0;
            for (const auto& file : fs::directory_iterator(folder)) {
                ++files;
                const std::string ppm = dir_ + "/picture.ppm";
                const std::string command =
                    "djpeg -pnm -outfile '" + ppm + "' '" + file.path().string() + "' 2>/dev/null";
                EXPECT_EQ(std::system(command.c_str()), 0) << command;
                EXPECT_EQ(ReadText(ppm).substr(0, 2), "P6");
            }
            EXPECT_EQ(files, 1);
        }

        // The unit's memory is empty.
        win::LONG freeMemory = -1, count = -1, result = -1;
        controller_->Flow()->Control()->QX_SnapshotInfoGet(control::AddressArg(&freeMemory),
                                                           control::AddressArg(&count), &result);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(count, 0);
        EXPECT_EQ(freeMemory, 0);
        EXPECT_TRUE(boxes_->Requests().empty());
    }

    ThumbnailList& List() { return controller_->SnapshotSequence()->List(); }
    std::string Pictures() const { return dir_ + "/pictures/"; }
};

TEST_F(SnapshotEndToEndTest, PreviewsThenDownloadAllSavesAndEmptiesTheUnit) {
    StartSim();
    ConnectAndCapture();
    DownloadAllAndCheck();
}

TEST_F(SnapshotEndToEndTest, ALostDownloadIsAskedForAgain) {
    StartSim({"--lose-download", "2"});
    ConnectAndCapture();
    DownloadAllAndCheck();
}

}  // namespace
}  // namespace quorvex::viewer

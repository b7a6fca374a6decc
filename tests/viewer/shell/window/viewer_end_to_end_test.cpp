// The viewer against quorvex-sim on a pseudo-terminal, exactly as against a real unit: six
// PAL and NTSC cameras streaming into the camera windows, JPEG saving read back by djpeg,
// disconnecting; and the quorview program itself told to stop by SIGTERM.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

#include "viewer/shell/camera/camera_view.h"
#include "viewer/shell/events/viewer_events.h"
#include "viewer/shell/window/info_line.h"
#include "viewer/widgets/skin_button_host.h"
#include "sim_viewer_fixture.h"

extern char** environ;

namespace quorvex::viewer {
namespace {

namespace fs = std::filesystem;

constexpr int kPort = 7;

class ViewerEndToEndTest : public SimViewerFixture {
protected:
    void StartSim() {
        SimViewerFixture::StartSim(
            {"--port", std::to_string(kPort), "--cameras", "0,1:ntsc,2,3:ntsc,4,5:ntsc"});
    }
    // Share of the camera window's picture that differs from its background colour.
    static double DrawnShare(const CameraView& view) {
        const QImage& picture = view.Picture();
        if (picture.isNull()) return 0;
        const QRgb background = view.BackgroundColour().rgb();
        long differing = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                if ((picture.pixel(x, y) & 0xFFFFFF) != (background & 0xFFFFFF)) ++differing;
        return double(differing) / (double(picture.width()) * picture.height());
    }
};

TEST_F(ViewerEndToEndTest, ConnectsStreamsSixCamerasSavesJpegAndDisconnects) {
    StartSim();
    const std::string pictures = dir_ + "/pictures/";
    ASSERT_TRUE(StartViewer({"--port", std::to_string(kPort)}, [&](CCurentSet& set) {
        std::snprintf(set.PATH_JPG, sizeof set.PATH_JPG, "%s", pictures.c_str());
    }));
    ViewerState& state = controller_->State();
    MainWindow* window = controller_->Window();

    // Link up, post-connect initialisation, stream: every camera window shows a picture.
    ASSERT_TRUE(WaitFor([&] { return state.streaming.load() == 1; }, 30000))
        << window->StatusLine()->Text().toStdString();
    EXPECT_EQ(window->Button(MainButton::kConnect).face(), 2);
    for (int i = 0; i < kCameraCount; ++i) EXPECT_EQ(set_->PAL_NTSC_MASK[i], i % 2 ? kNtsc : kPal) << i;
    ASSERT_TRUE(WaitFor(
        [&] {
            for (int i = 0; i < kCameraCount; ++i)
                if (!controller_->Camera(i)->HasPicture()) return false;
            return true;
        },
        30000));
    for (int i = 0; i < kCameraCount; ++i) {
        CameraView& view = *controller_->Camera(i);
        SCOPED_TRACE(i);
        EXPECT_TRUE(view.isVisible());
        EXPECT_GT(DrawnShare(view), 0.9);  // the scene, not the background
        EXPECT_TRUE(window->rect().contains(view.geometry()));
        const auto& handOver = controller_->Events()->LivePictures(i);
        EXPECT_GT(handOver.Copied(), 0u);
    }
    // No two camera windows overlap.
    for (int i = 0; i < kCameraCount; ++i)
        for (int j = 0; j < i; ++j)
            EXPECT_FALSE(controller_->Camera(i)->geometry().intersects(controller_->Camera(j)->geometry()))
                << i << "," << j;

    // JPEG button of camera 2: one picture into PATH_JPG/Cam2/, readable by djpeg.
    emit controller_->Camera(1)->notify(kCameraControlIdBase + 1, kCameraJpegReleased);
    const fs::path folder = fs::path(pictures) / "Cam2";
    ASSERT_TRUE(WaitFor(
        [&] {
            std::error_code error;
            return fs::is_directory(folder, error) && !fs::is_empty(folder, error);
        },
        10000));
    QTest::qWait(300);  // the file is complete once the control's save returned
    const fs::path jpeg = fs::directory_iterator(folder)->path();
    const std::string ppm = dir_ + "/picture.ppm";
    const std::string command = "djpeg -pnm -outfile '" + ppm + "' '" + jpeg.string() + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    const std::string header = ReadText(ppm).substr(0, 2);
    EXPECT_EQ(header, "P6");
    EXPECT_TRUE(boxes_->Requests().empty());
    const uint64_t drawn = controller_->PicturesDrawn();
    EXPECT_TRUE(WaitFor([&] { return controller_->PicturesDrawn() >= drawn + 12; }, 20000));  // they keep coming

    // The motion-detection panel starts motion monitoring on the unit and leaving it stops it;
    // the unit takes both (no box).
    auto click = [&](MainButton id) {
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, ToQRect(window->Button(id).rect()).center());
    };
    click(MainButton::kMotion);
    EXPECT_EQ(state.activePanel.load(), kPanelMotion);
    EXPECT_EQ(state.motionMonitoring.load(), 1);
    click(MainButton::kSensors);
    EXPECT_EQ(state.activePanel.load(), kPanelSensors);
    EXPECT_EQ(state.motionMonitoring.load(), 0);
    click(MainButton::kSensors);
    EXPECT_EQ(state.activePanel.load(), kPanelNone);
    EXPECT_TRUE(boxes_->Requests().empty());

    // Disconnect with the connect button.
    click(MainButton::kConnect);
    ASSERT_TRUE(WaitFor([&] { return window->StatusLine()->Text() == "Disconnected; Ready..."; }, 15000))
        << window->StatusLine()->Text().toStdString();
    EXPECT_EQ(state.streaming.load(), 0);
    ASSERT_TRUE(WaitFor([&] { return window->Button(MainButton::kConnect).face() == 1; }, 5000));
    EXPECT_EQ(state.disconnectPending.load(), 0);
    // The window closes again once the link is down.
    window->close();
    EXPECT_FALSE(window->isVisible());
}

// The program itself: SIGTERM while streaming closes it in order (settings saved, link
// closed) with exit code 0.
TEST_F(ViewerEndToEndTest, SigtermClosesTheProgramInOrder) {
    StartSim();
    std::vector<std::string> words = {QUORVIEW_PROGRAM, "--port", std::to_string(kPort)};
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    setenv("QUORVEX_DEBUG", "stderr", 1);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    const std::string err = dir_ + "/quorview.err";
    posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = -1;
    ASSERT_EQ(posix_spawn(&pid, QUORVIEW_PROGRAM, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);

    // Streaming: the layout after the camera search was applied and saved at once.
    const std::string registry = RegistryFile();
    const bool streaming = WaitFor(
        [&] { return ReadText(registry).find("\"PAL_NTSC_MASK\"=hex:02,00,00,00,04") != std::string::npos; }, 30000);
    EXPECT_TRUE(streaming) << ReadText(err);

    ASSERT_EQ(kill(pid, SIGTERM), 0);
    int status = -1;
    bool ended = false;
    for (int i = 0; i < 200 && !ended; ++i) {
        ended = waitpid(pid, &status, WNOHANG) == pid;
        if (!ended) usleep(50000);
    }
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    ASSERT_TRUE(ended) << "quorview did not end within 10 s of SIGTERM";
    ASSERT_TRUE(WIFEXITED(status)) << ReadText(err);
    EXPECT_EQ(WEXITSTATUS(status), 0) << ReadText(err);
    unsetenv("QUORVEX_DEBUG");
    EXPECT_NE(ReadText(err).find("quorview: signal 15, closing"), std::string::npos) << ReadText(err);
    const std::string saved = ReadText(registry);
    EXPECT_NE(saved.find("\"SKIN\""), std::string::npos);
    EXPECT_NE(saved.find("\"PAL_NTSC_MASK\"=hex:02,00,00,00,04"), std::string::npos);
    EXPECT_FALSE(fs::exists(AutostartFile()));
}

// The help button's page is beside the program and covers what an operator asks about.
TEST(ViewerHelpPage, BesideTheProgramWithItsSections) {
    const std::string page = ViewerController::HelpPagePath(QUORVIEW_PROGRAM);
    ASSERT_FALSE(page.empty());
    const std::string html = ReadText(page);
    for (const char* id : {"connecting", "cameras", "snapshots", "recording", "sensors", "properties", "waiting"})
        EXPECT_NE(html.find(std::string("id=\"") + id + "\""), std::string::npos) << id;
    EXPECT_TRUE(ViewerController::HelpPagePath("/nonexistent/bin/quorview").empty());
}

}  // namespace
}  // namespace quorvex::viewer

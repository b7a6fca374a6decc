// The call-back cycle against quorvex-sim behind its simulated modem: the viewer started with
// "/w" waits in the tray on an open line; the unit raises an alarm, takes its pictures and
// calls; the viewer answers, runs the call-back initialisation, downloads every snapshot into
// CALLBACKPATH and, with TOGGLE set, hangs up and waits in the tray again, on a line that takes
// the unit's next call.
#include <cstdio>
#include <filesystem>
#include <set>

#include "sim_viewer_fixture.h"
#include "viewer/shell/window/info_line.h"

namespace quorvex::viewer {
namespace {

namespace fs = std::filesystem;

// Sensor 1 active (normal level low) with two images of camera 1 a second apart; camera 2
// (NTSC) is connected but named by no sensor.
constexpr const char* kAlarmRules = "01000100000000000000200000000000000000000000";

class CallbackEndToEndTest : public SimViewerFixture {
protected:
    std::string CallbackPath() const { return dir_ + "/callback/"; }

    // The JPEG files under CALLBACKPATH/Cam1/, each read by djpeg.
    std::set<std::string> ReadableJpegs() {
        std::set<std::string> names;
        const fs::path folder = fs::path(CallbackPath()) / "Cam1";
        std::error_code error;
        if (!fs::is_directory(folder, error)) return names;
        for (const auto& file : fs::directory_iterator(folder)) {
            const std::string ppm = dir_ + "/picture.ppm";
            const std::string command = "djpeg -pnm -outfile '" + ppm + "' '" + file.path().string() + "' 2>/dev/null";
            EXPECT_EQ(std::system(command.c_str()), 0) << command;
            EXPECT_EQ(ReadText(ppm).substr(0, 2), "P6") << file.path();
            names.insert(file.path().filename().string());
        }
        return names;
    }

    // One call from the unit, answered and served: link up with the window out of the tray,
    // the call-back initialisation, the motion panel, every snapshot saved, and with TOGGLE
    // the viewer back in the tray on an open line. Returns the JPEG files then present.
    std::set<std::string> ServeOneCall(size_t files_before) {
        ViewerState& state = controller_->State();
        MainWindow* window = controller_->Window();
        EXPECT_TRUE(sim_->WaitForLine("modem alarm: call-back ATDT555", 30000));
        EXPECT_TRUE(WaitFor([&] { return state.connecting.load() == 1 || state.streaming.load() == 1; }, 30000))
            << window->StatusLine()->Text().toStdString();
        EXPECT_TRUE(WaitFor([&] { return state.inTray.load() == 0; }, 5000)) << "DOWNLOADONBK off: the window shows";
        EXPECT_TRUE(window->isVisible());
        EXPECT_EQ(state.waitingMode.load(), 1) << "still a call-back connection";
        // The call-back initialisation: stream running, the motion-detection panel, download all.
        EXPECT_TRUE(WaitFor([&] { return state.streaming.load() == 1; }, 30000))
            << window->StatusLine()->Text().toStdString();
        EXPECT_TRUE(WaitFor([&] { return state.activePanel.load() == kPanelMotion; }, 5000));
        std::set<std::string> files;
        EXPECT_TRUE(WaitFor(
            [&] {
                files = ReadableJpegs();
                return files.size() >= files_before + 2;
            },
            60000))
            << files.size();
        // TOGGLE: hung up, waiting again in the tray.
        EXPECT_TRUE(WaitFor([&] { return state.inTray.load() == 1 && state.streaming.load() == 0; }, 30000))
            << window->StatusLine()->Text().toStdString();
        EXPECT_EQ(state.waitingMode.load(), 1);
        EXPECT_FALSE(window->isVisible());
        EXPECT_TRUE(sim_->WaitForLine("modem hung up", 10000));
        return ReadableJpegs();
    }
};

TEST_F(CallbackEndToEndTest, AlarmCallIsAnsweredSnapshotsSavedAndWaitingResumes) {
    // Two alarms, the second long after the first call is over.
    StartSim({"--modem", "1", "--modem-rate", "115200", "--modem-ring-ms", "300", "--cameras", "0,1:ntsc",
              "--sensor-period", "0", "--sensor-rules", kAlarmRules, "--alarm-at-ms", "3000,30000", "--callback",
              "555,2,1", "--callback-minute-ms", "3000"});
    ASSERT_TRUE(StartViewer({"/w"}, [&](CCurentSet& set) {
        std::snprintf(set.CALLBACKPATH, sizeof set.CALLBACKPATH, "%s", CallbackPath().c_str());
        set.TOGGLE = 1;
        set.DOWNLOADONBK = 0;
        set.BEEP = 0;
    }));
    ViewerState& state = controller_->State();
    // "/w": the line is open and the window waits in the tray.
    EXPECT_EQ(state.waitingMode.load(), 1);
    EXPECT_EQ(state.inTray.load(), 1);
    EXPECT_FALSE(controller_->Window()->isVisible());

    const std::set<std::string> first = ServeOneCall(0);
    EXPECT_EQ(first.size(), 2u);
    // The line was opened again: the unit's next alarm call is answered as well, and its
    // pictures join the first ones (the first two were deleted from the unit when saved).
    const std::set<std::string> second = ServeOneCall(first.size());
    EXPECT_EQ(second.size(), 4u);
    EXPECT_TRUE(boxes_->Requests().empty());
}

}  // namespace
}  // namespace quorvex::viewer

// The PTZ panel of the running viewer against quorvex-sim: opened from its main-window button
// while streaming, a held arrow on a KALATEL camera and a VISCA zoom reach the unit's PTZ
// pass-through byte for byte, and closing the panel mid-move still sends the stop.
#include <cstdio>

#include "tests/viewer/widgets/ptz_cameras.h"
#include "viewer/widgets/ptz/ptz_panel.h"
#include "viewer/widgets/skin_button_host.h"
#include "sim_viewer_fixture.h"

#include <QSlider>

namespace quorvex::viewer {
namespace {

constexpr int kPort = 8;

class PtzEndToEndTest : public SimViewerFixture {};

TEST_F(PtzEndToEndTest, PanelCommandsReachThePassThrough) {
    const std::string log = dir_ + "/ptz.log";
    StartSim({"--port", std::to_string(kPort), "--cameras", "0,1", "--ptz-log", log});
    ASSERT_TRUE(StartViewer({"--port", std::to_string(kPort)}, ptz::testing::SetKalatelAndD30));
    ViewerState& state = controller_->State();
    MainWindow* window = controller_->Window();
    ASSERT_TRUE(WaitFor([&] { return state.streaming.load() == 1; }, 30000));
    auto clickPtz = [&] {
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, ToQRect(window->Button(MainButton::kPtz).rect()).center());
    };
    clickPtz();
    ASSERT_EQ(state.activePanel.load(), kPanelPtz);
    auto* panel = dynamic_cast<PtzPanel*>(controller_->Panel(kPanelPtz));
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(panel->isVisible());

    PtzPad* pad = panel->Pad();
    QTest::mousePress(pad, Qt::LeftButton, {}, pad->CentreOf(ptz::Direction::kUp));
    QTest::mouseRelease(pad, Qt::LeftButton, {}, pad->CentreOf(ptz::Direction::kUp));
    QTest::mousePress(pad, Qt::LeftButton, {}, pad->CentreOf(ptz::Direction::kLeft));
    // Closing the panel with the arrow still held stops the camera.
    clickPtz();
    EXPECT_EQ(state.activePanel.load(), kPanelNone);
    clickPtz();
    set_->PTZACTIVECAM = 1;
    panel->ShowActiveCamera();
    panel->ZoomStrip()->setValue(255);

    const std::string expected =
        "32 35 55 31 32 33 7E\n32 35 75 31 32 33 7E\n32 35 4C 31 32 33 7E\n32 35 6C 31 32 33 7E\n"
        "81 01 04 47 00 03 0F 0C FF\n";
    EXPECT_TRUE(WaitFor([&] { return ReadText(log) == expected; }, 5000)) << ReadText(log);
    EXPECT_TRUE(boxes_->Requests().empty());
}

}  // namespace
}  // namespace quorvex::viewer

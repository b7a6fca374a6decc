// The motion-detection panel and the image properties pop-up against quorvex-sim over a
// pseudo-terminal: monitoring switched on from the panel brings motion reports for exactly the
// monitored cameras; brightness set from the pop-up reaches the unit's picture.
#include <QImage>
#include <QSlider>
#include <cstdlib>

#include "viewer/shell/camera/camera_view.h"
#include "viewer/shell/panels/image_properties_popup.h"
#include "viewer/shell/panels/motion_panel.h"
#include "sim_viewer_fixture.h"

namespace quorvex::viewer {
namespace {

constexpr int kPort = 7;

class PanelsEndToEndTest : public SimViewerFixture {
protected:
    void Connect(std::function<void(CCurentSet&)> adjust = nullptr) {
        SimViewerFixture::StartSim({"--port", std::to_string(kPort), "--cameras", "0,1", "--sensor-period", "0"});
        ASSERT_TRUE(StartViewer({"--port", std::to_string(kPort)}, std::move(adjust)));
        ASSERT_TRUE(WaitFor([&] { return controller_->State().streaming.load() == 1; }, 30000));
    }
    void Click(MainButton id) {
        MainWindow* window = controller_->Window();
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, ToQRect(window->Button(id).rect()).center());
    }
    // QUORVEX_SCREENSHOT_DIR set: a picture of the main window (for looking at it).
    void Screenshot(const char* name) {
        const char* dir = std::getenv("QUORVEX_SCREENSHOT_DIR");
        if (dir && *dir) controller_->Window()->grab().save(QString::fromLocal8Bit(dir) + "/" + name);
    }
};

TEST_F(PanelsEndToEndTest, MonitoringStartedFromThePanelReportsMotionOnTheMonitoredCameras) {
    Connect([](CCurentSet& set) {
        for (int i = 0; i < kCameraCount; ++i) set.CAMERA_MOTION_ACTIVE[i] = 0;
        set.MOTION_THRESHOLD[1] = 0;  // every report of camera 1 is over its threshold
    });
    Click(MainButton::kMotion);
    ASSERT_EQ(controller_->State().activePanel.load(), kPanelMotion);
    MotionPanel* panel = controller_->MotionDetection();
    ASSERT_TRUE(panel->isVisible());
    ASSERT_TRUE(panel->Core().Row(0).shown);
    ASSERT_TRUE(panel->Core().Row(1).shown);

    // Nothing monitored yet: no motion anywhere.
    QTest::qWait(1500);
    EXPECT_FALSE(panel->Core().Row(0).motion || panel->Core().Row(1).motion);

    QTest::mouseClick(panel, Qt::LeftButton, Qt::NoModifier, panel->ToggleRect(1).center());
    EXPECT_EQ(set_->CAMERA_MOTION_ACTIVE[1], 1);
    ASSERT_TRUE(WaitFor([&] { return panel->Core().Row(1).motion; }, 20000));
    EXPECT_GT(panel->Slider(1)->Level(), 0);
    EXPECT_TRUE(controller_->Camera(1)->MotionMark());
    EXPECT_FALSE(panel->Core().Row(0).motion);
    EXPECT_EQ(panel->Slider(0)->Level(), 0);
    Screenshot("motion-panel-in-window.png");

    // A threshold above every level the unit measures: reports go on, without the mark.
    QSlider* threshold = panel->Slider(1);
    threshold->setSliderDown(true);
    threshold->setSliderPosition(100);
    threshold->setSliderDown(false);
    EXPECT_EQ(set_->MOTION_THRESHOLD[1], 100);
    ASSERT_TRUE(WaitFor([&] { return !panel->Core().Row(1).motion; }, 20000));
    EXPECT_GT(panel->Slider(1)->Level(), 0);

    // Off again: its marker and mark are cleared and stay so.
    QTest::mouseClick(panel, Qt::LeftButton, Qt::NoModifier, panel->ToggleRect(1).center());
    EXPECT_EQ(set_->CAMERA_MOTION_ACTIVE[1], 0);
    EXPECT_EQ(panel->Slider(1)->Level(), 0);
    QTest::qWait(1500);
    EXPECT_FALSE(panel->Core().Row(1).motion);
    EXPECT_TRUE(boxes_->Requests().empty());

    // The close button asks for waiting mode, which needs a modem link: a message, the link stays.
    QTest::mouseClick(panel, Qt::LeftButton, Qt::NoModifier, panel->CloseRect().center());
    EXPECT_EQ(boxes_->Requests().size(), 1u);
    EXPECT_EQ(controller_->State().streaming.load(), 1);
    EXPECT_EQ(controller_->State().waitingMode.load(), 0);
}

// Mean brightness of camera 0's image as the viewer draws it.
double MeanLevel(CameraView* view) {
    const QImage image = view->grab(view->LocalImageRect()).toImage().convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) sum += qGray(image.pixel(x, y));
    return image.isNull() ? 0 : sum / (double(image.width()) * image.height());
}

TEST_F(PanelsEndToEndTest, BrightnessFromThePopUpChangesThePicture) {
    Connect([](CCurentSet& set) { set.BCS_SET[0][0] = 0; });
    CameraView* view = controller_->Camera(0);
    ASSERT_TRUE(WaitFor([&] { return MeanLevel(view) > 1; }, 20000));
    QTest::qWait(1000);
    const double before = MeanLevel(view);

    QTest::mouseClick(view, Qt::RightButton, Qt::NoModifier, view->LocalImageRect().center());
    ImagePropertiesPopup* popup = controller_->ImageProperties();
    ASSERT_TRUE(popup->isVisible());
    EXPECT_EQ(popup->Camera(), 0);
    popup->SliderNotify(kSliderBrightness, kScrollEndTrack, 100);
    EXPECT_EQ(set_->BCS_SET[0][0], 100);
    ASSERT_TRUE(WaitFor([&] { return MeanLevel(view) > before + 40; }, 20000))
        << "before " << before << " now " << MeanLevel(view);
    Screenshot("image-properties-in-window.png");
    EXPECT_TRUE(boxes_->Requests().empty());
}

}  // namespace
}  // namespace quorvex::viewer

// The motion-detection panel and the image properties pop-up as widgets, offscreen.
// QUORVEX_SCREENSHOT_DIR set: a picture of each (for looking at them).
#include <gtest/gtest.h>

#include <QApplication>
#include <QCursor>
#include <QHelpEvent>
#include <QToolTip>
#include <QTest>
#include <cstdlib>

#include "viewer/shell/panels/image_properties_popup.h"
#include "viewer/shell/panels/motion_panel.h"
#include "tests/qt_test_environment.h"

namespace quorvex::viewer {
namespace {

// A picture is written only when the variable is set and not empty.
void SaveScreenshot(QWidget* widget, const char* name) {
    const char* dir = std::getenv("QUORVEX_SCREENSHOT_DIR");
    if (dir && *dir) widget->grab().save(QString::fromLocal8Bit(dir) + "/" + name);
}

class MotionPanelTest : public ::testing::Test {
protected:
    // Cameras 0, 1 and 3 get rows, and 1 and 3 are monitored. The Host callbacks record restarts,
    // thresholds and commands for the checks.
    MotionPanelTest() {
        for (int i : {0, 1, 3}) set_.PAL_NTSC_MASK[i] = kPal;
        set_.CAMERA_MOTION_ACTIVE[1] = 1;
        set_.CAMERA_MOTION_ACTIVE[3] = 1;
        set_.MOTION_THRESHOLD[3] = 40;
        panel_ = std::make_unique<MotionPanel>(
            nullptr, set_,
            MotionPanel::Host{[this] { ++restarts_; },
                              [this](int camera, int value) { thresholds_.emplace_back(camera, value); },
                              [this](int command) { commands_.push_back(command); }});
        panel_->resize(900, 100);
        panel_->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(panel_.get()));
    }
    CCurentSet set_;
    std::unique_ptr<MotionPanel> panel_;
    int restarts_ = 0;
    std::vector<std::pair<int, int>> thresholds_;
    std::vector<int> commands_;
};

// The slider's value is the threshold and its Level is the live reading. A report of 150 sets
// Level to 100 and leaves the value at 40. Object names are 90 plus the camera.
TEST_F(MotionPanelTest, ReportsReachTheRowsSliderAndIndicator) {
    EXPECT_EQ(panel_->Slider(3)->value(), 40);
    EXPECT_TRUE(panel_->Slider(3)->isVisible());
    EXPECT_FALSE(panel_->Slider(2)->isVisible());
    EXPECT_EQ(panel_->Slider(3)->objectName(), "93");
    panel_->MotionReport(150, 0x13);
    EXPECT_EQ(panel_->Slider(3)->Level(), 100);
    EXPECT_TRUE(panel_->Core().Row(3).motion);
    EXPECT_EQ(panel_->Slider(3)->value(), 40);  // the threshold stays
    panel_->MotionReport(55, 0x11);
    SaveScreenshot(panel_.get(), "motion-panel.png");
    panel_->MotionReport(30, 0x03);
    EXPECT_EQ(panel_->Slider(3)->Level(), 30);
    EXPECT_FALSE(panel_->Core().Row(3).motion);
    panel_->MotionReport(70, 0x10);  // monitoring off on camera 0
    EXPECT_EQ(panel_->Slider(0)->Level(), 0);
}

// Each toggle click flips CAMERA_MOTION_ACTIVE and asks for one restart. Tool tips count cameras
// from one, so index 3 is cam 4.
TEST_F(MotionPanelTest, ToggleCloseAndThresholdGoToTheMainWindow) {
    panel_->MotionReport(60, 0x13);
    QTest::mouseClick(panel_.get(), Qt::LeftButton, Qt::NoModifier, panel_->ToggleRect(3).center());
    EXPECT_EQ(set_.CAMERA_MOTION_ACTIVE[3], 0);
    EXPECT_EQ(panel_->Slider(3)->Level(), 0);
    EXPECT_EQ(restarts_, 1);
    QTest::mouseClick(panel_.get(), Qt::LeftButton, Qt::NoModifier, panel_->ToggleRect(0).center());
    EXPECT_EQ(set_.CAMERA_MOTION_ACTIVE[0], 1);
    EXPECT_EQ(restarts_, 2);
    // A press that ends outside the toggle changes nothing.
    QTest::mousePress(panel_.get(), Qt::LeftButton, Qt::NoModifier, panel_->ToggleRect(1).center());
    // The release lands 3 px up and left of the toggle, outside it.
    QTest::mouseRelease(panel_.get(), Qt::LeftButton, Qt::NoModifier, panel_->ToggleRect(1).topLeft() - QPoint(3, 3));
    EXPECT_EQ(set_.CAMERA_MOTION_ACTIVE[1], 1);
    EXPECT_EQ(restarts_, 2);

    // The toggle's tool tip names its camera.
    const QPoint tipAt = panel_->ToggleRect(3).center();
    QHelpEvent help(QEvent::ToolTip, tipAt, panel_->mapToGlobal(tipAt));
    QApplication::sendEvent(panel_.get(), &help);
    EXPECT_EQ(QToolTip::text(), "Enable/Disable motion monitoring on cam 4");
    QToolTip::hideText();

    QTest::mouseClick(panel_.get(), Qt::LeftButton, Qt::NoModifier, panel_->CloseRect().center());
    EXPECT_EQ(commands_, std::vector<int>{kCmdBreakToWaiting});

    // Dragging a threshold: only its end goes on.
    QSlider* slider = panel_->Slider(1);
    // While the slider is down, moves send nothing. Only setSliderDown(false) sends the value.
    slider->setSliderDown(true);
    slider->setSliderPosition(70);
    EXPECT_TRUE(thresholds_.empty());
    slider->setSliderDown(false);
    EXPECT_EQ(thresholds_, (std::vector<std::pair<int, int>>{{1, 70}}));
}

class PopupTest : public ::testing::Test {
protected:
    PopupTest() {
        parent_.resize(800, 600);
        // parent_ owns the pop-up through Qt parenting, so popup_ stays a plain pointer. The clock
        // returns now_.
        popup_ = new ImagePropertiesPopup(
            &parent_, [this](int id, int value) { sent_.emplace_back(id, value); }, [this] { return now_; });
        parent_.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&parent_));
    }
    QWidget parent_;
    ImagePropertiesPopup* popup_;
    int64_t now_ = 5000;
    std::vector<std::pair<int, int>> sent_;
};

TEST_F(PopupTest, OpensInsideTheImageAreaAndUnfolds) {
    const int8_t values[3] = {-20, 0, 64};
    // The anchor (760, 560) sits near the corner of a 780 x 580 area. The pop-up opens at most 5
    // px wide and is waited on for up to 2 s until it is full width, and it must then lie inside
    // the area. values gives brightness, contrast and saturation.
    popup_->ShowFor(2, values, QPoint(760, 560), 780, 580);
    EXPECT_TRUE(popup_->isVisible());
    EXPECT_LE(popup_->geometry().width(), 5);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !popup_->Unfolding() && popup_->width() == popup_->kWidth; }, 2000));
    const QRect r = popup_->geometry();
    EXPECT_EQ(r.height(), ImagePropertiesPopup::kHeight);
    EXPECT_LE(r.right() + 1, 780);
    EXPECT_LE(r.bottom() + 1, 580);
    EXPECT_EQ(popup_->Camera(), 2);
    EXPECT_EQ(popup_->Slider(kSliderBrightness)->value(), -20);
    EXPECT_EQ(popup_->Slider(kSliderSaturation)->value(), 64);
    EXPECT_EQ(popup_->Slider(kSliderContrast)->pos(), QPoint(15, 45));
    EXPECT_TRUE(sent_.empty());  // setting the sliders sends nothing
    SaveScreenshot(&parent_, "image-properties.png");
}

TEST_F(PopupTest, DraggingForwardsThrottledAndTheReleaseAlways) {
    const int8_t values[3] = {};
    popup_->ShowFor(0, values, QPoint(10, 10), 780, 580);
    QSlider* slider = popup_->Slider(kSliderContrast);
    slider->setSliderDown(true);
    for (int v = 1; v <= 40; ++v) {
        // Moves fall at 5030 plus 30 ms steps. The first is sent, then v 18 at 5540 and v 35 at
        // 6050, which are each 500 ms on, and the release makes four.
        now_ += 30;
        slider->setSliderPosition(v);  // emits sliderMoved while down
    }
    slider->setSliderDown(false);  // sliderReleased: the final value
    ASSERT_FALSE(sent_.empty());
    EXPECT_EQ(sent_.back(), std::make_pair(kSliderContrast, 40));
    // 1.2 s of dragging: the first move, one 500 ms later, one more, then the release.
    EXPECT_EQ(sent_.size(), 4u);
}

}  // namespace
}  // namespace quorvex::viewer

namespace quorvex::viewer {
namespace {

// Leaving for one of its own sliders keeps the pop-up; leaving it for good hides it.
TEST_F(PopupTest, HidesWhenTheMouseLeavesIt) {
    struct Case {
        const char* what;
        QPoint cursor;  // in the parent
        bool visible;
    } cases[] = {
        {"onto a slider inside", QPoint(130, 150), true},
        {"out of the pop-up", QPoint(700, 50), false},
    };
    const int8_t values[3] = {};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case reshows the pop-up and waits until unfolding ends.
        popup_->ShowFor(1, values, QPoint(100, 100), 780, 580);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !popup_->Unfolding(); }, 2000));
        // The pop-up judges Leave by the cursor's position, so the cursor is moved first. The
        // ASSERT stops the case if it did not move.
        QCursor::setPos(parent_.mapToGlobal(c.cursor));
        ASSERT_EQ(QCursor::pos(), parent_.mapToGlobal(c.cursor));
        QEvent leave(QEvent::Leave);
        QApplication::sendEvent(popup_, &leave);
        EXPECT_EQ(popup_->isVisible(), c.visible);
    }
}

}  // namespace
}  // namespace quorvex::viewer

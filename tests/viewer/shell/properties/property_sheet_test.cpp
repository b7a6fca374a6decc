/*
 * Drives the viewer's property sheet against a fake control and a host that logs its hooks. The
 * tests check which pages read from the unit at opening, what Apply and OK send and store, and how
 * a refused phone number keeps the sheet open. The fixture builds one record with two shown
 * cameras, one PAL and one NTSC, and with streaming on. Message boxes land in a recording
 * presenter that the scoped member installs for each test.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>

#include "platform/ui/recording_presenter.h"
#include "tests/viewer/shell/connection/fake_control.h"
#include "viewer/shell/properties/property_sheet.h"
#include "tests/qt_test_environment.h"

namespace quorvex::viewer {
namespace {

using testing::FakeControl;

// Logs each host hook by name in call order, so a test can compare the whole sequence;
// SearchCameras records "search" and returns true through the comma operator.
struct RecordingHost : PropertySheetHost {
    FakeControl* control = nullptr;
    std::vector<std::string> calls;
    control::IQX30Control* SheetControl() override { return control; }
    void RebuildDisplayOrder() override { calls.push_back("rebuild display order"); }
    void PrepareFolders() override { calls.push_back("prepare folders"); }
    bool SearchCameras() override { return calls.push_back("search"), true; }
    void OpenSensorsDialog() override { calls.push_back("sensors dialog"); }
    void SettingsApplied() override {}
};

class PropertySheetTest : public ::testing::Test {
protected:
    PropertySheetTest() {
        set_.LoadDefaults();
        // Cameras 0 and 1 get a standard and the rest get kNoCamera; the next line makes camera 1
        // NTSC, leaving one camera of each standard.
        for (int c = 0; c < kCameraCount; ++c) set_.detectedStandard[c] = c < 2 ? kPal : kNoCamera;
        set_.detectedStandard[1] = kNtsc;
        set_.CAMERASHOWN[0] = set_.CAMERASHOWN[1] = 1;
        set_.RINGCOUNT = 2;
        state_.streaming = 1;
        host_.control = &control_;
    }
    // Takes the first QDialogButtonBox found among the sheet's children and asks it for the given
    // standard button.
    QPushButton* Button(PropertySheet& sheet, QDialogButtonBox::StandardButton which) {
        return sheet.findChild<QDialogButtonBox*>()->button(which);
    }

    CCurentSet set_;
    ViewerState state_;
    FakeControl control_;
    RecordingHost host_;
    // Declared before scoped_ because members are built in declaration order and scoped_ is built
    // from this pointer.
    std::shared_ptr<ui::RecordingMessageBoxPresenter> boxes_ = std::make_shared<ui::RecordingMessageBoxPresenter>();
    ui::ScopedMessageBoxPresenter scoped_{boxes_};
};

TEST_F(PropertySheetTest, OpensOnTheLastPageAndReadsOnlyWhatItShows) {
    set_.PSPAGE = 2;
    set_.ENABLE_AUTORESIZE = 0;
    PropertySheet sheet(nullptr, set_, state_, host_);
    EXPECT_EQ(sheet.windowTitle(), "Properties");
    EXPECT_EQ(sheet.Tabs()->tabText(0), "Image Properties");
    EXPECT_EQ(sheet.Tabs()->currentIndex(), 2);
    // Opening on page 2 reads the unit for that page alone: a single call for the modem init
    // string.
    EXPECT_EQ(control_.calls, (std::vector<std::string>{"QX_ModemInitStringGet()"}));
    EXPECT_EQ(sheet.Control<QLineEdit>("InitString")->text(), "ATZ");
    EXPECT_TRUE(sheet.Control<QRadioButton>("38400  baud")->isChecked());
    EXPECT_TRUE(sheet.Control<QCheckBox>("CR")->isChecked());
    EXPECT_FALSE(sheet.Control<QCheckBox>("LF")->isChecked());
    EXPECT_FALSE(Button(sheet, QDialogButtonBox::Apply)->isEnabled());

    // Switching tabs writes the index back to PSPAGE at once, so the next opening starts on the
    // page last shown.
    sheet.Tabs()->setCurrentIndex(0);
    EXPECT_EQ(set_.PSPAGE, 0);
    sheet.Tabs()->setCurrentIndex(1);
    EXPECT_FALSE(Button(sheet, QDialogButtonBox::Apply)->isEnabled());  // showing a page changes nothing
    sheet.Tabs()->setCurrentIndex(0);
    EXPECT_EQ(sheet.Control<QLineEdit>("RingCount")->text(), "2");
    EXPECT_EQ(sheet.Control<QLabel>("Clock")->text().right(9), " 03:04:05");
    EXPECT_TRUE(sheet.Control<QLabel>("Clock")->text().contains("2008"));
    EXPECT_TRUE(sheet.Control<QPushButton>("Search")->isEnabled());
    // Cameras without a standard are greyed.
    const auto boxes = sheet.findChildren<QCheckBox*>();
    // Counts the camera boxes, whose labels start with '#', that are still enabled: only the two
    // cameras with a standard.
    int enabledCameras = 0;
    for (QCheckBox* box : boxes)
        if (box->text().startsWith('#') && box->isEnabled()) ++enabledCameras;
    EXPECT_EQ(enabledCameras, 2);

    // Applying the pages shown; the modem page was not modified, so no init string is sent;
    // switching auto-resize on rebuilds the display order.
    sheet.Control<QLineEdit>("RingCount")->setText("9");
    sheet.Control<QCheckBox>("AutoResize")->click();
    control_.calls.clear();
    // The expected calls send 4 to the unit and the record for a typed 9, and send the call-back
    // settings because that page was shown. The host rebuilds the display order before preparing
    // folders.
    EXPECT_TRUE(sheet.ApplyPages());
    EXPECT_EQ(control_.calls,
              (std::vector<std::string>{"QX_RingCountSet(4)", "QX_CallbackSettingsSet(3,10,0,5551234)"}));
    EXPECT_EQ(set_.RINGCOUNT, 4);
    EXPECT_EQ(host_.calls, (std::vector<std::string>{"rebuild display order", "prepare folders"}));
}

TEST_F(PropertySheetTest, ARefusedNumberKeepsTheSheetOpenOnOk) {
    set_.PSPAGE = 1;
    // Allocated on the heap and watched by QPointer because an accepted OK deletes the sheet
    // later; the pointer turning null is checked at the end.
    QPointer<PropertySheet> sheet = new PropertySheet(nullptr, set_, state_, host_);
    sheet->show();
    EXPECT_EQ(sheet->Control<QLineEdit>("Phone")->text(), "5551234");
    EXPECT_TRUE(sheet->Control<QRadioButton>("Pulse Dial")->isChecked());
    EXPECT_EQ(sheet->Control<QSpinBox>("Attempts")->value(), 3);
    EXPECT_EQ(sheet->Control<QSpinBox>("Pause")->value(), 10);
    // A 16-digit number is refused with the message checked below, so OK leaves the sheet visible
    // and Apply enabled.
    sheet->Control<QLineEdit>("Phone")->setText(QString(16, '1'));
    sheet->Control<QCheckBox>("TOGGLE")->click();
    Button(*sheet, QDialogButtonBox::Ok)->click();
    ASSERT_FALSE(sheet.isNull());
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(set_.TOGGLE, 1);  // the local options are kept even so
    ASSERT_EQ(boxes_->Requests().size(), 1u);
    EXPECT_EQ(boxes_->Requests()[0].text, "String too long (16 chars max)!");
    EXPECT_TRUE(Button(*sheet, QDialogButtonBox::Apply)->isEnabled());

    sheet->Control<QLineEdit>("Phone")->setText("0049301234");
    Button(*sheet, QDialogButtonBox::Ok)->click();
    EXPECT_EQ(control_.Calls("QX_CallbackSettingsSet").back(), "QX_CallbackSettingsSet(3,10,0,0049301234)");
    EXPECT_STREQ(set_.TELNUMBER[0], "0049301234");
    // Delivers the deferred delete posted by the accepted OK; until it runs, the QPointer stays
    // set.
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(sheet.isNull());
}

TEST_F(PropertySheetTest, SnapshotQualityFollowsTheChosenSize) {
    // Level 1 selects Medium; FOTO_QUALITY keeps one quality per size, index 0 for Large and index
    // 1 for Medium, as the checks below show.
    set_.FOTO_SCALE_LEVEL = 1;
    set_.FOTO_QUALITY[0] = 4000;
    set_.FOTO_QUALITY[1] = 2000;
    PropertySheet sheet(nullptr, set_, state_, host_);
    QSlider* slider = sheet.Control<QSlider>("Quality");
    EXPECT_TRUE(sheet.Control<QRadioButton>("&Medium")->isChecked());
    EXPECT_EQ(slider->value(), 2000);
    sheet.Control<QRadioButton>("&Large")->click();
    EXPECT_EQ(slider->value(), 4000);
    // Releasing the slider stores its value in the chosen size's entry only, so Medium keeps 2000.
    slider->setValue(4500);
    emit slider->sliderReleased();
    EXPECT_EQ(set_.FOTO_QUALITY[0], 4500);
    EXPECT_EQ(set_.FOTO_QUALITY[1], 2000);
}

}  // namespace
}  // namespace quorvex::viewer

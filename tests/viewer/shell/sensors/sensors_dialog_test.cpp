/*
 * Exercises the sensors dialog widgets over one record: row 1 is fully set, row 0 names camera 3,
 * which the search did not find, and input 1 is in alarm. The tests check how the record fills the
 * rows at opening and what OK stores, and that OK calls the accept callback once. They also check
 * how Cancel and the close button differ in restoring normal levels, and that a sensor report
 * refreshes the state buttons. A final test turns clicks on the sensors panel into commands.
 */
#include <cstring>
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

#include "viewer/shell/sensors/sensors_dialog.h"
#include "viewer/shell/sensors/sensors_panel.h"
#include "tests/qt_test_environment.h"

namespace quorvex::viewer {
namespace {

class SensorsDialogTest : public ::testing::Test {
protected:
    SensorsDialogTest() {
        for (int c = 0; c < kCameraCount; ++c) set_.detectedStandard[c] = kPal;
        set_.detectedStandard[2] = kNoCamera;
        // Only sensors 0 and 1 are enabled, so row 5 starts disabled, as the enable-box check
        // below needs.
        set_.ENABLESENSORS = 0x03;
        set_.CAMCHECK[0] = 3;  // a camera the search did not find
        set_.CAMCHECK[1] = 2;
        set_.ALARMONSENSOR[1] = 0x6;
        set_.SENSOR_NUMIMAGES[1] = 4;
        set_.SENSOR_DELAY[1] = 2;
        set_.TIMEOUTALARMSINDEX[2] = 6;
        std::strcpy(set_.SENSORSTR[1], "Back door");
        // All normal levels are 0, so input 1 at level 1 differs from normal and is in alarm.
        set_.DEFSTATESENSORS = 0x00;
        state_.sensorInputs = 0x02;  // input 1 in alarm
    }
    SensorsDialog* Open() {
        // The callback counts accepts. The dialog is allocated on the heap because OK, Cancel and
        // the close button all lead to its deletion, as the QPointer checks show.
        auto* dialog = new SensorsDialog(nullptr, set_, state_, [this] { ++accepted_; });
        dialog->show();
        return dialog;
    }

    CCurentSet set_;
    ViewerState state_;
    int accepted_ = 0;
};

TEST_F(SensorsDialogTest, OpensWithTheRulesOfTheRecord) {
    QPointer<SensorsDialog> dialog = Open();
    EXPECT_EQ(dialog->windowTitle(), "Sensor controls and out alarms");
    EXPECT_EQ(dialog->objectName(), "SENSORSCONTROL");
    // Camera 3's column is hidden in every row; row 0 marked it, so no radio is checked there.
    for (int row = 0; row < kSensorCount; ++row) EXPECT_FALSE(dialog->CameraRadio(row, 3)->isVisible());
    // Camera numbers run from 1 to kCameraCount + 1, the last being "None"; none of them is
    // checked in row 0.
    for (int camera = 1; camera <= kCameraCount + 1; ++camera) EXPECT_FALSE(dialog->CameraRadio(0, camera)->isChecked());
    EXPECT_TRUE(dialog->CameraRadio(1, 2)->isChecked());
    EXPECT_TRUE(dialog->CameraRadio(2, 7)->isChecked());  // "None"
    EXPECT_EQ(dialog->NameField(1)->text(), "Back door");
    EXPECT_EQ(dialog->ImagesField(1)->value(), 4);
    EXPECT_EQ(dialog->DelayField(1)->value(), 2);
    // ALARMONSENSOR 0x6 ticks relay boxes 1 and 2 and leaves box 0 clear.
    EXPECT_FALSE(dialog->RelayBox(1, 0)->isChecked());
    EXPECT_TRUE(dialog->RelayBox(1, 1)->isChecked());
    EXPECT_TRUE(dialog->RelayBox(1, 2)->isChecked());
    // Row 2's timeout index 6 shows as 10 sec, and row 0 shows Infinite.
    EXPECT_EQ(dialog->TimeoutList(2)->currentText(), "10 sec");
    EXPECT_EQ(dialog->TimeoutList(0)->currentText(), "Infinite");
    // A state button is checked while its input is in alarm and is labelled by the live level:
    // input 1 at level 1 is checked and shows LO, while input 0 at level 0 is unchecked and shows
    // HI.
    EXPECT_TRUE(dialog->StateButton(1)->isChecked());
    EXPECT_EQ(dialog->StateButton(1)->text(), "LO");
    EXPECT_FALSE(dialog->StateButton(0)->isChecked());
    EXPECT_EQ(dialog->StateButton(0)->text(), "HI");
    // A row's controls follow its enable box.
    EXPECT_FALSE(dialog->NameField(5)->isEnabled());
    dialog->EnableBox(5)->click();
    EXPECT_TRUE(dialog->NameField(5)->isEnabled());
    EXPECT_TRUE(dialog->RelayBox(5, 3)->isEnabled());
    delete dialog;
}

TEST_F(SensorsDialogTest, OkStoresTheEditsAndClosing) {
    QPointer<SensorsDialog> dialog = Open();
    dialog->CameraRadio(1, 5)->click();
    dialog->NameField(1)->setText("Gate");
    // Clear drops row 1's relays 0x6, so after box 3 is ticked only 0x8 is stored.
    dialog->Button("&Clear")->click();
    dialog->RelayBox(1, 3)->click();
    dialog->TimeoutList(0)->setCurrentIndex(11);
    dialog->Button("OK")->click();
    EXPECT_EQ(accepted_, 1);
    EXPECT_EQ(set_.CAMCHECK[0], 0);  // the hidden camera's row stores 0
    EXPECT_EQ(set_.CAMCHECK[1], 5);
    EXPECT_STREQ(set_.SENSORSTR[1], "Gate");
    EXPECT_EQ(set_.ALARMONSENSOR[1], 0x8);
    EXPECT_EQ(set_.TIMEOUTALARMSINDEX[0], 11);
    // Lets the dialog's pending events run, then delivers its deferred delete so that the QPointer
    // turns null.
    QTest::qWait(0);
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(dialog.isNull());
}

TEST_F(SensorsDialogTest, CancelRestoresNormalLevelsTheCloseButtonDoesNot) {
    struct Case {
        const char* name;
        bool cancel;
        int normalAfter;
    } cases[] = {{"Cancel", true, 0x40}, {"close button", false, 0x00}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        set_.DEFSTATESENSORS = 0x40;
        QPointer<SensorsDialog> dialog = Open();
        // Restore to default writes 0 into DEFSTATESENSORS at once. Cancel brings back 0x40, the
        // close button keeps 0, and neither calls the accept callback.
        dialog->Button("Restore to default")->click();
        EXPECT_EQ(set_.DEFSTATESENSORS, 0);
        if (c.cancel)
            dialog->Button("Cancel")->click();
        else
            dialog->close();
        EXPECT_EQ(set_.DEFSTATESENSORS, c.normalAfter);
        EXPECT_EQ(accepted_, 0);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(dialog.isNull());
    }
}

TEST_F(SensorsDialogTest, ASensorReportRefreshesTheStateButtons) {
    QPointer<SensorsDialog> dialog = Open();
    state_.alarmMask = 0x01;
    state_.sensorInputs = 0x01;
    // Reads the new inputs and alarm mask: input 0, now at level 1 and in alarm, turns checked and
    // shows LO, while input 1, back at 0, turns unchecked and shows HI.
    dialog->SensorReport();
    EXPECT_TRUE(dialog->StateButton(0)->isChecked());
    EXPECT_EQ(dialog->StateButton(0)->text(), "LO");
    EXPECT_FALSE(dialog->StateButton(1)->isChecked());
    EXPECT_EQ(dialog->StateButton(1)->text(), "HI");
    delete dialog;
}

TEST(SensorsPanelTest, ClicksBecomeCommands) {
    CCurentSet set;
    std::vector<int> commands;
    SensorsPanel panel(nullptr, set, [&](int command) { commands.push_back(command); });
    panel.resize(598, 100);
    panel.show();
    // Left clicks on sensor 4 and relay 2 each send one command; the right click on relay 1 sends
    // none, so two commands are expected.
    QTest::mouseClick(&panel, Qt::LeftButton, {}, panel.SensorRect(4).center());
    QTest::mouseClick(&panel, Qt::LeftButton, {}, panel.RelayRect(2).center());
    QTest::mouseClick(&panel, Qt::RightButton, {}, panel.RelayRect(1).center());
    EXPECT_EQ(commands, (std::vector<int>{3105, 3099}));
    // At width 598, relay rectangle 3 still fits inside the panel.
    EXPECT_LE(panel.RelayRect(3).right(), 598);
    // SetRelay and SetSensor change what the panel shows, which RelayOn and SensorAlarm read back.
    panel.SetRelay(2, true);
    panel.SetSensor(7, true);
    EXPECT_TRUE(panel.RelayOn(2));
    EXPECT_TRUE(panel.SensorAlarm(7));
}

}  // namespace
}  // namespace quorvex::viewer


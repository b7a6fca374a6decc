// The unit's settings edited in the viewer against quorvex-sim over a pseudo-terminal: relays
// switched from the panel and the rules edited in "SENSORSCONTROL"; the ring count, call-back
// settings and modem init string of the property sheet. Each is read back from the unit.
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include "control/link/component/iqx30control.h"
#include "viewer/shell/properties/property_sheet.h"
#include "viewer/shell/sensors/sensors_dialog.h"
#include "viewer/shell/sensors/sensors_panel.h"
#include "viewer/widgets/skin_button_host.h"
#include "sim_viewer_fixture.h"

namespace quorvex::viewer {
namespace {

using win::LONG;

// The simulator and the viewer are both started on this port number, so they meet on the same
// pseudo-terminal.
constexpr int kPort = 6;

class UnitSettingsEndToEndTest : public SimViewerFixture {
protected:
    // Sensor period 0 keeps the simulated inputs at their normal level, so any sensor report seen
    // later comes from a relay change; the test waits up to 30 seconds for streaming before
    // touching any panel.
    void Connect() {
        // Inputs stay at their normal level: every report is the relays' doing.
        SimViewerFixture::StartSim({"--port", std::to_string(kPort), "--cameras", "0,1", "--sensor-period", "0"});
        ASSERT_TRUE(StartViewer({"--port", std::to_string(kPort)}));
        ASSERT_TRUE(WaitFor([&] { return controller_->State().streaming.load() == 1; }, 30000));
    }
    void Click(MainButton id) {
        MainWindow* window = controller_->Window();
        QTest::mouseClick(window, Qt::LeftButton, Qt::NoModifier, ToQRect(window->Button(id).rect()).center());
    }
};

TEST_F(UnitSettingsEndToEndTest, RelaysAndRulesReachTheUnit) {
    Connect();
    ViewerState& state = controller_->State();
    Click(MainButton::kSensors);
    ASSERT_EQ(state.activePanel.load(), kPanelSensors);
    SensorsPanel* panel = controller_->SensorsAndRelays();
    ASSERT_TRUE(panel->isVisible());

    // Relay 2 on, then relay 0 on, then relay 2 off: the unit's state each time.
    control::IQX30Control* control = controller_->Flow()->Control();
    // Reads the relay state straight from the unit through the control, not from the viewer, and
    // keeps only the low four bits; result starts at -1 so a call that never writes it fails the
    // check.
    const auto unitRelays = [&] {
        LONG relays = -1, result = -1;
        control->QX_RelayStateGet(control::AddressArg(&relays), &result);
        EXPECT_EQ(result, 0);
        return relays & 0xF;
    };
    struct Step {
        int relay;
        int expected;
    } steps[] = {{2, 0x4}, {0, 0x5}, {2, 0x1}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.relay);
        QTest::mouseClick(panel, Qt::LeftButton, Qt::NoModifier, panel->RelayRect(step.relay).center());
        // The viewer's shared state, the unit and each relay drawn on the panel must all agree
        // after every click.
        EXPECT_EQ(state.relayStates.load(), step.expected);
        EXPECT_EQ(unitRelays(), step.expected);
        for (int r = 0; r < kRelayCount; ++r) EXPECT_EQ(panel->RelayOn(r), ((step.expected >> r) & 1) != 0) << r;
    }

    // Rules: input 3 active, marks camera 2, toggles relays 1 and 3, 5 images, delay 2.
    QTest::mouseClick(panel, Qt::LeftButton, Qt::NoModifier, panel->SensorRect(3).center());
    SensorsDialog* dialog = controller_->SensorsControl();
    ASSERT_NE(dialog, nullptr);
    // Clicking toggles the box, so it is clicked only when not already checked, leaving input 3
    // enabled either way.
    if (!dialog->EnableBox(3)->isChecked()) dialog->EnableBox(3)->click();
    dialog->CameraRadio(3, 2)->click();
    // Clearing first drops any relays already set for input 3, so only relays 1 and 3 remain after
    // the next two clicks.
    dialog->Button("&Clear")->click();
    dialog->RelayBox(3, 1)->click();
    dialog->RelayBox(3, 3)->click();
    dialog->ImagesField(3)->setValue(5);
    dialog->DelayField(3)->setValue(2);
    dialog->Button("OK")->click();
    // OK makes the controller drop the dialog; waiting for that before reading the unit lets the
    // rules be sent first.
    ASSERT_TRUE(WaitFor([&] { return controller_->SensorsControl() == nullptr; }, 2000));

    LONG active = 0, normal = 0, current = 0, result = -1;
    LONG cameras[kSensorCount] = {}, relays[kSensorCount] = {}, delays[kSensorCount] = {},
         images[kSensorCount] = {}, timeouts[kRelayCount] = {};
    using control::AddressArg;
    // Reads every input's rules in one call; the per-input arrays hold kSensorCount entries and
    // the timeouts kRelayCount.
    control->QX_SensorsRelaySettingsGet(AddressArg(&active), AddressArg(&normal), AddressArg(cameras),
                                        AddressArg(relays), AddressArg(delays), AddressArg(images),
                                        AddressArg(timeouts), AddressArg(&current), &result);
    ASSERT_EQ(result, 0);
    // Bit 3 of the active mask stands for input 3.
    EXPECT_EQ((active >> 3) & 1, 1);
    EXPECT_EQ(cameras[3], 2);
    // Relays 1 and 3 give (1 << 1) | (1 << 3) = 0xA.
    EXPECT_EQ(relays[3], 0xA);
    EXPECT_EQ(images[3], 5);
    EXPECT_EQ(delays[3], 2);
    // The chosen camera is also kept in the viewer's own settings record.
    EXPECT_EQ(set_->CAMCHECK[3], 2);
    EXPECT_TRUE(boxes_->Requests().empty());
}

TEST_F(UnitSettingsEndToEndTest, PropertySheetValuesReachTheUnit) {
    Connect();
    Click(MainButton::kProperties);
    PropertySheet* sheet = controller_->Properties();
    ASSERT_NE(sheet, nullptr);
    sheet->Tabs()->setCurrentIndex(PropertySheet::kImagePage);
    sheet->Control<QLineEdit>("RingCount")->setText("3");
    sheet->Tabs()->setCurrentIndex(PropertySheet::kCallbackPage);
    sheet->Control<QLineEdit>("Phone")->setText("0301234567");
    sheet->Control<QSpinBox>("Attempts")->setValue(4);
    sheet->Control<QSpinBox>("Pause")->setValue(7);
    sheet->Tabs()->setCurrentIndex(PropertySheet::kModemPage);
    QLineEdit* init = sheet->Control<QLineEdit>("InitString");
    init->setText("ATE0V1S0=3");
    // setText does not emit textEdited in Qt, so the signal is emitted by hand for the sheet to
    // take the typed init string.
    emit init->textEdited(init->text());
    sheet->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    ASSERT_TRUE(WaitFor([&] { return controller_->Properties() == nullptr; }, 2000));
    EXPECT_TRUE(boxes_->Requests().empty());
    // The sheet records the page it was closed on, here the modem page shown last.
    EXPECT_EQ(set_->PSPAGE, PropertySheet::kModemPage);

    control::IQX30Control* control = controller_->Flow()->Control();
    using control::AddressArg;
    LONG rings = 0, result = -1;
    // Each value is read back from the unit after the sheet has closed, so the check covers what
    // the sheet sent, not what it shows.
    control->QX_RingCountGet(AddressArg(&rings), &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(rings, 3);
    LONG attempts = 0, pause = 0, tone = 0;
    char number[32] = {};
    control->QX_CallbackSettingsGet(AddressArg(&attempts), AddressArg(&pause), AddressArg(&tone), AddressArg(number),
                                    &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(attempts, 4);
    EXPECT_EQ(pause, 7);
    EXPECT_STREQ(number, "0301234567");
    LONG speed = 0, cr = 0, lf = 0;
    char text[64] = {};
    control->QX_ModemInitStringGet(AddressArg(&speed), AddressArg(&cr), AddressArg(&lf), AddressArg(text), &result);
    EXPECT_EQ(result, 0);
    EXPECT_STREQ(text, "ATE0V1S0=3");
}

}  // namespace
}  // namespace quorvex::viewer

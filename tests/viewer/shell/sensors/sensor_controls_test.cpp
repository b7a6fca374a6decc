/*
 * Tests the sensor-dialog logic without widgets. SensorControls reads its rows from the record and
 * the live state on Open, lets a test edit them, and on Ok or Cancel writes or restores the
 * record. Sensor reports pass through the viewer's event handler into the alarm mask and the
 * window marks. The last test covers the free functions that send relay toggles and sensor rules
 * to the unit and pass error codes to a callback.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "tests/viewer/shell/connection/fake_control.h"
#include "tests/viewer/shell/events/event_fixtures.h"
#include "viewer/shell/sensors/sensor_controls.h"
#include "viewer/shell/sensors/sensor_exchange.h"

namespace quorvex::viewer {
namespace {

using testing::FakeControl;
using testing::GuiQueue;
using testing::ViewerRig;

class SensorControlsTest : public ::testing::Test {
protected:
    SensorControlsTest() {
        // Every camera has a standard, so every camera radio is shown unless a test removes one.
        for (int c = 0; c < kCameraCount; ++c) rig_.set.detectedStandard[c] = kPal;
        // The checks after each Report read the state straight away, so they rely on the queue
        // running posted work at once.
        queue_.immediate = true;
        events_ = rig_.MakeEvents(queue_.Poster());
    }
    // A sensor report as the unit sends it: inputs in the low byte, relays above.
    void Report(int inputs, int relays = 0) { events_->CommandFromQX(1, inputs | (relays << 8), 2); }

    ViewerRig rig_;
    GuiQueue queue_;
    std::unique_ptr<ViewerEvents> events_;
    // Built on the rig's record and state, so Open, Ok and Cancel act on the same data that the
    // events update.
    SensorControls core_{rig_.set, rig_.state};
};

TEST_F(SensorControlsTest, StateButtonsAtOpeningCompareWithTheNormalLevel) {
    struct Case {
        int inputs, normal, input;
        bool alarm;
        const char* label;
    } cases[] = {
        {0x00, 0x00, 0, false, "HI"},  // normal, level 0
        {0x01, 0x01, 0, false, "LO"},  // normal at level 1: the normal picture, labelled by the level
        {0x01, 0x00, 0, true, "LO"},
        {0x00, 0x80, 7, true, "HI"},
        {0x80, 0x80, 7, false, "LO"},
    };
    for (const Case& c : cases) {
        // Packs the case into one number for the trace; for example, inputs 0x01, normal 0x00 and
        // input 0 give 1000.
        SCOPED_TRACE(c.inputs * 1000 + c.normal * 10 + c.input);
        rig_.state.sensorInputs = c.inputs;
        rig_.set.DEFSTATESENSORS = c.normal;
        core_.Open();
        // Alarm is set when the input's bit in the live inputs differs from its bit in
        // DEFSTATESENSORS. The label follows the live bit alone, HI for 0 and LO for 1, across all
        // five cases.
        const StateLook look = core_.StateAtOpening(c.input);
        EXPECT_EQ(look.alarm, c.alarm);
        EXPECT_STREQ(look.label, c.label);
    }
}

TEST_F(SensorControlsTest, RememberingTheCurrentStateClearsTheAlarmAtTheNextReport) {
    // Enables sensor 2 and ties it to camera 2; the report then sets bit 2 of the alarm mask and
    // puts 2 into window mark 1.
    rig_.set.ENABLESENSORS = 0x04;
    rig_.set.CAMCHECK[2] = 2;
    Report(0x04);
    ASSERT_EQ(rig_.state.alarmMask.load(), 0x04);
    ASSERT_EQ(rig_.windows.alarmMark[1], 2);

    core_.Open();
    // Copies the live inputs, 0x04 after the report, into DEFSTATESENSORS, so the same inputs no
    // longer differ from normal.
    core_.RememberCurrentStateAsNormal();
    EXPECT_EQ(rig_.set.DEFSTATESENSORS, 0x04);
    Report(0x04);  // the same inputs: only the refresh flag makes it count
    EXPECT_EQ(rig_.state.alarmMask.load(), 0);
    EXPECT_EQ(rig_.windows.alarmMark[1], -1);
    EXPECT_EQ(rig_.windows.sensorIndicator[2], 0);
    EXPECT_FALSE(core_.StateAfterReport(2).alarm);
}

TEST_F(SensorControlsTest, CancelBringsBackTheNormalLevelsOnlyWhenChanged) {
    struct Case {
        const char* name;
        void (SensorControls::*edit)();
        bool refresh;
    } cases[] = {
        {"restore to default", &SensorControls::RestoreToDefault, true},
        {"remember", &SensorControls::RememberCurrentStateAsNormal, true},
        {"nothing", nullptr, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rig_.set.DEFSTATESENSORS = 0x5A;
        rig_.state.sensorInputs = 0x0F;
        core_.Open();
        // Calls the edit through the member pointer; the null entry opens and cancels with no
        // edit.
        if (c.edit) (core_.*c.edit)();
        // Cleared after the edit, so the flag checked below is set by Cancel alone.
        rig_.state.refreshSensorMarks = 0;
        core_.Cancel();
        EXPECT_EQ(rig_.set.DEFSTATESENSORS, 0x5A);
        EXPECT_EQ(rig_.state.refreshSensorMarks.load(), c.refresh ? 1 : 0);
    }
}

TEST_F(SensorControlsTest, OkStoresEveryRowAndList) {
    rig_.set.detectedStandard[2] = kNoCamera;  // camera 3 not found: its radios are hidden
    rig_.set.CAMCHECK[0] = 3;
    rig_.set.CAMCHECK[1] = 0;
    rig_.set.CAMCHECK[4] = 5;
    rig_.set.SENSOR_NUMIMAGES[5] = 9;  // out of range in the record: shown within 1..7
    rig_.set.ALARMONSENSOR[6] = 0x35;  // only four relays exist
    rig_.set.TIMEOUTALARMSINDEX[3] = 40;
    core_.Open();
    // Row 0 names camera 3, whose radio is hidden, so it gets the hidden marker; CAMCHECK 0
    // becomes the no-camera marker, and 5 is kept.
    EXPECT_EQ(core_.Row(0).camera, kHiddenCameraRadio);
    EXPECT_EQ(core_.Row(1).camera, kNoCameraMarked);
    EXPECT_EQ(core_.Row(4).camera, 5);
    EXPECT_FALSE(core_.CameraRadioShown(3));
    EXPECT_TRUE(core_.CameraRadioShown(4));
    // Open brings out-of-range values into range: 9 images show as 7, relay mask 0x35 as 0x5 (its
    // low four bits), and timeout index 40 as 13.
    EXPECT_EQ(core_.Row(5).images, 7);
    EXPECT_EQ(core_.Row(6).relays, 0x5u);
    EXPECT_EQ(core_.TimeoutIndex(3), 13);

    // Enabling rows 2 and 7 gives ENABLESENSORS 0x84 (bits 2 and 7); the 40-character name is
    // stored cut to 30 characters.
    core_.Row(2).enabled = true;
    core_.Row(7).enabled = true;
    core_.Row(2).name = std::string(40, 'x');
    core_.Row(2).relays = 0xA;
    core_.Row(7).delay = 3;
    core_.TimeoutIndex(0) = 9;
    core_.Ok();
    EXPECT_EQ(rig_.set.CAMCHECK[0], 0);  // a hidden camera stays marked by no radio: 0 is stored
    EXPECT_EQ(rig_.set.CAMCHECK[4], 5);
    EXPECT_EQ(rig_.set.ENABLESENSORS, 0x84);
    EXPECT_EQ(std::strlen(rig_.set.SENSORSTR[2]), 30u);
    EXPECT_EQ(rig_.set.ALARMONSENSOR[2], 0xA);
    EXPECT_EQ(rig_.set.SENSOR_DELAY[7], 3);
    EXPECT_EQ(rig_.set.SENSOR_NUMIMAGES[5], 7);
    EXPECT_EQ(rig_.set.TIMEOUTALARMSINDEX[0], 9);
    EXPECT_EQ(rig_.state.refreshSensorMarks.load(), 1);
    // The timeout list starts at Infinite, and entry 9 is one minute.
    EXPECT_EQ(RelayTimeoutTexts().front(), "Infinite");
    EXPECT_EQ(RelayTimeoutTexts()[9], "1 min");
}

TEST(SensorExchangeTest, RelayToggleAndRuleExchanges) {
    struct Case {
        const char* name;
        bool streaming;
        win::LONG unitResult;
        int relay;
        int before, after;
        std::vector<std::string> calls;
        std::vector<int> errors;
    } cases[] = {
        {"switched on", true, 0, 2, 0x1, 0x5, {"QX_RelayStateSet(5)"}, {}},
        {"switched off", true, 0, 0, 0x1, 0x0, {"QX_RelayStateSet(0)"}, {}},
        {"refused keeps the old state", true, 2, 3, 0x1, 0x1, {"QX_RelayStateSet(9)"}, {11}},
        {"not streaming", false, 0, 1, 0x0, 0x0, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeControl control;
        control.results["QX_RelayStateSet"] = c.unitResult;
        ViewerState state;
        state.streaming = c.streaming ? 1 : 0;
        state.relayStates = c.before;
        std::vector<int> errors;
        // ToggleRelay flips the relay's bit in relayStates and sends the new mask: from 0x1, relay
        // 2 gives 0x5 and relay 3 gives 0x9. A non-zero unit result keeps the old mask and reports
        // 11, and nothing is sent while not streaming.
        EXPECT_EQ(ToggleRelay(&control, state, c.relay, [&](int code) { errors.push_back(code); }), c.after);
        EXPECT_EQ(state.relayStates.load(), c.after);
        EXPECT_EQ(control.calls, c.calls);
        EXPECT_EQ(errors, c.errors);
    }

    FakeControl control;
    CCurentSet set;
    set.ENABLESENSORS = 0x81;
    set.DEFSTATESENSORS = 0x02;
    set.CAMCHECK[7] = 6;
    std::vector<int> errors;
    const auto report = [&](int code) { errors.push_back(code); };
    EXPECT_TRUE(WriteSensorSettings(&control, set, report));
    // The enable mask 0x81 (129) and the normal levels 2 come first; the eight trailing values
    // follow CAMCHECK, so sensor 7's camera 6 comes last.
    EXPECT_EQ(control.calls.back(), "QX_SensorsRelaySettingsSet(129,2,0,0,0,0,0,0,0,6)");
    // Non-zero results make both exchanges fail, and the errors arrive in call order: 13 from the
    // write, then 12 from the read.
    control.results["QX_SensorsRelaySettingsSet"] = 2;
    control.results["QX_SensorsRelaySettingsGet"] = 2;
    EXPECT_FALSE(WriteSensorSettings(&control, set, report));
    EXPECT_FALSE(ReadSensorSettings(&control, set, report));
    EXPECT_EQ(errors, (std::vector<int>{13, 12}));
}

}  // namespace
}  // namespace quorvex::viewer

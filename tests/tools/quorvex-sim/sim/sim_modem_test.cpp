// The simulated modem in process, its time under the test's control: AT commands and their
// results, dialling with pauses and in parts, the escape's guard times, answering, and the
// bridge to the unit once connected.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/tools/quorvex-sim/sim/unit_driver.h"
#include "tools/quorvex-sim/scene_frame_source.h"
#include "tools/quorvex-sim/sim_modem.h"

namespace quorvex::sim {
namespace {

using namespace std::chrono_literals;
using Clock = SimModem::Clock;

// Fixture that owns a simulated unit and modem plus now_, the only clock they see; a test sets
// options_ first, then calls Make before any Type, Send or Run.
class SimModemTest : public ::testing::Test {
protected:
    // Builds a fresh unit and modem from options_ at the current now_, replacing any earlier pair.
    // The 100 ms ring interval and 500 ms pause set here fix the timings the tests expect.
    void Make() {
        options_.synthetic = true;
        options_.field_rate = 0;
        options_.unit_commands = 0;
        options_.modem = 1;
        options_.modem_ring_ms = 100;
        options_.modem_unit_rings = 2;
        options_.modem_pause_ms = 500;
        unit_ = std::make_unique<SimUnit>(options_, MakeFrameSource(options_), nullptr, nullptr);
        // The modem is given the unit by reference, so it is created after the unit. Being
        // declared later, it is destroyed before the unit when the fixture ends.
        modem_ = std::make_unique<SimModem>(options_, *unit_, nullptr);
        // The first tick falls at the starting time, so every later Run span counts from here.
        modem_->Tick(now_);
    }
    void Type(const std::string& text) {
        // The bytes arrive at now_ without advancing time; only Run moves the clock.
        modem_->Receive(reinterpret_cast<const uint8_t*>(text.data()), text.size(), now_);
    }
    void Send(const testing::Bytes& bytes) { modem_->Receive(bytes.data(), bytes.size(), now_); }
    // Lets time pass in small steps; everything the modem said meanwhile.
    std::string Run(Clock::duration span) {
        std::string said;
        const auto end = now_ + span;
        // Steps the clock 10 ms at a time. After each tick it drains the output in 4096-byte
        // chunks until TakeOutput returns 0. A span not divisible by 10 ms rounds up: Run(15ms)
        // takes two steps and moves 20 ms.
        while (now_ < end) {
            now_ += 10ms;
            modem_->Tick(now_);
            uint8_t buffer[4096];
            size_t n;
            while ((n = modem_->TakeOutput(buffer, sizeof buffer, now_)) > 0)
                said.append(reinterpret_cast<char*>(buffer), n);
        }
        return said;
    }
    // Echo is turned off first so the dial is not echoed back; the ATE0 line itself is still
    // echoed because the change applies after it. A failing ASSERT here leaves only this helper,
    // so the calling test goes on.
    void Connect(const std::string& dial = "ATDT5551234\r") {
        Type("ATE0\r");
        ASSERT_EQ(Run(20ms), "ATE0\r\r\nOK\r\n");
        Type(dial);
        ASSERT_EQ(Run(1s), "\r\nCONNECT 33600\r\n");
        ASSERT_TRUE(modem_->Connected());
    }
    // Escape to command mode between guard times, then ATH; what the modem says to it.
    std::string HangUpByEscape() {
        // The 1100 ms of silence before and after "+++" exceeds the guard time. The escape test
        // shows that guard time ends between 500 and 1300 ms after the sequence.
        Run(1100ms);
        Type("+++");
        Run(1100ms);
        Type("ATH\r");
        return Run(20ms);
    }
    // A status request framed for the unit; true when its answer came back through the modem.
    bool UnitAnswers() {
        Send(testing::FramedRequest({0x0B}));
        const std::string said = Run(50ms);
        // Judged only by length and first byte: more than three bytes, starting with 0x02. In
        // command mode the request yields no such reply.
        return said.size() > 3 && uint8_t(said[0]) == 0x02;
    }

    // Kept across Make calls, so a test that remakes the modem inherits every option set so far.
    SimOptions options_;
    // Starts from the real clock, then advances only through Run.
    Clock::time_point now_ = Clock::now();
    std::unique_ptr<SimUnit> unit_;
    std::unique_ptr<SimModem> modem_;
};

// The cases run in order on one modem, each seeing the state the previous one left. Echo is on at
// first, and ATE0V1 is still echoed because echo stops after it. V0 switches to numeric codes, 0
// for OK and 4 for ERROR. ATZ restores verbose results and, as the last case shows, echo.
TEST_F(SimModemTest, CommandsAnswerAsAHayesModemDoes) {
    Make();
    struct {
        const char* typed;
        const char* said;
    } const cases[] = {
        {"AT\r", "AT\r\r\nOK\r\n"},  // echo on after power-up
        {"ATE0V1\r", "ATE0V1\r\r\nOK\r\n"},
        {"AT\r", "\r\nOK\r\n"},
        {"ATI\r", "\r\nQuorvex Simulated Modem V.34\r\n\r\nOK\r\n"},
        {"ATS0=2S12=10\r", "\r\nOK\r\n"},
        {"ATS0?\r", "\r\n002\r\n\r\nOK\r\n"},
        {"ATV0\r", "0\r"},
        {"ATX\r", "0\r"},
        {"ATFOO\r", "4\r"},
        {"hello\r", "4\r"},
        {"ATH\r", "0\r"},
        {"ATZ\r", "\r\nOK\r\n"},  // answered in the restored form
        {"AT\r", "AT\r\r\nOK\r\n"},
    };
    // Any failure is tagged with the command that caused it.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        Type(c.typed);
        EXPECT_EQ(Run(20ms), c.said);
    }
}

TEST_F(SimModemTest, DiallingInPartsCollectsTheNumberAndPausesTakeTheirTime) {
    options_.modem_number = "123456";
    Make();
    Type("ATE0\r");
    Run(20ms);
    // A dial ending in ';' returns to command mode off hook, and the next ATD continues the same
    // number. The ',' waits modem_pause_ms (500 ms), so nothing comes back 400 ms in. The
    // collected digits drop the T and the ',' to give "123456".
    Type("ATDT123;\r");
    EXPECT_EQ(Run(300ms), "\r\nOK\r\n");  // off hook, waiting for the rest
    Type("ATD4,56\r");
    EXPECT_EQ(Run(400ms), "") << "the ',' pause is not over yet";
    EXPECT_EQ(Run(1s), "\r\nCONNECT 33600\r\n");
    EXPECT_EQ(modem_->DialledDigits(), "123456");
}

TEST_F(SimModemTest, FailedCallsGiveTheirResultAndAKeyAbortsDialling) {
    struct {
        ModemOutcome outcome;
        const char* said;
    } const cases[] = {
        {ModemOutcome::Busy, "\r\nBUSY\r\n"},
        {ModemOutcome::NoAnswer, "\r\nNO ANSWER\r\n"},
        {ModemOutcome::NoCarrier, "\r\nNO CARRIER\r\n"},
        {ModemOutcome::NoDialtone, "\r\nNO DIALTONE\r\n"},
    };
    // Each outcome gets a fresh modem. Since options_ persists, the outcome is set back to Connect
    // after the loop, before the abort case.
    for (const auto& c : cases) {
        options_.modem_outcome = c.outcome;
        Make();
        Type("ATE0\r");
        Run(20ms);
        Type("ATD1\r");
        EXPECT_EQ(Run(2s), c.said);
        EXPECT_FALSE(modem_->Connected());
    }
    options_.modem_outcome = ModemOutcome::Connect;
    Make();
    Type("ATE0\r");
    Run(20ms);
    Type("ATD1\r");
    Run(100ms);
    // A keystroke 100 ms into a dial that would connect aborts it, and the modem reports NO
    // CARRIER.
    Type("\r");
    EXPECT_EQ(Run(1s), "\r\nNO CARRIER\r\n");
}

TEST_F(SimModemTest, EscapeNeedsSilenceOnBothSidesAndATHEndsTheCall) {
    Make();
    Connect();
    EXPECT_TRUE(UnitAnswers());
    // "+++" right behind data is data, also when silence follows it.
    Send({0x00});
    Type("+++");
    EXPECT_EQ(Run(1500ms).find("OK"), std::string::npos);
    // Silence, "+++", silence: command mode.
    Run(1100ms);
    Type("+++");
    EXPECT_EQ(Run(500ms), "") << "the guard time after it is not over";
    EXPECT_EQ(Run(800ms), "\r\nOK\r\n");
    // The framed request sent by UnitAnswers lands in the command buffer instead, so the next
    // carriage return ends it as an unknown command.
    EXPECT_FALSE(UnitAnswers()) << "in command mode nothing reaches the unit";
    Type("\r");
    EXPECT_EQ(Run(20ms), "\r\nERROR\r\n") << "the request was taken for a command";
    // ATO returns to data mode on the same call without dialling again.
    Type("ATO\r");
    EXPECT_EQ(Run(20ms), "\r\nCONNECT 33600\r\n");
    EXPECT_TRUE(UnitAnswers());
    // Escapes once more and sends ATH, after which the call is gone.
    EXPECT_EQ(HangUpByEscape(), "\r\nOK\r\n");
    EXPECT_FALSE(modem_->Connected());
}

TEST_F(SimModemTest, IncomingCallIsAnsweredByATAOrAfterTheS0Rings) {
    options_.modem_call_ms = 50;
    Make();
    Type("ATE0\r");
    Run(20ms);
    // With S0 left at 0 the modem only reports RING and waits for ATA.
    EXPECT_EQ(Run(100ms), "\r\nRING\r\n");
    Type("ATA\r");
    EXPECT_EQ(Run(500ms), "\r\nCONNECT 33600\r\n");
    EXPECT_TRUE(UnitAnswers());

    // The second modem is built from the same options, so a call comes in again. S0=2 answers on
    // its own after the second RING, and with rings 100 ms apart this fits in the 1 s run.
    Make();
    Type("ATE0S0=2\r");
    Run(20ms);
    EXPECT_EQ(Run(1s), "\r\nRING\r\n\r\nRING\r\n\r\nCONNECT 33600\r\n");
}

TEST_F(SimModemTest, CarrierLossAndDtrDropEndTheCall) {
    // The call loses its carrier by itself: nothing in the first 800 ms after Connect, then NO
    // CARRIER within the next 600 ms.
    options_.modem_drop_ms = 1500;
    Make();
    Connect();
    EXPECT_FALSE(modem_->TakeCarrierDrop());
    EXPECT_EQ(Run(800ms), "") << "still within the call";
    EXPECT_EQ(Run(600ms), "\r\nNO CARRIER\r\n");
    // TakeCarrierDrop reports the loss once and clears it, as the next check shows.
    EXPECT_TRUE(modem_->TakeCarrierDrop());
    EXPECT_FALSE(modem_->TakeCarrierDrop()) << "told once";

    options_.modem_drop_ms = 0;
    Make();
    Connect();
    modem_->DiscardOutput();  // the PC closed its end
    EXPECT_FALSE(modem_->Connected());
    // The modem is back in command mode with echo still off from Connect, so AT gets a bare OK.
    Type("AT\r");
    EXPECT_EQ(Run(20ms), "\r\nOK\r\n");
}

// The unit's call-back: an alarm on an active sensor (or motion over a threshold) while no call
// stands makes the unit ring the PC, attempt after attempt with the stored pause between.
class SimCallbackTest : public SimModemTest {
protected:
    // Sensor 1 active, normal level low, camera 1 with images (a second apart, at no delay);
    // the input leaves its level alarm_at_ms after start.
    void MakeWithAlarm(uint8_t attempts, uint8_t pause_minutes, bool settings = true, uint32_t alarm_at_ms = 200,
                       uint8_t images = 1) {
        // The rules bytes give sensor 1 active with a low normal level. The image count goes in
        // the high four bits of byte 10, so 3 images gives 0x30, the value the option test reads
        // from its hex string.
        options_.sensor_period_ms = 0;
        options_.sensor_rules = {};
        options_.sensor_rules[0] = 0x01;
        options_.sensor_rules[2] = 0x01;
        options_.sensor_rules[10] = uint8_t(images << 4);
        options_.sensor_rules_given = true;
        // A single alarm, on sensor index 0, at alarm_at_ms.
        options_.alarms = {{alarm_at_ms, 0}};
        // A callback minute lasts 1000 ms here, and each attempt rings three times.
        options_.callback_minute_ms = 1000;
        options_.callback_rings = 3;
        Make();
        // With settings false, no call-back is stored; otherwise attempts and pause minutes come
        // from the arguments.
        if (settings) unit_->MutableState().callback = CallbackSettings{attempts, pause_minutes, true, "ATDT555"};
        Type("ATE0\r");
        ASSERT_EQ(Run(20ms), "ATE0\r\r\nOK\r\n");
    }
    static int Count(const std::string& said, const std::string& what) {
        int n = 0;
        // Searching resumes one past each match, so overlapping hits are counted too.
        for (size_t at = said.find(what); at != std::string::npos; at = said.find(what, at + 1)) ++n;
        return n;
    }
};

TEST_F(SimCallbackTest, UnansweredAttemptsRingTheirRingsWithThePauseBetween) {
    MakeWithAlarm(2, 1);
    // MakeWithAlarm already used 20 ms, so only 170 ms have passed before the alarm at 200 ms.
    EXPECT_EQ(Run(150ms), "") << "no alarm yet";
    // The first attempt: three rings 100 ms apart, then it fails.
    EXPECT_EQ(Count(Run(400ms), "RING"), 3);
    EXPECT_EQ(modem_->UnitCallsLeft(), 1);
    // One pause minute is 1000 ms here, so the line stays silent for 800 ms. The second attempt
    // rings in the 500 ms after.
    EXPECT_EQ(Run(800ms), "") << "within the one-minute pause";
    EXPECT_EQ(Count(Run(500ms), "RING"), 3);
    EXPECT_EQ(modem_->UnitCallsLeft(), 0);
    EXPECT_EQ(Run(3s), "") << "the unit gave up";
}

TEST_F(SimCallbackTest, AnsweredCallBridgesTheUnitWithItsAlarmSnapshots) {
    MakeWithAlarm(3, 2, true, 200, 3);
    EXPECT_EQ(Run(2150ms), "") << "the unit calls once its three images are taken";
    EXPECT_EQ(Run(100ms), "\r\nRING\r\n");
    EXPECT_EQ(unit_->State().memory.Count(), 3u);
    Type("ATA\r");
    EXPECT_EQ(Run(500ms), "\r\nCONNECT 33600\r\n");
    EXPECT_TRUE(modem_->Connected());
    EXPECT_EQ(modem_->UnitCallsLeft(), 0) << "no attempt after a call that got through";
    EXPECT_TRUE(UnitAnswers());
    // Hung up: the alarm that brought the call does not bring another one.
    EXPECT_EQ(HangUpByEscape(), "\r\nOK\r\n");
    // Five seconds spans two of the two-minute pauses (2000 ms each here), so any further attempt
    // would have rung.
    EXPECT_EQ(Run(5s), "");
}

TEST_F(SimCallbackTest, ARefusedOrUnheardRingIsAFailedAttempt) {
    MakeWithAlarm(2, 1);
    // The alarm at 200 ms rings within the 250 ms run. ATH, answered with OK, refuses the call and
    // uses one of the two attempts.
    EXPECT_EQ(Run(250ms), "\r\nRING\r\n");
    Type("ATH\r");  // refused
    EXPECT_EQ(Run(20ms), "\r\nOK\r\n");
    EXPECT_EQ(modem_->UnitCallsLeft(), 1);
    // The 900 ms and 150 ms runs together cover the one-minute pause of 1000 ms.
    EXPECT_EQ(Run(900ms), "");
    EXPECT_EQ(Run(150ms), "\r\nRING\r\n") << "the second attempt after the pause";
    modem_->DiscardOutput();  // the PC closed its port while it rang
    EXPECT_EQ(modem_->UnitCallsLeft(), 0);
    EXPECT_EQ(Run(3s), "");
}

TEST_F(SimCallbackTest, NoCallWithoutSettingsOrWhileACallStands) {
    MakeWithAlarm(2, 1, false, 200, 3);
    EXPECT_EQ(Run(3s), "") << "no call-back number stored";
    EXPECT_EQ(unit_->State().memory.Count(), 3u) << "the alarm itself took its snapshots";

    // This unit's alarm comes at 1000 ms, after the PC's call is up, and a standing call leaves no
    // attempts.
    MakeWithAlarm(2, 1, true, 1000);
    Type("ATD1\r");  // the PC calls the unit before the alarm
    EXPECT_EQ(Run(1s), "\r\nCONNECT 33600\r\n");
    EXPECT_EQ(modem_->UnitCallsLeft(), 0);
    EXPECT_EQ(HangUpByEscape(), "\r\nOK\r\n");
    EXPECT_EQ(Run(3s), "") << "no call-back after the call";
}

TEST_F(SimCallbackTest, MotionOverAThresholdCallsToo) {
    options_.sensor_period_ms = 0;
    options_.callback_rings = 2;
    Make();
    // The reference stays valid while unit_ lives, so changes made through it act on the running
    // unit between runs.
    UnitState& state = unit_->MutableState();
    // A single attempt, ringing callback_rings (2) times.
    state.callback = CallbackSettings{1, 2, true, "ATDP0301234"};
    Type("ATE0\r");
    Run(20ms);
    EXPECT_EQ(Run(500ms), "") << "motion detection off";
    state.motion_detection = true;
    state.cameras[2].motion_threshold = 1;  // the scene's own motion is over it
    EXPECT_EQ(Count(Run(500ms), "RING"), 2);
}

TEST(SimModemOptions, ParsedCheckedAndListedInTheHelp) {
    // Options are given both as "--name value" and as "--name=value", as --modem-result shows.
    const char* good[] = {"quorvex-sim",
                          "--modem",
                          "2",
                          "--modem-result=no-dialtone",
                          "--modem-rate",
                          "9600",
                          "--modem-number",
                          "0301234",
                          "--modem-drop-ms",
                          "700",
                          "--modem-call-ms",
                          "50",
                          "--sensor-rules",
                          "01000100000000000000300000000000000000000000",
                          "--alarm-at-ms",
                          "1500,2500:8",
                          "--callback-minute-ms",
                          "400",
                          "--callback-rings",
                          "4",
                          "--callback",
                          "0301234,3,2"};
    SimOptions o;
    std::string error;
    ASSERT_TRUE(ParseSimOptions(int(std::size(good)), good, &o, &error)) << error;
    EXPECT_EQ(o.modem, 2);
    EXPECT_EQ(o.modem_outcome, ModemOutcome::NoDialtone);
    EXPECT_EQ(o.modem_rate, 9600u);
    EXPECT_EQ(o.modem_number, "0301234");
    EXPECT_EQ(o.modem_drop_ms, 700u);
    EXPECT_EQ(o.modem_call_ms, 50u);
    EXPECT_TRUE(o.sensor_rules_given);
    EXPECT_EQ(o.sensor_rules[0], 0x01);
    EXPECT_EQ(o.sensor_rules[2], 0x01);
    EXPECT_EQ(o.sensor_rules[10], 0x30);
    ASSERT_EQ(o.alarms.size(), 2u);
    EXPECT_EQ(o.alarms[0].at_ms, 1500u);
    // An alarm without ":n" is on sensor 0, while ":8" gives sensor 7, so the suffix counts from
    // 1.
    EXPECT_EQ(o.alarms[0].sensor, 0);
    EXPECT_EQ(o.alarms[1].sensor, 7);
    EXPECT_EQ(o.callback_minute_ms, 400u);
    EXPECT_EQ(o.callback_rings, 4u);
    // The --callback value "number,attempts,pause" yields a dial string with ATDT before the
    // number, 3 attempts and a pause of 2.
    EXPECT_EQ(o.callback_dial, "ATDT0301234");
    EXPECT_EQ(o.callback_attempts, 3);
    EXPECT_EQ(o.callback_pause, 2);
    // Each rejected line is parsed into its own SimOptions, and its first option names it on
    // failure.
    for (const std::vector<const char*>& bad : {std::vector<const char*>{"quorvex-sim", "--modem", "0"},
                                                {"quorvex-sim", "--modem-result", "engaged"},
                                                {"quorvex-sim", "--modem-rate", "10"},
                                                {"quorvex-sim", "--modem-ring-ms", "0"},
                                                {"quorvex-sim", "--sensor-rules", "0100"},
                                                {"quorvex-sim", "--sensor-rules", "0g000100000000000000300000000000000000000000"},
                                                {"quorvex-sim", "--alarm-at-ms", "100:9"},
                                                {"quorvex-sim", "--alarm-at-ms", "100,"},
                                                {"quorvex-sim", "--callback-minute-ms", "0"},
                                                {"quorvex-sim", "--callback", "555,0"},
                                                {"quorvex-sim", "--callback", "55\r5"},
                                                {"quorvex-sim", "--callback", ",2"}}) {
        SimOptions ignored;
        EXPECT_FALSE(ParseSimOptions(int(bad.size()), bad.data(), &ignored, &error)) << bad[1];
    }
    // "--modem " and "--callback " keep a trailing space so that a hit inside "--modem-rate" or
    // "--callback-rings" does not count for them.
    const std::string help = SimHelpText();
    for (const char* option : {"--modem ", "--modem-result", "--modem-rate", "--modem-number", "--modem-ring-ms",
                               "--modem-unit-rings", "--modem-drop-ms", "--modem-call-ms", "--modem-pause-ms",
                               "--sensor-rules", "--alarm-at-ms", "--callback ", "--callback-minute-ms", "--callback-rings"})
        EXPECT_NE(help.find(option), std::string::npos) << option;
}

}  // namespace
}  // namespace quorvex::sim

// quorvex-cli through a modem: the simulated PC modem of quorvex-sim, reached by the control's
// dialler over the telephony layer exactly as a real modem would be. Dialling the unit for a
// command, the failed calls with their exit statuses, and waiting for the unit's call-back.
#include "tests/tools/quorvex-cli/cli_process.h"

namespace quorvex::cli {
namespace {

// Sensor 1 active (normal level low) with two images of camera 1, a second apart.
constexpr const char* kAlarmRules = "01000100000000000000200000000000000000000000";

class CliModemTest : public CliProcessTest {
protected:
    void StartModemSim(std::vector<std::string> extra) {
        std::vector<std::string> args = {"--modem", "1", "--modem-ring-ms", "200", "--modem-unit-rings", "1",
                                         "--cameras", "0,1", "--unpaced"};
        args.insert(args.end(), extra.begin(), extra.end());
        StartSimWith(args);
    }
    void StopSim() {
        if (sim_) {
            EXPECT_EQ(sim_->Stop(), 0);
        }
        sim_.reset();
    }
    Outcome Cli(const std::vector<std::string>& words) { return Finish(Spawn(words)); }
};

TEST_F(CliModemTest, ModemsListsTheLineDevicesOrSaysThereAreNone) {
    Outcome o = Cli({"modems"});
    EXPECT_EQ(o.status, 6);
    EXPECT_NE(o.err.find("no modems"), std::string::npos) << o.err;

    StartModemSim({});
    o = Cli({"modems"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "1  Quorvex Simulated Modem V.34\n");
    o = Cli({"--modem", "2", "--number", "555", "info"});
    EXPECT_EQ(o.status, 6);
    EXPECT_NE(o.err.find("no modem 2 (1 found"), std::string::npos) << o.err;
    o = Cli({"--modem", "1", "info"});
    EXPECT_EQ(o.status, 2) << "a modem without a number to dial";
    o = Cli({"--port", "3", "--number", "555", "info"});
    EXPECT_EQ(o.status, 2) << "a COM port and a modem at once";
}

TEST_F(CliModemTest, DialsRunsTheCommandAndHangsUp) {
    StartModemSim({"--modem-number", "555"});
    Outcome o = Cli({"--modem", "1", "--number", "555", "info"});
    ASSERT_EQ(o.status, 0) << o.err;
    for (const char* line : {"  version MC3148\n", "  line modem 1, number 555 at 33600 bit/s\n",
                             "  Cam #2  PAL (576 lines)\n", "  2 of 6 connected\n"})
        EXPECT_NE(o.out.find(line), std::string::npos) << line << "\n" << o.out;
    // The dialler's status texts, from dialling to the hang-up.
    for (const char* status : {"quorvex-cli: Dialing Call\n", "quorvex-cli: Connected to", "quorvex-cli: Ready to make a call.\n"})
        EXPECT_NE(o.err.find(status), std::string::npos) << status << "\n" << o.err;
    ASSERT_TRUE(sim_->WaitForLine("modem hung up", 5000));

    // The line is free again: the next command dials anew (--number alone means modem 1).
    o = Cli({"--number", "555", "relay", "set", "0b0011"});
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, "relays: 0x03  1 on, 2 on, 3 off, 4 off\n");
}

TEST_F(CliModemTest, FailedCallsGiveTheirExitStatusAndReason) {
    struct {
        const char* result;
        int status;
        const char* reason;
    } const cases[] = {
        {"busy", 4, "Line is busy"},
        {"no-answer", 5, "No Answer"},
        {"no-carrier", 3, "Disconnected"},
        {"no-dialtone", 3, "No Dial Tone"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result);
        StartModemSim({"--modem-result", c.result});
        const Outcome o = Cli({"--number", "555", "info"});
        EXPECT_EQ(o.status, c.status) << o.err;
        EXPECT_NE(o.err.find("quorvex-cli: the call to 555 on modem 1 failed"), std::string::npos) << o.err;
        EXPECT_NE(o.err.find(c.reason), std::string::npos) << o.err;
        EXPECT_EQ(o.out, "");
        StopSim();
    }
}

TEST_F(CliModemTest, WaitCallAnswersTheUnitsCallBackAndDownloadsItsSnapshots) {
    StartModemSim({"--sensor-period", "0", "--sensor-rules", kAlarmRules, "--alarm-at-ms", "7000"});
    // The call-back number is stored over a call like any other setting.
    Outcome o = Cli({"--number", "555", "callback", "set", "--attempts", "2", "--pause", "1", "777"});
    ASSERT_EQ(o.status, 0) << o.err;

    const fs::path out = fs::path(home_.Path()) / "alarms";
    o = Cli({"wait-call", "--timeout", "60", "snapshot", "download", "all", "--out", out.string()});
    ASSERT_EQ(o.status, 0) << o.err << o.out;
    EXPECT_NE(o.err.find("waiting for the unit's call on modem 1"), std::string::npos) << o.err;
    EXPECT_NE(o.err.find("Line OFFERING"), std::string::npos) << o.err;
    ExpectReadableJpegs(out / "Cam1", 360, 288, 2);
    EXPECT_TRUE(sim_->WaitForLine("modem alarm: call-back ATDT777, 2 attempt(s)", 1000));
    EXPECT_TRUE(sim_->WaitForLine("modem hung up", 5000));
}

TEST_F(CliModemTest, WaitCallGivesUpAfterItsTimeout) {
    StartModemSim({"--sensor-period", "0"});
    const Outcome o = Cli({"wait-call", "--timeout", "2", "info"});
    EXPECT_EQ(o.status, 5) << o.err;
    EXPECT_NE(o.err.find("no call from the unit within 2 s"), std::string::npos) << o.err;
    EXPECT_EQ(o.out, "");
}

}  // namespace
}  // namespace quorvex::cli

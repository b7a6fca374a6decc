// The control's modem methods end to end: QX30Control (the real library) dials quorvex-sim's
// simulated modem over pseudo-terminals, the unit link runs over the call, and the call ends.
// The library's telephony messages reach this thread only through the host's PumpMessages.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "control/link/component/control_host.h"
#include "tests/control/link/component/control_fixture.h"
#include "tools/quorvex-sim/sim_launcher.h"

namespace quorvex::control::testing {
namespace {

using namespace quorvex::win;
using Clock = std::chrono::steady_clock;

// Each test starts the simulator and a connected control through Start, except the no-modem test,
// which creates a control alone.
class DiallerSimTest : public ControlTest {
protected:
    // Hangs up and releases the control before the simulator is stopped; Stop must then report 0.
    void TearDown() override {
        if (control_) {
            control_->TP_Hang_Up();
            control_.Reset();
        }
        if (sim_) {
            EXPECT_EQ(sim_->Stop(), 0);
        }
        ControlTest::TearDown();
    }
    // Appends the fixed modem options, with short millisecond timings, to each test's own
    // arguments.
    void Start(std::vector<std::string> args) {
        args.insert(args.end(), {"--modem", "1", "--unpaced", "--modem-ring-ms", "60",
                                 "--modem-unit-rings", "1", "--modem-pause-ms", "50"});
        std::string error;
        sim_ = sim::SimProcess::Start(QUORVEX_SIM_PROGRAM, home_, args, &error);
        ASSERT_NE(sim_, nullptr) << error;
        control_ = CreateControl();
        ASSERT_TRUE(control_);
        Connect(control_.Get());
    }
    // Pumps the control's messages on this thread until done() or the time is up.
    bool PumpUntil(const std::function<bool()>& done, int timeout_ms = 15000) {
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
        while (!done()) {
            if (Clock::now() > deadline) return false;
            EXPECT_EQ(PumpControlMessages(control_.Get(), 50), S_OK);
        }
        return true;
    }
    bool HasStatusLine(int state) const {
        // Only two-argument events whose first argument is 10 and whose second is the wanted state
        // count.
        for (const TimelineEntry& e : timeline_.Events(DISPID_StatusLine))
            if (e.args.size() == 2 && e.args[0].number == 10 && e.args[1].number == state) return true;
        return false;
    }
    bool HasStatus(const std::string& text, int code) const {
        for (const TimelineEntry& e : timeline_.Events(DISPID_Status))
            if (e.args.size() == 2 && e.args[0].text == text && e.args[1].number == code) return true;
        return false;
    }
    // One line per status, used only to explain failed expectations.
    std::string Statuses() const {
        std::string all;
        for (const TimelineEntry& e : timeline_.Events(DISPID_Status))
            if (e.args.size() == 2) all += e.args[0].text + " (" + std::to_string(e.args[1].number) + ")\n";
        return all;
    }
    // The line is free again: it can be opened to wait for a call, and closed.
    void ExpectLineFree() {
        LONG result = 0;
        EXPECT_EQ(control_->QX_SwitchToMotionDetection(1, &result), S_OK);
        EXPECT_EQ(result, 1) << "a line was left open";
        EXPECT_EQ(control_->QX_SwitchToMotionDetection(0, &result), S_OK);
    }

    std::unique_ptr<sim::SimProcess> sim_;
    ControlPtr control_;
};

// The pump callbacks are captureless lambdas given a null context, so their counters must be
// globals; both are reset at the start of the test.
std::atomic<int> g_wakes{0};
std::atomic<int> g_host_pumps{0};

TEST_F(DiallerSimTest, CallCarriesTheUnitLinkAndHangsUp) {
    Start({"--modem-rate", "28800", "--cameras", "0,1"});
    g_wakes = 0;
    g_host_pumps = 0;
    ASSERT_EQ(SetControlMessagePump(
                  control_.Get(), [](void*) { ++g_wakes; }, [](void*) { ++g_host_pumps; }, nullptr),
              S_OK);
    LONG count = 0;
    EXPECT_EQ(control_->GetAmountModems(&count), S_OK);
    EXPECT_EQ(count, 1);
    BSTR name = nullptr;
    ASSERT_EQ(control_->GetModemName(0, &name), S_OK);
    EXPECT_EQ(Utf8FromUtf16(std::u16string_view(name, SysStringLen(name))), "Quorvex Simulated Modem V.34");
    SysFreeString(name);

    ASSERT_EQ(control_->TP_Make_Call_Ex(0, AddressArg("5551234")), S_OK);
    // State 11 is expected right after TP_Make_Call_Ex returns, before this test pumps anything.
    EXPECT_TRUE(HasStatusLine(11));
    EXPECT_GT(g_host_pumps.load(), 0) << "the host's events run inside the waits";
    // Then pumps until state 1, printing all statuses if the 15-second default runs out.
    ASSERT_TRUE(PumpUntil([&] { return HasStatusLine(1); })) << Statuses();
    EXPECT_TRUE(HasStatus("Connected to  '5551234'", 13)) << Statuses();
    EXPECT_GT(g_wakes.load(), 0) << "posts for this thread wake the host";
    std::string line;
    // The simulator prints a "dialled" line with the number it received.
    EXPECT_TRUE(sim_->WaitForLine("dialled", 2000, &line));
    EXPECT_NE(line.find("dialled 5551234"), std::string::npos) << line;

    LONG rate = 0;
    EXPECT_EQ(control_->QX_GetRateConnect(&rate), S_OK);
    // Matches the --modem-rate given to Start.
    EXPECT_EQ(rate, 28800);
    BSTR version = nullptr;
    ASSERT_EQ(control_->QX_GetVersion(&version), S_OK) << "the unit answers over the call";
    // Only the first two characters of the version are compared.
    EXPECT_EQ(Utf8FromUtf16(std::u16string_view(version, 2)), "MC");
    SysFreeString(version);

    LONG result = -1, cameras = 0;
    ASSERT_EQ(control_->QX_SearchCam(0, AddressArg(&cameras), &result), S_OK);
    EXPECT_EQ(result, 0);
    ASSERT_EQ(control_->QX_StreamStart(0, &result), S_OK);
    EXPECT_EQ(result, 0);
    // Allows 20 seconds for at least three decompressed pictures to come over the modem link.
    EXPECT_TRUE(PumpUntil([&] { return timeline_.Events(DISPID_Decompressed).size() >= 3; }, 20000))
        << "pictures over the modem link";
    control_->QX_StreamStop(0, &result);

    // After hang-up, state 12 and the ready status (3) must be recorded, and the simulator must
    // report the call ended.
    ASSERT_EQ(control_->TP_Hang_Up(), S_OK);
    EXPECT_TRUE(HasStatusLine(12));
    EXPECT_TRUE(HasStatus("Ready to make a call.", 3)) << Statuses();
    EXPECT_TRUE(sim_->WaitForLine("hung up", 5000, &line));
    LONG blocked = 0;
    EXPECT_EQ(control_->QX_ResponceGet(&blocked), S_OK);
    // The same call returns 0 while the call is up in the answering test, so 1 here shows the link
    // closed with the call.
    EXPECT_EQ(blocked, 1) << "the link is closed with the call";
    ExpectLineFree();
    // Removes the callbacks so later pumps do not call them.
    SetControlMessagePump(control_.Get(), nullptr, nullptr, nullptr);
}

TEST_F(DiallerSimTest, CallsThatFailReportWhyAndLeaveTheLineFree) {
    const std::pair<const char*, const char*> cases[] = {
        {"busy", "Disconnected: Busy"},
        {"no-answer", "Disconnected: No Answer"},
    };
    // Each case starts its own simulator, scripted to fail the call in the given way.
    for (const auto& [option, text] : cases) {
        SCOPED_TRACE(option);
        Start({"--modem-result", option});
        ASSERT_EQ(control_->TP_Make_Call_Ex(0, AddressArg("5551234")), S_OK);
        // Waits for the ready status, then checks the reason came with code 12 and that state 1
        // was never reached.
        ASSERT_TRUE(PumpUntil([&] { return HasStatus("Ready to make a call.", 3); })) << Statuses();
        EXPECT_TRUE(HasStatus(text, 12)) << Statuses();
        EXPECT_TRUE(HasStatusLine(12));
        EXPECT_FALSE(HasStatusLine(1));
        ExpectLineFree();
        // Releases this case's control and simulator and clears the timeline, so the next case
        // starts clean and TearDown does not stop the simulator again.
        control_.Reset();
        EXPECT_EQ(sim_->Stop(), 0);
        sim_.reset();
        timeline_.Clear();
    }
}

TEST_F(DiallerSimTest, WaitingLineAnswersTheUnitsCall) {
    // The simulated unit calls in after 300 ms.
    Start({"--modem-call-ms", "300"});
    LONG result = 0;
    // Opening the line for motion detection lets the control answer that incoming call.
    ASSERT_EQ(control_->QX_SwitchToMotionDetection(1, &result), S_OK);
    ASSERT_EQ(result, 1);
    ASSERT_TRUE(PumpUntil([&] { return HasStatusLine(1); })) << Statuses();
    EXPECT_TRUE(HasStatus("Line OFFERING", 5)) << Statuses();
    LONG answer = -1;
    EXPECT_EQ(control_->QX_ResponceGet(&answer), S_OK);
    // 0 while the answered call is up, unlike the 1 seen after a hang-up.
    EXPECT_EQ(answer, 0) << "the unit answers over the call it placed";
    ASSERT_EQ(control_->TP_Hang_Up(), S_OK);
    EXPECT_TRUE(HasStatus("Ready to make a call.", 3));
}

TEST_F(DiallerSimTest, WithoutModemsTheMethodsRefuseCleanly) {
    // No Start here, so no simulator runs and the control finds no modems.
    control_ = CreateControl();
    ASSERT_TRUE(control_);
    LONG count = -1;
    // With no modems: a count of 0 with S_FALSE, S_FALSE for a call, E_POINTER for a null address,
    // S_OK for hang-up, a motion-detection result of 0, and "Line Unavailable" as the name.
    EXPECT_EQ(control_->GetAmountModems(&count), S_FALSE);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(control_->TP_Make_Call_Ex(0, AddressArg("5551234")), S_FALSE);
    EXPECT_EQ(control_->TP_Make_Call_Ex(0, 0), E_POINTER);
    EXPECT_EQ(control_->TP_Hang_Up(), S_OK);
    LONG result = -1;
    EXPECT_EQ(control_->QX_SwitchToMotionDetection(1, &result), S_OK);
    EXPECT_EQ(result, 0);
    BSTR name = nullptr;
    ASSERT_EQ(control_->GetModemName(0, &name), S_OK);
    EXPECT_EQ(Utf8FromUtf16(std::u16string_view(name, SysStringLen(name))), "Line Unavailable");
    SysFreeString(name);
}

}  // namespace
}  // namespace quorvex::control::testing

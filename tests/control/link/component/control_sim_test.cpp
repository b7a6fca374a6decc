// QX30Control against the simulated unit on a pseudo-terminal, exactly as against a unit.
#include <chrono>
#include <cstring>
#include <thread>
#include <string>

#include "tests/control/link/component/control_fixture.h"
#include "tools/quorvex-sim/sim_launcher.h"

namespace quorvex::control::testing {
namespace {

using namespace quorvex::win;

// The simulator is started on this port number and the control opens the same number, so both ends
// meet on one pseudo-terminal.
constexpr int kPort = 5;

class ControlSimTest : public ControlTest {
protected:
    // The control is released before the simulator is stopped, and Stop must return 0, meaning the
    // simulator exited cleanly.
    void TearDown() override {
        control_.Reset();
        if (sim_) {
            EXPECT_EQ(sim_->Stop(), 0);
        }
        ControlTest::TearDown();
    }
    // Appends the port and --unpaced to the caller's options, launches the simulator, creates the
    // control, connects the recording sink and opens the port. The sink is connected before
    // ComportOpen, so the single StatusLine event with 1 (connected) as its second argument is the
    // only timeline entry.
    void StartAndOpen(std::vector<std::string> args) {
        args.insert(args.end(), {"--port", std::to_string(kPort), "--unpaced"});
        std::string error;
        sim_ = sim::SimProcess::Start(QUORVEX_SIM_PROGRAM, home_, args, &error);
        ASSERT_NE(sim_, nullptr) << error;
        control_ = CreateControl();
        ASSERT_TRUE(control_);
        Connect(control_.Get());
        ASSERT_EQ(control_->ComportOpen(kPort), S_OK);
        const std::vector<TimelineEntry> t = timeline_.Entries();
        ASSERT_EQ(t.size(), 1u);
        ASSERT_EQ(t[0].id, DISPID_StatusLine);
        ASSERT_EQ(t[0].args[1].number, 1) << "connected";
    }

    std::unique_ptr<sim::SimProcess> sim_;
    ControlPtr control_;
};

TEST_F(ControlSimTest, VersionProbeAndPassThrough) {
    StartAndOpen({"--version", "3148"});
    BSTR version = nullptr;
    ASSERT_EQ(control_->QX_GetVersion(&version), S_OK);
    // The BSTR is 20 characters long: the first eight are the unit's reply and the ninth is a
    // terminator.
    EXPECT_EQ(SysStringLen(version), 20u);
    EXPECT_EQ(Utf8FromUtf16(std::u16string_view(version, 8)), "MC3148\n\r");
    EXPECT_EQ(version[8], 0);
    SysFreeString(version);

    LONG result = -1;
    EXPECT_EQ(control_->QX_ResponceGet(&result), S_OK);
    EXPECT_EQ(result, 0);

    // A pass-through that expects more than comes: the true count, the rest zeroed.
    const uint8_t probe = 'V';
    uint8_t answer[12];
    std::memset(answer, 0xEE, sizeof answer);
    // count goes in as the number of bytes expected (12) and comes back as the number that arrived
    // (8). The 0xEE fill makes the zeroing of the last four bytes visible.
    LONG count = 12;
    EXPECT_EQ(control_->QX_DataToRS232andAnswer(1, AddressArg(&count), AddressArg(&probe), AddressArg(answer)), S_OK);
    EXPECT_EQ(count, 8);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(answer), 8), "MC3148\n\r");
    for (int i = 8; i < 12; ++i) EXPECT_EQ(answer[i], 0) << i;
}

TEST_F(ControlSimTest, VersionChoosesThePasswordProtocol) {
    StartAndOpen({"--version", "3148", "--password", "secret"});
    LONG result = 0;
    // Version unknown (0): the old raw exchange, which this unit does not answer.
    EXPECT_EQ(control_->QX_PasswordCheck(AddressArg("secret"), &result), S_OK);
    EXPECT_NE(result, 48);
    // Reading the version is the only step between the two checks, so it alone switches the
    // protocol and turns the result into 48.
    BSTR version = nullptr;
    ASSERT_EQ(control_->QX_GetVersion(&version), S_OK);
    SysFreeString(version);
    EXPECT_EQ(control_->QX_PasswordCheck(AddressArg("secret"), &result), S_OK);
    EXPECT_EQ(result, 48);
}

TEST_F(ControlSimTest, DispatchCallsKeepTheArgumentOrder) {
    StartAndOpen({});
    VARIANT result;
    VariantInit(&result);
    // Speed first, flag second: the other way round the unit would be told a speed of 0.
    ASSERT_EQ(DispatchCall().Long(57600).Long(1).Invoke(control_.Get(), DISPID_QX_SetBaudRate, &result), S_OK);
    // Through dispatch the result comes back as a VT_I4 holding 0, the same value the direct calls
    // put in their result.
    EXPECT_EQ(result.vt, VT_I4);
    EXPECT_EQ(result.lVal, 0);
    ASSERT_EQ(DispatchCall().Invoke(control_.Get(), DISPID_QX_ResponceGet, &result), S_OK);
    EXPECT_EQ(result.lVal, 0) << "the unit still answers after the speed change";

    // Relay state 5 is set through dispatch and read back through an address argument, which
    // checks that Address passes a pointer the control writes into.
    ASSERT_EQ(DispatchCall().Long(5).Invoke(control_.Get(), DISPID_QX_RelayStateSet, &result), S_OK);
    EXPECT_EQ(result.lVal, 0);
    LONG relays = 0;
    ASSERT_EQ(DispatchCall().Address(&relays).Invoke(control_.Get(), DISPID_QX_RelayStateGet, &result), S_OK);
    EXPECT_EQ(result.lVal, 0);
    EXPECT_EQ(relays, 5);

    // After the port is closed the call still returns S_OK; the failure shows only as a result of
    // 1.
    control_->ComportClose(kPort);
    LONG after = 0;
    EXPECT_EQ(control_->QX_RelayStateGet(AddressArg(&relays), &after), S_OK);
    EXPECT_EQ(after, 1);
}

// ProgressData2 events are raised on the control's reader thread and must reach the sink connected
// on the test thread.
TEST_F(ControlSimTest, ReaderThreadEventsReachTheSink) {
    StartAndOpen({"--cameras", "0,1"});
    LONG result = -1;
    ASSERT_EQ(control_->QX_StreamStart(0, &result), S_OK);
    ASSERT_EQ(result, 0);
    // True once any ProgressData2 event carries a nonzero third argument, that is, once a frame's
    // total size is known.
    auto progressed = [&] {
        for (const TimelineEntry& e : timeline_.Events(DISPID_ProgressData2))
            if (e.args.size() == 3 && e.args[2].number > 0) return true;
        return false;
    };
    // Polls up to 100 times at 50 ms, about 5 s, without failing; the final with_progress check
    // decides.
    for (int i = 0; i < 100 && !progressed(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    control_->QX_StreamStop(0, &result);
    int with_progress = 0;
    for (const TimelineEntry& e : timeline_.Events(DISPID_ProgressData2)) {
        ASSERT_EQ(e.args.size(), 3u);
        for (const EventArg& a : e.args) EXPECT_EQ(a.vt, VT_I4);
        if (e.args[2].number == 0) continue;  // a frame's start: its size is not known yet
        ++with_progress;
        EXPECT_TRUE(e.args[0].number == 0 || e.args[0].number == 1) << "only cameras 0 and 1 stream";
        // The second argument, the bytes received so far, never exceeds the third, the frame's
        // total.
        EXPECT_LE(e.args[1].number, e.args[2].number);
    }
    EXPECT_GT(with_progress, 0);
}

}  // namespace
}  // namespace quorvex::control::testing

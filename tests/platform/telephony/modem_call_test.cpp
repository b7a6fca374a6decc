// The telephony layer against quorvex-sim's simulated modem over pseudo-terminals: devices and
// names, calls and their outcomes, dialling in parts, answering, hand-over of the line to the
// unit link, dropping with the escape sequence, and a carrier lost during a call.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "control/link/unit_link.h"
#include "platform/serial/serial_line.h"
#include "platform/telephony/message_queue.h"
#include "platform/telephony/tapi.h"
#include "tools/quorvex-sim/sim_launcher.h"

namespace quorvex::tapi {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// One recorded callback call: the device handle, the message and its three parameters, with the
// instance argument left out; WaitState hands back a zeroed Message, so device 0, when the state
// never came.
struct Message {
    DWORD_PTR device;
    DWORD message;
    DWORD_PTR p1, p2, p3;
};

std::vector<Message> g_messages;  // filled on the test thread only (the callback runs there)

// Every message is appended and none is ever removed during a wait, so WaitReply and WaitState
// match anything recorded since the last clear, including messages that came before the wait
// began.
void Callback(DWORD_PTR device, DWORD message, DWORD_PTR, DWORD_PTR p1, DWORD_PTR p2, DWORD_PTR p3) {
    g_messages.push_back({device, message, p1, p2, p3});
}

class ModemCall : public ::testing::Test {
protected:
    // Pointing QUORVEX_HOME at the fixture's temporary home makes the telephony layer and the
    // simulator share one directory, which is where the layer finds its devices (see the modem3
    // link in the last test).
    void SetUp() override {
        g_messages.clear();
        ::setenv("QUORVEX_HOME", home_.Path().c_str(), 1);
    }
    // The line is closed before the application is shut down, and messages are pumped before the
    // simulator stops, which must then exit with 0; tests that tear down early zero the handles or
    // reset sim_ so nothing here runs twice.
    void TearDown() override {
        if (line_) lineClose(line_);
        if (app_) lineShutdown(app_);
        win::PumpMessages();
        if (sim_) {
            EXPECT_EQ(sim_->Stop(), 0);
        }
    }

    // The caller's options come first, then fixed ones: one synthetic, unpaced modem with short
    // ring, unit-ring and pause times, so calls finish within the wait timeouts.
    void StartSim(std::vector<std::string> args) {
        args.insert(args.end(), {"--modem", "1", "--synthetic", "--unpaced", "--modem-ring-ms", "60",
                                 "--modem-unit-rings", "1", "--modem-pause-ms", "50"});
        std::string error;
        sim_ = sim::SimProcess::Start(QUORVEX_SIM_PROGRAM, home_.Path(), args, &error);
        ASSERT_NE(sim_, nullptr) << error;
    }
    // Exactly one device is expected, the simulator's modem; opening it as owner for data-modem
    // calls is what makes offered calls arrive with owner privilege (checked in
    // OfferedCallIsAnsweredAndConnects).
    void Open() {
        DWORD devices = 0;
        ASSERT_EQ(lineInitialize(&app_, nullptr, Callback, "RedoDAD", &devices), 0);
        ASSERT_EQ(devices, 1u);
        DWORD version = 0;
        ASSERT_EQ(lineNegotiateAPIVersion(app_, 0, kApiVersion, kApiVersion, &version, nullptr), 0);
        ASSERT_EQ(lineOpen(app_, 0, &line_, version, 0, 0, LINECALLPRIVILEGE_OWNER, LINEMEDIAMODE_DATAMODEM, nullptr),
                  0);
    }
    // Pumps until LINE_REPLY for the request; its result.
    LONG WaitReply(LONG request, int timeout_ms = 10000) {
        // Positive values are asynchronous request ids; zero or a negative error comes back
        // unchanged, so the caller's comparison still reports the synchronous error.
        EXPECT_GT(request, 0) << LineErrorName(request);
        if (request <= 0) return request;
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
        // The whole list is scanned again after each 50 ms pump, so a reply recorded before this
        // call is found at once.
        while (Clock::now() < deadline) {
            for (const Message& m : g_messages)
                if (m.message == LINE_REPLY && LONG(m.p1) == request) return LONG(m.p2);
            win::PumpMessagesFor(50);
        }
        // On timeout the result is 1, which no caller accepts, since callers compare against 0 or
        // an error code.
        ADD_FAILURE() << "no reply to request " << request;
        return 1;
    }
    // Pumps until LINE_CALLSTATE with the state; the message (device 0 when it never came).
    Message WaitState(DWORD state, int timeout_ms = 10000) {
        // Any device matches, and p1 is compared with the state; the first matching message in the
        // list wins, so a state left over from an earlier call is found again unless g_messages
        // was cleared.
        const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
        while (Clock::now() < deadline) {
            for (const Message& m : g_messages)
                if (m.message == LINE_CALLSTATE && m.p1 == state) return m;
            win::PumpMessagesFor(50);
        }
        ADD_FAILURE() << "no call state 0x" << std::hex << state;
        return Message{};
    }
    // A fixed-size status block is enough here because only dwCallState is read.
    DWORD CallState(HCALL call) {
        LINECALLSTATUS status{};
        status.dwTotalSize = sizeof status;
        EXPECT_EQ(lineGetCallStatus(call, &status), 0);
        return status.dwCallState;
    }
    // The order is required: lineDrop is asynchronous, so its reply comes first, then IDLE, and
    // only then is the call deallocated.
    void DropAndDeallocate(HCALL call) {
        EXPECT_EQ(WaitReply(lineDrop(call, nullptr, 0)), 0);
        WaitState(LINECALLSTATE_IDLE);
        EXPECT_EQ(lineDeallocateCall(call), 0);
    }
    // A failed reply only counts as a test failure; the handle, possibly 0, is still returned to
    // the caller.
    HCALL Call(const char* number) {
        HCALL call = 0;
        EXPECT_EQ(WaitReply(lineMakeCall(line_, &call, number, 0, nullptr)), 0);
        return call;
    }

    // home_ lives as long as the fixture, so QUORVEX_HOME stays valid until TearDown has stopped
    // the simulator.
    sim::TempHome home_;
    std::unique_ptr<sim::SimProcess> sim_;
    // A handle of 0 means not open, which is the condition TearDown tests.
    HLINEAPP app_ = 0;
    HLINE line_ = 0;
};

TEST_F(ModemCall, DevicesCarryTheModemsNameAndTheCapabilitiesADiallerChecks) {
    StartSim({});
    Open();
    // 4336 bytes leaves room for the variable part after the fixed LINEDEVCAPS, where the line
    // name is placed.
    std::vector<char> block(4336);
    auto* caps = reinterpret_cast<LINEDEVCAPS*>(block.data());
    caps->dwTotalSize = DWORD(block.size());
    ASSERT_EQ(lineGetDevCaps(app_, 0, kApiVersion, 0, caps), 0);
    ASSERT_GT(caps->dwLineNameSize, 1u);
    // Offsets in a LINEDEVCAPS are counted from the start of the block, hence block.data() plus
    // the offset.
    EXPECT_STREQ(block.data() + caps->dwLineNameOffset, "Quorvex Simulated Modem V.34");
    EXPECT_TRUE(caps->dwBearerModes & LINEBEARERMODE_VOICE);
    EXPECT_TRUE(caps->dwMediaModes & LINEMEDIAMODE_DATAMODEM);
    EXPECT_TRUE(caps->dwLineFeatures & LINEFEATURE_MAKECALL);
    EXPECT_TRUE(caps->dwDevCapFlags & LINEDEVCAPFLAGS_DIALDIALTONE);
    EXPECT_FALSE(caps->dwDevCapFlags & LINEDEVCAPFLAGS_DIALBILLING);

    // A block with room for the fixed part only: the needed size, no name.
    LINEDEVCAPS small{};
    small.dwTotalSize = sizeof small;
    ASSERT_EQ(lineGetDevCaps(app_, 0, kApiVersion, 0, &small), 0);
    EXPECT_GT(small.dwNeededSize, small.dwTotalSize);
    EXPECT_EQ(small.dwLineNameSize, 0u);

    DWORD version = 0;
    EXPECT_EQ(lineNegotiateAPIVersion(app_, 0, 0x00020000, 0x00030000, &version, nullptr),
              LINEERR_INCOMPATIBLEAPIVERSION);
    // Device ids count from 0, so with one device, id 1 is out of range.
    EXPECT_EQ(lineNegotiateAPIVersion(app_, 1, kApiVersion, kApiVersion, &version, nullptr), LINEERR_BADDEVICEID);
    HLINE second = 0;
    // line_ is still open on device 0 as owner, so a second open of the same device is refused.
    EXPECT_EQ(lineOpen(app_, 0, &second, kApiVersion, 0, 0, LINECALLPRIVILEGE_OWNER, LINEMEDIAMODE_DATAMODEM, nullptr),
              LINEERR_ALLOCATED);

    LINEADDRESSSTATUS status{};
    status.dwTotalSize = sizeof status;
    ASSERT_EQ(lineGetAddressStatus(line_, 0, &status), 0);
    EXPECT_TRUE(status.dwAddressFeatures & LINEADDRFEATURE_MAKECALL);

    // The device configuration is one AT command of the user's; nothing that would end it
    // and start another.
    EXPECT_EQ(lineSetDevConfig(0, "ATM0", 5, "comm/datamodem"), 0);
    // The first string carries a carriage return, the second lacks the AT prefix, and the third
    // ends in a newline; each is refused with the stored configuration left as is.
    for (const char* bad : {"ATM0\rATS0=1", "M0", "ATM0\n"})
        EXPECT_EQ(lineSetDevConfig(0, bad, DWORD(std::strlen(bad) + 1), "comm/datamodem"), LINEERR_INVALPARAM) << bad;
    // Only the exact class "comm/datamodem" is accepted, not its "comm" prefix.
    EXPECT_EQ(lineSetDevConfig(0, "ATM0", 5, "comm"), LINEERR_INVALDEVICECLASS);
    std::vector<char> config(64);
    auto* var = reinterpret_cast<VARSTRING*>(config.data());
    var->dwTotalSize = DWORD(config.size());
    ASSERT_EQ(lineGetDevConfig(0, var, "comm/datamodem"), 0);
    EXPECT_STREQ(config.data() + var->dwStringOffset, "ATM0");

    // The TAPI 2 entry: the same application, version 1.4 offered.
    HLINEAPP second_app = 0;
    DWORD devices = 0, api = 0x00020000;
    LINEINITIALIZEEXPARAMS params{sizeof params, 0, 0, LINEINITIALIZEEXOPTION_USEHIDDENWINDOW};
    ASSERT_EQ(lineInitializeEx(&second_app, nullptr, Callback, "RedoDAD", &devices, &api, &params), 0);
    // api is in and out: 2.0 is offered and kApiVersion comes back.
    EXPECT_EQ(api, kApiVersion);
    EXPECT_EQ(devices, 1u);
    EXPECT_EQ(lineShutdown(second_app), 0);
    params.dwOptions = 2;  // events instead of the queue
    EXPECT_EQ(lineInitializeEx(&second_app, nullptr, Callback, "RedoDAD", &devices, &api, &params), LINEERR_INVALPARAM);
}

// The simulator's --modem-rate sets the rate of the CONNECT result, which lineGetCallInfo reports
// as dwRate.
TEST_F(ModemCall, ConnectedCallHandsAWorkingLineToTheUnitLinkAndDropsWithTheEscape) {
    StartSim({"--modem-rate", "28800"});
    Open();
    const HCALL call = Call("T5551234");
    const Message connected = WaitState(LINECALLSTATE_CONNECTED);
    // For LINE_CALLSTATE the device field carries the call handle.
    EXPECT_EQ(connected.device, call);
    LINECALLINFO info{};
    info.dwTotalSize = sizeof info;
    ASSERT_EQ(lineGetCallInfo(call, &info), 0);
    EXPECT_EQ(info.dwRate, 28800u);

    // "comm/datamodem": a VARSTRING too small first, as a dialler's fetch loop meets it.
    std::vector<char> block(sizeof(VARSTRING));
    auto* id = reinterpret_cast<VARSTRING*>(block.data());
    id->dwTotalSize = DWORD(block.size());
    ASSERT_EQ(lineGetID(0, 0, call, LINECALLSELECT_CALL, id, "comm/datamodem"), 0);
    // A block too small still returns 0; only dwNeededSize tells the caller to grow it.
    ASSERT_GT(id->dwNeededSize, id->dwTotalSize);
    block.assign(id->dwNeededSize, 0);
    // block.assign reallocates the buffer, so the VARSTRING pointer must be taken again before it
    // is used.
    id = reinterpret_cast<VARSTRING*>(block.data());
    id->dwTotalSize = DWORD(block.size());
    ASSERT_EQ(lineGetID(0, 0, call, LINECALLSELECT_CALL, id, "comm/datamodem"), 0);
    int32_t fd = -1;
    // The returned string holds a 32-bit descriptor followed by the device path with its NUL;
    // memcpy reads the descriptor without assuming alignment.
    std::memcpy(&fd, block.data() + id->dwStringOffset, sizeof fd);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(std::string(block.data() + id->dwStringOffset + sizeof fd), sim_->Device());

    {
        link::UnitLink link;
        ASSERT_TRUE(link.AttachLine(serial::SerialLine::Adopt(fd), nullptr));
        uint8_t answer[4] = {};
        const uint8_t request[] = {0x0B};
        std::lock_guard<std::mutex> lock(link.RequestLock());
        EXPECT_EQ(link.SendRequestGetAnswer(request, 1, 1, answer), 1) << "the unit did not answer over the call";
    }
    const auto before = Clock::now();
    DropAndDeallocate(call);
    EXPECT_GE(Clock::now() - before, 1s) << "the escape needs its guard time";
    std::string line;
    // The simulator logs leaving data mode through the escape before the hang-up.
    EXPECT_TRUE(sim_->WaitForLine("escaped to command mode", 2000, &line));
    EXPECT_TRUE(sim_->WaitForLine("hung up", 2000, &line));
    // After lineDeallocateCall the handle no longer names a call, even for a repeat drop.
    EXPECT_EQ(lineDrop(call, nullptr, 0), LINEERR_INVALCALLHANDLE);  // deallocated
}

// A --modem-result value for the simulator and the disconnect mode it must produce in p2 of
// LINE_CALLSTATE; "no-carrier" maps to the normal mode.
struct OutcomeCase {
    const char* option;
    DWORD mode;
};

TEST_F(ModemCall, CallsThatFailEndDisconnectedWithTheirReason) {
    const OutcomeCase cases[] = {
        {"busy", LINEDISCONNECTMODE_BUSY},
        {"no-answer", LINEDISCONNECTMODE_NOANSWER},
        {"no-dialtone", LINEDISCONNECTMODE_NODIALTONE},
        {"no-carrier", LINEDISCONNECTMODE_NORMAL},
    };
    // Each outcome needs its own simulator run, so every iteration opens and fully tears down;
    // zeroing the handles, resetting sim_ and clearing the messages keeps TearDown and the next
    // iteration's WaitState from seeing this run.
    for (const OutcomeCase& c : cases) {
        SCOPED_TRACE(c.option);
        StartSim({"--modem-result", c.option});
        Open();
        const HCALL call = Call("T5551234");
        const Message m = WaitState(LINECALLSTATE_DISCONNECTED);
        EXPECT_EQ(m.device, call);
        EXPECT_EQ(m.p2, c.mode);
        // The dialler drops a disconnected call before deallocating it.
        DropAndDeallocate(call);
        ASSERT_EQ(lineClose(line_), 0);
        ASSERT_EQ(lineShutdown(app_), 0);
        line_ = app_ = 0;
        EXPECT_EQ(sim_->Stop(), 0);
        sim_.reset();
        g_messages.clear();
    }
}

TEST_F(ModemCall, DiallingInPartsContinuesWithLineDialAndReachesTheUnit) {
    StartSim({"--modem-number", "123456"});
    Open();
    HCALL call = 0;
    // The trailing ';' leaves the call dialling, so lineDial can add further digits.
    ASSERT_EQ(WaitReply(lineMakeCall(line_, &call, "T123;", 0, nullptr)), 0);
    LINECALLSTATUS status{};
    status.dwTotalSize = sizeof status;
    ASSERT_EQ(lineGetCallStatus(call, &status), 0);
    EXPECT_TRUE(status.dwCallFeatures & LINECALLFEATURE_DIAL);
    EXPECT_EQ(status.dwCallState, LINECALLSTATE_DIALING);
    // The simulator joins both parts and logs "dialled 123456", the number it was started with;
    // the T modifier is not part of it.
    EXPECT_EQ(WaitReply(lineDial(call, "456", 0)), 0);
    WaitState(LINECALLSTATE_CONNECTED);
    std::string line;
    EXPECT_TRUE(sim_->WaitForLine("dialled", 2000, &line));
    EXPECT_NE(line.find("dialled 123456"), std::string::npos) << line;
    DropAndDeallocate(call);
}

TEST_F(ModemCall, PausesTheModemCannotTakeAreRefusedInTheReply) {
    StartSim({});
    Open();
    struct {
        const char* number;
        LONG error;
    } const cases[] = {{"T123$456", LINEERR_DIALBILLING}, {"T123?456", LINEERR_DIALPROMPT}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        HCALL call = 0;
        EXPECT_EQ(WaitReply(lineMakeCall(line_, &call, c.number, 0, nullptr)), c.error);
        // The call handle is still allocated, but it stays idle and must be deallocated.
        EXPECT_EQ(CallState(call), LINECALLSTATE_IDLE);
        EXPECT_EQ(lineDeallocateCall(call), 0);
    }
    // What would end the dial command and start another never reaches the modem.
    HCALL call = 0;
    // The carriage return is refused synchronously, and the handle is left untouched at 0.
    EXPECT_EQ(lineMakeCall(line_, &call, "123\rATS0=1", 0, nullptr), LINEERR_INVALADDRESS);
    EXPECT_EQ(call, 0u);
}

TEST_F(ModemCall, OfferedCallIsAnsweredAndConnects) {
    StartSim({"--modem-call-ms", "300"});
    Open();
    // The offering message's device field is the new call handle, and p3 is the privilege it was
    // given.
    const Message offering = WaitState(LINECALLSTATE_OFFERING);
    ASSERT_NE(offering.device, 0u);
    EXPECT_EQ(offering.p3, LINECALLPRIVILEGE_OWNER);
    const HCALL call = offering.device;
    EXPECT_EQ(WaitReply(lineAnswer(call, nullptr, 0)), 0);
    WaitState(LINECALLSTATE_CONNECTED);
    bool ringing = false;
    // RINGING is a line-device state rather than a call state, so it is searched for in the
    // recorded messages directly.
    for (const Message& m : g_messages) ringing |= m.message == LINE_LINEDEVSTATE && m.p1 == LINEDEVSTATE_RINGING;
    EXPECT_TRUE(ringing);
    DropAndDeallocate(call);
}

TEST_F(ModemCall, CarrierLostAfterTheHandOverDisconnectsTheCall) {
    StartSim({"--modem-drop-ms", "500"});
    Open();
    const HCALL call = Call("T1");
    WaitState(LINECALLSTATE_CONNECTED);
    // 1048 bytes is enough for the descriptor and path in one call, with no needed-size loop.
    std::vector<char> block(1048);
    auto* id = reinterpret_cast<VARSTRING*>(block.data());
    id->dwTotalSize = DWORD(block.size());
    ASSERT_EQ(lineGetID(0, 0, call, LINECALLSELECT_CALL, id, "comm/datamodem"), 0);
    int32_t fd = -1;
    std::memcpy(&fd, block.data() + id->dwStringOffset, sizeof fd);
    auto transport = serial::SerialLine::Adopt(fd);
    ASSERT_NE(transport, nullptr);
    // The longer timeout covers --modem-drop-ms plus the ring and connect time.
    const Message m = WaitState(LINECALLSTATE_DISCONNECTED, 5000);
    EXPECT_EQ(m.device, call);
    // The transport on the handed-over line sees the hang-up too (the port tells its owner).
    EXPECT_EQ(transport->WaitForInputOrClose(2000), serial::WaitResult::Gone);
    // The adopted transport is released before the call is dropped.
    transport.reset();
    DropAndDeallocate(call);  // quick: nothing is left to escape from
    // The line takes the modem's fresh device, as a real port is opened again after a hang-up.
    g_messages.clear();
    const HCALL next = Call("T1");
    EXPECT_EQ(WaitState(LINECALLSTATE_CONNECTED).device, next);
}

TEST_F(ModemCall, DropWhileTheRemoteRingsStopsTheModemAtOnce) {
    // With 200 unit rings the remote keeps ringing, so the call is still proceeding when it is
    // dropped.
    StartSim({"--modem-unit-rings", "200"});
    Open();
    const HCALL call = Call("T5551234");
    WaitState(LINECALLSTATE_PROCEEDING);
    const auto before = Clock::now();
    DropAndDeallocate(call);
    // No data connection exists yet, so the drop has no escape guard time to wait out and does not
    // wait for the rings.
    EXPECT_LT(Clock::now() - before, 3s);
    std::string line;
    EXPECT_TRUE(sim_->WaitForLine("call aborted by the PC", 2000, &line));
    // The line is ready for the next call.
    const HCALL next = Call("T5551234");
    EXPECT_NE(next, 0u);
    DropAndDeallocate(next);
}

TEST_F(ModemCall, NothingIsDeliveredAfterShutdown) {
    StartSim({"--modem-result", "busy"});
    Open();
    HCALL call = 0;
    // A positive value is a request id; its reply is not waited for.
    ASSERT_GT(lineMakeCall(line_, &call, "T1", 0, nullptr), 0);
    std::this_thread::sleep_for(1500ms);  // the reply and the states are queued by now
    ASSERT_EQ(lineShutdown(app_), 0);
    // The handles are zeroed so TearDown does not close or shut down a second time.
    app_ = line_ = 0;
    win::PumpMessages();
    // Shutdown discards the reply and states already queued, so pumping delivers nothing to
    // Callback.
    EXPECT_TRUE(g_messages.empty());
    // Shutdown also frees the call, so even a null status block gets the handle error.
    EXPECT_EQ(lineGetCallStatus(call, nullptr), LINEERR_INVALCALLHANDLE);
}

// A modem that never answers (switched off, or not a modem at all) is listed under its link's
// name, and opening it fails as a TAPI operation that failed.
TEST(ModemDevices, SilentDeviceIsListedButCannotBeOpened) {
    // This test has no fixture, so it makes its own home and sets QUORVEX_HOME.
    sim::TempHome home;
    ::setenv("QUORVEX_HOME", home.Path().c_str(), 1);
    // A pseudo-terminal master that nothing reads or answers acts as a silent modem on the slave
    // side.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    ::mkdir((home.Path() + "/devices").c_str(), 0700);
    // The slave's path is linked under devices/, and the link's name becomes the line name.
    ASSERT_EQ(::symlink(::ptsname(master), (home.Path() + "/devices/modem3").c_str()), 0);
    HLINEAPP app = 0;
    DWORD devices = 0;
    ASSERT_EQ(lineInitialize(&app, nullptr, Callback, "RedoDAD", &devices), 0);
    ASSERT_EQ(devices, 1u);
    std::vector<char> block(4336);
    auto* caps = reinterpret_cast<LINEDEVCAPS*>(block.data());
    caps->dwTotalSize = DWORD(block.size());
    ASSERT_EQ(lineGetDevCaps(app, 0, kApiVersion, 0, caps), 0);
    EXPECT_STREQ(block.data() + caps->dwLineNameOffset, "modem3");
    HLINE line = 0;
    EXPECT_EQ(lineOpen(app, 0, &line, kApiVersion, 0, 0, LINECALLPRIVILEGE_OWNER, LINEMEDIAMODE_DATAMODEM, nullptr),
              LINEERR_OPERATIONFAILED);
    EXPECT_EQ(lineShutdown(app), 0);
    ::close(master);
}

}  // namespace
}  // namespace quorvex::tapi

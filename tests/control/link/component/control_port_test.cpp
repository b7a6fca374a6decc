// Opening and closing the port through the control, the events that tell it, and the blocked
// link after a close.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "platform/com/dispatch_sink.h"
#include "tests/control/link/component/control_fixture.h"
#include "tests/control/link/frame_builder.h"
#include "tests/control/link/wait_until.h"

namespace quorvex::control::testing {
namespace {

using namespace quorvex::win;
using link::testing::Bytes;
using Clock = std::chrono::steady_clock;

using ControlPortTest = ControlTest;

// A StatusLine event carries two VT_I2 numbers. The ASSERTs stop at a wrong shape before args is
// indexed past its size.
void ExpectStatusLine(const TimelineEntry& e, int16_t func, int16_t state) {
    ASSERT_EQ(e.kind, TimelineEntry::kEvent);
    ASSERT_EQ(e.id, DISPID_StatusLine);
    ASSERT_EQ(e.args.size(), 2u);
    EXPECT_EQ(e.args[0].vt, VT_I2);
    EXPECT_EQ(e.args[0].number, func);
    EXPECT_EQ(e.args[1].vt, VT_I2);
    EXPECT_EQ(e.args[1].number, state);
}

// A Status event carries a BSTR text and a VT_I4 code.
void ExpectStatus(const TimelineEntry& e, const std::string& text, LONG code) {
    ASSERT_EQ(e.kind, TimelineEntry::kEvent);
    ASSERT_EQ(e.id, DISPID_Status);
    ASSERT_EQ(e.args.size(), 2u);
    EXPECT_EQ(e.args[0].vt, VT_BSTR);
    EXPECT_EQ(e.args[0].text, text);
    EXPECT_EQ(e.args[1].vt, VT_I4);
    EXPECT_EQ(e.args[1].number, code);
}

// No link exists for COM7 under home/devices, so opening fails. The box comes first, then the
// StatusLine(10, 12) and Status("Disconnect", 3) pair that a close also gives, then a Status
// naming the port.
TEST_F(ControlPortTest, MissingPortShowsTheBoxThenClosesAndSaysInaccessible) {
    ControlPtr control = CreateControl();
    ASSERT_TRUE(control);
    Connect(control.Get());
    // ComportOpen still returns S_OK; the failure shows only through the box and the events.
    EXPECT_EQ(control->ComportOpen(7), S_OK);

    const std::vector<TimelineEntry> t = timeline_.Entries();
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(t[0].kind, TimelineEntry::kBox);
    EXPECT_EQ(t[0].text, "Error open com port file\n");
    EXPECT_EQ(t[0].caption, "Error");
    ExpectStatusLine(t[1], 10, 12);
    ExpectStatus(t[2], "Disconnect", 3);
    ExpectStatus(t[3], "COM7 is inaccessible", 1);

    // No port object is left: the link stays blocked.
    LONG result = 0;
    EXPECT_EQ(control->QX_RelayStateSet(1, &result), S_OK);
    EXPECT_EQ(result, 1);
}

// Closing a port that was never opened still fires StatusLine and Status. With two sinks that
// makes four entries.
TEST_F(ControlPortTest, SinkConnectedTwiceReceivesEveryEventTwice) {
    ControlPtr control = CreateControl();
    ASSERT_TRUE(control);
    const DWORD first = Connect(control.Get(), 1);
    Connect(control.Get(), 2);
    EXPECT_EQ(control->ComportClose(3), S_OK);

    std::vector<TimelineEntry> t = timeline_.Entries();
    ASSERT_EQ(t.size(), 4u);
    // Each event goes to every sink in connection order before the next event.
    const std::pair<DISPID, int> expected[] = {
        {DISPID_StatusLine, 1}, {DISPID_StatusLine, 2}, {DISPID_Status, 1}, {DISPID_Status, 2}};
    for (size_t i = 0; i < t.size(); ++i) {
        EXPECT_EQ(t[i].id, expected[i].first) << i;
        EXPECT_EQ(t[i].sink, expected[i].second) << i;
    }

    // After sink 1 is unadvised and the timeline cleared, only sink 2 receives the two events of
    // the next close.
    Disconnect(control.Get(), first);
    timeline_.Clear();
    EXPECT_EQ(control->ComportClose(3), S_OK);
    t = timeline_.Entries();
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].sink, 2);
    EXPECT_EQ(t[1].sink, 2);
}

// A pseudo-terminal standing in for a COM port whose far end the test reads.
class PtyPort {
public:
    // On failure slave_name_ stays empty, which every user checks with ASSERT_FALSE. The master is
    // non-blocking, so Send and Drain never hang in read or write.
    PtyPort() {
        char name[256] = {};
        // The test keeps its own slave open, so the far end stays readable after the control
        // closes its line.
        if (::openpty(&master_, &slave_, name, nullptr, nullptr) == 0) {
            slave_name_ = name;
            ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
        }
    }
    ~PtyPort() {
        HangUp();
        if (slave_ >= 0) ::close(slave_);
    }
    // The unit's end goes away, as when the unit dies or its adapter is pulled.
    void HangUp() {
        // Safe to call twice: master_ becomes -1 and is not closed again.
        if (master_ >= 0) ::close(master_);
        master_ = -1;
    }
    // Writes until every byte is out. When the non-blocking master has no room, write returns -1;
    // it then sleeps 1 ms and tries again.
    void Send(const Bytes& bytes) {
        size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(master_, bytes.data() + done, bytes.size() - done);
            if (n > 0) done += size_t(n);
            else std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // Descriptors of this process open on the slave besides the test's own.
    int OthersOpenOnSlave() const {
        // Counts entries in /proc/self/fd whose link target is the slave path, skipping the test's
        // own descriptor. 0 means the control has closed its descriptor on the line.
        int count = 0;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
            if (entry.path().filename() == std::to_string(slave_)) continue;
            std::error_code ec;
            const std::string target = std::filesystem::read_symlink(entry.path(), ec).string();
            // The node of a hung-up terminal reads "... (deleted)".
            if (target == slave_name_ || target == slave_name_ + " (deleted)") ++count;
        }
        return count;
    }
    const std::string& SlaveName() const { return slave_name_; }
    // Bytes that reached the far end within wait_ms.
    std::string Drain(int wait_ms) {
        // poll restarts its wait on each pass, so Drain returns only after wait_ms pass with no
        // new byte. A read of 0 or an error also ends it.
        std::string bytes;
        pollfd p{master_, POLLIN, 0};
        while (::poll(&p, 1, wait_ms) > 0 && (p.revents & POLLIN)) {
            char buffer[256];
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n <= 0) break;
            bytes.append(buffer, size_t(n));
        }
        return bytes;
    }

private:
    int master_ = -1;
    int slave_ = -1;
    std::string slave_name_;
};

// A stored modem flag left from an earlier session must not make a direct link report rate 0.
TEST_F(ControlPortTest, DirectLinkReportsTheComSpeedAndIsRememberedAsDirect) {
    // Preloads a modem flag of 1 and a speed of 57600. The rate must read 0 before the open and
    // 57600 on the direct link, and the flag must be stored back as 0 by the end.
    WriteSettingInt("FMODEMCONNECT", 1, REG_NONE);
    WriteSettingInt("COMPORTSPEED", 57600, REG_NONE);
    PtyPort pty;
    ASSERT_FALSE(pty.SlaveName().empty());
    LinkComPort(4, pty.SlaveName());
    ControlPtr control = CreateControl();
    ASSERT_TRUE(control);
    LONG rate = -5;
    ASSERT_EQ(control->QX_GetRateConnect(&rate), S_OK);
    EXPECT_EQ(rate, 0) << "no modem call is up yet";

    ASSERT_EQ(control->ComportOpen(4), S_OK);
    ASSERT_EQ(control->QX_GetRateConnect(&rate), S_OK);
    EXPECT_EQ(rate, 57600);
    ASSERT_EQ(control->ComportClose(4), S_OK);
    control.Reset();

    DWORD type = 0;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(ReadSetting("FMODEMCONNECT", &type, &bytes));
    ASSERT_EQ(bytes.size(), 4u);
    // Builds the stored value low byte first; 0 means all four bytes are zero.
    EXPECT_EQ(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | bytes[3] << 24, 0);
}

// After a close, every command returns S_OK with result 1, sends nothing on the line and fires no
// event.
TEST_F(ControlPortTest, AfterCloseEveryCommandReturnsOneWithoutTouchingTheLine) {
    PtyPort pty;
    ASSERT_FALSE(pty.SlaveName().empty());
    LinkComPort(4, pty.SlaveName());
    ControlPtr control = CreateControl();
    ASSERT_TRUE(control);
    Connect(control.Get());

    ASSERT_EQ(control->ComportOpen(4), S_OK);
    std::vector<TimelineEntry> t = timeline_.Entries();
    // Opening fires only StatusLine(10, 1). Closing then adds StatusLine(10, 12) and
    // Status("Disconnect", 3).
    ASSERT_EQ(t.size(), 1u) << "an open port gives only the connected indicator";
    ExpectStatusLine(t[0], 10, 1);

    ASSERT_EQ(control->ComportClose(4), S_OK);
    t = timeline_.Entries();
    ASSERT_EQ(t.size(), 3u);
    ExpectStatusLine(t[1], 10, 12);
    ExpectStatus(t[2], "Disconnect", 3);
    // Takes whatever the open and close wrote, so the final Drain sees only bytes sent by the
    // commands below.
    pty.Drain(50);

    // Buffers the commands may fill. The lambdas capture them by reference, and they outlive every
    // call.
    LONG a[8] = {}, b[8] = {}, c[8] = {}, d[8] = {}, e[8] = {}, f = 0, g = 0, h = 0;
    char text[64] = "ATZ";
    uint8_t bytes[8] = {1, 2, 3};
    using Call = std::function<HRESULT(IQX30Control*, LONG*)>;
    const std::pair<const char*, Call> commands[] = {
        {"QX_SetBaudRate", [&](IQX30Control* x, LONG* r) { return x->QX_SetBaudRate(9600, 1, r); }},
        {"QX_StreamStart", [&](IQX30Control* x, LONG* r) { return x->QX_StreamStart(0, r); }},
        {"QX_StreamStop", [&](IQX30Control* x, LONG* r) { return x->QX_StreamStop(0, r); }},
        {"QX_MotionDetectionStart",
         [&](IQX30Control* x, LONG* r) { return x->QX_MotionDetectionStart(AddressArg(a), AddressArg(b), r); }},
        {"QX_MotionDetectionStop", [&](IQX30Control* x, LONG* r) { return x->QX_MotionDetectionStop(AddressArg(a), r); }},
        {"QX_PasswordCheck", [&](IQX30Control* x, LONG* r) { return x->QX_PasswordCheck(AddressArg(text), r); }},
        {"QX_PasswordChange",
         [&](IQX30Control* x, LONG* r) { return x->QX_PasswordChange(AddressArg(text), AddressArg(text), r); }},
        {"QX_CameraTouringStart", [&](IQX30Control* x, LONG* r) { return x->QX_CameraTouringStart(1, r); }},
        {"QX_CameraTouringStop", [&](IQX30Control* x, LONG* r) { return x->QX_CameraTouringStop(1, r); }},
        {"QX_SensorsRelaySettingsGet",
         [&](IQX30Control* x, LONG* r) {
             return x->QX_SensorsRelaySettingsGet(AddressArg(&f), AddressArg(&g), AddressArg(a), AddressArg(b),
                                                  AddressArg(c), AddressArg(d), AddressArg(e), AddressArg(&h), r);
         }},
        {"QX_SensorsRelaySettingsSet",
         [&](IQX30Control* x, LONG* r) {
             return x->QX_SensorsRelaySettingsSet(1, 0, AddressArg(a), AddressArg(b), AddressArg(c), AddressArg(d),
                                                  AddressArg(e), r);
         }},
        {"QX_RelayStateSet", [&](IQX30Control* x, LONG* r) { return x->QX_RelayStateSet(3, r); }},
        {"QX_RelayStateGet", [&](IQX30Control* x, LONG* r) { return x->QX_RelayStateGet(AddressArg(&f), r); }},
        {"QX_SetCamBrightness", [&](IQX30Control* x, LONG* r) { return x->QX_SetCamBrightness(0, 10, r); }},
        {"QX_SetCamContrast", [&](IQX30Control* x, LONG* r) { return x->QX_SetCamContrast(0, 10, r); }},
        {"QX_SetCamSaturation", [&](IQX30Control* x, LONG* r) { return x->QX_SetCamSaturation(0, 10, r); }},
        {"QX_SetCamQuality", [&](IQX30Control* x, LONG* r) { return x->QX_SetCamQuality(0, 1000, r); }},
        {"QX_SetCamBlockSkipMask", [&](IQX30Control* x, LONG* r) { return x->QX_SetCamBlockSkipMask(0, AddressArg(a), r); }},
        {"QX_SetCamImageSize", [&](IQX30Control* x, LONG* r) { return x->QX_SetCamImageSize(0, 0x200, r); }},
        {"QX_MotionThresholdSet", [&](IQX30Control* x, LONG* r) { return x->QX_MotionThresholdSet(AddressArg(a), r); }},
        {"QX_CyclePrioritySet", [&](IQX30Control* x, LONG* r) { return x->QX_CyclePrioritySet(AddressArg(a), r); }},
        {"QX_StreamSuspend", [&](IQX30Control* x, LONG* r) { return x->QX_StreamSuspend(r); }},
        {"QX_StreamResume", [&](IQX30Control* x, LONG* r) { return x->QX_StreamResume(r); }},
        {"QX_SearchCam", [&](IQX30Control* x, LONG* r) { return x->QX_SearchCam(0, AddressArg(&f), r); }},
        {"QX_SwitchCam", [&](IQX30Control* x, LONG* r) { return x->QX_SwitchCam(2, r); }},
        {"QX_TimerSet", [&](IQX30Control* x, LONG* r) { return x->QX_TimerSet(1, 2, 3, 4, 5, 6, 7, r); }},
        {"QX_TimerGet",
         [&](IQX30Control* x, LONG* r) {
             return x->QX_TimerGet(AddressArg(&a[0]), AddressArg(&a[1]), AddressArg(&a[2]), AddressArg(&a[3]),
                                   AddressArg(&a[4]), AddressArg(&a[5]), AddressArg(&a[6]), r);
         }},
        {"QX_SnapshotCapture",
         [&](IQX30Control* x, LONG* r) { return x->QX_SnapshotCapture(0, 1, 2000, 0, AddressArg(&f), AddressArg(&g), r); }},
        {"QX_SnapshotDownload", [&](IQX30Control* x, LONG* r) { return x->QX_SnapshotDownload(1, r); }},
        {"QX_SnapshotDelete", [&](IQX30Control* x, LONG* r) { return x->QX_SnapshotDelete(1, r); }},
        {"QX_SnapshotClearMem", [&](IQX30Control* x, LONG* r) { return x->QX_SnapshotClearMem(r); }},
        {"QX_SnapshotInfoGet",
         [&](IQX30Control* x, LONG* r) { return x->QX_SnapshotInfoGet(AddressArg(&f), AddressArg(&g), r); }},
        {"QX_SnapshotPreviewsSend", [&](IQX30Control* x, LONG* r) { return x->QX_SnapshotPreviewsSend(r); }},
        {"QX_SnapshotPreviewAck", [&](IQX30Control* x, LONG* r) { return x->QX_SnapshotPreviewAck(1, r); }},
        {"QX_ModemInitStringSet",
         [&](IQX30Control* x, LONG* r) { return x->QX_ModemInitStringSet(9600, 1, 1, AddressArg(text), r); }},
        {"QX_ModemInitStringGet",
         [&](IQX30Control* x, LONG* r) {
             return x->QX_ModemInitStringGet(AddressArg(&f), AddressArg(&g), AddressArg(&h), AddressArg(text), r);
         }},
        {"QX_CallbackSettingsSet",
         [&](IQX30Control* x, LONG* r) { return x->QX_CallbackSettingsSet(1, 5, 1, AddressArg(text), r); }},
        {"QX_CallbackSettingsGet",
         [&](IQX30Control* x, LONG* r) {
             return x->QX_CallbackSettingsGet(AddressArg(&f), AddressArg(&g), AddressArg(&h), AddressArg(text), r);
         }},
        {"QX_RingCountSet", [&](IQX30Control* x, LONG* r) { return x->QX_RingCountSet(3, r); }},
        {"QX_RingCountGet", [&](IQX30Control* x, LONG* r) { return x->QX_RingCountGet(AddressArg(&f), r); }},
        {"QX_PTZDataTransfer",
         [&](IQX30Control* x, LONG* r) { return x->QX_PTZDataTransfer(3, 2, AddressArg(bytes), AddressArg(bytes), r); }},
        {"QX_SnapshotPreviewEnable", [&](IQX30Control* x, LONG* r) { return x->QX_SnapshotPreviewEnable(r); }},
        {"QX_SnapshotPreviewDisable", [&](IQX30Control* x, LONG* r) { return x->QX_SnapshotPreviewDisable(r); }},
        {"QX_ResponceGet", [&](IQX30Control* x, LONG* r) { return x->QX_ResponceGet(r); }},
    };
    // result starts at -100, so a method that never writes it fails the check for 1.
    for (const auto& [name, call] : commands) {
        LONG result = -100;
        EXPECT_EQ(call(control.Get(), &result), S_OK) << name;
        EXPECT_EQ(result, 1) << name;
    }
    BSTR version = nullptr;
    // The version and raw exchange calls report the blocked link with S_FALSE instead of a result
    // of 1.
    EXPECT_EQ(control->QX_GetVersion(&version), S_FALSE);
    SysFreeString(version);
    LONG count = 8;
    EXPECT_EQ(control->QX_DataToRS232andAnswer(3, AddressArg(&count), AddressArg(bytes), AddressArg(bytes)), S_FALSE);

    EXPECT_EQ(pty.Drain(100), "") << "a closed link sends nothing";
    // Still the three entries from the open and the close, and nothing since.
    EXPECT_EQ(timeline_.Entries().size(), 3u) << "commands on a closed link fire nothing";
}

using quorvex::testing::WaitUntil;

// Well below the 5 s an unanswered request waits: a request cut off by a close or a lost
// line must end at once, not by its time-out.
constexpr auto kPromptly = std::chrono::seconds(3);

// The unit's line is linked as home/devices/com5.
constexpr LONG kUnitPort = 5;

// The control on a pseudo-terminal whose master end the test plays as the unit.
class ControlLinkTest : public ControlTest {
protected:
    // Every test starts with a fresh pty linked as COM5 before any control exists.
    void SetUp() override {
        ControlTest::SetUp();
        NewLine();
    }
    // A fresh pseudo-terminal as COM<kUnitPort>.
    void NewLine() {
        // Replacing pty destroys the previous PtyPort, which closes both of its ends. LinkComPort
        // then points COM5 at the new slave.
        pty = std::make_unique<PtyPort>();
        ASSERT_FALSE(pty->SlaveName().empty());
        LinkComPort(kUnitPort, pty->SlaveName());
    }
    void TearDown() override {
        // A joinable std::thread must not be destroyed, and the unit thread uses pty. So it is
        // joined before the base removes the home.
        if (unit.joinable()) unit.join();
        ControlTest::TearDown();
    }
    // A control with the recording sink, and the acting sink after it, on an open port.
    ControlPtr Open(ActingSink* acting) {
        // The recording sink is advised first. Events go to sinks in connection order, so each
        // event is recorded before the acting sink runs its action.
        ControlPtr control = CreateControl();
        if (!control) return control;
        Connect(control.Get());
        if (acting != nullptr) {
            // The cookie is dropped, so this sink stays connected until the control is destroyed.
            Advise(control.Get(), acting);
            acting->Release();  // the connection holds it now
        }
        EXPECT_EQ(control->ComportOpen(kUnitPort), S_OK);
        // The open must leave kConnectionUp as the state of the last StatusLine.
        EXPECT_EQ(LastStatusLine(), kConnectionUp);
        return control;
    }
    // Starts the stream, answering the request from inside the stream as the unit does.
    void StartStream(IQX30Control* control) {
        // The unit thread must be running before QX_StreamStart, which waits for the answer. The
        // thread drains the request, waiting 200 ms after its last byte, then answers from inside
        // the stream. A result of 0 means the stream started.
        unit = std::thread([this] {
            pty->Drain(200);
            pty->Send(link::testing::InStreamPacket(0x43, link::testing::AnswerPacket(0x04, {0x30})));
        });
        LONG result = -100;
        EXPECT_EQ(control->QX_StreamStart(0, &result), S_OK);
        EXPECT_EQ(result, 0);
        unit.join();
    }
    int LastStatusLine() const {
        const std::vector<TimelineEntry> lines = timeline_.Events(DISPID_StatusLine);
        // -1 when no StatusLine has fired yet; otherwise the state argument of the latest one.
        return lines.empty() ? -1 : int(lines.back().args[1].number);
    }
    // Waits for the Status event; the link events end with StatusLine(10, 12), Status(text, 3).
    void ExpectLinkDownWith(const std::string& text) {
        // Only StatusLine and Status are kept, so other events in between, such as ProgressData2,
        // do not shift the last two places.
        ASSERT_TRUE(timeline_.WaitForEvent(DISPID_Status, 10000));
        std::vector<TimelineEntry> t;
        for (const TimelineEntry& e : timeline_.Entries())
            if (e.id == DISPID_StatusLine || e.id == DISPID_Status) t.push_back(e);
        ASSERT_GE(t.size(), 2u);
        ExpectStatusLine(t[t.size() - 2], kStatusLineConnection, kConnectionDown);
        ExpectStatus(t.back(), text, kStatusDisconnect);
    }
    // A request the unit takes but never answers: after reading it, the unit side does what
    // cuts the request off. The request must fail at once, not by its time-out.
    void ExpectRequestCutOff(IQX30Control* control, std::function<void()> cut_off) {
        // The thread first checks that the request reached the line and only then cuts it off. An
        // ASSERT failing inside the thread just ends the lambda.
        unit = std::thread([this, cut_off] {
            ASSERT_FALSE(pty->Drain(200).empty());
            cut_off();
        });
        LONG state = 0, result = -100;
        // The request must end before kPromptly and with a result other than 0, the success value
        // seen in StartStream.
        const auto start = Clock::now();
        EXPECT_EQ(control->QX_RelayStateGet(AddressArg(&state), &result), S_OK);
        EXPECT_LT(Clock::now() - start, kPromptly);
        EXPECT_NE(result, 0);
        unit.join();
    }
    // The HRESULT is ignored; a result of 1 shows the link is blocked.
    static LONG RelayStateSet(IQX30Control* control) {
        LONG result = -100;
        control->QX_RelayStateSet(1, &result);
        return result;
    }

    std::unique_ptr<PtyPort> pty;
    std::thread unit;
};

// Traffic that fires CommandFromQX and MotionEvent respectively, as the cases below use them.
const Bytes kUnitCommand = link::testing::InStreamPacket(0x42, link::testing::UnitCommand(1, {0x34, 0x12}));
const Bytes kMotion = link::testing::InStreamPacket(0x42, link::testing::UnitCommand(4, {0x01, 0xF4, 0x02}));

// Handlers of the reader thread's events may call the control, closing it included: the
// reader thread must not be joined from itself, nor the control freed under its firing.
TEST_F(ControlLinkTest, HandlerOnTheReaderThreadClosesTheLinkAndThePortOpensAgainAtOnce) {
    // The three things a handler on the reader thread does to the control inside its event.
    enum Action { kClose, kCloseAndReopen, kReleaseLastReference };
    const struct Case {
        const char* name;
        Bytes traffic;
        DISPID event;
        Action action;
    } cases[] = {
        {"ComportClose from CommandFromQX", kUnitCommand, DISPID_CommandFromQX, kClose},
        {"ComportClose and ComportOpen from MotionEvent", kMotion, DISPID_MotionEvent, kCloseAndReopen},
        {"last Release from ProgressData2", link::testing::BuildFrame({.camera = 1}), DISPID_ProgressData2,
         kReleaseLastReference},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        timeline_.Clear();
        // Atomic because the handler reads it on the reader thread, while the test thread stores
        // it only after StartStream.
        std::atomic<IQX30Control*> raw{nullptr};
        auto* acting = new ActingSink(c.event, [&] {
            if (c.action == kReleaseLastReference) {
                raw.load()->Release();
                return;
            }
            raw.load()->ComportClose(kUnitPort);
            if (c.action == kCloseAndReopen) raw.load()->ComportOpen(kUnitPort);
        });
        // Keeps the sink alive for Done() after the close or the release drops the connection's
        // own reference.
        acting->AddRef();  // watched after the control let go of it
        ControlPtr control = Open(acting);
        ASSERT_TRUE(control);
        StartStream(control.Get());
        // In the release case the ControlPtr gives up its reference, so the handler's Release
        // drops the last one and control stays null until it is created again.
        raw = c.action == kReleaseLastReference ? control.Detach() : control.Get();

        pty->Send(c.traffic);
        // Done turns true once the action has run; the test then drops its extra reference.
        ASSERT_TRUE(WaitUntil([&] { return acting->Done(); }));
        acting->Release();
        switch (c.action) {
            case kClose:
                ExpectLinkDownWith("Disconnect");
                // After the close, commands give 1 as on a blocked link.
                EXPECT_EQ(RelayStateSet(control.Get()), 1);
                break;
            case kCloseAndReopen:
                // The reopen inside the handler leaves the link up. It is closed here so the
                // shared check below starts from a closed port.
                EXPECT_EQ(LastStatusLine(), kConnectionUp);
                EXPECT_EQ(control->ComportClose(kUnitPort), S_OK);
                break;
            case kReleaseLastReference:
                // The control goes once the firing that held it returns.
                ASSERT_TRUE(WaitUntil([] { return Quorctl().DllCanUnloadNow() == S_OK; }));
                control = CreateControl();
                ASSERT_TRUE(control);
                Connect(control.Get());
                break;
        }
        // The line was let go of at once: the port opens again.
        timeline_.Clear();
        EXPECT_EQ(control->ComportOpen(kUnitPort), S_OK);
        EXPECT_EQ(LastStatusLine(), kConnectionUp);
        EXPECT_EQ(control->ComportClose(kUnitPort), S_OK);
        // The control holds no descriptor on the slave after the close.
        EXPECT_EQ(pty->OthersOpenOnSlave(), 0);
        // Takes the open and close traffic off the line before the next case.
        pty->Drain(50);
    }
}

TEST_F(ControlLinkTest, HandlerClosingWhileARequestWaitsEndsTheRequestAtOnce) {
    std::atomic<IQX30Control*> raw{nullptr};
    // The handler's close runs on the reader thread while QX_RelayStateGet still waits on the test
    // thread.
    ControlPtr control = Open(new ActingSink(DISPID_CommandFromQX, [&] { raw.load()->ComportClose(kUnitPort); }));
    ASSERT_TRUE(control);
    raw = control.Get();
    StartStream(control.Get());
    // The unit sends a unit command instead of the answer; its handler closes the link while
    // the request still waits.
    ExpectRequestCutOff(control.Get(), [this] { pty->Send(kUnitCommand); });
    ExpectLinkDownWith("Disconnect");
    EXPECT_EQ(RelayStateSet(control.Get()), 1);
}

// The unit's end hangs up: the control stops, blocks the link, lets the device go and tells
// the client as when a modem call drops.
TEST_F(ControlLinkTest, LostLineBlocksTheLinkReleasesTheDeviceAndTellsTheClient) {
    // The line goes away either inside a partly sent frame or while a request waits unanswered.
    const struct Case {
        const char* name;
        bool streaming;
    } cases[] = {{"mid-stream", true}, {"mid-request", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a fresh pty because HangUp closed the master of the one before.
        NewLine();
        timeline_.Clear();
        ControlPtr control = Open(nullptr);
        ASSERT_TRUE(control);
        if (c.streaming) {
            StartStream(control.Get());
            const Bytes frame = link::testing::BuildFrame({.camera = 2, .content_bytes = 3000});
            // Only the first 1500 bytes of the frame are sent, so the control is inside a frame
            // when the line goes. The ProgressData2 wait shows those bytes were taken.
            pty->Send(Bytes(frame.begin(), frame.begin() + 1500));
            ASSERT_TRUE(timeline_.WaitForEvent(DISPID_ProgressData2, 10000));
            pty->HangUp();
        } else {
            ExpectRequestCutOff(control.Get(), [this] { pty->HangUp(); });
        }
        ExpectLinkDownWith(kConnectionLostText);
        const auto start = Clock::now();
        // Once the line is lost, a command returns 1 at once rather than waiting on the dead line.
        EXPECT_EQ(RelayStateSet(control.Get()), 1);
        EXPECT_LT(Clock::now() - start, kPromptly);
        EXPECT_EQ(pty->OthersOpenOnSlave(), 0) << "the device is let go of";
        // Closing afterwards is the client's usual way out and changes nothing.
        EXPECT_EQ(control->ComportClose(kUnitPort), S_OK);
    }
}

}  // namespace
}  // namespace quorvex::control::testing

// The connection flow against a stand-in control: what it asks of the control, the windows
// and the snapshot list in each situation, and what the operator is shown.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "platform/debug/debug_output.h"
#include "platform/ui/recording_presenter.h"
#include "tests/viewer/shell/connection/fake_control.h"
#include "tests/viewer/shell/connection/flow_fixture.h"
#include "viewer/shell/connection/connection_flow.h"
#include "viewer/shell/connection/password_rules.h"

namespace quorvex::viewer {
namespace {

using testing::FakeControl;
using testing::RecordingSnapshots;
using testing::RecordingWindows;
using win::E_NOTIMPL;
using win::HRESULT;
using win::LONG;
using win::S_FALSE;
using win::S_OK;
using Lines = std::vector<std::string>;

// Builds one ConnectionFlow over a fake control, recording windows and snapshots, and fresh
// settings. Each test then sets the fake's answers and the state flags and reads what the flow
// asked of each part. Members are initialised in declaration order, so flow_ comes last, after
// everything it refers to, and scoped_ comes after the boxes_ it installs.
class FlowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The pictures root points at a path that does not exist, so folder names built from it
        // appear in the expectations as plain text, for example "/nonexistent/pictures/Cam1/".
        testing::FreshSettings(set_, "/nonexistent/pictures");
        // The sleep hook only adds up the requested milliseconds, so no test waits, and tests can
        // check the total the flow asked for.
        flow_.SetSleep([this](int ms) { slept_ms_ += ms; });
        ASSERT_TRUE(flow_.AttachControl(&control_, nullptr));
        // The control reports a link that came up as the events handler sees it.
        control_.on_open = [this](LONG) { state_.connecting = 1; };
    }

    // Texts of every message box shown since boxes_ was last cleared, in order. Tests that loop
    // over cases clear it per case, so only the current case's boxes are compared.
    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> out;
        for (const auto& b : boxes_->Requests()) out.push_back(b.text);
        return out;
    }
    // Initialisation run by a link-up timer, streaming afterwards if it worked.
    void RunInitTimer(int id) {
        // Sets connecting first, as the link-up handler would before the timer fires. The timer
        // run ends with connecting back at 0 whether it worked or not.
        state_.connecting = 1;
        flow_.OnTimer(id);
    }

    // Records each message box the flow asks for. QueueAnswers supplies the button returned for
    // boxes that ask a question.
    std::shared_ptr<ui::RecordingMessageBoxPresenter> boxes_ = std::make_shared<ui::RecordingMessageBoxPresenter>();
    // Routes the flow's message boxes to boxes_ while the fixture lives.
    ui::ScopedMessageBoxPresenter scoped_{boxes_};
    // Collects debug output so tests can see messages that go there instead of to a box, as in
    // waiting mode.
    debug::Capture debug_;
    FakeControl control_;
    CCurentSet set_{};
    ViewerState state_;
    RecordingWindows windows_;
    RecordingSnapshots snapshots_;
    ConnectionFlow flow_{set_, state_, windows_, snapshots_};
    // Running total fed by the sleep hook; only ModemLinkPassword resets it between cases.
    int slept_ms_ = 0;
};

TEST_F(FlowTest, DirectLinkInitialisationSendsEverythingInOrder) {
    // Camera 2 is found but hidden, camera 3 has its own scale level and saves JPEGs, and window
    // recording is on for cameras 3 and 5.
    control_.search_answer = 0x0D02;  // cameras 0, 2, 3 PAL, 1 NTSC, 4 and 5 none
    set_.CAMERASHOWN[2] = 0;
    set_.SCALE_LEVEL[3] = 2;
    set_.BCS_SET[0][0] = -5;
    set_.SAVEJPGENABLE[3] = 1;
    windows_.recording = {3, 5};
    ASSERT_TRUE(flow_.PostConnectInit());

    EXPECT_EQ(control_.calls.front(), "QX_GetVersion()");
    EXPECT_EQ(control_.Calls("QX_SetBaudRate"), std::vector<std::string>{"QX_SetBaudRate(0,1)"});
    // Only the four found cameras are sized. Camera 3's SCALE_LEVEL of 2 gives 512 where the
    // others give 256.
    EXPECT_EQ(control_.Calls("QX_SetCamImageSize"),
              (std::vector<std::string>{"QX_SetCamImageSize(0,256)", "QX_SetCamImageSize(1,256)",
                                        "QX_SetCamImageSize(2,256)", "QX_SetCamImageSize(3,512)"}));
    // Camera 0: the quality of level 1 (quality level 6) as mask and value, then the picture.
    const std::vector<std::string> camera0 = {
        "QX_SetCamImageSize(0,256)", "QX_SetCamBlockSkipMask(0,159,158,157,156,155,154)",
        "QX_SetCamQuality(0,1000)",  "QX_SetCamBrightness(0,-5)",
        "QX_SetCamContrast(0,0)",    "QX_SetCamSaturation(0,0)",
        "QX_SetCamQuality(0,1000)"};
    // Finds camera 0's first image-size call and checks that the seven calls from there are its
    // full settings run in this exact order, with quality sent again after brightness, contrast
    // and saturation.
    auto at = std::find(control_.calls.begin(), control_.calls.end(), camera0[0]);
    ASSERT_NE(at, control_.calls.end());
    EXPECT_EQ(std::vector<std::string>(at, at + 7), camera0);
    // Camera 3 gets its quality twice too, with 500 where camera 0 gets 1000.
    EXPECT_EQ(control_.Calls("QX_SetCamQuality(3,"),
              (std::vector<std::string>{"QX_SetCamQuality(3,500)", "QX_SetCamQuality(3,500)"}));
    // The pauses add up to one 200 ms wait plus four 300 ms waits, matching the four cameras
    // found: 1400 ms in all.
    EXPECT_EQ(slept_ms_, 200 + 4 * 300);

    EXPECT_EQ(std::vector<int32_t>(set_.detectedStandard, set_.detectedStandard + 6),
              (std::vector<int32_t>{kPal, kNtsc, kPal, kPal, 0, 0}));
    EXPECT_EQ(state_.camerasFound.load(), 4);
    EXPECT_EQ(state_.currentCamera.load(), 0);
    EXPECT_EQ(set_.VISIBLE_CAMERAS, 3);  // camera 2 is not shown
    // Windows 1 to 3 show cameras 0, 1 and 3: hidden camera 2 is skipped, so three cameras are
    // visible.
    EXPECT_EQ(std::vector<int>(set_.WINDOW_TO_CAM + 1, set_.WINDOW_TO_CAM + 4), (std::vector<int>{0, 1, 3}));
    // Recording and continuous saving restart on the new link; a camera gone stops recording.
    EXPECT_TRUE(windows_.Has("start recording:3"));
    EXPECT_TRUE(windows_.Has("jpeg restart:3"));
    EXPECT_TRUE(windows_.Has("stop recording:5"));
    EXPECT_FALSE(windows_.Has("start recording:5"));

    // Snapshots of each camera go to its own folder.
    EXPECT_EQ(control_.Calls("QX_SaveJpg"),
              (std::vector<std::string>{
                  "QX_SaveJpg(0,2,/nonexistent/pictures/Cam1/)", "QX_SaveJpg(1,2,/nonexistent/pictures/Cam2/)",
                  "QX_SaveJpg(2,2,/nonexistent/pictures/Cam3/)", "QX_SaveJpg(3,2,/nonexistent/pictures/Cam4/)"}));
    EXPECT_EQ(flow_.SnapshotFolder(4), "");
    // The update-cycle priorities (video-active cameras, 255 for none), the sensors, last.
    EXPECT_EQ(control_.Calls("QX_MotionDetectionStop"),
              std::vector<std::string>{"QX_MotionDetectionStop(1,2,3,4,5,6)"});
    // The sensors query is the very last call of the initialisation, after which streaming is on
    // with no box shown and the wait cursor released.
    EXPECT_EQ(control_.calls.back(), "QX_SensorsRelaySettingsGet()");
    EXPECT_EQ(state_.streaming.load(), 1);
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_EQ(windows_.wait_cursor, 0);
}

TEST_F(FlowTest, SnapshotMemoryOnConnecting) {
    struct Case {
        LONG count, free_memory;
        int waiting;
        LONG previews_result;
        int entries;
        bool panel_opened, previews_asked;
        std::vector<std::string> boxes;
    } cases[] = {
        {89, 0x8000, 0, 0, 89, true, true, {}},
        {90, 0x8000, 0, 0, 0, true, true, {}},
        {1, 0x0100, 0, 0, 1, true, true, {}},
        {0, 0, 0, 0, 0, false, true, {}},
        {3, 0x0100, 1, 0, 3, false, false, {}},  // waiting mode asks for no previews
        {2, 0x0100, 0, 2, 2, true, true, {"Failed to initiate sending previews!"}},
    };
    // Each row gives the unit's snapshot count and free memory, the waiting flag and the result of
    // the previews request. It expects the list entries, whether the memory panel (panel 3) opens,
    // whether previews are asked for and which boxes appear. Counts of 89 and 1 fill the list, 90
    // leaves it empty with the panel still opened, and 0 opens no panel.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.count) + (c.waiting ? " waiting" : ""));
        // Every record the expectations read is cleared per case, so one case's calls, log lines
        // or entries cannot satisfy the next.
        boxes_->Clear();
        control_.calls.clear();
        windows_.log.clear();
        windows_.visible_panel = 0;
        snapshots_.entries = 0;
        control_.snapshot_count = c.count;
        control_.free_memory = c.free_memory;
        // A non-zero previews result, 2 here, makes the flow report the failure in a box but still
        // keep the list it built.
        control_.results["QX_SnapshotPreviewsSend"] = c.previews_result;
        state_.waitingMode = c.waiting;
        ASSERT_TRUE(flow_.PostConnectInit());
        EXPECT_EQ(snapshots_.entries, c.entries);
        EXPECT_EQ(windows_.Has("panel:3"), c.panel_opened);
        EXPECT_EQ(control_.Called("QX_SnapshotPreviewsSend"), c.previews_asked);
        EXPECT_EQ(BoxTexts(), c.boxes);
    }
}

TEST_F(FlowTest, VersionTries) {
    const std::string failed = "Error version identification Quorvex. Be sure that connection is correct";
    struct Case {
        const char* name;
        std::deque<std::string> answers;
        int waiting;
        bool ok;
        int tries;
        std::vector<std::string> boxes;
    } cases[] = {
        {"first answer right", {"MC3148\n\r"}, 0, true, 1, {}},
        // The first answer may be a line still settling: it goes through no check.
        {"second answer right", {"MC3150\n\r", "MC3148\n\r"}, 0, true, 2, {}},
        {"silent unit", {""}, 0, false, 3, {failed}},
        {"silent unit in waiting mode", {""}, 1, false, 3, {}},
        {"garbage", {"\x7f\x01zz"}, 0, false, 3, {failed}},
        {"first series from the second try on",
         {"", "MC21\n"},
         0,
         false,
         2,
         {"This application for MC3148 Quorvex, detected MC2100, You should update your hardware first"}},
    };
    // Each row queues the unit's version answers. A unit that stays wrong or silent is tried three
    // times, and initialisation fails before any camera search. Waiting mode suppresses the
    // failure box.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes_->Clear();
        control_.calls.clear();
        control_.versions = c.answers;
        state_.waitingMode = c.waiting;
        // The waiting rows also set a modem link, as call-backs arrive that way.
        state_.modemConnection = c.waiting;  // call-backs come through a modem
        EXPECT_EQ(flow_.PostConnectInit(), c.ok);
        EXPECT_EQ(control_.Calls("QX_GetVersion").size(), size_t(c.tries));
        EXPECT_EQ(BoxTexts(), c.boxes);
        EXPECT_EQ(windows_.wait_cursor, 0);
        if (!c.ok) {
            // A failed version check stops initialisation before the camera search.
            EXPECT_FALSE(control_.Called("QX_SearchCam"));
        }
    }
    // boxes_ is cleared at the start of each case, so this checks only the last row's single box.
    // A second-try "MC21" answer is read as MC2100, and its box carries the remote-upgrade
    // caption.
    ASSERT_EQ(boxes_->Requests().size(), 1u);
    EXPECT_EQ(boxes_->Requests()[0].caption, "Warning! Remote microcode upgrade of this board unsupported");
}

TEST_F(FlowTest, FirmwareUpdatePath) {
    struct Case {
        const char* name;
        std::string answer;
        int update_flag;
        int answer_yes;
        HRESULT update_hr;
        LONG update_result;
        bool updater_run;
        int reconnect;
        int update_flag_after;
    } cases[] = {
        {"older unit, update done", "MC3146\n\r", 0, 0, S_OK, 1, true, 1, 0},
        {"older unit, update cancelled", "MC3146\n\r", 0, 0, S_OK, 0, true, 0, 0},
        // An updater that cannot start must not send the viewer round a reconnect loop.
        {"older unit, no updater", "MC3146\n\r", 0, 0, S_FALSE, -1, true, 0, 0},
        {"newer unit, no downgrade", "MC3150\n\r", 0, win::IDNO, S_OK, 1, false, 0, 0},
        {"newer unit, downgrade", "MC3150\n\r", 0, win::IDYES, S_OK, 1, true, 1, 0},
        {"update asked for, same version", "MC3148\n\r", 1, 0, S_OK, 1, true, 1, 0},
        {"update asked for, no updater", "MC3148\n\r", 1, 0, S_FALSE, -1, true, 0, 1},
    };
    // Every row ends with PostConnectInit returning false and no camera search. The updater result
    // decides the rest: 1 asks for a reconnect, 0 does not, and an updater that fails to start
    // (S_FALSE with -1) neither reconnects nor clears an UPDATE flag that was set.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes_->Clear();
        control_.calls.clear();
        control_.versions = {c.answer};
        control_.update_hr = c.update_hr;
        control_.results["DoMicrocodeUpdate"] = c.update_result;
        set_.UPDATE = c.update_flag;
        state_.reconnectRequested = 0;
        // An answer of 0 queues nothing. The two newer-unit rows queue IDNO or IDYES for the
        // downgrade question.
        if (c.answer_yes) boxes_->QueueAnswers({c.answer_yes});
        EXPECT_FALSE(flow_.PostConnectInit());
        EXPECT_EQ(control_.Called("DoMicrocodeUpdate"), c.updater_run);
        if (c.updater_run) {
            // Before the updater runs, the speed is set with QX_SetBaudRate(0,1) exactly once, the
            // same call a normal initialisation makes.
            EXPECT_EQ(control_.Calls("QX_SetBaudRate"), std::vector<std::string>{"QX_SetBaudRate(0,1)"});
        }
        EXPECT_EQ(state_.reconnectRequested.load(), c.reconnect);
        EXPECT_EQ(set_.UPDATE, c.update_flag_after);
        EXPECT_FALSE(control_.Called("QX_SearchCam"));
    }
    // An updater that could not start is said so.
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"The microcode updater could not be started; the unit keeps its "
                                                   "microcode and the link is closed."});
}

TEST_F(FlowTest, DowngradeQuestionTextAndDefault) {
    control_.versions = {"MC3150\n\r"};
    // UPDATE is set here, yet a newer unit still gets the downgrade question rather than a direct
    // update. With no answer queued, the updater is not run.
    set_.UPDATE = 1;
    EXPECT_FALSE(flow_.PostConnectInit());
    ASSERT_EQ(boxes_->Requests().size(), 1u);
    const ui::MessageBoxRequest box = boxes_->Requests()[0];
    EXPECT_EQ(box.text, "This application for MC3148 Quorvex, detected MC3150,Do you want to DOWNGRADE microcode?");
    EXPECT_EQ(box.caption, "Warning! This application is obsolete!");
    EXPECT_EQ(box.buttons, (std::vector<int>{win::IDYES, win::IDNO}));
    EXPECT_EQ(box.default_button, win::IDNO);
    EXPECT_FALSE(control_.Called("DoMicrocodeUpdate"));
}

TEST_F(FlowTest, ModemLinkPassword) {
    struct Case {
        const char* name;
        int waiting;
        std::deque<int> dialog;
        std::string stored;
        bool ok;
        int dialogs;
        int checks;
    } cases[] = {
        {"accepted at once", 0, {kPasswordAccepted}, "", true, 1, 0},
        {"accepted on the third", 0, {0, 0, kPasswordAccepted}, "", true, 3, 0},
        {"three empty", 0, {0, 0, 0, kPasswordAccepted}, "", false, 3, 0},
        {"cancelled", 0, {kPasswordCancelled}, "", false, 1, 0},
        {"waiting, stored accepted", 1, {}, "lumpy", true, 0, 1},
        {"waiting, stored refused", 1, {}, "bumpy", false, 0, 2},
    };
    // Outside waiting mode the operator's dialog answers are consumed until one is accepted, with
    // at most three dialogs, so the fourth queued acceptance in "three empty" is never reached. In
    // waiting mode no dialog opens: the stored TVS value goes to QX_PasswordCheck. The fake
    // accepts the first stored value in one check and refuses the second after two.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes_->Clear();
        debug_.Clear();
        windows_.log.clear();
        control_.calls.clear();
        slept_ms_ = 0;
        windows_.password_answers = c.dialog;
        // TVS is a fixed char array, so the stored value is copied in with strcpy.
        std::strcpy(set_.TVS, c.stored.c_str());
        state_.modemConnection = 1;
        state_.waitingMode = c.waiting;
        EXPECT_EQ(flow_.PostConnectInit(), c.ok);
        EXPECT_EQ(std::count(windows_.log.begin(), windows_.log.end(), "password dialog"), c.dialogs);
        EXPECT_EQ(control_.Calls("QX_PasswordCheck").size(), size_t(c.checks));
        EXPECT_FALSE(control_.Called("QX_SetBaudRate"));  // a modem keeps its speed
        EXPECT_EQ(control_.Called("QX_SearchCam"), c.ok);
        if (!c.waiting) {
            // Only direct-answer runs are checked for the pause of at least 200 ms. slept_ms_ is
            // reset per case, so the check is per run.
            EXPECT_EQ(slept_ms_ >= 200, true);
        }
        // Only a refused stored password in waiting mode reports "Wrong Password!", and it does so
        // both as a box and in the debug output.
        const bool refused = c.waiting && !c.ok;
        EXPECT_EQ(BoxTexts(), refused ? Lines{"Wrong Password!"} : Lines{});
        EXPECT_EQ(debug_.Contains("Wrong Password!"), refused);
    }
}

TEST_F(FlowTest, InitialisationTimers) {
    struct Case {
        const char* name;
        int timer;
        std::string answer;
        bool ok;
        std::vector<std::string> windows;  // what the windows were asked, in order, after the run
    } cases[] = {
        {"direct, worked", kTimerInitDirect, "MC3148\n\r", true, {}},
        {"direct, failed", kTimerInitDirect, "", false, {"status:Disconnecting....", "timer:3091:1500"}},
        {"call-back, worked", kTimerInitCallback, "MC3148\n\r", true, {"panel:2", "timer:3087:1500"}},
        {"call-back, failed", kTimerInitCallback, "", false, {"timer:3094:1000"}},
    };
    // Runs each init timer once with a working or a silent unit and checks that connecting is
    // cleared and a stream starts only on success. A failed direct run leaves a disconnection
    // pending, while a failed call-back run does not.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        control_.calls.clear();
        windows_.log.clear();
        control_.versions = {c.answer};
        state_.streaming = 0;
        state_.disconnectPending = 0;
        const bool callback = c.timer == kTimerInitCallback;
        state_.waitingMode = callback;
        state_.modemConnection = callback;
        std::strcpy(set_.TVS, "lumpy");
        RunInitTimer(c.timer);
        EXPECT_EQ(state_.connecting.load(), 0);
        EXPECT_EQ(control_.Called("QX_StreamStart(0)"), c.ok);
        EXPECT_EQ(state_.streaming.load(), c.ok ? 1 : 0);
        EXPECT_EQ(state_.disconnectPending.load(), !c.ok && !callback ? 1 : 0);
        // Compares only the last entries of the window log, as many as the row expects. A row that
        // expects nothing therefore checks nothing about the windows.
        std::vector<std::string> tail(windows_.log.end() - std::min(windows_.log.size(), c.windows.size()),
                                      windows_.log.end());
        EXPECT_EQ(tail, c.windows);
    }
}

TEST_F(FlowTest, NewStandardsAreAdoptedAndLaidOutBeforeTheStreamStarts) {
    // With every camera already marked PAL, the fixture's default search answer causes no new
    // layout on the first run. The second answer changes the standards, so they are adopted into
    // PAL_NTSC_MASK and laid out as layout:0 before streaming.
    for (int i = 0; i < kCameraCount; ++i) set_.PAL_NTSC_MASK[i] = kPal;
    RunInitTimer(kTimerInitDirect);
    EXPECT_EQ(windows_.layouts, 0);  // nothing changed
    control_.search_answer = 0x0301;
    RunInitTimer(kTimerInitDirect);
    EXPECT_TRUE(windows_.Has("layout:0"));
    EXPECT_EQ(std::vector<int32_t>(set_.PAL_NTSC_MASK, set_.PAL_NTSC_MASK + 6),
              (std::vector<int32_t>{kPal, kPal, 0, 0, 0, 0}));
}

// The property sheet's "&Search": paused stream, search with flag 1, the cameras' settings
// again only when a standard changed, the display order rebuilt, the stream resumed.
TEST_F(FlowTest, SearchAgainFromThePropertySheet) {
    struct Case {
        const char* name;
        LONG suspend;
        LONG answer;  // the unit's camera search
        bool resent;
        bool resumed;
    } cases[] = {
        {"nothing changed", 0, 0x3F00, false, true},
        {"camera 1 now NTSC", 0, 0x3E01, true, true},
        {"suspend refused", 2, 0x3F01, false, false},
    };
    // The mask is reset to all PAL in each case, so a row counts as changed only by its own search
    // answer. A non-zero suspend result (2 here) stops everything: no search, no resend, no resume
    // and no layout, and the call returns false.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < kCameraCount; ++i) set_.PAL_NTSC_MASK[i] = kPal;
        state_.streaming = 1;
        control_.calls.clear();
        windows_.log.clear();
        control_.results["QX_StreamSuspend"] = c.suspend;
        control_.search_answer = c.answer;
        EXPECT_EQ(flow_.SearchCamerasAgain(), c.suspend == 0);
        EXPECT_EQ(control_.Called("QX_SearchCam(1)"), c.suspend == 0);
        EXPECT_EQ(control_.Called("QX_SetCamImageSize"), c.resent);
        EXPECT_EQ(control_.Called("QX_StreamResume"), c.resumed);
        EXPECT_EQ(windows_.Has("layout:1"), c.resumed);
        // A changed standard for camera 0 goes along with resending the cameras' settings, shown
        // by QX_SetCamImageSize being called.
        EXPECT_EQ(set_.PAL_NTSC_MASK[0] != kPal, c.resent);
    }
}

TEST_F(FlowTest, FailedUpdateDisconnectsThenWaitsForTheRebootAndReconnects) {
    control_.versions = {"MC3146\n\r"};
    // An older unit whose update reports 1 makes the init run request a reconnect and schedule the
    // same 1500 ms timer that a failed direct initialisation uses.
    control_.results["DoMicrocodeUpdate"] = 1;
    flow_.SetComPort(3);
    RunInitTimer(kTimerInitDirect);
    EXPECT_EQ(state_.reconnectRequested.load(), 1);
    ASSERT_TRUE(windows_.Has("timer:3091:1500"));

    // Cleared by hand because on_open from SetUp set it during the run.
    state_.connecting = 0;
    control_.calls.clear();
    windows_.log.clear();
    // The control's "Disconnect" status, fired inside the close, ends the pending disconnection.
    control_.on_close = [this](LONG) { state_.disconnectPending = 0; };
    // The disconnect timer closes the link, waits for the unit to reboot, clears the reconnect
    // request and reopens the port given to SetComPort, 3 here, then shows look:1.
    flow_.OnTimer(kTimerDisconnect);
    EXPECT_TRUE(windows_.Has("reboot wait"));
    EXPECT_EQ(state_.reconnectRequested.load(), 0);
    EXPECT_EQ(control_.Calls("ComportOpen"), std::vector<std::string>{"ComportOpen(3)"});
    EXPECT_TRUE(windows_.Has("look:1"));
}

TEST_F(FlowTest, DisconnectClosesTheLinkItCameOver) {
    // Both link kinds stop the stream first, then close their own way: a hang-up for a modem,
    // ComportClose(0) for a direct port. The window log is the same three entries, and the
    // snapshot list, streaming and waiting flags are all reset.
    for (int modem : {0, 1}) {
        SCOPED_TRACE(modem);
        control_.calls.clear();
        windows_.log.clear();
        state_.streaming = 1;
        state_.waitingMode = 1;
        state_.modemConnection = modem;
        snapshots_.entries = 5;
        flow_.Disconnect();
        EXPECT_EQ(control_.calls,
                  (std::vector<std::string>{"QX_StreamStop(0)", modem ? "TP_Hang_Up()" : "ComportClose(0)"}));
        EXPECT_EQ(windows_.log, (std::vector<std::string>{"status:Disconnecting....", "panels closed",
                                                          "status:Disconnected; Ready..."}));
        EXPECT_EQ(snapshots_.entries, 0);
        EXPECT_EQ(state_.streaming.load(), 0);
        EXPECT_EQ(state_.waitingMode.load(), 0);
    }
}

TEST_F(FlowTest, ConnectButton) {
    struct Case {
        const char* name;
        int port;
        HRESULT hr;
        LONG choice;
        LONG switched;
        bool link_comes_up;
        std::vector<std::string> calls;
        std::vector<std::string> windows;
        int waiting;
    } cases[] = {
        {"port given", 2, S_OK, 0, 0, true, {"ComportOpen(2)"}, {"look:1"}, 0},
        {"port that does not open", 2, S_OK, 0, 0, false, {"ComportOpen(2)"}, {"status:COM2 could not be opened"}, 0},
        {"no dialog in this program", 0, S_FALSE, 0, 0, false, {"TP_Make_Call()", "TP_Hang_Up()"}, {}, 0},
        {"dialog: modem", 0, S_OK, 1, 0, false, {"TP_Make_Call()"}, {"look:1"}, 0},
        {"dialog: COM port", 0, S_OK, 2, 0, false, {"TP_Make_Call()"}, {"look:1"}, 0},
        {"dialog: cancelled", 0, S_OK, 0, 0, false, {"TP_Make_Call()", "TP_Hang_Up()"}, {}, 0},
        {"dialog: wait for the unit",
         0,
         S_OK,
         3,
         1,
         false,
         {"TP_Make_Call()", "QX_SwitchToMotionDetection(1)"},
         {"tray"},
         1},
        {"dialog: wait, not switched",
         0,
         S_OK,
         3,
         0,
         false,
         {"TP_Make_Call()", "QX_SwitchToMotionDetection(1)"},
         {},
         0},
    };
    // A port number set by SetComPort opens that port directly. Port 0 goes through the dialler:
    // S_FALSE, or a choice of 0, ends with a hang-up. Choices 1 and 2 show look:1. Choice 3 asks
    // QX_SwitchToMotionDetection(1), and only a result of 1 puts the viewer into waiting mode with
    // the tray entry.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        control_.calls.clear();
        windows_.log.clear();
        state_.connecting = 0;
        flow_.SetComPort(c.port);
        control_.make_call_hr = c.hr;
        control_.make_call_choice = c.choice;
        control_.results["QX_SwitchToMotionDetection"] = c.switched;
        // The lambda captures c by reference, which holds only because ToggleConnection runs it
        // before the loop moves on to the next row.
        control_.on_open = [&](LONG) { state_.connecting = c.link_comes_up ? 1 : 0; };
        state_.waitingMode = 0;
        flow_.ToggleConnection();
        EXPECT_EQ(control_.calls, c.calls);
        EXPECT_EQ(windows_.log, c.windows);
        EXPECT_EQ(state_.waitingMode.load(), c.waiting);
        EXPECT_TRUE(boxes_->Requests().empty());
    }
}

TEST_F(FlowTest, WaitingForTheCallOnlyWhenTheControlSwitched) {
    struct Case {
        const char* name;
        HRESULT hr;
        LONG switched;
        bool waiting;
    } cases[] = {
        {"switched", S_OK, 1, true},
        {"refused", S_OK, 0, false},
        // A control without a dialler: E_NOTIMPL with -1, which is not "switched".
        {"no dialler", E_NOTIMPL, -1, false},
    };
    // Waiting mode is entered only when the switch returns S_OK with a result of 1. A result of 0,
    // or E_NOTIMPL, leaves it off and shows no tray entry.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        windows_.log.clear();
        state_.waitingMode = 0;
        control_.switch_hr = c.hr;
        control_.results["QX_SwitchToMotionDetection"] = c.switched;
        EXPECT_EQ(flow_.StartWaitingForCall(), c.waiting);
        EXPECT_EQ(state_.waitingMode.load(), c.waiting ? 1 : 0);
        EXPECT_EQ(windows_.Has("tray"), c.waiting);
    }
}

TEST_F(FlowTest, ConnectButtonLeavesWaitingModeAndBreaksALink) {
    // In waiting mode the button first hangs up the waiting line, then opens the configured port
    // 1, and leaves waiting mode.
    state_.waitingMode = 1;
    flow_.SetComPort(1);
    flow_.ToggleConnection();
    EXPECT_EQ(control_.calls, (std::vector<std::string>{"TP_Hang_Up()", "ComportOpen(1)"}));
    EXPECT_EQ(state_.waitingMode.load(), 0);

    control_.calls.clear();
    flow_.ToggleConnection();  // connecting: the button breaks the link
    // The SetUp on_open handler marked the link as connecting, so this press breaks it: stop the
    // stream, close port 0 and leave a disconnection pending.
    EXPECT_EQ(state_.disconnectPending.load(), 1);
    EXPECT_EQ(control_.calls, (std::vector<std::string>{"QX_StreamStop(0)", "ComportClose(0)"}));
    control_.calls.clear();
    flow_.ToggleConnection();  // still pending: nothing
    EXPECT_TRUE(control_.calls.empty());
}

TEST_F(FlowTest, BreakAndWaitForTheCallBack) {
    struct Case {
        const char* name;
        bool quiet;  // timer 3094
        int modem, streaming, pending;
        bool broken;
        std::vector<std::string> boxes;
    } cases[] = {
        {"command, modem, streaming", false, 1, 1, 0, true, {}},
        {"timer 3094, modem, not streaming", true, 1, 0, 0, true, {}},
        {"command, direct link", false, 0, 1, 0, false, {"Callback mode available only with modem connection!"}},
        {"timer 3094, direct link", true, 0, 1, 0, false, {}},
        {"disconnection pending", false, 1, 1, 1, false, {}},
    };
    // Breaking a link to wait for the call-back needs a modem link and no pending disconnection.
    // The broken path is always stream stop, hang-up, then switch. Only the explicit command on a
    // direct link explains the refusal in a box; the quiet timer path says nothing.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes_->Clear();
        control_.calls.clear();
        windows_.log.clear();
        state_.modemConnection = c.modem;
        state_.streaming = c.streaming;
        state_.disconnectPending = c.pending;
        state_.waitingMode = 0;
        flow_.BreakAndWait(c.quiet);
        const Lines broken = {"QX_StreamStop(0)", "TP_Hang_Up()", "QX_SwitchToMotionDetection(1)"};
        EXPECT_EQ(control_.calls, c.broken ? broken : Lines{});
        EXPECT_EQ(state_.waitingMode.load(), c.broken ? 1 : 0);
        EXPECT_EQ(windows_.Has("tray"), c.broken);
        if (c.broken) {
            EXPECT_EQ(state_.streaming.load(), 0);
        }
        if (c.broken) {
            // After a break, a disconnection is left pending exactly when the link was streaming:
            // 1 in the first row, 0 in the second.
            EXPECT_EQ(state_.disconnectPending.load(), c.streaming);
        }
        EXPECT_EQ(BoxTexts(), c.boxes);
    }
}

TEST_F(FlowTest, MonitoringPriorities) {
    state_.streaming = 1;
    // Start sends index+1 for each camera with motion active and 255 for the rest, then the six
    // thresholds 100 to 105. Stop sends index+1 for each camera with video active and 255 for
    // camera 2, whose video is off.
    set_.CAMERA_MOTION_ACTIVE[1] = set_.CAMERA_MOTION_ACTIVE[4] = 1;
    set_.CAMERA_VIDEO_ACTIVE[2] = 0;
    flow_.SetMonitoring(true);
    flow_.SetMonitoring(false);
    EXPECT_EQ(control_.calls,
              (std::vector<std::string>{"QX_MotionDetectionStart(255,2,255,255,5,255,100,101,102,103,104,105)",
                                        "QX_MotionDetectionStop(1,2,255,4,5,6)"}));
    // A non-zero stop result, 3 here, is reported in a box. Without a stream, monitoring changes
    // send nothing.
    control_.results["QX_MotionDetectionStop"] = 3;
    flow_.SetMonitoring(false);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Enabling/disabling renew window failed!"});
    state_.streaming = 0;
    control_.calls.clear();
    flow_.SetMonitoring(true);
    EXPECT_TRUE(control_.calls.empty());
}

TEST_F(FlowTest, CaptureSnapshot) {
    struct Case {
        const char* name;
        int panel;  // visible bottom panel
        LONG result, count;
        int answer;
        std::vector<std::string> calls;
        std::vector<std::string> list;
        bool memory_panel;
    } cases[] = {
        {"with preview", 0, 0, 4, 0, {"QX_SnapshotCapture(2,1,2000,1)"}, {"entry:2,4660,1"}, true},
        {"without preview",
         kPanelMotion,
         0,
         4,
         0,
         {"QX_SnapshotCapture(2,1,2000,0)", "QX_SnapshotDownload(3)"},
         {"entry:2,4660,1", "download:3"},
         false},
        {"memory full, save all",
         0,
         12,
         0,
         win::IDYES,
         {"QX_SnapshotCapture(2,1,2000,1)", "QX_SnapshotDownload(0)"},
         {"download:0,all"},
         false},
        {"memory full, keep", 0, 12, 0, win::IDNO, {"QX_SnapshotCapture(2,1,2000,1)"}, {}, false},
        {"refused", 0, 13, 0, 0, {"QX_SnapshotCapture(2,1,2000,1)"}, {}, false},
    };
    // Captures camera 2 at FOTO_SCALE_LEVEL 1 each time. The last argument asks for a preview only
    // when no bottom panel is visible. With the motion panel up, the new snapshot (count 4 gives
    // index 3) is downloaded at once instead. Result 12 means memory full and asks whether to save
    // everything; IDYES downloads all from 0. Result 13 does nothing more.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes_->Clear();
        control_.calls.clear();
        windows_.log.clear();
        snapshots_.log.clear();
        windows_.visible_panel = c.panel;
        state_.streaming = 1;
        set_.FOTO_SCALE_LEVEL = 1;
        control_.results["QX_SnapshotCapture"] = c.result;
        // 0x1234 is 4660, the free memory that appears in each "entry:2,4660,1" line.
        control_.free_memory = 0x1234;
        control_.snapshot_count = c.count;
        if (c.answer) boxes_->QueueAnswers({c.answer});
        flow_.CaptureSnapshot(2);
        EXPECT_EQ(control_.calls, c.calls);
        EXPECT_EQ(snapshots_.log, c.list);
        EXPECT_EQ(windows_.Has("panel:3"), c.memory_panel);
        if (c.result == 12) {
            ASSERT_EQ(boxes_->Requests().size(), 1u);
            EXPECT_EQ(boxes_->Requests()[0].text, "Quorvex's image memory is full. Do you wish to save all snapshots?");
            EXPECT_EQ(boxes_->Requests()[0].caption, "Warning");
        }
    }
    // Not while a download runs, nor in waiting mode, nor without a stream.
    control_.calls.clear();
    snapshots_.downloading = true;
    flow_.CaptureSnapshot(0);
    snapshots_.downloading = false;
    state_.waitingMode = 1;
    flow_.CaptureSnapshot(0);
    state_.waitingMode = 0;
    state_.streaming = 0;
    flow_.CaptureSnapshot(0);
    EXPECT_TRUE(control_.calls.empty());
}

TEST_F(FlowTest, DownloadAndDeleteFailures) {
    struct Case {
        const char* name;
        std::function<void(ConnectionFlow&)> run;
        const char* method;
        int waiting;
        std::vector<std::string> boxes;
        std::string debug;
    } cases[] = {
        {"download one",
         [](ConnectionFlow& f) { f.DownloadSnapshot(4); },
         "QX_SnapshotDownload",
         0,
         {"Failed to initiate sending PHOTO file!"},
         ""},
        {"download one, waiting",
         [](ConnectionFlow& f) { f.DownloadSnapshot(4); },
         "QX_SnapshotDownload",
         1,
         {},
         "INTERNAL ERROR:Failed to initiate sending PHOTO file!\n"},
        {"download all",
         [](ConnectionFlow& f) { f.DownloadAllSnapshots(); },
         "QX_SnapshotDownload",
         0,
         {"Failed to initiate sending ALL PHOTO IMAGES!"},
         ""},
        {"delete one",
         [](ConnectionFlow& f) { f.DeleteSnapshot(4); },
         "QX_SnapshotDelete",
         0,
         {"Failed to delete image from Quorvex's memory!"},
         ""},
        {"delete one, waiting", [](ConnectionFlow& f) { f.DeleteSnapshot(4); }, "QX_SnapshotDelete", 1, {}, ""},
        {"delete all",
         [](ConnectionFlow& f) { f.DeleteAllSnapshots(); },
         "QX_SnapshotClearMem",
         0,
         {"Failed to flash Quorvex image memory!"},
         ""},
        {"delete all, waiting", [](ConnectionFlow& f) { f.DeleteAllSnapshots(); }, "QX_SnapshotClearMem", 1, {}, ""},
    };
    // Each row makes its method return 11, a failure. Outside waiting mode the failure is shown in
    // a box. In waiting mode a single download's failure goes to debug output with an "INTERNAL
    // ERROR:" prefix, while delete failures are silent. snapshots_.log is never cleared here, so
    // the empty check covers every row so far.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes_->Clear();
        debug_.Clear();
        control_.results.clear();
        control_.results[c.method] = 11;
        state_.streaming = 1;
        state_.waitingMode = c.waiting;
        c.run(flow_);
        EXPECT_EQ(BoxTexts(), c.boxes);
        EXPECT_EQ(debug_.Text(), c.debug);
        EXPECT_TRUE(snapshots_.log.empty());
    }
    // A failed single download refreshes the memory's counts first.
    EXPECT_TRUE(control_.Called("QX_SnapshotInfoGet"));
    // With the results cleared, the default results let the delete succeed and the download of
    // snapshot 1 reach the list, as its first and only entry.
    control_.results.clear();
    EXPECT_TRUE(flow_.DeleteSnapshot(1));
    flow_.DownloadSnapshot(1);
    EXPECT_EQ(snapshots_.log, std::vector<std::string>{"download:1"});
}

TEST_F(FlowTest, DownloadAllTimerMarksEverySnapshot) {
    state_.streaming = 1;
    // The all-download timer marks every list entry before asking for the download from index 0.
    flow_.OnTimer(kTimerDownloadAll);
    EXPECT_EQ(snapshots_.log, (std::vector<std::string>{"mark all", "download:0,all"}));
}

TEST_F(FlowTest, TouringFollowsThePointer) {
    // Touring starts when the pointer leaves the images, and not again while it already runs.
    // Entering camera 3 stops touring with that camera. Leaving while camera 1 is still hovered
    // changes nothing, and leaving with nothing hovered starts touring at camera 0 again.
    state_.streaming = 1;
    flow_.PointerLeftImage();  // touring starts once
    flow_.PointerLeftImage();
    flow_.PointerEnteredImage(3);
    windows_.hovered = {1};
    flow_.PointerLeftImage();  // another camera still has the pointer
    windows_.hovered.clear();
    flow_.PointerLeftImage();
    EXPECT_EQ(control_.calls, (std::vector<std::string>{"QX_CameraTouringStart(0)", "QX_CameraTouringStop(3)",
                                                        "QX_CameraTouringStart(0)"}));
    control_.calls.clear();
    snapshots_.downloading = true;
    // While a download runs, entering an image sends nothing to the control.
    flow_.PointerEnteredImage(1);
    EXPECT_TRUE(control_.calls.empty());
}

}  // namespace
}  // namespace quorvex::viewer

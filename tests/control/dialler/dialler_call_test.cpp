// Following a call: call states and disconnect reasons as Status events, the hand-over of a
// connected call once, the hang-up, answering an offered call, and the line's own messages.
#include <gtest/gtest.h>

#include "tests/control/dialler/dialler_fixture.h"

namespace quorvex::dialler::testing {
namespace {

using namespace tapi;
using Status = RecordingHost::Status;
using Strings = std::vector<std::string>;

// The status the client gets after each hang-up ends; many checks compare the last status to it.
const Status kReady{"Ready to make a call.", 3};

// Holds the state to post, the first status the client should see, whether that state ends the
// call, and the debug text expected, or nullptr for none.
struct StateCase {
    DWORD state;
    Status status;
    bool hangs_up;
    const char* debug;
};

TEST_F(DiallerTest, CallStatesReachTheClientAsStatusTexts) {
    const StateCase cases[] = {
        {LINECALLSTATE_IDLE, {"Line is idle", 10}, true, "Line idle\n"},
        {LINECALLSTATE_DIALTONE, {"Dial Tone", 4}, false, nullptr},
        {LINECALLSTATE_DIALING, {"Dialing Call", 6}, false, nullptr},
        {LINECALLSTATE_RINGBACK, {"RingBack", 8}, false, nullptr},
        {LINECALLSTATE_BUSY, {"Line is busy", 9}, true, "Line busy, shutting down\n"},
        {LINECALLSTATE_SPECIALINFO, {"Couldn't dial number", 11}, true, "Special Info, probably couldn't dial number\n"},
        {LINECALLSTATE_PROCEEDING, {"Call is Proceeding", 7}, false, nullptr},
        {LINECALLSTATE_ACCEPTED, {"", 0}, false, "Unhandled LINECALLSTATE message\n"},
    };
    // Each case rebuilds and dials afresh, because the states that hang up leave no call for the
    // next case.
    for (const StateCase& c : cases) {
        SCOPED_TRACE(c.status.text);
        Rebuild();
        ASSERT_TRUE(Dial("5551234"));
        // Cleared after dialling, so only statuses caused by the posted state are compared.
        host_.statuses.clear();
        fake_->PostCallState(c.state);
        Deliver();
        // A code of 0 marks the case in which no status may reach the client.
        if (c.status.code != 0) {
            ASSERT_FALSE(host_.statuses.empty());
            EXPECT_EQ(host_.statuses.front(), c.status);
        } else {
            EXPECT_TRUE(host_.statuses.empty());
        }
        if (c.debug != nullptr) {
            EXPECT_TRUE(debug_.Contains(c.debug));
        }
        EXPECT_EQ(dialler_->CallInProgress(), !c.hangs_up);
        // States that hang up must end with kReady and with the line closed.
        if (c.hangs_up) {
            EXPECT_EQ(host_.statuses.back(), kReady);
            EXPECT_EQ(fake_->line, 0u);
        }
    }
}

TEST_F(DiallerTest, DisconnectReasonsAndTheShutDownThatFollows) {
    // Each disconnect mode is paired with its text. The last value is not one of the listed modes
    // and must give the bad-reason text.
    const std::pair<DWORD, const char*> cases[] = {
        {0x1, "Remote Party Disconnected"},
        {0x2, "Disconnected: Unknown reason"},
        {0x4, "Remote Party rejected call"},
        {0x8, "Disconnected: Local phone picked up"},
        {0x10, "Disconnected: Forwarded"},
        {0x20, "Disconnected: Busy"},
        {0x40, "Disconnected: No Answer"},
        {0x80, "Disconnected: Bad Address"},
        {0x100, "Disconnected: Unreachable"},
        {0x200, "Disconnected: Congestion"},
        {0x400, "Disconnected: Incompatible"},
        {0x800, "Disconnected: Unavail"},
        {0x1000, "Disconnected: No Dial Tone"},
        {0x3, "Disconnected: LINECALLSTATE; Bad Reason"},
    };
    for (const auto& [mode, text] : cases) {
        SCOPED_TRACE(text);
        Rebuild();
        ASSERT_TRUE(Dial("5551234"));
        host_.statuses.clear();
        host_.status_lines.clear();
        // The fake reports the call as disconnected, so the shut-down that follows still drops it
        // before deallocating.
        fake_->call_state = LINECALLSTATE_DISCONNECTED;
        fake_->PostCallState(LINECALLSTATE_DISCONNECTED, mode);
        Deliver();
        // The busy mode adds "Line is busy" first. Every mode then gives its reason with code 12,
        // the idle status from the drop, and finally kReady.
        std::vector<Status> expected;
        if (mode == LINEDISCONNECTMODE_BUSY) expected.push_back({"Line is busy", 9});
        expected.push_back({text, 12});
        expected.push_back({"Line is idle", 10});  // the drop of the shut-down
        expected.push_back(kReady);
        EXPECT_EQ(host_.statuses, expected);
        EXPECT_EQ(host_.status_lines.front(), kLineHungUp);
        EXPECT_TRUE(fake_->Logged("lineShutdown"));
        EXPECT_TRUE(fake_->Logged("lineDrop")) << "a disconnected call is dropped before it is deallocated";
        // A disconnect shuts telephony down entirely rather than only ending the call.
        EXPECT_FALSE(dialler_->Initialised());
    }
}

TEST_F(DiallerTest, ConnectedCallIsHandedToTheLinkOnce) {
    // CONNECTED is reported twice, yet the call must be attached and its comm ID fetched only
    // once.
    fake_->states_after_call = {LINECALLSTATE_PROCEEDING, LINECALLSTATE_CONNECTED, LINECALLSTATE_CONNECTED};
    ASSERT_TRUE(Dial("T5551234"));
    EXPECT_EQ(host_.attached, 1);
    EXPECT_EQ(fake_->Count("lineGetID call comm/datamodem"), 1);
    EXPECT_TRUE(dialler_->Connected());
    EXPECT_EQ(dialler_->ConnectionRate(), 28800u);
    EXPECT_EQ(host_.order, (Strings{"StatusLine 11", "Status 7", "Attach", "Status 13", "StatusLine 1"}));
    EXPECT_TRUE(host_.HasStatus("Connected to  '5551234'", 13));

    // The hang-up closes the link that runs on the modem, drops, deallocates, closes.
    fake_->call_state = LINECALLSTATE_CONNECTED;
    // Hanging up a connected call closes the link, then drops the call and deallocates it without
    // running into the idle-wait timeout.
    dialler_->HangUp();
    EXPECT_EQ(host_.closed, 1);
    EXPECT_EQ(host_.status_lines.back(), kLineHungUp);
    EXPECT_TRUE(debug_.Contains("Call Dropped.\n"));
    EXPECT_TRUE(debug_.Contains("Call Deallocated.\n"));
    EXPECT_FALSE(debug_.Contains("Call timed out waiting for IDLE state.\n"));
    EXPECT_EQ(fake_->line, 0u);
    EXPECT_EQ(host_.statuses.back(), kReady);
    EXPECT_FALSE(dialler_->CallInProgress());
}

TEST_F(DiallerTest, LinkThatRefusesTheLineEndsTheCall) {
    // The link refuses the line, so nothing is ever closed. kReady comes just before the final
    // failure status.
    host_.accept_line = false;
    fake_->states_after_call = {LINECALLSTATE_CONNECTED};
    Dial("5551234");
    EXPECT_EQ(host_.closed, 0);
    ASSERT_GE(host_.statuses.size(), 2u);
    EXPECT_EQ(host_.statuses[host_.statuses.size() - 2], kReady);
    EXPECT_EQ(host_.statuses.back(), (Status{"Failed to Connect to '5551234'", 14}));
    EXPECT_EQ(fake_->line, 0u);
}

TEST_F(DiallerTest, DropAnsweredInvalCallStateStillHangsUp) {
    fake_->states_after_call = {LINECALLSTATE_CONNECTED};
    ASSERT_TRUE(Dial("5551234"));
    fake_->call_state = LINECALLSTATE_CONNECTED;
    // The drop is answered with INVALCALLSTATE. The dialler traces the idle-wait timeout but still
    // deallocates the call and closes the line.
    fake_->drop_reply = LINEERR_INVALCALLSTATE;
    dialler_->HangUp();
    EXPECT_TRUE(fake_->Logged("lineDrop"));
    EXPECT_TRUE(debug_.Contains("Call timed out waiting for IDLE state.\n"));
    EXPECT_TRUE(debug_.Contains("Call Dropped.\n"));
    EXPECT_TRUE(fake_->Logged("lineDeallocateCall"));
    EXPECT_TRUE(fake_->Logged("lineClose"));
    EXPECT_EQ(host_.statuses.back(), kReady);
    EXPECT_FALSE(dialler_->CallInProgress());

    // An idle call is not dropped at all.
    Rebuild();
    ASSERT_TRUE(Dial("5551234"));
    // A call already idle is deallocated without any drop.
    fake_->call_state = LINECALLSTATE_IDLE;
    dialler_->HangUp();
    EXPECT_FALSE(fake_->Logged("lineDrop"));
    EXPECT_TRUE(fake_->Logged("lineDeallocateCall"));
}

TEST_F(DiallerTest, OfferedCallIsAnsweredAfterOpenLineOnly) {
    // Opens the line as owner without dialling and without any status line, ready to answer.
    ASSERT_TRUE(dialler_->OpenLineOnly());
    EXPECT_TRUE(fake_->Logged("lineOpen owner"));
    EXPECT_TRUE(Dialled().empty());
    EXPECT_TRUE(host_.status_lines.empty()) << "waiting is not dialling";

    fake_->call = 0x900;
    // An offered call that arrives with owner privilege is answered, and "Line OFFERING" is
    // reported.
    fake_->PostCallState(LINECALLSTATE_OFFERING, 0, LINECALLPRIVILEGE_OWNER);
    Deliver();
    EXPECT_TRUE(fake_->Logged("lineAnswer"));
    EXPECT_TRUE(host_.HasStatus("Line OFFERING", 5));
    EXPECT_TRUE(debug_.Contains("line given owner privilege; \n"));

    // Another call offered meanwhile is not ours.
    fake_->call = 0x901;
    fake_->PostCallState(LINECALLSTATE_OFFERING);
    Deliver();
    EXPECT_EQ(fake_->Count("lineAnswer"), 1);
    EXPECT_TRUE(debug_.Contains("LINE_CALLSTATE: Unknown device ID '0x901'."));

    fake_->call = 0x900;
    // The answered call connects and is attached just like a dialled one.
    fake_->PostCallState(LINECALLSTATE_CONNECTED);
    Deliver();
    EXPECT_EQ(host_.attached, 1);
    EXPECT_EQ(host_.status_lines.back(), kLineConnected);

    // Switching back off shuts telephony down.
    dialler_->ShutdownTelephony();
    EXPECT_EQ(fake_->line, 0u);
    EXPECT_TRUE(fake_->Logged("lineShutdown"));
}

TEST_F(DiallerTest, MonitorPrivilegeClosesTheCall) {
    ASSERT_TRUE(Dial("5551234"));
    // A connected call that comes with only monitor privilege is closed instead of being attached.
    fake_->PostCallState(LINECALLSTATE_CONNECTED, 0, LINECALLPRIVILEGE_MONITOR);
    Deliver();
    EXPECT_TRUE(debug_.Contains("line given monitor privilege; closing\n"));
    EXPECT_EQ(host_.attached, 0);
    EXPECT_FALSE(dialler_->CallInProgress());
}

TEST_F(DiallerTest, LineMessagesEndOrKeepTheCall) {
    // LINE_CLOSE: the line is gone under the call.
    ASSERT_TRUE(Dial("5551234"));
    // LINE_CLOSE ends the call with status 15 and a box. No drop is attempted, since no handle is
    // left.
    fake_->Post(LINE_CLOSE, fake_->line, 0);
    Deliver();
    EXPECT_TRUE(host_.HasStatus("Call was shut down.", 15));
    EXPECT_EQ(BoxTexts(), Strings{"Call was shut down."});
    EXPECT_FALSE(dialler_->CallInProgress());
    EXPECT_FALSE(fake_->Logged("lineDrop")) << "no handle is left to drop";

    struct DevStateCase {
        DWORD state;
        const char* box;
    };
    // Line-device states that end the call, each with its own box.
    const DevStateCase ending[] = {
        {LINEDEVSTATE_DISCONNECTED, "Line selected is now disconnected.\nClosing existing call."},
        {0x80, "Line selected is now Out of Service.\nClosing existing call."},
        {0x100, "Line selected is now out for maintenance.\nClosing existing call."},
    };
    for (const DevStateCase& c : ending) {
        SCOPED_TRACE(c.box);
        Rebuild();
        ASSERT_TRUE(Dial("5551234"));
        fake_->Post(LINE_LINEDEVSTATE, fake_->line, c.state);
        Deliver();
        EXPECT_EQ(BoxTexts(), Strings{c.box});
        EXPECT_FALSE(dialler_->CallInProgress());
    }

    Rebuild();
    ASSERT_TRUE(Dial("5551234"));
    // Messages that must leave the call running: only ringing gives a status, and the others are
    // traced or counted as devices, with no box.
    fake_->Post(LINE_LINEDEVSTATE, fake_->line, LINEDEVSTATE_RINGING);
    fake_->Post(LINE_LINEDEVSTATE, fake_->line, 0x1000000);          // REMOVED
    fake_->Post(LINE_LINEDEVSTATE, fake_->line, LINEDEVSTATE_REINIT, 99);  // a soft REINIT
    fake_->Post(LINE_LINEDEVSTATE, fake_->line, LINEDEVSTATE_REINIT, LINE_CREATE, 4);
    fake_->Post(LINE_CREATE, 0, 2);
    fake_->Post(7, 0, 0);  // a message the dialler does not follow
    Deliver();
    EXPECT_TRUE(host_.HasStatus("Line Ringing", 16));
    EXPECT_TRUE(debug_.Contains("A Line device has been removed; no action taken.\n"));
    EXPECT_TRUE(debug_.Contains("Ignoring soft REINIT\n"));
    EXPECT_TRUE(debug_.Contains("lineCallbackFunc message ignored\n"));
    EXPECT_EQ(dialler_->DeviceCount(), 5u);
    EXPECT_TRUE(dialler_->CallInProgress());
    EXPECT_TRUE(boxes_->Requests().empty());

    // A hard REINIT: the configuration changed under the application.
    fake_->Post(LINE_LINEDEVSTATE, fake_->line, LINEDEVSTATE_REINIT);
    Deliver();
    EXPECT_EQ(BoxTexts(), Strings{"Tapi line configuration has changed."});
    EXPECT_FALSE(dialler_->Initialised());
    EXPECT_TRUE(fake_->Logged("lineShutdown"));
}

// An open connection dialog hears of new devices and changed locations, and a hang-up ends it.
TEST_F(DiallerTest, OpenDialogIsToldWhatConcernsIt) {
    // Counts how often the dialler calls each dialog hook.
    struct Hooks final : DialDialogHooks {
        int cancelled = 0, locations = 0, devices = 0;
        void CancelDialog() override { ++cancelled; }
        void RefreshLocations() override { ++locations; }
        void RefreshDevices() override { ++devices; }
    } hooks;
    ASSERT_TRUE(Dial("5551234"));
    dialler_->SetDialogHooks(&hooks);
    // A translate change reaches RefreshLocations, LINE_CREATE reaches RefreshDevices, and HangUp
    // reaches CancelDialog. After SetDialogHooks(nullptr), nothing more is counted.
    fake_->Post(LINE_LINEDEVSTATE, fake_->line, 0x400000);  // TRANSLATECHANGE
    fake_->Post(LINE_CREATE, 0, 1);
    Deliver();
    EXPECT_EQ(hooks.locations, 1);
    EXPECT_EQ(hooks.devices, 1);
    dialler_->HangUp();
    EXPECT_EQ(hooks.cancelled, 1);
    dialler_->SetDialogHooks(nullptr);
    fake_->Post(LINE_CREATE, 0, 2);
    Deliver();
    EXPECT_EQ(hooks.devices, 1);
}

TEST_F(DiallerTest, ReplyErrorsAreTraced) {
    // The make-call reply fails, so Dial returns false and the error is traced twice.
    fake_->make_call_replies = {LINEERR_CALLUNAVAIL};
    EXPECT_FALSE(Dial("5551234"));
    EXPECT_TRUE(debug_.Contains("LINE_REPLY error: LINEERR_CALLUNAVAIL\n")) << debug_.Text();
    // Only the start of the second trace is compared, so the line number in it is not checked.
    EXPECT_TRUE(debug_.Contains("lineMakeCall unhandled error: Tapi Line Error: \"LINEERR_CALLUNAVAIL\" in File "
                                "\"dialler_dial.cpp\", Line "));
}

}  // namespace
}  // namespace quorvex::dialler::testing

// Placing calls: dialling in parts at the pause characters, the device checks and their
// boxes, the connection dialog's line check, device names, and waits that must end.
#include <gtest/gtest.h>

#include <functional>

#include "tests/control/dialler/dialler_fixture.h"

namespace quorvex::dialler::testing {
namespace {

using namespace tapi;
using Strings = std::vector<std::string>;

// The device claims to take these three pauses itself. Clearing one flag makes the dialler split
// the number at that pause character.
constexpr DWORD kAllPauses = LINEDEVCAPFLAGS_DIALBILLING | LINEDEVCAPFLAGS_DIALDIALTONE | LINEDEVCAPFLAGS_DIALQUIET;

// dialled is the expected order of lineMakeCall and lineDial entries; make_call_replies is queued
// into the fake before dialling.
struct DialCase {
    const char* name;
    const char* number;
    DWORD dev_cap_flags;
    std::deque<LONG> make_call_replies;
    Strings dialled;
    Strings prompts;  // boxes titled "Dialing Paused"
    bool revealed;    // "Service Provider incorrectly sets dwDevCapFlags"
};

TEST_F(DiallerTest, NumbersAreDialledInPartsAtThePausesTheDeviceCannotTake) {
    // For example, "123W456" without DIALDIALTONE is dialled as "123;", where the trailing ";"
    // keeps the call open for more digits. The dialler then shows "Wait for the second dial tone"
    // and dials "456". In the revealed cases the reply error exposes a pause the device claimed,
    // so the number is redialled in parts.
    const DialCase cases[] = {
        {"plain number", "5551234", kAllPauses, {}, {"lineMakeCall 5551234"}, {}, false},
        {"empty number", "", kAllPauses, {}, {"lineMakeCall "}, {}, false},
        {"W without dial tone detection", "123W456", kAllPauses & ~LINEDEVCAPFLAGS_DIALDIALTONE, {},
         {"lineMakeCall 123;", "lineDial 456"}, {"Wait for the second dial tone"}, false},
        {"W the device takes", "123W456", kAllPauses, {}, {"lineMakeCall 123W456"}, {}, false},
        {"? always pauses", "12?34", kAllPauses, {}, {"lineMakeCall 12;", "lineDial 34"},
         {"Press OK when you are ready to continue dialing"}, false},
        {"every pause on a plain modem", "9w1$2@3", 0, {},
         {"lineMakeCall 9;", "lineDial 1;", "lineDial 2;", "lineDial 3"},
         {"Wait for the second dial tone", "Wait for the credit card bong tone", "Wait for the remote end to answer"},
         false},
        {"$ revealed by the reply", "12$34", kAllPauses, {LINEERR_DIALBILLING},
         {"lineMakeCall 12$34", "lineMakeCall 12;", "lineDial 34"}, {"Wait for the credit card bong tone"}, true},
        {"W revealed by the reply", "12W34", kAllPauses, {LINEERR_DIALDIALTONE},
         {"lineMakeCall 12W34", "lineMakeCall 12;", "lineDial 34"}, {"Wait for the second dial tone"}, true},
        {"w revealed with W", "12w34", kAllPauses, {LINEERR_DIALDIALTONE},
         {"lineMakeCall 12w34", "lineMakeCall 12;", "lineDial 34"}, {"Wait for the second dial tone"}, true},
        {"@ revealed by the reply", "12@34", kAllPauses, {LINEERR_DIALQUIET},
         {"lineMakeCall 12@34", "lineMakeCall 12;", "lineDial 34"}, {"Wait for the remote end to answer"}, true},
        {"? refused in the reply", "1234", kAllPauses, {LINEERR_DIALPROMPT},
         {"lineMakeCall 1234", "lineMakeCall 1234"}, {}, true},
    };
    for (const DialCase& c : cases) {
        SCOPED_TRACE(c.name);
        Rebuild();
        fake_->dev_cap_flags = c.dev_cap_flags;
        fake_->make_call_replies = c.make_call_replies;
        EXPECT_TRUE(Dial(c.number));
        EXPECT_EQ(Dialled(), c.dialled);
        Strings prompts;
        // Every box must carry the caption "Dialing Paused"; the texts are collected in the order
        // shown.
        for (const auto& box : boxes_->Requests()) {
            EXPECT_EQ(box.caption, "Dialing Paused") << box.text;
            prompts.push_back(box.text);
        }
        EXPECT_EQ(prompts, c.prompts);
        EXPECT_EQ(debug_.Contains("Service Provider incorrectly sets dwDevCapFlags\n"), c.revealed);
        EXPECT_TRUE(debug_.Contains("DialCallInParts succeeded.\n"));
        EXPECT_EQ(fake_->displayable, "5551234");
        // Dialling raises exactly one status line and no hang-up.
        EXPECT_EQ(host_.status_lines, (std::vector<int16_t>{kLineDialling}));
        // A call refused in its reply is given back before the next attempt.
        EXPECT_EQ(fake_->Count("lineDeallocateCall"), c.make_call_replies.empty() ? 0 : 1);
    }
}

TEST_F(DiallerTest, PausesOnALineWithoutPartialDialingEndTheCall) {
    // With no partial dialing at all, a number with a pause is not dialled. The user gets a
    // warning box, the line is closed, and the statuses go from dialling to hung up.
    fake_->dev_cap_flags = 0;
    fake_->addr_cap_flags = 0;
    EXPECT_FALSE(Dial("123W456"));
    EXPECT_TRUE(Dialled().empty());
    ASSERT_EQ(BoxTexts(), Strings{"This line doesn't support partial dialing"});
    EXPECT_EQ(boxes_->Requests()[0].caption, "Warning");
    EXPECT_TRUE(debug_.Contains("DialCallInParts failed.\n"));
    EXPECT_EQ(fake_->line, 0u) << "no line left open";
    EXPECT_EQ(host_.statuses.back(), (RecordingHost::Status{"Ready to make a call.", 3}));
    EXPECT_EQ(host_.status_lines, (std::vector<int16_t>{kLineDialling, kLineHungUp}));
}

// After a piece that ends at a pause, the rest waits until the call offers dialling again.
TEST_F(DiallerTest, RestOfTheNumberWaitsUntilDiallingIsEnabled) {
    fake_->dev_cap_flags = 0;
    fake_->call_features = 0;
    // The pump runs inside the dialler's waits. Once the waiting trace appears, it enables
    // dialling and posts DIALING, which lets the wait end. The call_features test makes it fire
    // only once.
    dialler_->SetHostPump([&] {
        if (fake_->call_features == 0 && debug_.Contains("Waiting for dialing to be enabled.\n")) {
            fake_->call_features = LINECALLFEATURE_DIAL;  // the modem is ready for the rest
            fake_->PostCallState(LINECALLSTATE_DIALING);
        }
    });
    EXPECT_TRUE(Dial("123W456"));
    EXPECT_EQ(Dialled(), (Strings{"lineMakeCall 123;", "lineDial 456"}));
    const std::string text = debug_.Text();
    // "Ok to continue dialing." must come after the waiting trace, so the search starts there.
    const size_t waiting = text.find("Waiting for dialing to be enabled.\n");
    ASSERT_NE(waiting, std::string::npos);
    EXPECT_NE(text.find("Ok to continue dialing.\n", waiting), std::string::npos);
    EXPECT_EQ(BoxTexts(), Strings{"Wait for the second dial tone"});

    // Never enabled: the call-state wait's limit ends the dialling.
    Rebuild();
    fake_->dev_cap_flags = 0;
    fake_->call_features = 0;
    EXPECT_FALSE(Dial("123W456"));
    EXPECT_TRUE(debug_.Contains("WAITTIMEDOUT\n"));
    EXPECT_EQ(Dialled(), Strings{"lineMakeCall 123;"});
    EXPECT_TRUE(boxes_->Requests().empty());
    EXPECT_EQ(fake_->line, 0u);
}

TEST_F(DiallerTest, MakeCallExDialsTonesAndShowsTheNumber) {
    // MakeCallEx dials the number with a "T" prefix. DialCall during a call returns true and dials
    // nothing more.
    EXPECT_TRUE(dialler_->MakeCallEx(0, "5551234"));
    EXPECT_EQ(Dialled(), Strings{"lineMakeCall T5551234"});
    EXPECT_EQ(fake_->displayable, "5551234");
    EXPECT_TRUE(dialler_->DialCall()) << "a call in progress is left alone";
    EXPECT_EQ(Dialled().size(), 1u);
}

TEST_F(DiallerTest, StoredDeviceConfigurationIsSetBeforeDiallingAndFreedByTheHangUp) {
    // The stored configuration is set on the comm/datamodem device before dialling, and the
    // hang-up empties the kept copy.
    dialler_->SetDeviceConfig({'A', 'T', 'M', '0'});
    EXPECT_TRUE(Dial("1"));
    EXPECT_TRUE(fake_->Logged("lineSetDevConfig ATM0 comm/datamodem"));
    dialler_->HangUp();
    EXPECT_TRUE(dialler_->KeptDialData().device_config.empty());
}

// A dialling step that never gets its reply (a modem that went silent) must not hold the
// client's thread for ever.
TEST_F(DiallerTest, ReplyThatNeverComesEndsTheDialling) {
    // kNoReply makes the fake never answer. The reply wait gives up, the dialler ends with kReady,
    // and the line is closed.
    fake_->make_call_replies = {FakeTelephony::kNoReply};
    EXPECT_FALSE(Dial("5551234"));
    EXPECT_TRUE(debug_.Contains("While Dialing, WaitForReply aborted.\n"));
    EXPECT_EQ(host_.statuses.back(), (RecordingHost::Status{"Ready to make a call.", 3}));
    EXPECT_EQ(fake_->line, 0u);
}

// The host's events run inside the waits; a hang-up from there (the operator gave up) ends the
// wait as aborted, and the dialling stops without a second hang-up.
TEST_F(DiallerTest, HangUpFromTheHostPumpAbortsTheWait) {
    fake_->make_call_replies = {FakeTelephony::kNoReply};
    int pumped = 0;
    dialler_->SetHostPump([&] {
        // The third pump call shuts telephony down from inside the wait. The single "Ready" status
        // shows that no second hang-up followed.
        if (++pumped == 3) dialler_->ShutdownTelephony();
    });
    EXPECT_FALSE(Dial("5551234"));
    EXPECT_GE(pumped, 3);
    EXPECT_TRUE(debug_.Contains("While Dialing, WaitForReply aborted.\n"));
    int ready = 0;
    for (const auto& s : host_.statuses) ready += s.text == "Ready to make a call.";
    EXPECT_EQ(ready, 1);
    EXPECT_TRUE(fake_->Logged("lineShutdown"));
    EXPECT_FALSE(dialler_->Initialised());
}

// setup breaks one check on the fake; text and caption describe the box Dial shows; check is the
// value CheckLine must return.
struct RefusalCase {
    const char* name;
    std::function<void(FakeTelephony&)> setup;
    const char* text;
    const char* caption;
    LineCheck check;
};

// Returned by value so that the line-check test can append its own cases. A line whose address
// cannot make a call is reported as in use.
std::vector<RefusalCase> Refusals() {
    return {
        {"no API version", [](FakeTelephony& f) { f.version_result = LINEERR_INCOMPATIBLEAPIVERSION; },
         "Line Version unsupported by this software", "Unable to Use Line", LineCheck::kIncompatible},
        {"no capabilities", [](FakeTelephony& f) { f.devcaps_result = LINEERR_BADDEVICEID; },
         "Error on Requested line", "Unable to Use Line", LineCheck::kIncompatible},
        {"no VOICE", [](FakeTelephony& f) { f.bearer_modes = 0x2; }, "Error on Requested line",
         "The selected line doesn't support VOICE capabilities", LineCheck::kNoVoice},
        {"no DATAMODEM", [](FakeTelephony& f) { f.media_modes = 0x4; }, "Error on Requested line",
         "The selected line doesn't support DATAMODEM capabilities", LineCheck::kNoDataModem},
        {"no MAKECALL", [](FakeTelephony& f) { f.line_features = 0; }, "Error on Requested line",
         "The selected line doesn't support MAKECALL capabilities", LineCheck::kNoMakeCall},
        {"line allocated", [](FakeTelephony& f) { f.open_results = {LINEERR_ALLOCATED}; },
         "The selected line is already in use by a non-TAPI application", "Unable to Use Line",
         LineCheck::kInUseNonTapi},
        {"line in use", [](FakeTelephony& f) { f.open_results = {LINEERR_INUSE}; }, "Error on Requested line",
         "Unable to Use Line", LineCheck::kInUse},
        {"address cannot make a call", [](FakeTelephony& f) { f.address_features = 0; },
         "Requested line is already in use", "Unable to Use Line", LineCheck::kInUse},
    };
}

// Every refusal stops Dial after one box, with nothing dialled, the line closed, and the statuses
// going from dialling to hung up.
TEST_F(DiallerTest, RefusedLinesShowTheirBoxAndLeaveNothingOpen) {
    for (const RefusalCase& c : Refusals()) {
        SCOPED_TRACE(c.name);
        Rebuild();
        c.setup(*fake_);
        EXPECT_FALSE(Dial("5551234"));
        ASSERT_EQ(BoxTexts(), Strings{c.text});
        EXPECT_EQ(boxes_->Requests()[0].caption, c.caption);
        EXPECT_TRUE(Dialled().empty());
        EXPECT_EQ(fake_->line, 0u);
        EXPECT_EQ(host_.status_lines, (std::vector<int16_t>{kLineDialling, kLineHungUp}));
        EXPECT_EQ(host_.statuses.back(), (RecordingHost::Status{"Ready to make a call.", 3}));
        EXPECT_FALSE(dialler_->CallInProgress());
    }
}

// CheckLine reports the same failures plus two more cases, yet it shows no box, opens no line as
// monitor or owner, and sends no status.
TEST_F(DiallerTest, LineCheckNamesTheFailedCheckWithoutBoxesOrOpenLines) {
    std::vector<RefusalCase> cases = Refusals();
    cases.push_back({"no comm/datamodem ID", [](FakeTelephony& f) { f.get_id_result = LINEERR_INVALDEVICECLASS; },
                     "", "", LineCheck::kNoCommDevice});
    cases.push_back({"usable line", [](FakeTelephony&) {}, "", "", LineCheck::kOk});
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        Rebuild();
        c.setup(*fake_);
        EXPECT_EQ(dialler_->CheckLine(0), c.check);
        EXPECT_TRUE(boxes_->Requests().empty());
        EXPECT_EQ(fake_->monitor_lines, 0);
        EXPECT_FALSE(fake_->Logged("lineOpen owner"));
        EXPECT_TRUE(host_.statuses.empty());
    }
}

// With no devices, a Yes/No box offers the modem setup. Yes leads to a second box because the
// launch fails. Nothing is opened and no status line is sent.
TEST_F(DiallerTest, NoDevicesOffersTheModemSetupAndDoesNotDial) {
    fake_->devices = 0;
    boxes_->QueueAnswers({win::IDYES});
    EXPECT_FALSE(Dial("5551234"));
    ASSERT_EQ(BoxTexts(), (Strings{"There are no devices configured for Telephony use.\n\n"
                                   "Would you like to run the Modem Control Panel to add a modem driver?",
                                   "Unable to launch the Modem Control Panel"}));
    EXPECT_EQ(boxes_->Requests()[0].buttons, (std::vector<int>{win::IDYES, win::IDNO}));
    EXPECT_TRUE(host_.status_lines.empty());
    EXPECT_FALSE(fake_->Logged("lineOpen owner"));

    Rebuild();
    fake_->devices = 0;
    // Answering No ends with the single offer box.
    boxes_->QueueAnswers({win::IDNO});
    EXPECT_FALSE(Dial("5551234"));
    EXPECT_EQ(BoxTexts().size(), 1u);
}

TEST_F(DiallerTest, TelephonyWithoutDevicesOrBackEnd) {
    // The NODEVICE failure is reported as zero modems, and Dial gives up.
    fake_->init_result = LINEERR_NODEVICE;
    EXPECT_EQ(dialler_->AmountModems(), 0u);
    EXPECT_TRUE(debug_.Contains("No devices installed.\n"));
    EXPECT_FALSE(Dial("1"));

    // A back end that lacks a call answers as a missing function would: give up, no box.
    RecordingHost host;
    // A bare TelephonyApi answers lineInitialize with OPERATIONUNAVAIL. The dialler traces this,
    // shows no box, and names device 0 "Line Unavailable".
    Dialler bare(host, std::make_unique<TelephonyApi>(), Fast());
    debug_.Clear();
    EXPECT_EQ(bare.AmountModems(), 0u);
    EXPECT_TRUE(debug_.Contains("lineInitialize unhandled error: Tapi Line Error: \"LINEERR_OPERATIONUNAVAIL\""))
        << debug_.Text();
    EXPECT_EQ(bare.ModemName(0), "Line Unavailable");
}

TEST_F(DiallerTest, ModemNamesAndTheirFallbacks) {
    struct NameCase {
        const char* name;
        std::function<void(FakeTelephony&)> setup;
        const char* expected;
    };
    // Each failure of the name lookup has its own fallback text. An unterminated name is still
    // read as "Fake Modem" and traced.
    const NameCase cases[] = {
        {"named", [](FakeTelephony&) {}, "Fake Modem"},
        {"no version", [](FakeTelephony& f) { f.version_result = LINEERR_INCOMPATIBLEAPIVERSION; },
         "Line Unavailable"},
        {"no capabilities", [](FakeTelephony& f) { f.devcaps_result = LINEERR_BADDEVICEID; }, "Line Unavailable"},
        {"no name", [](FakeTelephony& f) { f.has_name = false; }, "Line Unnamed"},
        {"empty name", [](FakeTelephony& f) { f.line_name = ""; }, "Line Name is Empty"},
        {"unterminated name", [](FakeTelephony& f) { f.name_terminated = false; }, "Fake Modem"},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.name);
        Rebuild();
        c.setup(*fake_);
        EXPECT_EQ(dialler_->ModemName(0), c.expected);
    }
    EXPECT_TRUE(debug_.Contains("Device name for device 0x0 is not null terminated.\n"));
    Rebuild();
    // Only one device exists, so index 1 gets the unavailable text.
    EXPECT_EQ(dialler_->ModemName(1), "Line Unavailable");  // past the last device
    EXPECT_EQ(dialler_->AmountModems(), 1u);
}

}  // namespace
}  // namespace quorvex::dialler::testing

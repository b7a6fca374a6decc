// The telephony error handler: each row's box, the answers that retry, and the retry loops
// it drives.
#include <gtest/gtest.h>

#include "tests/control/dialler/dialler_fixture.h"

namespace quorvex::dialler::testing {
namespace {

using namespace tapi;

constexpr const char* kCorrupt =
    "Configuration information related to Telephony services appears to be corrupt.\n"
    "This could be the first time you have used the Telephony services.\n"
    "Would you like to configure the Telephony services?";
// Used by both LINEERR_RESOURCEUNAVAIL rows, one answered Retry and one Cancel.
constexpr const char* kResource =
    "A Telephony resource is temporarily unavaiable.\n This could mean a short wait is necessary or \n"
    "that a non-TAPI application is using the line.";

// One error code, the answer queued for its box, and what the handler must return and show.
struct HandlerCase {
    LONG result;
    int answer;  // 0: none given (the box's default)
    // The value RetryAfter must return for this row.
    bool retry;
    const char* text;  // null: no box
    const char* caption;
    // Expected buttons, in the order the box lists them.
    std::vector<int> buttons;
};

TEST_F(DiallerTest, ErrorHandlerRowsShowTheirBoxAndRetryOnTheRightAnswer) {
    const std::vector<int> ok{win::IDOK}, ok_cancel{win::IDOK, win::IDCANCEL},
        retry_cancel{win::IDRETRY, win::IDCANCEL};
    // A result of 0 retries without a box. The last three rows return false without a box; the
    // REINIT row's shutdown is checked after the loop.
    const HandlerCase cases[] = {
        {0, 0, true, nullptr, nullptr, {}},
        {LINEERR_INIFILECORRUPT, win::IDOK, true, kCorrupt, "Warning", ok_cancel},
        {LINEERR_INVALCARD, win::IDCANCEL, false, kCorrupt, "Warning", ok_cancel},
        {LINEERR_INVALLOCATION, win::IDOK, true, kCorrupt, "Warning", ok_cancel},
        {LINEERR_NODRIVER, 0, false,
         "One of the components of the Telephony device driver is missing.\n"
         "Use the Control Panel to set up the driver properly.\n",
         "Warning", ok},
        {LINEERR_NOMEM, 0, false, "Out of Memory error, canceling action.", "Error", ok},
        {LINEERR_OPERATIONFAILED, 0, false, "TAPI Operation Failed for unknown reasons.\n May be modem powered off.",
         "Error", ok},
        {LINEERR_RESOURCEUNAVAIL, win::IDRETRY, true, kResource, "Warning", retry_cancel},
        {LINEERR_RESOURCEUNAVAIL, win::IDCANCEL, false, kResource, "Warning", retry_cancel},
        {LINEERR_NOMULTIPLEINSTANCE, 0, false,
         "You have two copies of the same Telephony driver installed.\n"
         "            Use the Control Panel to remove one of the copies.",
         "Warning", ok},
        {LINEERR_REINIT, 0, false, nullptr, nullptr, {}},
        {LINEERR_BADDEVICEID, 0, false, nullptr, nullptr, {}},
        {LINEERR_OPERATIONUNAVAIL, 0, false, nullptr, nullptr, {}},
    };
    for (const HandlerCase& c : cases) {
        // Labels failures with the row's error code in hex.
        SCOPED_TRACE(::testing::Message() << std::hex << c.result);
        // Each row gets a fresh, initialised dialler, and box requests and the fake's log start
        // empty.
        Rebuild();
        ASSERT_TRUE(dialler_->InitTelephony());
        if (c.answer != 0) boxes_->QueueAnswers({c.answer});
        EXPECT_EQ(dialler_->RetryAfter(c.result), c.retry);
        const auto boxes = boxes_->Requests();
        if (c.text == nullptr) {
            EXPECT_TRUE(boxes.empty());
            continue;
        }
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, c.text);
        EXPECT_EQ(boxes[0].caption, c.caption);
        EXPECT_EQ(boxes[0].buttons, c.buttons);
        // The translate dialog must open only when the corrupt-configuration box is answered OK.
        EXPECT_EQ(fake_->Logged("lineTranslateDialog"), c.text == kCorrupt && c.answer == win::IDOK);
    }
    // REINIT shuts telephony down.
    Rebuild();
    ASSERT_TRUE(dialler_->InitTelephony());
    EXPECT_FALSE(dialler_->RetryAfter(LINEERR_REINIT));
    EXPECT_TRUE(fake_->Logged("lineShutdown"));
    EXPECT_FALSE(dialler_->Initialised());
}

TEST_F(DiallerTest, RetriedStepsGoOnAfterTheAnswerThatRetries) {
    // Two failed opens, each answered Retry, give three owner opens in all; the third succeeds
    // because the emptied script yields 0.
    fake_->open_results = {LINEERR_RESOURCEUNAVAIL, LINEERR_RESOURCEUNAVAIL};
    boxes_->QueueAnswers({win::IDRETRY, win::IDRETRY});
    EXPECT_TRUE(Dial("5551234"));
    EXPECT_EQ(fake_->Count("lineOpen owner"), 3);
    EXPECT_EQ(Dialled().size(), 1u);
}

// A host with nobody to ask answers the default button, Retry: the step must still end.
TEST_F(DiallerTest, RetriesEndWhenTheErrorStays) {
    // More failures than the dialler tries: a count under 100 shows the retries stopped on their
    // own.
    fake_->open_results = std::deque<LONG>(100, LINEERR_RESOURCEUNAVAIL);
    boxes_->AnswerAlways(win::IDRETRY);
    EXPECT_FALSE(Dial("5551234"));
    EXPECT_LT(fake_->Count("lineOpen owner"), 100);
    // Giving up shows a final box, logs the error by name, and returns the status to ready (code
    // 3).
    EXPECT_EQ(BoxTexts().back(), "Error on Requested line");
    EXPECT_TRUE(debug_.Contains("lineOpen unhandled error: Tapi Line Error: \"LINEERR_RESOURCEUNAVAIL\""));
    EXPECT_EQ(host_.statuses.back(), (RecordingHost::Status{"Ready to make a call.", 3}));
}

TEST_F(DiallerTest, UnknownErrorCodesAreNamedByNumber) {
    // A code with no known name; the debug line must show its value in hex.
    fake_->open_results = {LONG(0x80000099)};
    EXPECT_FALSE(Dial("5551234"));
    EXPECT_TRUE(debug_.Contains("Tapi Line Error: \"Unknown TAPI line error code: 0x80000099\""));
}

}  // namespace
}  // namespace quorvex::dialler::testing

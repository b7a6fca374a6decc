// MessageBoxA routing: what presenters are asked, what callers get back.
#include "platform/ui/message_box.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/debug/debug_output.h"
#include "platform/ui/recording_presenter.h"
#include "platform/ui/stderr_presenter.h"
#include "tests/platform/ui/stderr_capture.h"

namespace quorvex::ui::testing {
namespace {

using namespace quorvex::win;

// Each test gets a fresh recorder installed through ScopedMessageBoxPresenter, so every
// MessageBoxA call in the test body reaches recorder_; scope_ is initialized from recorder_, so
// recorder_ must stay declared first.
class MessageBoxTest : public ::testing::Test {
protected:
    std::shared_ptr<RecordingMessageBoxPresenter> recorder_ =
        std::make_shared<RecordingMessageBoxPresenter>();
    ScopedMessageBoxPresenter scope_{recorder_};
};

TEST_F(MessageBoxTest, TypeDecidesButtonsIconAndDefault) {
    // One row per type value: the buttons and icon the presenter should receive, the default
    // button, and whether the box is topmost. With no answer set on the recorder, MessageBoxA
    // returns the default, so default_button is also the expected return.
    struct Case {
        UINT type;
        std::vector<int> buttons;
        MessageIcon icon;
        int default_button;
        bool topmost;
    };
    // MB_ICONEXCLAMATION maps to kWarning and MB_ICONHAND to kError; MB_SYSTEMMODAL counts as
    // topmost while MB_TASKMODAL does not. A default-button flag naming a button the set lacks
    // falls back to the first button, as MB_DEFBUTTON4 on MB_YESNO giving IDYES.
    const Case cases[] = {
        {MB_OK, {IDOK}, MessageIcon::kNone, IDOK, false},
        {MB_OKCANCEL | MB_ICONQUESTION | MB_DEFBUTTON2, {IDOK, IDCANCEL}, MessageIcon::kQuestion, IDCANCEL, false},
        {MB_ABORTRETRYIGNORE | MB_ICONERROR | MB_DEFBUTTON3, {IDABORT, IDRETRY, IDIGNORE}, MessageIcon::kError, IDIGNORE, false},
        {MB_YESNOCANCEL | MB_ICONWARNING | MB_DEFBUTTON2, {IDYES, IDNO, IDCANCEL}, MessageIcon::kWarning, IDNO, false},
        {MB_YESNO | MB_ICONINFORMATION | MB_TOPMOST, {IDYES, IDNO}, MessageIcon::kInformation, IDYES, true},
        {MB_RETRYCANCEL | MB_ICONEXCLAMATION | MB_SYSTEMMODAL, {IDRETRY, IDCANCEL}, MessageIcon::kWarning, IDRETRY, true},
        {MB_YESNO | MB_ICONHAND | MB_TASKMODAL, {IDYES, IDNO}, MessageIcon::kError, IDYES, false},
        {MB_CANCELTRYCONTINUE | MB_DEFBUTTON2, {IDCANCEL, IDTRYAGAIN, IDCONTINUE}, MessageIcon::kNone, IDTRYAGAIN, false},
        {MB_OK | MB_DEFBUTTON3, {IDOK}, MessageIcon::kNone, IDOK, false},  // no third button: the first
        {MB_YESNO | MB_DEFBUTTON4, {IDYES, IDNO}, MessageIcon::kNone, IDYES, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "type 0x" << std::hex << c.type);
        // Clearing per case keeps the count at one, so the size check proves that a single call
        // makes exactly one request.
        recorder_->Clear();
        EXPECT_EQ(MessageBoxA(nullptr, "text", "caption", c.type), c.default_button);
        auto requests = recorder_->Requests();
        ASSERT_EQ(requests.size(), 1u);
        EXPECT_EQ(requests[0].buttons, c.buttons);
        EXPECT_EQ(requests[0].icon, c.icon);
        EXPECT_EQ(requests[0].default_button, c.default_button);
        EXPECT_EQ(requests[0].topmost, c.topmost);
        // The raw type travels unchanged beside the fields decoded from it.
        EXPECT_EQ(requests[0].type, c.type);
    }
}

// Queued answers are used first, in order; after that, the AnswerAlways answer is used for every
// later call. An answer the box lacks, such as IDYES on an MB_OK box, is replaced by that box's
// default.
TEST_F(MessageBoxTest, RecorderSeesExactTextsAndAnswersAsTold) {
    int owner = 0;
    recorder_->QueueAnswers({IDNO, IDCANCEL});
    recorder_->AnswerAlways(IDYES);
    const char* text = "Do you want to update the microcode?\n  (takes 2 min)";
    EXPECT_EQ(MessageBoxA(&owner, text, "Warning", MB_YESNOCANCEL | MB_ICONWARNING), IDNO);
    EXPECT_EQ(MessageBoxA(nullptr, text, "Warning", MB_YESNOCANCEL), IDCANCEL);
    EXPECT_EQ(MessageBoxA(nullptr, text, "Warning", MB_YESNOCANCEL), IDYES);
    EXPECT_EQ(MessageBoxA(nullptr, nullptr, nullptr, MB_OK), IDOK) << "YES is not on an OK box";

    auto requests = recorder_->Requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].text, text);
    EXPECT_EQ(requests[0].caption, "Warning");
    // The owner is an opaque pointer, here the address of a local int, and is compared by identity
    // only.
    EXPECT_EQ(requests[0].owner, &owner);
    EXPECT_EQ(requests[3].text, "");
    EXPECT_EQ(requests[3].caption, "Error") << "Windows' caption for a null one";
}

// IDABORT is not on a Yes/No box, so MessageBoxA returns the default, IDNO from MB_DEFBUTTON2, and
// logs the rejected answer by its numeric value, 3 for IDABORT.
TEST_F(MessageBoxTest, AnswerThatIsNotOnTheBoxBecomesTheDefault) {
    recorder_->AnswerAlways(IDABORT);
    debug::Capture capture;
    EXPECT_EQ(MessageBoxA(nullptr, "t", "Warning", MB_YESNO | MB_DEFBUTTON2), IDNO);
    EXPECT_TRUE(capture.Contains("answer 3 is not a button")) << capture.Text();
}

// Button-set bits the code does not recognize make MessageBoxA return 0 and log a message, and no
// request reaches the presenter; adding icon bits does not change that.
TEST_F(MessageBoxTest, UnknownButtonSetFailsWithoutABox) {
    debug::Capture capture;
    EXPECT_EQ(MessageBoxA(nullptr, "t", "c", 0x7), 0);
    EXPECT_EQ(MessageBoxA(nullptr, "t", "c", 0xF | MB_ICONERROR), 0);
    EXPECT_TRUE(recorder_->Requests().empty());
    EXPECT_TRUE(capture.Contains("unknown button set")) << capture.Text();
}

// Four threads make 25 calls each at the same time. The recorder must see all 100 requests, and
// each call must get IDRETRY, so concurrent calls are neither lost nor mixed up; wrong is atomic
// because every thread increments it.
TEST_F(MessageBoxTest, BoxesFromManyThreads) {
    recorder_->AnswerAlways(IDRETRY);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 25; ++i) {
                if (MessageBoxA(nullptr, "Line busy", "Warning", MB_RETRYCANCEL) != IDRETRY) ++wrong;
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(wrong.load(), 0);
    EXPECT_EQ(recorder_->Requests().size(), 100u);
}

// The caption comes first in brackets, followed by the text. Each later line and the summary line
// are indented to the width of the bracketed caption plus a space: 8 spaces for "[Error] " and 4
// for "[Q] ". The default button is starred, and its id is returned. A trailing newline in the
// text leaves an empty indented line.
TEST(StderrMessageBoxPresenter, WritesTheBoxAndAnswersTheDefault) {
    struct Case {
        const char* name;
        const char* text;
        const char* caption;
        UINT type;
        int answer;
        std::string output;
    };
    const Case cases[] = {
        {"plain", "Unable to open COM port", "Error", MB_OK, IDOK,
         "[Error] Unable to open COM port\n"
         "        (buttons: OK*; answered OK)\n"},
        {"icon and second default", "The selected line doesn't support VOICE capabilities", "Warning",
         MB_YESNOCANCEL | MB_ICONWARNING | MB_DEFBUTTON2, IDNO,
         "[Warning] The selected line doesn't support VOICE capabilities\n"
         "          (warning icon; buttons: Yes No* Cancel; answered No)\n"},
        {"several lines", "first\nsecond\n", "Q", MB_ABORTRETRYIGNORE | MB_ICONERROR | MB_DEFBUTTON3, IDIGNORE,
         "[Q] first\n"
         "    second\n"
         "    \n"
         "    (error icon; buttons: Abort Retry Ignore*; answered Ignore)\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A separate tmpfile per case lets the output be rewound and read back whole; the
        // presenter is scoped to this iteration.
        std::FILE* file = std::tmpfile();
        ASSERT_NE(file, nullptr);
        ScopedMessageBoxPresenter scope(std::make_shared<StderrMessageBoxPresenter>(file));
        EXPECT_EQ(MessageBoxA(nullptr, c.text, c.caption, c.type), c.answer);
        std::rewind(file);
        char buf[1024] = {};
        // At most 1023 bytes are read into the zeroed buffer, and only the n bytes read become the
        // compared string.
        size_t n = std::fread(buf, 1, sizeof buf - 1, file);
        std::fclose(file);
        EXPECT_EQ(std::string(buf, n), c.output);
    }
}

// Output reaches file descriptor 2 in the same bracketed format, and StderrCapture redirects it
// there so it can be compared.
TEST(StderrMessageBoxPresenter, IsWhatAProcessStartsWith) {
    // Installing "nothing" restores the start-up presenter.
    ScopedMessageBoxPresenter scope(nullptr);
    StderrCapture capture;
    EXPECT_EQ(MessageBoxA(nullptr, "Connection lost", "Error", MB_OKCANCEL | MB_DEFBUTTON2), IDCANCEL);
    EXPECT_EQ(capture.Text(), "[Error] Connection lost\n        (buttons: OK Cancel*; answered Cancel)\n");
}

}  // namespace
}  // namespace quorvex::ui::testing

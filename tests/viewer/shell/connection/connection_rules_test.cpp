// The connection flow's rules that need no link: the firmware verdict, the camera search
// answer, the control-error messages and the two password dialogs' buttons.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "platform/debug/debug_output.h"
#include "platform/ui/recording_presenter.h"
#include "tests/viewer/shell/connection/fake_control.h"
#include "viewer/shell/connection/control_errors.h"
#include "viewer/shell/connection/password_rules.h"
#include "viewer/shell/connection/unit_identity.h"

namespace quorvex::viewer {
namespace {

using testing::FakeControl;

// Each answer is checked against an expected version of 3148. The short "MC21\n" form counts as
// 2100 and the first series. Four digits from 2100 up compare as older, same or newer. Everything
// else is unidentified but still reports whatever number could be read, such as 3148 behind a
// lower-case prefix or 31 from "MC31\r\n".
TEST(FirmwareCheck, VerdictAndNumberOfEveryKindOfAnswer) {
    struct Case {
        const char* answer;
        FirmwareVerdict verdict;
        int32_t detected;
    } cases[] = {
        {"MC21\n", FirmwareVerdict::kFirstSeries, 2100},  // two digits and a line feed
        {"MC3148\n\r", FirmwareVerdict::kSame, 3148},
        {"MC3146\n\r", FirmwareVerdict::kOlder, 3146},
        {"MC3150\n\r", FirmwareVerdict::kNewer, 3150},
        {"MC9999\n\r", FirmwareVerdict::kNewer, 9999},
        {"MC2101\n\r", FirmwareVerdict::kOlder, 2101},
        {"MC2099\n\r", FirmwareVerdict::kUnidentified, 2099},  // below the first series
        {"MC20\n", FirmwareVerdict::kUnidentified, 2000},
        {"mc3148\n\r", FirmwareVerdict::kUnidentified, 3148},  // not "MC"
        {"XY3148\n\r", FirmwareVerdict::kUnidentified, 3148},
        {"MC31\r\n", FirmwareVerdict::kUnidentified, 31},  // a carriage return is no short form
        {"", FirmwareVerdict::kUnidentified, 0},           // a silent unit
        {"MC", FirmwareVerdict::kUnidentified, 0},
    };
    for (const Case& c : cases) {
        // The raw answer labels each failure, so a mismatch names the case that caused it.
        SCOPED_TRACE(c.answer);
        const FirmwareCheck check = CheckFirmware(c.answer, 3148);
        EXPECT_EQ(check.verdict, c.verdict);
        EXPECT_EQ(check.detected, c.detected);
    }
}

// The search answer holds one bit per camera in each byte. A high-byte bit marks that camera PAL,
// and otherwise a low-byte bit marks it NTSC. For 0x152A, high byte 0x15 gives PAL to cameras 0, 2
// and 4, and low byte 0x2A gives NTSC to cameras 1, 3 and 5. A camera with neither bit stays 0.
TEST(CameraSearch, PalBitWinsOverNtscBit) {
    using S = std::array<int32_t, 6>;
    struct Case {
        int32_t answer;
        S standards;
    } cases[] = {
        {0x0101, {kPal, 0, 0, 0, 0, 0}},
        {0x0001, {kNtsc, 0, 0, 0, 0, 0}},
        {0x3F00, {kPal, kPal, kPal, kPal, kPal, kPal}},
        {0x152A, {kPal, kNtsc, kPal, kNtsc, kPal, kNtsc}},
        {0x0000, {0, 0, 0, 0, 0, 0}},
        {0x40C0, {0, 0, 0, 0, 0, 0}},  // bits past camera 6 mean nothing
    };
    // The answer is printed in hexadecimal, so a failing case reads in the same form as the table.
    for (const Case& c : cases) EXPECT_EQ(StandardsFromSearch(c.answer), c.standards) << std::hex << c.answer;
}

// Base fixture for the message tests. Message box requests are recorded in boxes_ while scoped_
// lives, and debug output is captured, so tests can compare both.
class MessageTest : public ::testing::Test {
protected:
    std::shared_ptr<ui::RecordingMessageBoxPresenter> boxes_ = std::make_shared<ui::RecordingMessageBoxPresenter>();
    // It is declared after boxes_ because members are initialised in declaration order and this
    // one is built from boxes_.
    ui::ScopedMessageBoxPresenter scoped_{boxes_};
    debug::Capture debug_;
};

using ControlErrorTest = MessageTest;

// Each code runs twice, once outside and once inside waiting mode. Only codes with a waiting line
// switch to a debug line there and show no box. The rest show the same box either way, including
// the unknown codes 4, 0 and -3, which fall back to one generic text.
TEST_F(ControlErrorTest, EveryCodeShowsItsMessageOrInWaitingModeItsDebugLine) {
    struct Case {
        int code;
        const char* text;
        const char* caption;
        ui::MessageIcon icon;
        const char* waiting_line;  // null: the box shows in waiting mode too
    } cases[] = {
        {1, "Failed to flash Quorvex image memory!", "Internal Error", ui::MessageIcon::kError, nullptr},
        {2, "Failed to set number of motion frames!", "Internal Error", ui::MessageIcon::kError, nullptr},
        {3, "Failed to set time interval between motion frames!", "Internal Error", ui::MessageIcon::kError, nullptr},
        {5, "Failed to set comport speed 57600!", "Internal Error", ui::MessageIcon::kError, nullptr},
        {6, "Callback mode available only with modem connection!", "Function unavailable now",
         ui::MessageIcon::kWarning, nullptr},
        {7, "Failed to delete image from Quorvex's memory!", "Internal Error", ui::MessageIcon::kError, nullptr},
        {8, "Failed to initiate sending previews!", "Internal Error", ui::MessageIcon::kError, nullptr},
        {9, "Failed to initiate sending PHOTO file!", "Internal Error", ui::MessageIcon::kError,
         "INTERNAL ERROR:Failed to initiate sending PHOTO file!\n"},
        {10, "Failed to initiate sending ALL PHOTO IMAGES!", "Internal Error", ui::MessageIcon::kError,
         "INTERNAL ERROR:Failed to initiate sending ALL PHOTO IMAGES!\n"},
        {11, "Failed to set RELAY OUT state!", "Internal Error", ui::MessageIcon::kError, nullptr},
        {12, "Failed to get sensors settings!", "Internal Error", ui::MessageIcon::kError, nullptr},
        {13, "Failed to set sensor settings!", "Internal Error", ui::MessageIcon::kError, nullptr},
        {18, "Enabling/disabling renew window failed!", "Internal Error", ui::MessageIcon::kError,
         "INTERNAL ERROR:Enabling/disabling renew window failed!!\n"},
        {19, "Init after connect failed!", "Internal Error", ui::MessageIcon::kError, nullptr},
        {20, "Failed to save num of ring count!", "Internal Error", ui::MessageIcon::kError, nullptr},
        {4, "Unknown internal error occured!", "Internal Error", ui::MessageIcon::kError, nullptr},
        {0, "Unknown internal error occured!", "Internal Error", ui::MessageIcon::kError, nullptr},
        {-3, "Unknown internal error occured!", "Internal Error", ui::MessageIcon::kError, nullptr},
    };
    for (const Case& c : cases) {
        for (bool waiting : {false, true}) {
            SCOPED_TRACE(std::to_string(c.code) + (waiting ? " waiting" : ""));
            // Both recorders are cleared on each pass, so the checks see only this call's output.
            boxes_->Clear();
            debug_.Clear();
            // The speed passed is 57600, the same figure that code 5's expected text names.
            ShowControlError(c.code, waiting, 57600, nullptr);
            if (waiting && c.waiting_line != nullptr) {
                EXPECT_TRUE(boxes_->Requests().empty());
                EXPECT_EQ(debug_.Text(), c.waiting_line);
                continue;
            }
            // ASSERT ends the pass before Requests()[0] is indexed when no box was shown.
            ASSERT_EQ(boxes_->Requests().size(), 1u);
            const ui::MessageBoxRequest box = boxes_->Requests()[0];
            EXPECT_EQ(box.text, c.text);
            EXPECT_EQ(box.caption, c.caption);
            EXPECT_EQ(box.icon, c.icon);
            // Every error box offers the OK button alone.
            EXPECT_EQ(box.buttons, std::vector<int>{win::IDOK});
        }
    }
}

// Adds a fake control, whose calls and answers the tests set and inspect, and the settings record
// whose TVS field holds the stored password.
class PasswordRulesTest : public MessageTest {
protected:
    // Text and caption are joined with "|", so one string compares both parts of a box.
    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> out;
        for (const auto& b : boxes_->Requests()) out.push_back(b.text + "|" + b.caption);
        return out;
    }
    FakeControl control_;
    CCurentSet set_{};
};

// Ok refuses a text over thirty characters with a box, without closing or asking the unit. An
// empty text closes refused with no box and no question. Any other text is sent to the unit: a
// match closes with kPasswordAccepted, and a mismatch closes refused after a "Wrong Password!"
// box.
TEST_F(PasswordRulesTest, PasswordDialogOk) {
    const std::string thirty(30, 'p'), thirty_one(31, 'p');
    struct Case {
        const char* name;
        std::string text;
        std::string unit_password;
        DialogStep step;
        std::vector<std::string> boxes;
        bool asked;  // the unit was asked
    } cases[] = {
        {"accepted", "lumpy", "lumpy", {true, kPasswordAccepted}, {}, true},
        {"thirty characters", thirty, thirty, {true, kPasswordAccepted}, {}, true},
        {"thirty-one characters", thirty_one, thirty_one, {false, 0}, {"MAX password length - 30 chars!|Error"}, false},
        {"empty", "", "lumpy", {true, kPasswordRefused}, {}, false},
        {"wrong", "bumpy", "lumpy", {true, kPasswordRefused}, {"Wrong Password!|Error"}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes_->Clear();
        // control_ lives across cases, so its call log is cleared to make Called() report this
        // case alone.
        control_.calls.clear();
        control_.password = c.unit_password;
        // TVS is reset to a marker so the last check can tell whether Ok overwrote it.
        std::strcpy(set_.TVS, "before");
        PasswordDialogRules rules(&control_, set_, nullptr);
        const DialogStep step = rules.Ok(c.text);
        EXPECT_EQ(step.close, c.step.close);
        EXPECT_EQ(step.code, c.step.code);
        EXPECT_EQ(BoxTexts(), c.boxes);
        EXPECT_EQ(control_.Called("QX_PasswordCheck"), c.asked);
        // A text that reached the unit is the stored password from now on.
        EXPECT_EQ(std::string(set_.TVS), c.asked ? c.text : "before");
    }
}

// With PSW_CHECK zero the dialog opens empty. SetRemembered(true) stores 1 in PSW_CHECK, and from
// then on the stored TVS fills the field.
TEST_F(PasswordRulesTest, PasswordDialogOpeningChangeAndCancel) {
    std::strcpy(set_.TVS, "sesame");
    PasswordDialogRules rules(&control_, set_, nullptr);
    EXPECT_FALSE(rules.Remembered());
    EXPECT_EQ(rules.InitialText(), "");
    rules.SetRemembered(true);
    EXPECT_EQ(set_.PSW_CHECK, 1);
    EXPECT_EQ(rules.InitialText(), "sesame");

    // The change dialog's result is mapped to this dialog's own code. Only kPasswordChanged counts
    // as accepted; anything else counts as refused.
    EXPECT_EQ(rules.ChangeFinished(kPasswordChanged).code, kPasswordAccepted);
    EXPECT_EQ(rules.ChangeFinished(kChangeCancelled).code, kPasswordRefused);
    EXPECT_EQ(rules.ChangeFinished(kPasswordRefused).code, kPasswordRefused);
    // Cancel closes the dialog and reports kPasswordCancelled.
    EXPECT_TRUE(rules.Cancel().close);
    EXPECT_EQ(rules.Cancel().code, kPasswordCancelled);
}

// The new password must be non-empty, match its confirmation, be at most thirty characters and
// differ from the old one. An empty old password is still accepted. Too long and unchanged share
// one box, while an empty or unconfirmed new password keeps the dialog open with no box. The
// unit's answer decides the rest: 48 gives kPasswordChanged and 49 gives "Unable to change
// password!".
TEST_F(PasswordRulesTest, ChangePasswordDialogOk) {
    const std::string thirty(30, 'n'), thirty_one(31, 'n');
    struct Case {
        const char* name;
        std::string old_password, new_password, confirmation;
        win::LONG change_answer;
        DialogStep step;
        std::vector<std::string> boxes;
    } cases[] = {
        {"changed", "lumpy", "sesame", "sesame", 48, {true, kPasswordChanged}, {}},
        {"thirty characters", "lumpy", thirty, thirty, 48, {true, kPasswordChanged}, {}},
        {"no old password", "", "sesame", "sesame", 48, {true, kPasswordChanged}, {}},
        {"thirty-one characters",
         "lumpy",
         thirty_one,
         thirty_one,
         48,
         {false, 0},
         {"Invalid new password input! 30 chars - max.|Error"}},
        {"same as the old",
         "lumpy",
         "lumpy",
         "lumpy",
         48,
         {false, 0},
         {"Invalid new password input! 30 chars - max.|Error"}},
        {"empty new", "lumpy", "", "", 48, {false, 0}, {}},
        {"confirmation differs", "lumpy", "sesame", "sesamE", 48, {false, 0}, {}},
        {"unit refuses", "lumpy", "sesame", "sesame", 49, {false, 0}, {"Unable to change password!|Error"}},
        {"wrong old, once", "bumpy", "sesame", "sesame", 48, {false, 0}, {"Wrong Password!|Error"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        boxes_->Clear();
        // The fake answers QX_PasswordChange with this value, which lets each case make the unit
        // accept or refuse.
        control_.results["QX_PasswordChange"] = c.change_answer;
        std::strcpy(set_.TVS, "before");
        ChangePasswordRules rules(&control_, set_, nullptr);
        const DialogStep step = rules.Ok(c.old_password, c.new_password, c.confirmation);
        EXPECT_EQ(step.close, c.step.close);
        EXPECT_EQ(step.code, c.step.code);
        EXPECT_EQ(BoxTexts(), c.boxes);
        // TVS takes the new password only when the change succeeded; every other outcome leaves
        // the marker in place.
        EXPECT_EQ(std::string(set_.TVS), step.code == kPasswordChanged ? c.new_password : "before");
    }
}

// Wrong old passwords are counted per rules object. The first keeps the dialog open and the second
// closes it refused, each with an error box, and the unit is never asked to change anything.
TEST_F(PasswordRulesTest, SecondWrongOldPasswordClosesTheChangeDialog) {
    ChangePasswordRules rules(&control_, set_, nullptr);
    EXPECT_FALSE(rules.Ok("bumpy", "sesame", "sesame").close);
    const DialogStep second = rules.Ok("dumpy", "sesame", "sesame");
    EXPECT_TRUE(second.close);
    EXPECT_EQ(second.code, kPasswordRefused);
    ASSERT_EQ(boxes_->Requests().size(), 2u);
    EXPECT_EQ(boxes_->Requests()[1].icon, ui::MessageIcon::kError);
    EXPECT_FALSE(control_.Called("QX_PasswordChange"));
    // A new opening counts afresh.
    ChangePasswordRules reopened(&control_, set_, nullptr);
    // The fresh object starts counting at zero, so one wrong password leaves it open again.
    EXPECT_FALSE(reopened.Ok("bumpy", "sesame", "sesame").close);
    // Cancelling this dialog gives kChangeCancelled, which the password dialog's ChangeFinished
    // turns into kPasswordRefused.
    EXPECT_EQ(reopened.Cancel().code, kChangeCancelled);
}

}  // namespace
}  // namespace quorvex::viewer

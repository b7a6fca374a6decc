/*
 * Keeps the button logic of the password and change-password dialogs apart from their widgets.
 * Each button method returns a DialogStep, which either keeps the dialog open or closes it with a
 * PasswordDialogResult code. Passwords are checked and changed through the control's
 * QX_PasswordCheck and QX_PasswordChange. A password that is entered or changed goes into the
 * settings record's TVS field, and InitialText reads it back when the remember flag is set. Error
 * boxes are modal over the owner and are shown before the step is returned.
 */
#include "viewer/shell/connection/password_rules.h"

#include <algorithm>
#include <cstring>

#include "platform/ui/message_box.h"
#include "viewer/resources/string_table.h"

namespace quorvex::viewer {

using namespace quorvex::win;
using control::AddressArg;

namespace {
// Texts of the two dialogs that only they show.
constexpr int kTextChangeFailed = 3089;     // "Unable to change password!"
constexpr int kTextInvalidNew = 3090;       // "Invalid new password input! 30 chars - max."
constexpr int kTextPasswordTooLong = 3114;  // "MAX password length - 30 chars!"
}  // namespace

win::LONG CheckPassword(control::IQX30Control* control, const std::string& text) {
    // -1 is not kUnitAcceptsPassword, so a result the control leaves unwritten counts as a
    // refusal.
    LONG result = -1;
    control->QX_PasswordCheck(AddressArg(text.c_str()), &result);
    return result;
}

void StorePassword(CCurentSet& set, const std::string& text) {
    // Zeroing first and copying at most size - 1 bytes always leaves a terminator. For example, a
    // 40-byte text in a 32-byte field keeps 31 bytes and a zero.
    std::memset(set.TVS, 0, sizeof set.TVS);
    std::memcpy(set.TVS, text.data(), std::min(text.size(), sizeof set.TVS - 1));
}

std::string PasswordDialogRules::InitialText() const {
    if (!Remembered()) return std::string();
    // strnlen stops at the end of the field, so a field without a zero is still read only within
    // its bounds.
    return std::string(set_.TVS, strnlen(set_.TVS, sizeof set_.TVS));
}

DialogStep PasswordDialogRules::Ok(const std::string& text) {
    // A step with close false keeps the dialog open, so the user can shorten the text.
    if (text.size() > kLongestPassword) {
        MessageBoxA(owner_, ViewerString(kTextPasswordTooLong), ViewerString(kStrError), MB_OK);
        return {};
    }
    if (text.empty()) return {true, kPasswordRefused};
    // The text is stored before the unit answers, so a refused password is also left in the
    // record.
    StorePassword(set_, text);
    if (CheckPassword(control_, text) == kUnitAcceptsPassword) return {true, kPasswordAccepted};
    MessageBoxA(owner_, ViewerString(kStrWrongPassword), ViewerString(kStrError), MB_OK);
    return {true, kPasswordRefused};
}

DialogStep PasswordDialogRules::ChangeFinished(int change_result) const {
    return {true, change_result == kPasswordChanged ? kPasswordAccepted : kPasswordRefused};
}

DialogStep ChangePasswordRules::Ok(const std::string& old_password, const std::string& new_password,
                                   const std::string& confirmation) {
    // An empty old password skips the check and goes straight to the new-password rules.
    if (!old_password.empty() && CheckPassword(control_, old_password) != kUnitAcceptsPassword) {
        MessageBoxA(owner_, ViewerString(kStrWrongPassword), ViewerString(kStrError), MB_OK | MB_ICONSTOP);
        // The first wrong old password keeps the dialog open. The second one in the same opening
        // closes it as refused.
        if (++failures_ >= 2) return {true, kPasswordRefused};
        return {};
    }
    // An empty or mismatched new password keeps the dialog open without a message.
    if (new_password.empty() || confirmation != new_password) return {};
    if (new_password.size() > kLongestPassword || new_password == old_password) {
        MessageBoxA(owner_, ViewerString(kTextInvalidNew), ViewerString(kStrError), MB_OK);
        return {};
    }
    LONG result = -1;
    control_->QX_PasswordChange(AddressArg(old_password.c_str()), AddressArg(new_password.c_str()), &result);
    if (result != kUnitAcceptsPassword) {
        MessageBoxA(owner_, ViewerString(kTextChangeFailed), ViewerString(kStrError), MB_OK);
        return {};
    }
    StorePassword(set_, new_password);
    return {true, kPasswordChanged};
}

}  // namespace quorvex::viewer

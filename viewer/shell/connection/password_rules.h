#pragma once
// What the password dialog and the change-password dialog do with their buttons, without the
// widgets: the Qt dialogs (password_dialog.h) read their fields, call these and close with
// the code returned. The unit is asked through the control; boxes are modal over owner.
// GUI thread; not thread-safe.
#include <string>

#include "control/link/component/iqx30control.h"
#include "viewer/media/curent_set.h"

namespace quorvex::viewer {

// Closing codes of the two dialogs.
enum PasswordDialogResult : int {
    kPasswordRefused = 0,  // empty, wrong, or the change failed twice
    kChangeCancelled = 1,  // the change-password dialog's Cancel
    kPasswordAccepted = 51,
    kPasswordCancelled = 52,
    kPasswordChanged = 68,
};

// The unit's answer that accepts a password (and a password change).
constexpr win::LONG kUnitAcceptsPassword = 48;
// Longest password the unit keeps.
constexpr size_t kLongestPassword = 30;

// A button's outcome: close the dialog with code, or keep it open.
struct DialogStep {
    bool close = false;
    int code = 0;
};

// The password dialog: edit field, OK, "Change ", Cancel and the remember-password box.
class PasswordDialogRules {
public:
    PasswordDialogRules(control::IQX30Control* control, CCurentSet& set, void* owner)
        : control_(control), set_(set), owner_(owner) {}

    // Opening: the box checked and the stored password filled in (OK focused) when the
    // password is remembered; otherwise empty with the edit field focused.
    bool Remembered() const { return set_.PSW_CHECK != 0; }
    std::string InitialText() const;

    DialogStep Ok(const std::string& text);
    // "Change " after the change-password dialog closed with change_result.
    DialogStep ChangeFinished(int change_result) const;
    DialogStep Cancel() const { return {true, kPasswordCancelled}; }
    void SetRemembered(bool on) { set_.PSW_CHECK = on ? 1 : 0; }

private:
    control::IQX30Control* control_;
    CCurentSet& set_;
    void* owner_;
};

// The change-password dialog: old, new and confirmation fields. Two wrong old passwords in
// one opening close it.
class ChangePasswordRules {
public:
    ChangePasswordRules(control::IQX30Control* control, CCurentSet& set, void* owner)
        : control_(control), set_(set), owner_(owner) {}

    DialogStep Ok(const std::string& old_password, const std::string& new_password, const std::string& confirmation);
    DialogStep Cancel() const { return {true, kChangeCancelled}; }

private:
    control::IQX30Control* control_;
    CCurentSet& set_;
    void* owner_;
    int failures_ = 0;  // counted per opening
};

// QX_PasswordCheck of text; the unit's answer (48 accepts), or the control's failure code.
win::LONG CheckPassword(control::IQX30Control* control, const std::string& text);
// Copies text into the settings record's password field, cut to what it holds.
void StorePassword(CCurentSet& set, const std::string& text);

}  // namespace quorvex::viewer

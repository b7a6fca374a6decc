#pragma once
// The Qt faces of the password dialog ("Quorvex password") and the change-password dialog
// ("Change Quorvex Password"). They only read their fields and close with what the rules of
// password_rules.h decide. GUI thread.
#include <QDialog>

#include "viewer/shell/connection/password_rules.h"

class QCheckBox;
class QLineEdit;

namespace quorvex::viewer {

// Runs dialog 113 modally over parent; its closing code (PasswordDialogResult).
int RunPasswordDialog(QWidget* parent, control::IQX30Control* control, CCurentSet& set);
// Runs dialog 145 modally over parent; 68 when the password was changed.
int RunChangePasswordDialog(QWidget* parent, control::IQX30Control* control, CCurentSet& set);

class PasswordDialog : public QDialog {
    Q_OBJECT
public:
    PasswordDialog(QWidget* parent, control::IQX30Control* control, CCurentSet& set);
    QLineEdit* PasswordField() const { return password_; }

private:
    void Finish(const DialogStep& step);

    control::IQX30Control* control_;
    CCurentSet& set_;
    PasswordDialogRules rules_;
    QLineEdit* password_;
    QCheckBox* remember_;
};

class ChangePasswordDialog : public QDialog {
    Q_OBJECT
public:
    ChangePasswordDialog(QWidget* parent, control::IQX30Control* control, CCurentSet& set);

private:
    ChangePasswordRules rules_;
    QLineEdit* old_;
    QLineEdit* new_;
    QLineEdit* confirm_;
};

}  // namespace quorvex::viewer

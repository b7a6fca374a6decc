/*
 * Builds the two Qt password dialogs on top of rule objects that make the decisions. Each button
 * handler forwards the entered text to rules_ and closes the dialog only when the returned
 * DialogStep says so, with the step's code becoming exec's result. The password dialog's Change
 * button runs the change dialog modally inside its own handler and hands that dialog's result to
 * rules_.ChangeFinished. Both run functions create their dialog on the stack, so it lives only for
 * the exec call.
 */
#include "viewer/shell/connection/password_dialog.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace quorvex::viewer {

namespace {

// Masked entry used for every password field; the parent owns it through Qt's object tree.
QLineEdit* PasswordEdit(QWidget* parent) {
    auto* edit = new QLineEdit(parent);
    edit->setEchoMode(QLineEdit::Password);
    return edit;
}

}  // namespace

int RunPasswordDialog(QWidget* parent, control::IQX30Control* control, CCurentSet& set) {
    PasswordDialog dialog(parent, control, set);
    return dialog.exec();
}

int RunChangePasswordDialog(QWidget* parent, control::IQX30Control* control, CCurentSet& set) {
    ChangePasswordDialog dialog(parent, control, set);
    return dialog.exec();
}

PasswordDialog::PasswordDialog(QWidget* parent, control::IQX30Control* control, CCurentSet& set)
    : QDialog(parent), control_(control), set_(set), rules_(control, set, this) {
    setWindowTitle("Quorvex password");
    password_ = PasswordEdit(this);
    remember_ = new QCheckBox("Remember password", this);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QDialogButtonBox::Ok);
    QPushButton* change = buttons->addButton("Change ", QDialogButtonBox::ActionRole);
    QPushButton* cancel = buttons->addButton(QDialogButtonBox::Cancel);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(password_);
    layout->addWidget(remember_);
    layout->addWidget(buttons);

    // The checkbox and the text start from rules_. With a remembered password, focus goes to OK so
    // Enter accepts at once; otherwise it goes to the password field for typing.
    remember_->setChecked(rules_.Remembered());
    password_->setText(QString::fromLatin1(rules_.InitialText()));
    (rules_.Remembered() ? static_cast<QWidget*>(ok) : password_)->setFocus();
    ok->setDefault(true);

    // Toggling updates rules_ at once, not only when OK is pressed.
    connect(remember_, &QCheckBox::toggled, this, [this](bool on) { rules_.SetRemembered(on); });
    // toLatin1 replaces characters outside Latin-1 before the rules see the password.
    connect(ok, &QPushButton::clicked, this, [this] { Finish(rules_.Ok(password_->text().toLatin1().toStdString())); });
    connect(change, &QPushButton::clicked, this,
            [this] { Finish(rules_.ChangeFinished(RunChangePasswordDialog(this, control_, set_))); });
    connect(cancel, &QPushButton::clicked, this, [this] { Finish(rules_.Cancel()); });
}

// A step that does not close leaves the dialog open, so the user can correct the input and press
// again.
void PasswordDialog::Finish(const DialogStep& step) {
    if (step.close) done(step.code);
}

ChangePasswordDialog::ChangePasswordDialog(QWidget* parent, control::IQX30Control* control, CCurentSet& set)
    : QDialog(parent), rules_(control, set, this) {
    setWindowTitle("Change Quorvex Password");
    old_ = PasswordEdit(this);
    new_ = PasswordEdit(this);
    confirm_ = PasswordEdit(this);
    auto* form = new QFormLayout;
    form->addRow("&Old password:", old_);
    form->addRow("&New password:", new_);
    form->addRow("&Confirm new password:", confirm_);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);

    // Same close rule as PasswordDialog::Finish, written as a local lambda and copied into both
    // handlers.
    auto finish = [this](const DialogStep& step) {
        if (step.close) done(step.code);
    };
    // accepted is only a signal and nothing connects it to QDialog::accept, so rules_ alone
    // decides whether the dialog closes and with which code.
    connect(buttons, &QDialogButtonBox::accepted, this, [this, finish] {
        finish(rules_.Ok(old_->text().toLatin1().toStdString(), new_->text().toLatin1().toStdString(),
                         confirm_->text().toLatin1().toStdString()));
    });
    connect(buttons, &QDialogButtonBox::rejected, this, [this, finish] { finish(rules_.Cancel()); });
}

}  // namespace quorvex::viewer

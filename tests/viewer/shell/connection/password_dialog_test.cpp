// The password dialogs' widgets: what they show on opening and that their buttons close them
// with the codes of the rules.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>

#include <cstring>
#include <memory>

#include "platform/ui/recording_presenter.h"
#include "tests/viewer/shell/connection/fake_control.h"
#include "viewer/shell/connection/password_dialog.h"

namespace quorvex::viewer {
namespace {

// One QApplication for the whole test binary, built on the first call. argc and argv are static
// because the application keeps referring to them while it lives.
QApplication& App() {
    static int argc = 1;
    static char name[] = "password_dialog_test";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

// Every '&' is removed before comparing, so a shortcut-marked "&OK" matches "OK". Returns nullptr
// when nothing matches.
QPushButton* Button(QWidget& dialog, const QString& text) {
    for (QPushButton* b : dialog.findChildren<QPushButton*>())
        if (b->text().remove('&') == text) return b;
    return nullptr;
}

class PasswordDialogTest : public ::testing::Test {
protected:
    void SetUp() override { App(); }
    // The tests read the dialogs' warnings from boxes_->Requests(), so message boxes are routed
    // through scoped_ rather than shown.
    std::shared_ptr<ui::RecordingMessageBoxPresenter> boxes_ = std::make_shared<ui::RecordingMessageBoxPresenter>();
    ui::ScopedMessageBoxPresenter scoped_{boxes_};
    testing::FakeControl control_;
    // Value-initialised, so TVS starts empty and PSW_CHECK at 0 unless a test sets them.
    CCurentSet set_{};
};

TEST_F(PasswordDialogTest, RememberedPasswordIsFilledInAndOkClosesWithAccepted) {
    std::strcpy(set_.TVS, "lumpy");
    set_.PSW_CHECK = 1;
    PasswordDialog dialog(nullptr, &control_, set_);
    EXPECT_EQ(dialog.windowTitle(), "Quorvex password");
    EXPECT_EQ(dialog.PasswordField()->text(), "lumpy");
    EXPECT_EQ(dialog.PasswordField()->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(dialog.findChild<QCheckBox*>()->isChecked());
    // The label carries a trailing space and is matched exactly as written.
    ASSERT_NE(Button(dialog, "Change "), nullptr);
    Button(dialog, "OK")->click();
    EXPECT_EQ(dialog.result(), kPasswordAccepted);
    // Exactly one check is sent, carrying the remembered text.
    EXPECT_EQ(control_.Calls("QX_PasswordCheck"), std::vector<std::string>{"QX_PasswordCheck(lumpy)"});
}

TEST_F(PasswordDialogTest, ButtonsFollowTheRules) {
    PasswordDialog dialog(nullptr, &control_, set_);
    EXPECT_EQ(dialog.PasswordField()->text(), "");
    dialog.findChild<QCheckBox*>()->setChecked(true);
    // Ticking the box writes PSW_CHECK at once, before any button is pressed.
    EXPECT_EQ(set_.PSW_CHECK, 1);

    // 31 characters, one over the limit the warning names.
    dialog.PasswordField()->setText(QString(31, 'x'));
    Button(dialog, "OK")->click();  // too long: the dialog stays
    ASSERT_EQ(boxes_->Requests().size(), 1u);
    EXPECT_EQ(boxes_->Requests()[0].text, "MAX password length - 30 chars!");
    // result() stays 0 because the dialog did not close, and no check reached the unit.
    EXPECT_EQ(dialog.result(), 0);
    EXPECT_FALSE(control_.Called("QX_PasswordCheck"));

    Button(dialog, "Cancel")->click();
    EXPECT_EQ(dialog.result(), kPasswordCancelled);
}

TEST_F(PasswordDialogTest, ChangeDialogStoresTheNewPassword) {
    ChangePasswordDialog dialog(nullptr, &control_, set_);
    EXPECT_EQ(dialog.windowTitle(), "Change Quorvex Password");
    const auto fields = dialog.findChildren<QLineEdit*>();
    ASSERT_EQ(fields.size(), 3);
    // The three fields in child order are old, new and confirmation.
    fields[0]->setText("lumpy");
    fields[1]->setText("sesame");
    fields[2]->setText("sesame");
    Button(dialog, "OK")->click();
    EXPECT_EQ(dialog.result(), kPasswordChanged);
    EXPECT_STREQ(set_.TVS, "sesame");
    // Matches the entry FakeControl builds by joining old and new text with a comma.
    EXPECT_TRUE(control_.Called("QX_PasswordChange(lumpy,sesame)"));
}

}  // namespace
}  // namespace quorvex::viewer

/*
 * Drives MicrocodeDialog with a scripted model while message boxes go to a recorder. The tests
 * check what the dialog shows when it opens, how a refused file becomes an "Error" box and
 * disables Update, and how the model's update reaches the dialog through the view: page address,
 * progress and buttons, and finally its return value as the dialog's result. RunMicrocodeDialog
 * returns 0 without an update when the model cannot open.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <cstdlib>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include "control/link/microcode/qt/microcode_dialog.h"
#include "platform/ui/recording_presenter.h"
#include "tests/qt_test_environment.h"

namespace quorvex::control::microcode {
namespace {

// A model that plays an update: a few pages, a pause, the end value it is given.
struct ScriptedModel : IMicrocodeDialogModel {
    // Each query returns one of these fields, so a test sets a field to steer the dialog's next
    // query.
    bool open = true, enabled = true, pathControls = false;
    int end = 1;
    std::vector<int> progressSeen;
    bool buttonsDuringUpdate = true;
    bool Open() override { return open; }
    bool UpdateEnabled() override { return enabled; }
    bool ShowPathControls() override { return pathControls; }
    const char* Path() override { return "/opt/quorvex/Qx3_mc3148.bin"; }
    const char* Status() override { return "Detected microcode version: MC3140 Version after update will be: MC3148"; }
    // Whatever the path, loading disables updates, asks for a box and returns the refusal text.
    const char* Load(const char*, bool* box) override {
        enabled = false;
        *box = true;
        return "Strange motorola s-record header\n";
    }
    // Plays three pages with progress 1, 2 and 3 and a 5 ms wait each, with the buttons disabled
    // in between.
    int Update(IMicrocodeView* view) override {
        view->EnableButtons(false);
        for (int page = 0; page < 3; ++page) {
            view->ShowPageAddress("80\n");
            view->SetProgress(page + 1);
            view->Wait(5);
        }
        view->EnableButtons(true);
        return end;
    }
};

TEST(MicrocodeDialog, ShowsTheModelAndEndsWithItsUpdate) {
    auto boxes = std::make_shared<ui::RecordingMessageBoxPresenter>();
    // For the lifetime of this object, message boxes are recorded instead of shown.
    ui::ScopedMessageBoxPresenter scoped(boxes);
    ScriptedModel model;
    MicrocodeDialog dialog(nullptr, model);
    dialog.show();
    EXPECT_FALSE(dialog.PathField()->isVisible());  // only the release's file without a pending update
    EXPECT_FALSE(dialog.BrowseButton()->isVisible());
    EXPECT_FALSE(dialog.PageAddress()->isVisible());
    EXPECT_TRUE(dialog.UpdateButton()->isEnabled());
    // The maximum is 512 whatever the model plays, so the three scripted pages end at value 3.
    EXPECT_EQ(dialog.Progress()->maximum(), 512);
    EXPECT_TRUE(dialog.StatusLine()->text().startsWith("Detected microcode version: MC3140"));

    // The dialog passes the path to the model's Load and, as the model asks, shows its text in a
    // box captioned "Error".
    dialog.LoadFile("/tmp/other.bnm");
    EXPECT_FALSE(dialog.UpdateButton()->isEnabled());
    ASSERT_EQ(boxes->Requests().size(), 1u);
    EXPECT_EQ(boxes->Requests()[0].caption, "Error");
    EXPECT_EQ(boxes->Requests()[0].text, "Strange motorola s-record header\n");

    // Both the model's flag and the button are set again because the failed load turned both off.
    model.enabled = true;
    dialog.UpdateButton()->setEnabled(true);
    // QUORVEX_SCREENSHOT_DIR set: a picture of the dialog as it opened (for looking at it).
    if (const char* dir = std::getenv("QUORVEX_SCREENSHOT_DIR")) {
        EXPECT_TRUE(dialog.grab().save(QString::fromLocal8Bit(dir) + "/microcode-dialog.png"));
    }
    dialog.RunUpdate();
    // The result is the model's end value, here 1.
    EXPECT_EQ(dialog.result(), 1);
    EXPECT_EQ(dialog.Progress()->value(), 3);
    // The address is shown without the model's trailing newline.
    EXPECT_EQ(dialog.PageAddress()->text(), "80");
}

TEST(MicrocodeDialog, ABlockedLinkEndsAtOnce) {
    ScriptedModel model;
    model.open = false;
    EXPECT_EQ(RunMicrocodeDialog(nullptr, &model), 0);
}

}  // namespace
}  // namespace quorvex::control::microcode

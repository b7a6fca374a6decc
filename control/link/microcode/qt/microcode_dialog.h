#pragma once
// The microcode update dialog's widgets, in GUI hosts, over the control's model: path field and
// Browse, status line, progress bar (0..512), page-address display, Update and Cancel.
// RunMicrocodeDialog is the function a host hands the control for DoMicrocodeUpdate.
#include <QDialog>

#include "control/link/microcode/microcode_dialog_model.h"

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace quorvex::control::microcode {

class MicrocodeDialog : public QDialog, private IMicrocodeView {
public:
    MicrocodeDialog(QWidget* parent, IMicrocodeDialogModel& model);

    QPushButton* UpdateButton() const { return update_; }
    QPushButton* CancelButton() const { return cancel_; }
    QPushButton* BrowseButton() const { return browse_; }
    QLineEdit* PathField() const { return path_; }
    QLabel* StatusLine() const { return status_; }
    QLabel* PageAddress() const { return address_; }
    QProgressBar* Progress() const { return progress_; }
    // Loads a file as Browse does after its file dialog.
    void LoadFile(const QString& path);
    void RunUpdate();

private:
    void SetStatus(const char* text) override;
    void SetProgress(int position) override;
    void ShowPageAddress(const char* text) override;
    void HidePageAddress() override;
    void EnableButtons(bool enabled) override;
    void Wait(int milliseconds) override;

    IMicrocodeDialogModel& model_;
    QLineEdit* path_;
    QLabel* pathLabel_;
    QLabel* status_;
    QLabel* address_;
    QProgressBar* progress_;
    QPushButton* update_;
    QPushButton* cancel_;
    QPushButton* browse_;
};

// Modal over owner (a QWidget* or null); the dialog's end value, 0 when the model ends it at once.
win::LONG RunMicrocodeDialog(void* owner, IMicrocodeDialogModel* model);

}  // namespace quorvex::control::microcode

/*
 * A Qt dialog that shows the microcode model and lets it drive the display. The constructor lays
 * the widgets out and copies the model's opening state into them. Browse and Update hand the
 * user's actions to the model. Through its private IMicrocodeView side, the dialog is driven by
 * the model's update, which runs synchronously on the GUI thread. To keep the window repainting
 * during that update, SetStatus and SetProgress pump the event queue, and Wait runs a local event
 * loop that holds back user input.
 */
#include "control/link/microcode/qt/microcode_dialog.h"

#include <QApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "platform/ui/message_box.h"

namespace quorvex::control::microcode {
namespace {

// The bar's top value. The framed reprogramming count in the updater stops at 475, inside this
// range.
constexpr int kProgressEnd = 512;

}  // namespace

MicrocodeDialog::MicrocodeDialog(QWidget* parent, IMicrocodeDialogModel& model) : QDialog(parent), model_(model) {
    setWindowTitle(QStringLiteral("Microcode update"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("This application is to update Quorvex firmware")));
    layout->addWidget(new QLabel(QStringLiteral("Be sure in reliability of Quorvex power supply.")));
    pathLabel_ = new QLabel(QStringLiteral("Binary file path"));
    path_ = new QLineEdit;
    // The field can only be changed by Browse through LoadFile, so it always shows the last chosen
    // path.
    path_->setReadOnly(true);
    path_->setMinimumWidth(360);
    browse_ = new QPushButton(QStringLiteral("Browse"));
    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(path_);
    pathRow->addWidget(browse_);
    layout->addWidget(pathLabel_);
    layout->addLayout(pathRow);
    status_ = new QLabel;
    status_->setMinimumHeight(2 * fontMetrics().height());
    status_->setWordWrap(true);
    layout->addWidget(status_);
    progress_ = new QProgressBar;
    progress_->setRange(0, kProgressEnd);
    progress_->setValue(0);
    address_ = new QLabel;
    // The address display stays hidden until the first page is confirmed.
    address_->hide();
    auto* progressRow = new QHBoxLayout;
    progressRow->addWidget(progress_);
    progressRow->addWidget(address_);
    layout->addLayout(progressRow);
    update_ = new QPushButton(QStringLiteral("Update"));
    cancel_ = new QPushButton(QStringLiteral("Cancel"));
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(update_);
    buttons->addWidget(cancel_);
    layout->addLayout(buttons);

    // Cancel ends the dialog with 0, the same value as an update that did not finish.
    connect(cancel_, &QPushButton::clicked, this, [this] { done(0); });
    connect(update_, &QPushButton::clicked, this, &MicrocodeDialog::RunUpdate);
    connect(browse_, &QPushButton::clicked, this, [this] {
        // The file dialog opens at the path already shown. An empty result means the user
        // cancelled, and nothing is loaded.
        const QString file = QFileDialog::getOpenFileName(
            this, QString(), path_->text(),
            QStringLiteral("Binary, Motorola S-Record (*.BIN *.BNM *.bin *.bnm);;All (*)"));
        if (!file.isEmpty()) LoadFile(file);
    });

    // Takes the state the model prepared in Open; RunMicrocodeDialog calls Open before
    // constructing the dialog.
    update_->setEnabled(model_.UpdateEnabled());
    path_->setText(QString::fromLocal8Bit(model_.Path()));
    status_->setText(QString::fromLocal8Bit(model_.Status()));
    // Without a pending update only the release's own file may go out.
    for (QWidget* w : {static_cast<QWidget*>(path_), static_cast<QWidget*>(pathLabel_),
                       static_cast<QWidget*>(browse_)})
        w->setVisible(model_.ShowPathControls());
}

void MicrocodeDialog::LoadFile(const QString& path) {
    bool box = false;
    const QByteArray bytes = path.toLocal8Bit();
    const char* text = model_.Load(bytes.constData(), &box);
    // The chosen path is shown even when the model refuses the file. Update is enabled only if
    // this load succeeded.
    path_->setText(path);
    status_->setText(QString::fromLocal8Bit(text));
    update_->setEnabled(model_.UpdateEnabled());
    // The box is raised here only when the model asks for it; the text has already gone to the
    // status line.
    if (box) win::MessageBoxA(this, text, "Error", win::MB_OK | win::MB_ICONWARNING);
}

void MicrocodeDialog::RunUpdate() {
    // Blocks until the whole update has run, then closes the dialog with the model's value: 1 for
    // updated, 0 otherwise.
    const int end = model_.Update(this);
    done(end);
}

void MicrocodeDialog::SetStatus(const char* text) {
    status_->setText(QString::fromLocal8Bit(text));
    // Repaints between the model's blocking exchanges. Update and Cancel are disabled at that
    // point, so clicks on them have no effect.
    QApplication::processEvents();
}

void MicrocodeDialog::SetProgress(int position) {
    progress_->setValue(position);
    QApplication::processEvents();
}

void MicrocodeDialog::ShowPageAddress(const char* text) {
    // Drops the newline the updater adds after the hex address.
    address_->setText(QString::fromLocal8Bit(text).trimmed());
    address_->show();
}

void MicrocodeDialog::HidePageAddress() { address_->hide(); }

void MicrocodeDialog::EnableButtons(bool enabled) {
    update_->setEnabled(enabled);
    cancel_->setEnabled(enabled);
}

void MicrocodeDialog::Wait(int milliseconds) {
    QEventLoop loop;
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    // Pauses without freezing the window: timers and paints keep running, but clicks and keys wait
    // until the loop ends.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

win::LONG RunMicrocodeDialog(void* owner, IMicrocodeDialogModel* model) {
    // When there is no model, or Open reports that the dialog should end at once, no dialog is
    // shown and 0 is returned.
    if (model == nullptr || !model->Open()) return 0;
    QWidget* parent = nullptr;
    // owner becomes the parent only if it matches a current top-level widget; otherwise the dialog
    // has no parent.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w == owner) parent = w;
    MicrocodeDialog dialog(parent, *model);
    return dialog.exec();
}

}  // namespace quorvex::control::microcode

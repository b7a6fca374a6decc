// The "Debug" window: the boxes of a hand-typed request, the tap's switches and the traffic.
#include <QCheckBox>
#include <QCloseEvent>
#include <QDialog>
#include <QFileDialog>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QVBoxLayout>

#include <array>
#include <atomic>

#include "control/link/diagnostics/qt/diagnostics_dialog.h"
#include "control/link/diagnostics/qt/diagnostics_windows.h"

namespace quorvex::diagnostics {
namespace {

// Labels for the "Show" check boxes, where entry i names model switch i; the array is sized by
// kPtzSwitches, so the loop that builds the boxes cannot index past it.
constexpr const char* kSwitchTexts[kPtzSwitches] = {"All data", "Video", "Commands", "Data xchg", "Audio"};

class PtzDebugWindow final : public DiagnosticsDialog<PtzDebugModel> {
public:
    // Each widget starts from the model's current value and writes edits back through a setter.
    // Every handler first checks Model(), so a handler that fires after the model has gone does
    // nothing.
    PtzDebugWindow(QWidget* parent, PtzDebugModel* model) : DiagnosticsDialog(parent, model, "Debug", "PtzDebugWindow") {

        auto* layout = new QVBoxLayout(this);
        auto* send_group = new QGroupBox("Send command to Quorvex", this);
        auto* grid = new QGridLayout(send_group);
        // One validator, owned by the window, serves every box; it accepts 0 to 2 hex digits in
        // either case, so a box may be empty while the user edits it.
        const auto* hex = new QRegularExpressionValidator(QRegularExpression("[0-9A-Fa-f]{0,2}"), this);
        for (int i = 0; i < kPtzCommandBoxes; ++i) {
            // There are 16 boxes to a band. Box i goes in column i % 16, with its number label on
            // row (i / 16) * 2 and the box itself one row below; for example, i = 19 puts the
            // label "20" on row 2 and the box on row 3, column 3.
            const int row = (i / 16) * 2, column = i % 16;
            auto* number = new QLabel(QString::number(i + 1), send_group);
            number->setAlignment(Qt::AlignCenter);
            grid->addWidget(number, row, column);
            auto* box = new QLineEdit(QString::fromLatin1(model->CommandBox(i)), send_group);
            box->setObjectName(QString("byte%1").arg(i + 1));
            box->setValidator(hex);
            box->setMaxLength(2);
            box->setFixedWidth(34);
            box->setAlignment(Qt::AlignCenter);
            // textEdited fires only on user typing and not on setText, so filling the boxes from
            // code never echoes back into the model.
            connect(box, &QLineEdit::textEdited, this, [this, i](const QString& text) {
                if (auto* m = Model()) m->SetCommandBox(i, text.toLatin1().toStdString());
            });
            grid->addWidget(box, row + 1, column);
            boxes_[i] = box;
        }
        auto* send_row = new QHBoxLayout();
        send_row->addWidget(new QLabel("Bytes to send:", send_group));
        count_ = new QSpinBox(send_group);
        count_->setObjectName("bytesToSend");
        count_->setRange(0, kPtzCommandBoxes);
        count_->setValue(model->BytesToSend());
        // setValue clamps to 0..kPtzCommandBoxes, so writing the value back corrects a model count
        // that lay outside that range.
        model->SetBytesToSend(count_->value());
        connect(count_, &QSpinBox::valueChanged, this, [this](int n) {
            if (auto* m = Model()) m->SetBytesToSend(n);
        });
        send_row->addWidget(count_);
        send_row->addStretch();
        auto* send = new QPushButton("Send", send_group);
        send->setObjectName("send");
        connect(send, &QPushButton::clicked, this, [this] {
            if (auto* m = Model()) m->Send();
        });
        send_row->addWidget(send);
        // The send row sits on grid row 4, spanning all 16 columns, below the label and box rows.
        grid->addLayout(send_row, 4, 0, 1, 16);
        layout->addWidget(send_group);

        auto* options = new QHBoxLayout();
        auto* switches_group = new QGroupBox("Show", this);
        auto* switches_row = new QHBoxLayout(switches_group);
        for (int i = 0; i < kPtzSwitches; ++i) {
            auto* box = new QCheckBox(kSwitchTexts[i], switches_group);
            box->setObjectName(QString("switch%1").arg(i));
            // clicked reacts only to the user. After the model takes the new state, SyncOptions
            // reloads every switch and the file fields, so the widgets show what the model kept.
            connect(box, &QCheckBox::clicked, this, [this, i](bool on) {
                if (auto* m = Model()) m->SetSwitch(i, on);
                SyncOptions();
            });
            switches_row->addWidget(box);
            switches_[i] = box;
        }
        options->addWidget(switches_group);
        auto* mode_group = new QGroupBox("Unit mode", this);
        auto* mode_row = new QHBoxLayout(mode_group);
        audio_receiving_ = new QRadioButton("Audio Receiving", mode_group);
        normal_video_ = new QRadioButton("Normal video", mode_group);
        // Only audio_receiving_ is watched. The two radios in the group are exclusive, so its
        // checked state alone tells the model which mode is on.
        connect(audio_receiving_, &QRadioButton::toggled, this, [this](bool on) {
            if (auto* m = Model()) m->SetAudioReceiving(on);
        });
        mode_row->addWidget(audio_receiving_);
        mode_row->addWidget(normal_video_);
        options->addWidget(mode_group);
        layout->addLayout(options);

        auto* file_row = new QHBoxLayout();
        save_ = new QCheckBox("Save in file", this);
        save_->setObjectName("saveInFile");
        connect(save_, &QCheckBox::clicked, this, [this](bool on) {
            if (auto* m = Model()) m->SetSaveInFile(on);
        });
        path_ = new QLineEdit(this);
        path_->setObjectName("filePath");
        // editingFinished fires on Return or loss of focus, so the model gets the path once per
        // edit rather than on every keystroke.
        connect(path_, &QLineEdit::editingFinished, this, [this] {
            if (auto* m = Model()) m->SetFilePath(path_->text().toStdString());
        });
        auto* browse = new QPushButton("Browse", this);
        connect(browse, &QPushButton::clicked, this, [this] {
            // An empty result means the user cancelled, and the model is left alone.
            const QString folder = QFileDialog::getExistingDirectory(this, "Browse");
            if (folder.isEmpty()) return;
            // The model receives only a folder; SyncOptions then shows the model's resulting
            // FilePath in path_.
            if (auto* m = Model()) m->SetFileFolder(folder.toStdString());
            SyncOptions();
        });
        file_row->addWidget(save_);
        file_row->addWidget(path_, 1);
        file_row->addWidget(browse);
        layout->addLayout(file_row);

        traffic_ = new QPlainTextEdit(this);
        traffic_->setObjectName("traffic");
        traffic_->setReadOnly(true);
        traffic_->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
        traffic_->setMinimumHeight(220);
        layout->addWidget(traffic_, 1);

        auto* buttons = new QHBoxLayout();
        auto* clear = new QPushButton("Clear", this);
        clear->setObjectName("clear");
        connect(clear, &QPushButton::clicked, this, [this] {
            if (auto* m = Model()) m->Clear();
        });
        auto* cancel = new QPushButton("Cancel", this);
        cancel->setObjectName("cancel");
        // Cancel only rejects the dialog; no model call is made here.
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        buttons->addWidget(clear);
        buttons->addStretch();
        buttons->addWidget(cancel);
        layout->addLayout(buttons);

        {
            // The blocker stops toggled from sending SetAudioReceiving back with the value just
            // read. Checking normal_video_ leaves audio_receiving_ unchecked as before, so it
            // emits nothing either way.
            const QSignalBlocker block(audio_receiving_);
            (model->AudioReceiving() ? audio_receiving_ : normal_video_)->setChecked(true);
        }
        // SyncOptions fills the switches, the save box and the path, and Refresh fills the traffic
        // text; both read from the model.
        SyncOptions();
        Refresh();
    }

    ~PtzDebugWindow() override { Detach(); }

private:
    // The blockers keep these changes made from code from emitting signals. path_ needs none,
    // because setText does not fire editingFinished.
    void SyncOptions() {
        PtzDebugModel* m = Model();
        if (m == nullptr) return;
        for (int i = 0; i < kPtzSwitches; ++i) {
            const QSignalBlocker block(switches_[i]);
            switches_[i]->setChecked(m->Switch(i));
        }
        const QSignalBlocker block(save_);
        save_->setChecked(m->SaveInFile());
        path_->setText(QString::fromStdString(m->FilePath()));
    }
    // Redraws the whole traffic text from RenderedText. The save box is touched only when it
    // disagrees with the model.
    void Refresh() override {
        PtzDebugModel* m = Model();
        if (m == nullptr) return;
        if (save_->isChecked() != m->SaveInFile()) {  // a failed write switched it off
            const QSignalBlocker block(save_);
            save_->setChecked(m->SaveInFile());
        }
        traffic_->setPlainText(QString::fromLatin1(m->RenderedText()));
        // Replacing the whole text loses the scroll position, so the bar is set to its maximum to
        // keep the newest lines in view.
        traffic_->verticalScrollBar()->setValue(traffic_->verticalScrollBar()->maximum());
    }

    // These widgets belong to Qt's parent tree; the pointers are kept only to read and set their
    // state.
    std::array<QLineEdit*, kPtzCommandBoxes> boxes_{};
    std::array<QCheckBox*, kPtzSwitches> switches_{};
    QSpinBox* count_ = nullptr;
    QRadioButton* audio_receiving_ = nullptr;
    QRadioButton* normal_video_ = nullptr;
    QCheckBox* save_ = nullptr;
    QLineEdit* path_ = nullptr;
    QPlainTextEdit* traffic_ = nullptr;
};

}  // namespace

DiagnosticsWindow* OpenPtzDebugWindow(void* parent, PtzDebugModel* model) {
    // Without a model no window is made, and the caller gets null.
    if (model == nullptr) return nullptr;
    // parent comes in as an untyped pointer and is cast to QWidget; it may be null, in which case
    // the window is top-level.
    auto* window = new PtzDebugWindow(static_cast<QWidget*>(parent), model);
    window->show();
    return window;
}

}  // namespace quorvex::diagnostics

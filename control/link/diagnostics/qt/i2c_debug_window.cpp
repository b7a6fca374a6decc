// The "I2C debug window": device and half choices, the 128-cell grid and its buttons.
#include <QButtonGroup>
#include <QCloseEvent>
#include <QDialog>
#include <QEvent>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <array>

#include "control/link/diagnostics/qt/diagnostics_dialog.h"
#include "control/link/diagnostics/qt/diagnostics_windows.h"

namespace quorvex::diagnostics {
namespace {

// Indexed by device number. RadioGroup gives each button its index as id, which ChooseDevice
// takes, so the order follows the core's device table.
constexpr const char* kDeviceTexts[kI2CDevices] = {"EEPROM", "KS0127", "SAA7113", "DS1306"};
// Ids 0 and 1 are the half passed to SetHalf.
constexpr const char* kHalfTexts[2] = {"00 - 7F", "80 - FF"};
// Box b sits in grid row b / 16 + 1 and column b % 16 + 1, so box 37 is at row 3, column 6; row 0
// and column 0 hold the labels.
constexpr int kColumns = 16;

class I2CDebugWindow final : public DiagnosticsDialog<I2CDebugModel> {
public:
    I2CDebugWindow(QWidget* parent, I2CDebugModel* model) : DiagnosticsDialog(parent, model, "I2C debug window", "I2CDebugWindow") {

        auto* layout = new QVBoxLayout(this);
        auto* choices = new QHBoxLayout();
        auto* device_group = new QGroupBox("Device", this);
        devices_ = RadioGroup(device_group, kDeviceTexts, kI2CDevices);
        // The model redraws through a queued Refresh, which rechecks the buttons, so a device
        // choice the model refuses still shows correctly.
        connect(devices_, &QButtonGroup::idClicked, this, [this](int id) {
            if (auto* m = Model()) m->ChooseDevice(id);
        });
        choices->addWidget(device_group);
        // Kept so Refresh can disable the halves while the DS1306 is chosen.
        half_group_ = new QGroupBox("Address space", this);
        halves_ = RadioGroup(half_group_, kHalfTexts, 2);
        connect(halves_, &QButtonGroup::idClicked, this, [this](int id) {
            if (auto* m = Model()) m->SetHalf(id);
        });
        choices->addWidget(half_group_);
        layout->addLayout(choices);

        auto* grid_group = new QGroupBox("Cells", this);
        auto* grid = new QGridLayout(grid_group);
        grid->setHorizontalSpacing(3);
        grid->setVerticalSpacing(3);
        const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        for (int c = 0; c < kColumns; ++c) {
            auto* label = new QLabel(QString::number(c, 16).toUpper(), grid_group);
            label->setAlignment(Qt::AlignCenter);
            grid->addWidget(label, 0, c + 1);
        }
        for (int r = 0; r < kI2CBoxes / kColumns; ++r) {
            rows_[r] = new QLabel(grid_group);
            rows_[r]->setFont(fixed);
            grid->addWidget(rows_[r], r + 1, 0);
        }
        for (int box = 0; box < kI2CBoxes; ++box) {
            auto* edit = new QLineEdit(grid_group);
            edit->setObjectName(QString("cell%1").arg(box));
            edit->setFont(fixed);
            // Two characters: a hex byte, or a single character in character mode.
            edit->setMaxLength(2);
            edit->setFixedWidth(34);
            edit->setAlignment(Qt::AlignCenter);
            // Lets eventFilter see focus moving into the box.
            edit->installEventFilter(this);
            // textEdited fires only for user edits, not for Refresh's setText, so redraws are not
            // fed back to the model. toLatin1 turns characters outside Latin-1 into '?'.
            connect(edit, &QLineEdit::textEdited, this, [this, box](const QString& text) {
                if (auto* m = Model()) m->SetBoxText(box, text.toLatin1().toStdString());
            });
            grid->addWidget(edit, box / kColumns + 1, box % kColumns + 1);
            boxes_[box] = edit;
        }
        layout->addWidget(grid_group);

        selected_ = new QLabel(this);
        selected_->setObjectName("selectedCell");
        layout->addWidget(selected_);

        auto* buttons = new QHBoxLayout();
        // The model is looked up at each click, so clicks after the window has left its core do
        // nothing.
        auto add = [&](const char* text, const char* name, void (I2CDebugModel::*action)()) {
            auto* button = new QPushButton(text, this);
            button->setObjectName(name);
            connect(button, &QPushButton::clicked, this, [this, action] {
                if (auto* m = Model()) (m->*action)();
            });
            buttons->addWidget(button);
            return button;
        };
        add("Read all", "readAll", &I2CDebugModel::ReadAll);
        // Kept so Refresh can disable Read while the DS1306 is chosen.
        read_ = add("Read", "read", &I2CDebugModel::Read);
        add("Write", "write", &I2CDebugModel::Write);
        add("Hex", "hex", &I2CDebugModel::ShowHex);
        add("Symbol", "symbol", &I2CDebugModel::ShowSymbol);
        add("Clear", "clear", &I2CDebugModel::ClearCells);
        buttons->addStretch();
        auto* ok = new QPushButton("OK", this);
        // Both end in done, which detaches the window from its core; WA_DeleteOnClose then frees
        // the window.
        connect(ok, &QPushButton::clicked, this, &QDialog::accept);
        auto* cancel = new QPushButton("Cancel", this);
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        buttons->addWidget(ok);
        buttons->addWidget(cancel);
        layout->addLayout(buttons);

        // Called directly, not queued, so the window opens already filled.
        Refresh();
    }

    // Covers deletion without done or closeEvent, for example along with the parent. After Destroy
    // or an earlier detach the model is null, so nothing is called.
    ~I2CDebugWindow() override { Detach(); }

protected:
    // Clicking into a cell's box selects the cell.
    bool eventFilter(QObject* watched, QEvent* event) override {
        // FocusIn also comes from tabbing, so moving through the boxes by keyboard selects cells
        // too.
        if (event->type() == QEvent::FocusIn) {
            for (int box = 0; box < kI2CBoxes; ++box) {
                if (boxes_[box] != watched) continue;
                if (auto* m = Model()) m->SelectBox(box);
                ShowSelection();
                break;
            }
        }
        // The event is passed on, so the box still takes focus.
        return QDialog::eventFilter(watched, event);
    }

private:
    // A row of radio buttons in the group box, numbered from 0.
    QButtonGroup* RadioGroup(QGroupBox* box, const char* const* texts, int count) {
        auto* row = new QHBoxLayout(box);
        auto* group = new QButtonGroup(this);
        for (int i = 0; i < count; ++i) {
            auto* radio = new QRadioButton(texts[i], box);
            group->addButton(radio, i);
            row->addWidget(radio);
        }
        return group;
    }
    void ShowSelection() {
        if (auto* m = Model())
            selected_->setText("Selected cell: " + QString("%1").arg(m->SelectedCell(), 2, 16, QChar('0')).toUpper());
    }
    void Refresh() override {
        I2CDebugModel* m = Model();
        if (m == nullptr) return;
        devices_->button(m->Device())->setChecked(true);
        // Checking by id follows changes the model makes itself, such as the DS1306 forcing half
        // 0.
        halves_->button(m->Half())->setChecked(true);
        half_group_->setEnabled(m->CellReadsAllowed());
        read_->setEnabled(m->CellReadsAllowed());
        for (int r = 0; r < kI2CBoxes / kColumns; ++r)
            rows_[r]->setText(QString("%1").arg(m->Half() * kI2CBoxes + r * kColumns, 2, 16, QChar('0')).toUpper());
        for (int box = 0; box < kI2CBoxes; ++box) {
            // fromLatin1 matches the toLatin1 used for edits, so each character-mode byte maps to
            // one character and back.
            boxes_[box]->setText(QString::fromLatin1(m->BoxText(box)));
            // For the DS1306, boxes past its memory are disabled; the core leaves their text
            // empty.
            boxes_[box]->setEnabled(m->Device() != kDeviceDs1306 || box < kDs1306Cells);
        }
        ShowSelection();
    }

    QButtonGroup* devices_ = nullptr;
    QButtonGroup* halves_ = nullptr;
    QGroupBox* half_group_ = nullptr;
    QPushButton* read_ = nullptr;
    QLabel* selected_ = nullptr;
    std::array<QLabel*, kI2CBoxes / kColumns> rows_{};
    std::array<QLineEdit*, kI2CBoxes> boxes_{};
};

}  // namespace

DiagnosticsWindow* OpenI2CDebugWindow(void* parent, I2CDebugModel* model) {
    if (model == nullptr) return nullptr;
    auto* window = new I2CDebugWindow(static_cast<QWidget*>(parent), model);
    window->show();
    return window;
}

}  // namespace quorvex::diagnostics

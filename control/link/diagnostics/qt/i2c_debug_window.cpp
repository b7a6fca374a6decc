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

#include "control/link/diagnostics/qt/diagnostics_windows.h"
#include "control/link/diagnostics/qt/window_lifetime.h"

namespace quorvex::diagnostics {
namespace {

constexpr const char* kDeviceTexts[kI2CDevices] = {"EEPROM", "KS0127", "SAA7113", "DS1306"};
constexpr const char* kHalfTexts[2] = {"00 - 7F", "80 - FF"};
constexpr int kColumns = 16;

class I2CDebugWindow final : public QDialog, public DiagnosticsWindow {
public:
    I2CDebugWindow(QWidget* parent, I2CDebugModel* model) : QDialog(parent), lifetime_(this, model) {
        setWindowTitle("I2C debug window");
        setObjectName("I2CDebugWindow");
        setAttribute(Qt::WA_DeleteOnClose);
        setModal(false);

        auto* layout = new QVBoxLayout(this);
        auto* choices = new QHBoxLayout();
        auto* device_group = new QGroupBox("Device", this);
        auto* device_row = new QHBoxLayout(device_group);
        devices_ = new QButtonGroup(this);
        for (int i = 0; i < kI2CDevices; ++i) {
            auto* radio = new QRadioButton(kDeviceTexts[i], device_group);
            radio->setObjectName(QString("device%1").arg(i));
            devices_->addButton(radio, i);
            device_row->addWidget(radio);
        }
        connect(devices_, &QButtonGroup::idClicked, this, [this](int id) {
            if (auto* m = lifetime_.Model()) m->ChooseDevice(id);
        });
        choices->addWidget(device_group);
        half_group_ = new QGroupBox("Address space", this);
        auto* half_row = new QHBoxLayout(half_group_);
        halves_ = new QButtonGroup(this);
        for (int i = 0; i < 2; ++i) {
            auto* radio = new QRadioButton(kHalfTexts[i], half_group_);
            radio->setObjectName(QString("half%1").arg(i));
            halves_->addButton(radio, i);
            half_row->addWidget(radio);
        }
        connect(halves_, &QButtonGroup::idClicked, this, [this](int id) {
            if (auto* m = lifetime_.Model()) m->SetHalf(id);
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
            edit->setMaxLength(2);
            edit->setFixedWidth(34);
            edit->setAlignment(Qt::AlignCenter);
            edit->installEventFilter(this);
            connect(edit, &QLineEdit::textEdited, this, [this, box](const QString& text) {
                if (auto* m = lifetime_.Model()) m->SetBoxText(box, text.toLatin1().toStdString());
            });
            grid->addWidget(edit, box / kColumns + 1, box % kColumns + 1);
            boxes_[box] = edit;
        }
        layout->addWidget(grid_group);

        selected_ = new QLabel(this);
        selected_->setObjectName("selectedCell");
        layout->addWidget(selected_);

        auto* buttons = new QHBoxLayout();
        auto add = [&](const char* text, const char* name, void (I2CDebugModel::*action)()) {
            auto* button = new QPushButton(text, this);
            button->setObjectName(name);
            connect(button, &QPushButton::clicked, this, [this, action] {
                if (auto* m = lifetime_.Model()) (m->*action)();
            });
            buttons->addWidget(button);
            return button;
        };
        add("Read all", "readAll", &I2CDebugModel::ReadAll);
        read_ = add("Read", "read", &I2CDebugModel::Read);
        add("Write", "write", &I2CDebugModel::Write);
        add("Hex", "hex", &I2CDebugModel::ShowHex);
        add("Symbol", "symbol", &I2CDebugModel::ShowSymbol);
        add("Clear", "clear", &I2CDebugModel::ClearCells);
        buttons->addStretch();
        auto* ok = new QPushButton("OK", this);
        connect(ok, &QPushButton::clicked, this, &QDialog::accept);
        auto* cancel = new QPushButton("Cancel", this);
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        buttons->addWidget(ok);
        buttons->addWidget(cancel);
        layout->addLayout(buttons);

        Refresh();
    }

    // DiagnosticsWindow
    void ContentChanged() override { lifetime_.Post([this] { Refresh(); }); }
    void Raise() override {
        show();
        raise();
        activateWindow();
    }
    void Destroy() override { lifetime_.Destroy(); }

protected:
    void done(int r) override {
        lifetime_.Detach();
        QDialog::done(r);
    }
    void closeEvent(QCloseEvent* event) override {
        lifetime_.Detach();
        QDialog::closeEvent(event);
    }
    // Clicking into a cell's box selects the cell.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusIn) {
            for (int box = 0; box < kI2CBoxes; ++box) {
                if (boxes_[box] != watched) continue;
                if (auto* m = lifetime_.Model()) m->SelectBox(box);
                ShowSelection();
                break;
            }
        }
        return QDialog::eventFilter(watched, event);
    }

private:
    void ShowSelection() {
        if (auto* m = lifetime_.Model())
            selected_->setText("Selected cell: " + QString("%1").arg(m->SelectedCell(), 2, 16, QChar('0')).toUpper());
    }
    void Refresh() {
        I2CDebugModel* m = lifetime_.Model();
        if (m == nullptr) return;
        devices_->button(m->Device())->setChecked(true);
        halves_->button(m->Half())->setChecked(true);
        half_group_->setEnabled(m->CellReadsAllowed());
        read_->setEnabled(m->CellReadsAllowed());
        for (int r = 0; r < kI2CBoxes / kColumns; ++r)
            rows_[r]->setText(QString("%1").arg(m->Half() * kI2CBoxes + r * kColumns, 2, 16, QChar('0')).toUpper());
        for (int box = 0; box < kI2CBoxes; ++box) {
            boxes_[box]->setText(QString::fromLatin1(m->BoxText(box)));
            boxes_[box]->setEnabled(m->Device() != kDeviceDs1306 || box < kDs1306Cells);
        }
        ShowSelection();
    }

    WindowLifetime<I2CDebugModel> lifetime_;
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

/*
 * Builds the widgets of the sensor controls dialog and keeps them in step with a SensorControls
 * core. At construction the core is filled by Open and shown by ShowRows. Edits stay in the
 * widgets until OK, when TakeEdits copies them into the core and Ok writes the record before the
 * accepted callback runs. Cancel or Escape restores the normal levels, while the window's close
 * button restores nothing. The dialog is modeless and deletes itself on close. SensorReport
 * redraws the state buttons from the latest report.
 */
#include "viewer/shell/sensors/sensors_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "viewer/shell/sensors/sensors_panel.h"

namespace quorvex::viewer {
namespace {

constexpr int kLampSize = 16;
// A row's radio array holds the cameras at 0..kCameraCount − 1 and "None" right after them, so
// "None" sits one column past the last camera.
constexpr int kNoneRadio = kCameraCount;  // index of "None" in a row's radios

// Columns run: state, enable, name, the camera radios plus "None", then images, delay and relays.
// With six cameras, images falls at column 3 + 6 + 1 = 10.
enum Column { kColState, kColEnable, kColName, kColFirstCamera, kColImages = kColFirstCamera + kCameraCount + 1,
              kColDelay, kColFirstRelay };

}  // namespace

SensorsDialog::SensorsDialog(QWidget* parent, CCurentSet& set, ViewerState& state, std::function<void()> accepted)
    : QDialog(parent), core_(set, state), accepted_(std::move(accepted)) {
    setObjectName(QStringLiteral("SENSORSCONTROL"));
    setWindowTitle(QStringLiteral("Sensor controls and out alarms"));
    setModal(false);
    // The dialog, with its core rows, is destroyed once it closes, so a caller must not use the
    // pointer after that.
    setAttribute(Qt::WA_DeleteOnClose);

    auto* grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    BuildRows(grid);

    auto* actions = new QHBoxLayout;
    // Each button's object name is its caption, which Button() looks up below. Changing a caption
    // means changing those lookups too. Turning off auto-default leaves Enter to OK.
    for (const char* text : {"Remember current state as normal", "Restore to default", "&Clear"}) {
        auto* button = new QPushButton(QString::fromLatin1(text));
        button->setObjectName(QString::fromLatin1(text));
        button->setAutoDefault(false);
        actions->addWidget(button);
    }
    actions->addStretch();

    auto* timeoutBox = new QGroupBox(QStringLiteral("Relay toggling timeout"));
    auto* timeoutRow = new QHBoxLayout(timeoutBox);
    for (int r = 0; r < kRelayCount; ++r) {
        timeoutRow->addWidget(new QLabel(QStringLiteral("Relay Out #%1").arg(r)));
        auto* list = new QComboBox;
        // The combo index equals the list index, which the core stores as TIMEOUTALARMSINDEX.
        for (const std::string& text : RelayTimeoutTexts()) list->addItem(QString::fromStdString(text));
        timeouts_[static_cast<size_t>(r)] = list;
        timeoutRow->addWidget(list);
    }

    auto* closing = new QHBoxLayout;
    closing->addStretch();
    auto* ok = new QPushButton(QStringLiteral("OK"));
    ok->setObjectName(QStringLiteral("OK"));
    ok->setDefault(true);
    auto* cancel = new QPushButton(QStringLiteral("Cancel"));
    cancel->setObjectName(QStringLiteral("Cancel"));
    cancel->setAutoDefault(false);
    closing->addWidget(ok);
    closing->addWidget(cancel);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(grid);
    layout->addLayout(actions);
    layout->addWidget(timeoutBox);
    layout->addLayout(closing);

    connect(ok, &QPushButton::clicked, this, &SensorsDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &SensorsDialog::reject);
    // After the normal levels change, every state button is redrawn by comparing the live inputs
    // with the new normal levels.
    connect(Button("Remember current state as normal"), &QPushButton::clicked, this, [this] {
        core_.RememberCurrentStateAsNormal();
        for (int i = 0; i < kSensorCount; ++i) ShowState(i, core_.StateAtOpening(i));
    });
    connect(Button("Restore to default"), &QPushButton::clicked, this, [this] {
        core_.RestoreToDefault();
        for (int i = 0; i < kSensorCount; ++i) ShowState(i, core_.StateAtOpening(i));
    });
    // The core and the boxes are cleared together to stay in step. TakeEdits rereads the boxes on
    // OK.
    connect(Button("&Clear"), &QPushButton::clicked, this, [this] {
        core_.ClearRelays();
        for (const RowWidgets& row : rows_)
            for (QCheckBox* box : row.relays) box->setChecked(false);
    });

    // Open must come before ShowRows, which reads the core's rows and time-outs.
    core_.Open();
    ShowRows();
}

void SensorsDialog::BuildRows(QGridLayout* grid) {
    grid->addWidget(new QLabel(QStringLiteral("State")), 0, kColState);
    grid->addWidget(new QLabel(QStringLiteral("Active")), 0, kColEnable);
    grid->addWidget(new QLabel(QStringLiteral("Name")), 0, kColName);
    for (int c = 0; c < kCameraCount; ++c)
        grid->addWidget(new QLabel(QStringLiteral("Cam %1").arg(c + 1)), 0, kColFirstCamera + c, Qt::AlignCenter);
    grid->addWidget(new QLabel(QStringLiteral("None")), 0, kColFirstCamera + kNoneRadio, Qt::AlignCenter);
    grid->addWidget(new QLabel(QStringLiteral("Images")), 0, kColImages);
    grid->addWidget(new QLabel(QStringLiteral("Delay")), 0, kColDelay);
    for (int r = 0; r < kRelayCount; ++r)
        grid->addWidget(new QLabel(QStringLiteral("Out %1").arg(r)), 0, kColFirstRelay + r, Qt::AlignCenter);

    for (int i = 0; i < kSensorCount; ++i) {
        RowWidgets& row = rows_[static_cast<size_t>(i)];
        const int line = i + 1;
        row.state = new QPushButton;
        row.state->setCheckable(true);
        row.state->setFocusPolicy(Qt::NoFocus);
        // It shows the input; it takes no clicks.
        row.state->setAttribute(Qt::WA_TransparentForMouseEvents);
        row.state->setIconSize(QSize(kLampSize, kLampSize));
        grid->addWidget(row.state, line, kColState);

        row.enable = new QCheckBox(QStringLiteral("Digital In %1").arg(i));
        grid->addWidget(row.enable, line, kColEnable);
        row.name = new QLineEdit;
        row.name->setMaxLength(kSensorNameChars);
        row.name->setMinimumWidth(120);
        grid->addWidget(row.name, line, kColName);

        // One exclusive group per row. The ids are the camera numbers 1..kCameraCount, with
        // kNoCameraMarked (0) for "None", so checkedId() yields the value the core stores. It
        // yields −1 when nothing is checked.
        row.cameraGroup = new QButtonGroup(this);
        for (int c = 0; c <= kCameraCount; ++c) {
            auto* radio = new QRadioButton;
            radio->setToolTip(c == kNoneRadio ? QStringLiteral("None") : QStringLiteral("Camera %1").arg(c + 1));
            row.cameras[static_cast<size_t>(c)] = radio;
            row.cameraGroup->addButton(radio, c == kNoneRadio ? kNoCameraMarked : c + 1);
            grid->addWidget(radio, line, kColFirstCamera + c, Qt::AlignCenter);
        }
        for (QSpinBox** field : {&row.images, &row.delay}) {
            *field = new QSpinBox;
            (*field)->setRange(kSensorValueMin, kSensorValueMax);
            (*field)->setDisplayIntegerBase(10);
        }
        grid->addWidget(row.images, line, kColImages);
        grid->addWidget(row.delay, line, kColDelay);
        for (int r = 0; r < kRelayCount; ++r) {
            auto* box = new QCheckBox;
            row.relays[static_cast<size_t>(r)] = box;
            grid->addWidget(box, line, kColFirstRelay + r, Qt::AlignCenter);
        }
        // The row index is captured by value. Toggling updates the core's enabled flag and enables
        // or disables the rest of the row.
        connect(row.enable, &QCheckBox::toggled, this, [this, i](bool on) {
            RowWidgets& r = rows_[static_cast<size_t>(i)];
            core_.Row(i).enabled = on;
            r.name->setEnabled(on);
            for (QRadioButton* radio : r.cameras) radio->setEnabled(on);
            r.images->setEnabled(on);
            r.delay->setEnabled(on);
            for (QCheckBox* box : r.relays) box->setEnabled(on);
        });
    }
}

void SensorsDialog::ShowRows() {
    for (int r = 0; r < kRelayCount; ++r) timeouts_[static_cast<size_t>(r)]->setCurrentIndex(core_.TimeoutIndex(r));
    for (int i = 0; i < kSensorCount; ++i) {
        RowWidgets& widgets = rows_[static_cast<size_t>(i)];
        const SensorRow& row = core_.Row(i);
        // Radios of cameras the search did not find are hidden; the "None" radio is never hidden
        // here.
        for (int c = 1; c <= kCameraCount; ++c) widgets.cameras[static_cast<size_t>(c - 1)]->setVisible(core_.CameraRadioShown(c));
        // A camera whose radio is hidden: no radio of the row is checked, not even "None".
        widgets.cameraGroup->setExclusive(false);
        // An exclusive group will not uncheck its checked button, so exclusivity is lifted while
        // clearing and restored afterwards.
        for (QRadioButton* radio : widgets.cameras) radio->setChecked(false);
        widgets.cameraGroup->setExclusive(true);
        if (row.camera != kHiddenCameraRadio) {
            // Camera 3 checks radio index 2; "None" checks index kCameraCount.
            const int index = row.camera == kNoCameraMarked ? kNoneRadio : row.camera - 1;
            widgets.cameras[static_cast<size_t>(index)]->setChecked(true);
        }
        widgets.images->setValue(row.images);
        widgets.delay->setValue(row.delay);
        for (int r = 0; r < kRelayCount; ++r) widgets.relays[static_cast<size_t>(r)]->setChecked((row.relays >> r) & 1);
        ShowState(i, core_.StateAtOpening(i));
        // Names travel as Latin-1 both ways, matching toLatin1 in TakeEdits.
        widgets.name->setText(QString::fromLatin1(row.name.data(), static_cast<qsizetype>(row.name.size())));
        widgets.enable->setChecked(row.enabled);
        // setChecked emits toggled only on a change, so a row that was already unchecked would
        // otherwise keep its controls enabled.
        emit widgets.enable->toggled(row.enabled);  // the row's controls follow the box
    }
}

void SensorsDialog::ShowState(int input, const StateLook& look) {
    QPushButton* button = rows_[static_cast<size_t>(input)].state;
    button->setChecked(look.alarm);
    // The lamp is drawn at the widget's device pixel ratio and at the button's icon size.
    button->setIcon(QIcon(SensorLamp(look.alarm, kLampSize, devicePixelRatioF())));
    button->setText(QString::fromLatin1(look.label));
}

// Uses the reported alarm bits rather than comparing the inputs with the normal levels.
void SensorsDialog::SensorReport() {
    for (int i = 0; i < kSensorCount; ++i) ShowState(i, core_.StateAfterReport(i));
}

QPushButton* SensorsDialog::Button(const char* name) const {
    return findChild<QPushButton*>(QString::fromLatin1(name));
}

// Until this runs, the core's rows hold what Open read, plus enable toggles and Clear. Everything
// else typed lives only in the widgets.
void SensorsDialog::TakeEdits() {
    for (int r = 0; r < kRelayCount; ++r) core_.TimeoutIndex(r) = timeouts_[static_cast<size_t>(r)]->currentIndex();
    for (int i = 0; i < kSensorCount; ++i) {
        const RowWidgets& widgets = rows_[static_cast<size_t>(i)];
        SensorRow& row = core_.Row(i);
        row.enabled = widgets.enable->isChecked();
        row.name = widgets.name->text().toLatin1().toStdString();
        const int checked = widgets.cameraGroup->checkedId();
        // With no radio checked (a hidden camera), kHiddenCameraRadio is stored, which Ok then
        // saves as no camera.
        row.camera = checked < 0 ? kHiddenCameraRadio : checked;
        row.images = widgets.images->value();
        row.delay = widgets.delay->value();
        row.relays = 0;
        for (int r = 0; r < kRelayCount; ++r)
            if (widgets.relays[static_cast<size_t>(r)]->isChecked()) row.relays |= 1u << r;
    }
}

// Order matters: the edits reach the core, Ok writes the record, and only then does the callback
// run, so it sees the written record before the dialog closes.
void SensorsDialog::accept() {
    TakeEdits();
    core_.Ok();
    if (accepted_) accepted_();
    QDialog::accept();
}

// QDialog also calls reject on Escape, so Escape undoes normal-level changes just as Cancel does.
void SensorsDialog::reject() {
    core_.Cancel();
    QDialog::reject();
}

void SensorsDialog::closeEvent(QCloseEvent* event) {
    // The window's own close button closes without restoring anything: QDialog's own
    // closeEvent would reject() (Cancel) a visible dialog.
    event->accept();
}

}  // namespace quorvex::viewer

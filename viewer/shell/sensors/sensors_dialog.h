#pragma once
// The modeless dialog "SENSORSCONTROL" ("Sensor controls and out alarms") over SensorControls:
// the widgets show the rows and hand every edit to the core. OK writes the settings record and
// reports `accepted` (the main window then sends the rules to the unit); Cancel restores the
// normal levels; closing the window does neither. GUI thread only.
#include <QDialog>
#include <array>
#include <functional>

#include "viewer/shell/sensors/sensor_controls.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGridLayout;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;

namespace quorvex::viewer {

class SensorsDialog : public QDialog {
public:
    // accepted runs after OK has stored the rules, before the dialog goes away.
    SensorsDialog(QWidget* parent, CCurentSet& set, ViewerState& state, std::function<void()> accepted);

    // Message 0x8014: a sensor report came; the state buttons show its alarms.
    void SensorReport();
    SensorControls& Core() { return core_; }

    // Widgets, for tests.
    QPushButton* StateButton(int input) const { return rows_[static_cast<size_t>(input)].state; }
    QCheckBox* EnableBox(int input) const { return rows_[static_cast<size_t>(input)].enable; }
    QLineEdit* NameField(int input) const { return rows_[static_cast<size_t>(input)].name; }
    // camera 1..6, 7 "None"
    QRadioButton* CameraRadio(int input, int camera) const {
        return rows_[static_cast<size_t>(input)].cameras[static_cast<size_t>(camera - 1)];
    }
    QSpinBox* ImagesField(int input) const { return rows_[static_cast<size_t>(input)].images; }
    QSpinBox* DelayField(int input) const { return rows_[static_cast<size_t>(input)].delay; }
    QCheckBox* RelayBox(int input, int relay) const {
        return rows_[static_cast<size_t>(input)].relays[static_cast<size_t>(relay)];
    }
    QComboBox* TimeoutList(int relay) const { return timeouts_[static_cast<size_t>(relay)]; }
    QPushButton* Button(const char* name) const;

protected:
    void closeEvent(QCloseEvent* event) override;
    void reject() override;  // Escape and Cancel
    void accept() override;  // OK

private:
    struct RowWidgets {
        QPushButton* state = nullptr;
        QCheckBox* enable = nullptr;
        QLineEdit* name = nullptr;
        std::array<QRadioButton*, kCameraCount + 1> cameras{};  // the last is "None"
        QButtonGroup* cameraGroup = nullptr;
        QSpinBox* images = nullptr;
        QSpinBox* delay = nullptr;
        std::array<QCheckBox*, kRelayCount> relays{};
    };

    void BuildRows(QGridLayout* grid);
    void ShowRows();
    void ShowState(int input, const StateLook& look);
    void TakeEdits();  // the widgets' values into the core's rows

    SensorControls core_;
    std::function<void()> accepted_;
    std::array<RowWidgets, kSensorCount> rows_{};
    std::array<QComboBox*, kRelayCount> timeouts_{};
};

}  // namespace quorvex::viewer

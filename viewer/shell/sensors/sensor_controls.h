#pragma once
// The "SENSORSCONTROL" dialog without widgets: one row per sensor input (state button, enable
// box with the input's name, camera radios 1..6 and "None", images and delay 1..7, four relay
// boxes), the four relay time-out lists, and what "Remember current state as normal",
// "Restore to default", "&Clear", OK and Cancel do to the settings record. The widgets show
// what this holds and hand every edit to it. GUI thread only.
#include <array>
#include <string>
#include <vector>

#include "viewer/media/curent_set.h"
#include "viewer/shell/viewer_state.h"

namespace quorvex::viewer {

constexpr int kSensorValueMin = 1, kSensorValueMax = 7;  // images per alarm and delay
constexpr int kSensorNameChars = 30;
constexpr int kNoCameraMarked = 0;   // the "None" radio
constexpr int kHiddenCameraRadio = -1;  // the row's camera has no radio shown: none is checked

// The relay toggling time-out list: index → text ("Infinite" first, an empty entry last).
const std::vector<std::string>& RelayTimeoutTexts();

struct SensorRow {
    bool enabled = false;
    std::string name;
    int camera = kNoCameraMarked;  // the checked radio: 1..6, kNoCameraMarked, or kHiddenCameraRadio
    int images = kSensorValueMin;
    int delay = kSensorValueMin;
    unsigned relays = 0;  // bit r: relay box r checked
};

// A state button: pressed with the alarm picture (411) or raised with the normal one (410),
// labelled by the input's level.
struct StateLook {
    bool alarm = false;
    const char* label = "HI";
};

class SensorControls {
public:
    SensorControls(CCurentSet& set, ViewerState& state);

    // Opening: keeps the normal levels for Cancel and fills the rows from the settings.
    void Open();

    SensorRow& Row(int input) { return rows_[static_cast<size_t>(input)]; }
    const SensorRow& Row(int input) const { return rows_[static_cast<size_t>(input)]; }
    // The radio of camera c (1..6) is shown only for a camera the search found.
    bool CameraRadioShown(int camera) const;
    // A row's controls follow its enable box.
    bool RowControlsEnabled(int input) const { return Row(input).enabled; }
    int& TimeoutIndex(int relay) { return timeouts_[static_cast<size_t>(relay)]; }

    // At opening a button compares the input with its normal level; after a sensor report
    // (0x8014) it shows the report's alarm bit.
    StateLook StateAtOpening(int input) const;
    StateLook StateAfterReport(int input) const;

    void RememberCurrentStateAsNormal();
    void RestoreToDefault();
    void ClearRelays();

    // OK: every row and list into the settings record; the caller then sends 0x8014 to the
    // main window (WriteSensorSettings) and closes.
    void Ok();
    // Cancel: normal levels changed while open come back.
    void Cancel();

private:
    CCurentSet& set_;
    ViewerState& state_;
    int32_t keptNormal_ = 0;
    std::array<SensorRow, kSensorCount> rows_{};
    std::array<int, kRelayCount> timeouts_{};
};

}  // namespace quorvex::viewer

#pragma once
// The unit's alarm rules and relays, exchanged through the control: the seven rule arrays of
// the settings record read and written whole, and a relay switched by hand. A refusal shows
// its message through `report` (the main window's error reporter) and keeps the settings and
// relay states in memory as they were edited. Caller's thread (the GUI's).
#include <functional>

#include "control/link/component/iqx30control.h"
#include "viewer/media/curent_set.h"
#include "viewer/shell/viewer_state.h"

namespace quorvex::viewer {

using ControlErrorReporter = std::function<void(int code)>;

// QX_SensorsRelaySettingsGet into the settings record; message 12 on failure.
bool ReadSensorSettings(control::IQX30Control* control, CCurentSet& set, const ControlErrorReporter& report);
// QX_SensorsRelaySettingsSet from the settings record; message 13 on failure.
bool WriteSensorSettings(control::IQX30Control* control, const CCurentSet& set, const ControlErrorReporter& report);
// Relay r flipped, only while streaming; the unit's refusal keeps the old state (message 11).
// Returns the relay byte the four buttons must show afterwards.
int ToggleRelay(control::IQX30Control* control, ViewerState& state, int relay, const ControlErrorReporter& report);

}  // namespace quorvex::viewer

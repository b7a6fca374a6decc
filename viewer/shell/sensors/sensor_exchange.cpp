/*
 * Moves the sensor rule arrays between the settings record and the unit through the control, and
 * flips single relays. Each call passes the record's fields by address or value and treats a
 * nonzero result as a refusal, reporting its message code. A null control returns false and
 * reports nothing. Relay states live in ViewerState and change only after the unit accepts.
 */
#include "viewer/shell/sensors/sensor_exchange.h"

#include "viewer/shell/connection/control_errors.h"

namespace quorvex::viewer {

using control::AddressArg;

bool ReadSensorSettings(control::IQX30Control* control, CCurentSet& set, const ControlErrorReporter& report) {
    if (control == nullptr) return false;
    win::LONG current = 0, result = 0;
    control->QX_SensorsRelaySettingsGet(AddressArg(&set.ENABLESENSORS), AddressArg(&set.DEFSTATESENSORS),
                                        AddressArg(set.CAMCHECK), AddressArg(set.ALARMONSENSOR),
                                        AddressArg(set.SENSOR_DELAY), AddressArg(set.SENSOR_NUMIMAGES),
                                        AddressArg(set.TIMEOUTALARMSINDEX), AddressArg(&current), &result);
    if (result != 0) report(kErrGetSensors);
    return result == 0;
}

bool WriteSensorSettings(control::IQX30Control* control, const CCurentSet& set, const ControlErrorReporter& report) {
    if (control == nullptr) return false;
    win::LONG result = 0;
    control->QX_SensorsRelaySettingsSet(set.ENABLESENSORS, set.DEFSTATESENSORS, AddressArg(set.CAMCHECK),
                                        AddressArg(set.ALARMONSENSOR), AddressArg(set.SENSOR_DELAY),
                                        AddressArg(set.SENSOR_NUMIMAGES), AddressArg(set.TIMEOUTALARMSINDEX),
                                        &result);
    if (result != 0) report(kErrSetSensors);
    return result == 0;
}

int ToggleRelay(control::IQX30Control* control, ViewerState& state, int relay, const ControlErrorReporter& report) {
    // When not streaming, or when the index is outside 0..kRelayCount − 1, nothing is sent and the
    // current states are returned unchanged.
    if (control != nullptr && state.streaming.load() != 0 && relay >= 0 && relay < kRelayCount) {
        // XOR flips just the chosen bit: states 0b0101 with relay 1 give 0b0111.
        const int wanted = state.relayStates.load() ^ (1 << relay);
        win::LONG result = 0;
        control->QX_RelayStateSet(wanted, &result);
        if (result != 0)
            report(kErrRelay);
        else
            state.relayStates.store(wanted);
    }
    // Read after the store, so the caller shows the new state on success and the old one on
    // refusal.
    return state.relayStates.load();
}

}  // namespace quorvex::viewer

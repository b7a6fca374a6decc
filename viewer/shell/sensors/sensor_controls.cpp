/*
 * Holds the sensor dialog's editable copy of the alarm rules. Open copies the settings record into
 * per-input rows and relay time-out indices, the widgets edit those rows, and Ok writes them back
 * clamped and masked. Cancel undoes only changes to the normal levels, which Remember and Restore
 * write into the record at once. The state buttons come from the input and alarm masks in
 * ViewerState. Every change to the record raises refreshSensorMarks. Open must run before rows are
 * read, since rows start from their defaults.
 */
#include "viewer/shell/sensors/sensor_controls.h"

#include <algorithm>
#include <cstring>

#include "viewer/resources/string_table.h"

namespace quorvex::viewer {
namespace {

constexpr int kStringInfinite = 3087;

// Images and delay stay in 1..7 both on reading and on writing, so a stored 0 shows and saves as
// 1, and a stored 12 as 7.
int Clamped(int32_t value) { return std::clamp<int>(value, kSensorValueMin, kSensorValueMax); }

// Bit `input` of the mask picks the label: with inputs 0b0100, input 2 reads "LO" and input 0
// reads "HI".
StateLook LookOf(bool alarm, int inputs, int input) {
    // The unit reports a raised input as 1, which reads "LO" on the panel's wiring.
    return StateLook{alarm, ((inputs >> input) & 1) != 0 ? "LO" : "HI"};
}

}  // namespace

// Built once, on the first call. A list index is what TIMEOUTALARMSINDEX stores, so the order of
// the entries is part of the stored format. The first entry comes from the string table.
const std::vector<std::string>& RelayTimeoutTexts() {
    static const std::vector<std::string> texts = {
        ViewerString(kStringInfinite), "1 sec", "2 sec", "3 sec", "4 sec", "5 sec", "10 sec", "20 sec",
        "30 sec", "1 min", "2 min", "5 min", "10 min", ""};
    return texts;
}

SensorControls::SensorControls(CCurentSet& set, ViewerState& state) : set_(set), state_(state) {}

bool SensorControls::CameraRadioShown(int camera) const {
    return camera >= 1 && camera <= kCameraCount && set_.detectedStandard[camera - 1] != kNoCamera;
}

void SensorControls::Open() {
    keptNormal_ = set_.DEFSTATESENSORS;
    // The last valid index is size − 1. A stored index outside that range is clamped into it
    // before any widget sees it.
    const int lastTimeout = static_cast<int>(RelayTimeoutTexts().size()) - 1;
    for (int r = 0; r < kRelayCount; ++r)
        timeouts_[static_cast<size_t>(r)] = std::clamp<int>(set_.TIMEOUTALARMSINDEX[r], 0, lastTimeout);
    for (int i = 0; i < kSensorCount; ++i) {
        SensorRow& row = Row(i);
        row.enabled = ((set_.ENABLESENSORS >> i) & 1) != 0;
        // strnlen bounds the read to the field, so a name that fills the whole field with no
        // terminator is read without going past it.
        row.name.assign(set_.SENSORSTR[i], strnlen(set_.SENSORSTR[i], sizeof set_.SENSORSTR[i]));
        // Stored numbers outside 1..kCameraCount become "None". A valid camera the search did not
        // find becomes kHiddenCameraRadio, so the dialog checks no radio for that row.
        const int marked = set_.CAMCHECK[i];
        if (marked == kNoCameraMarked || marked < 1 || marked > kCameraCount)
            row.camera = kNoCameraMarked;
        else
            row.camera = CameraRadioShown(marked) ? marked : kHiddenCameraRadio;
        row.images = Clamped(set_.SENSOR_NUMIMAGES[i]);
        row.delay = Clamped(set_.SENSOR_DELAY[i]);
        // Only the low four bits are kept, one per relay box.
        row.relays = static_cast<unsigned>(set_.ALARMONSENSOR[i]) & 0xF;
    }
}

StateLook SensorControls::StateAtOpening(int input) const {
    const int inputs = state_.sensorInputs.load();
    // XOR is 1 exactly where an input differs from its normal level. With inputs 0b01 and normal
    // 0b00, input 0 differs and so shows as alarm.
    const bool normal = ((inputs ^ set_.DEFSTATESENSORS) >> input & 1) == 0;
    return LookOf(!normal, inputs, input);
}

StateLook SensorControls::StateAfterReport(int input) const {
    return LookOf(((state_.alarmMask.load() >> input) & 1) != 0, state_.sensorInputs.load(), input);
}

void SensorControls::RememberCurrentStateAsNormal() {
    // Only the low eight bits of the live input mask become the new normal levels.
    set_.DEFSTATESENSORS = state_.sensorInputs.load() & 0xFF;
    state_.refreshSensorMarks.store(1);
}

void SensorControls::RestoreToDefault() {
    set_.DEFSTATESENSORS = 0;
    state_.refreshSensorMarks.store(1);
}

void SensorControls::ClearRelays() {
    // Only the in-memory rows change; the record keeps its relays until Ok.
    for (SensorRow& row : rows_) row.relays = 0;
}

void SensorControls::Ok() {
    for (int r = 0; r < kRelayCount; ++r) set_.TIMEOUTALARMSINDEX[r] = timeouts_[static_cast<size_t>(r)];
    int32_t enabled = 0;
    for (int i = 0; i < kSensorCount; ++i) {
        const SensorRow& row = Row(i);
        set_.ALARMONSENSOR[i] = static_cast<int32_t>(row.relays & 0xF);
        // A camera whose radio is hidden cannot stay marked: nothing checked stores 0.
        set_.CAMCHECK[i] = row.camera >= 1 && row.camera <= kCameraCount && CameraRadioShown(row.camera)
                               ? row.camera
                               : kNoCameraMarked;
        // The field is zeroed first so a shorter name leaves no bytes of the previous one. At most
        // kSensorNameChars bytes are copied.
        std::memset(set_.SENSORSTR[i], 0, sizeof set_.SENSORSTR[i]);
        std::memcpy(set_.SENSORSTR[i], row.name.data(), std::min<size_t>(row.name.size(), kSensorNameChars));
        // The mask is rebuilt from zero, so a disabled row clears its bit.
        if (row.enabled) enabled |= 1 << i;
        set_.SENSOR_NUMIMAGES[i] = Clamped(row.images);
        set_.SENSOR_DELAY[i] = Clamped(row.delay);
    }
    set_.ENABLESENSORS = enabled;
    state_.refreshSensorMarks.store(1);
}

void SensorControls::Cancel() {
    // Only the normal levels can have reached the record before OK, so only they are put back. The
    // flag is raised only when they really changed.
    if (set_.DEFSTATESENSORS != keptNormal_) {
        set_.DEFSTATESENSORS = keptNormal_;
        state_.refreshSensorMarks.store(1);
    }
}

}  // namespace quorvex::viewer

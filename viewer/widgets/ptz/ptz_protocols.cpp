/*
 * Builds the packets for a camera record according to its model and updates the record to match.
 * Every packet comes from Row, which picks the model's protocol and address and yields an empty
 * packet when the model has none. VISCA models take absolute pan, tilt, zoom and focus values
 * clamped to 0..255. The two hold-to-move models get start and stop packets. Presets live entirely
 * in the record: a name marks a slot as used, beside a packed position and a camera-side number.
 * Callers send the returned packets and store the changed record.
 */
#include "viewer/widgets/ptz/ptz_protocols.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace quorvex::viewer::ptz {

namespace {

// Gathers every identifier field. BuildPacket receives all of them whatever the protocol.
CameraAddress AddressOf(const PtzCameraRecord& r) {
    return {r.address, r.kalatelHundreds, r.kalatelTens, r.kalatelUnits};
}

// One packet of the record's protocol (empty for a camera without one).
Packet Row(const PtzCameraRecord& r, Op op, int argument = 0, std::initializer_list<int> values = {}) {
    const auto protocol = ProtocolOf(ModelOf(r));
    if (!protocol) return {};
    // The initializer list's values are passed on as a span without copying.
    return BuildPacket(*protocol, op, argument, AddressOf(r), std::span(values.begin(), values.size()));
}

// Turns an empty packet into an empty list, so callers never send an empty packet.
Packets Only(Packet p) {
    if (p.empty()) return {};
    return {std::move(p)};
}

Packet ViscaPanTilt(const PtzCameraRecord& r, Model m) {
    // Converts the record's 0..255 pan and tilt through the model's own scaling before building
    // the packet.
    return Row(r, Op::kPanTilt, 0, {ViscaScalingOf(m).pan.Units(r.pan), ViscaScalingOf(m).tilt.Units(r.tilt)});
}
Packet ViscaZoom(const PtzCameraRecord& r, Model m) { return Row(r, Op::kZoomDirect, 0, {ViscaScalingOf(m).zoom.Units(r.zoom)}); }
Packet ViscaFocus(const PtzCameraRecord& r, Model m) {
    return Row(r, Op::kFocusDirect, 0, {ViscaScalingOf(m).focus.Units(r.focus)});
}

// KALATEL sends a diagonal as its horizontal packet, then its vertical one.
constexpr Direction kKalatelParts[kDirectionCount][2] = {
    {Direction::kLeft, Direction::kLeft},   {Direction::kRight, Direction::kRight}, {Direction::kUp, Direction::kUp},
    {Direction::kDown, Direction::kDown},   {Direction::kLeft, Direction::kUp},     {Direction::kRight, Direction::kUp},
    {Direction::kLeft, Direction::kDown},   {Direction::kRight, Direction::kDown},
};

// Zoom and focus steps of the hold-to-move models: a start or stop of plus or minus. PHILIPS
// has one stop for everything.
bool StepIsStart(Step s) { return s == Step::kPlusStart || s == Step::kMinusStart; }
// 0 for plus steps and 1 for minus steps. The value is passed as the packet argument.
int StepSide(Step s) { return s == Step::kPlusStart || s == Step::kPlusStop ? 0 : 1; }

Packets StepPackets(const PtzCameraRecord& r, Step step, Op start, Op stop) {
    if (!HoldsToMove(ModelOf(r))) return {};
    if (StepIsStart(step)) return Only(Row(r, start, StepSide(step)));
    // kTc700 stops with its general stop whichever side was moving. Other models send a stop for
    // that side.
    return Only(ModelOf(r) == Model::kTc700 ? Row(r, Op::kStop) : Row(r, stop, StepSide(step)));
}

int Clamp255(int v) { return std::clamp(v, 0, 255); }

bool ValidSlot(int slot) { return slot >= 0 && slot < kPresetSlots; }
// A slot counts as used only while its first name byte is non-zero. Clearing the name frees the
// slot.
bool SlotUsed(const PtzCameraRecord& r, int slot) { return r.presetNames[slot][0] != '\0'; }

// Whether a preset other than slot already has that camera-side number.
bool NumberTaken(const PtzCameraRecord& r, int slot, int number) {
    // Unused slots are skipped, so numbers left behind by cleared presets can be reused.
    for (int i = 0; i < kPresetSlots; ++i)
        if (i != slot && SlotUsed(r, i) && r.presetNumbers[i] == number) return true;
    return false;
}

}  // namespace

Model ModelOf(const PtzCameraRecord& record) {
    // Model 0 and values at or past kPtzModelCount both read as kNone.
    return record.model > 0 && record.model < kPtzModelCount ? Model(record.model) : Model::kNone;
}

bool IsVisca(Model model) { return model == Model::kEviG20 || model == Model::kEviD30; }
bool HoldsToMove(Model model) { return model == Model::kKalatel || model == Model::kTc700; }

Packets Move(const PtzCameraRecord& record, Direction direction, bool start) {
    const int d = int(direction);
    if (d < 0 || d >= kDirectionCount) return {};
    switch (ModelOf(record)) {
        case Model::kKalatel: {
            const Op op = start ? Op::kMoveStart : Op::kMoveStop;
            // A diagonal gives two packets. Direction 5 sends right and then up. A straight
            // direction lists the same part twice and sends one packet.
            const auto [first, second] = kKalatelParts[d];
            Packets out{Row(record, op, int(first))};
            if (second != first) out.push_back(Row(record, op, int(second)));
            return out;
        }
        // kTc700 passes the direction number itself. Its stop ignores the direction.
        case Model::kTc700: return {start ? Row(record, Op::kMoveStart, d) : Row(record, Op::kStop)};
        default: return {};
    }
}

Packets GoTo(PtzCameraRecord& record, int pan, int tilt) {
    const Model m = ModelOf(record);
    if (!IsVisca(m)) return {};
    // Out-of-range values are clamped, so pan 300 becomes 255. A model that is not VISCA keeps its
    // record unchanged.
    record.pan = Clamp255(pan);
    record.tilt = Clamp255(tilt);
    return {ViscaPanTilt(record, m)};
}

Packets ZoomTo(PtzCameraRecord& record, int zoom) {
    const Model m = ModelOf(record);
    if (!IsVisca(m)) return {};
    record.zoom = Clamp255(zoom);
    return {ViscaZoom(record, m)};
}

Packets ZoomStep(const PtzCameraRecord& record, Step step) {
    return StepPackets(record, step, Op::kZoomStart, Op::kZoomStop);
}

Packets FocusTo(PtzCameraRecord& record, int focus) {
    const Model m = ModelOf(record);
    if (!IsVisca(m)) return {};
    record.focus = Clamp255(focus);
    return {ViscaFocus(record, m)};
}

Packets FocusStep(const PtzCameraRecord& record, Step step) {
    return StepPackets(record, step, Op::kFocusStart, Op::kFocusStop);
}

Packets SetAutoFocus(PtzCameraRecord& record, bool on) {
    // The flag is stored for every model, even one that gets no packets.
    record.autoFocus = on ? 1 : 0;
    const Model m = ModelOf(record);
    if (IsVisca(m)) {
        if (on) return {Row(record, Op::kFocusAuto)};
        // Turning auto focus off also sends the stored focus value, so the lens returns to the
        // strip's setting.
        return {Row(record, Op::kFocusManual), ViscaFocus(record, m)};
    }
    if (m == Model::kKalatel && on) return {Row(record, Op::kAutoFocus)};
    return {};
}

const char* PresetMessage(PresetResult result) {
    switch (result) {
        case PresetResult::kNoName: return "Can't save preset. First specify preset's name.";
        case PresetResult::kNoFreeSlot: return "Can't save more than 10 presets. Clear one and try again.";
        default: return "";
    }
}

PresetResult SavePreset(PtzCameraRecord& record, std::string_view name, int slot, Packets* out, int* slot_used) {
    // The name is checked first, so an empty name fails before any slot search.
    if (name.empty()) return PresetResult::kNoName;
    if (slot < 0) {
        // Slot -1 takes the lowest free slot. With slots 0 and 1 used it picks 2.
        for (int i = 0; i < kPresetSlots && slot < 0; ++i)
            if (!SlotUsed(record, i)) slot = i;
        if (slot < 0) return PresetResult::kNoFreeSlot;
    } else if (!ValidSlot(slot)) {
        return PresetResult::kBadSlot;
    } else if (SlotUsed(record, slot)) {
        return PresetResult::kSlotInUse;
    }
    char(&stored)[kPresetNameBytes] = record.presetNames[slot];
    std::memset(stored, 0, sizeof stored);
    // Copies at most sizeof - 1 bytes into a zero-filled field, so a stored name always ends in a
    // zero.
    std::memcpy(stored, name.data(), std::min(name.size(), sizeof stored - 1));
    // Packs pan, tilt and zoom into one value. Pan 128, tilt 64 and zoom 0 give 128*65536 + 64*256
    // = 8404992.
    record.presetPositions[slot] = record.pan * 65536 + record.tilt * 256 + record.zoom;
    if (slot_used) *slot_used = slot;

    const Model m = ModelOf(record);
    if (HoldsToMove(m)) {
        // The smallest camera-side number no other preset of this camera uses.
        int number = 0;
        while (NumberTaken(record, slot, number)) ++number;
        record.presetNumbers[slot] = uint8_t(number);
        out->push_back(Row(record, Op::kPresetSave, 0, {number}));
    }
    return PresetResult::kOk;
}

PresetResult GoToPreset(PtzCameraRecord& record, int slot, Packets* out) {
    if (!ValidSlot(slot)) return PresetResult::kBadSlot;
    if (!SlotUsed(record, slot)) return PresetResult::kEmptySlot;
    const Model m = ModelOf(record);
    if (IsVisca(m)) {
        const int32_t position = record.presetPositions[slot];
        // Reverses the packing done by SavePreset: the top byte is pan, the middle byte tilt, the
        // low byte zoom.
        record.pan = (position >> 16) & 0xFF;
        record.tilt = (position >> 8) & 0xFF;
        record.zoom = position & 0xFF;
        out->push_back(ViscaPanTilt(record, m));
        out->push_back(ViscaZoom(record, m));
    } else if (HoldsToMove(m)) {
        // Nothing at all for a stored number the camera's packet cannot carry.
        if (Packet p = Row(record, Op::kPresetGo, 0, {record.presetNumbers[slot]}); !p.empty()) out->push_back(std::move(p));
    }
    return PresetResult::kOk;
}

PresetResult ClearPreset(PtzCameraRecord& record, int slot) {
    if (!ValidSlot(slot)) return PresetResult::kBadSlot;
    // Only the name is wiped. The old position and number stay but are ignored, because the slot
    // now reads as unused.
    std::memset(record.presetNames[slot], 0, kPresetNameBytes);
    return PresetResult::kOk;
}

std::string PresetName(const PtzCameraRecord& record, int slot) {
    if (!ValidSlot(slot)) return {};
    const char* name = record.presetNames[slot];
    // strnlen bounds a name that fills its field.
    return std::string(name, strnlen(name, kPresetNameBytes));
}

// A VISCA packet built without any camera address.
Packet SearchPacket() { return BuildPacket(Protocol::kVisca, Op::kAddressSet, 0, {}); }

int SearchCamerasFound(long call_result, const uint8_t answer[kSearchAnswerBytes]) {
    // A failed call counts as no cameras found.
    if (call_result != 0) return 0;
    int c = 0;
    if (answer[0] == 0x88)
        c = answer[1] + answer[2] - 1;
    else if (answer[1] == 0x88)  // the answer came one byte late
        c = answer[2] + answer[3] - 1;
    // The result counts only when the computed value is one of the characters '1' to '6'. For
    // example, a value equal to '4' returns 4.
    return c >= '1' && c <= '6' ? c - '0' : 0;
}

std::string SearchText(int found) {
    // Any count outside 1..6, including 0, reads as "NONE".
    if (found < 1 || found > 6) return "NONE";
    char text[4];
    std::snprintf(text, sizeof text, "%d", found);
    return text;
}

}  // namespace quorvex::viewer::ptz

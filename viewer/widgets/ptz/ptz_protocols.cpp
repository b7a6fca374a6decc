#include "viewer/widgets/ptz/ptz_protocols.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

namespace quorvex::viewer::ptz {

namespace {

// A packet is a fixed byte shape plus fields that codecs fill from the record and the
// command's values, optionally closed by a checksum byte.
enum class Codec : uint8_t {
    kNone,
    kViscaAddress,    // 0x80 + address
    kTc700Address,    // address - 1
    kKalatelId,       // three characters: hundreds, tens, units
    kNibbles,         // value (16-bit) as four low nibbles, most significant first
    kDigit,           // value as one character "0".."9"
    kByte,            // value as is
};

struct Field {
    uint8_t offset = 0;
    Codec codec = Codec::kNone;
    uint8_t value = 0;  // index into the command's values
};

struct Shape {
    std::array<uint8_t, 15> bytes{};
    uint8_t size = 0;
    std::array<Field, 3> fields{};
    bool checksum = false;  // append (sum of the bytes) modulo 128
};

Packet Build(const Shape& shape, const PtzCameraRecord& record, std::initializer_list<int> values = {}) {
    Packet p(shape.bytes.begin(), shape.bytes.begin() + shape.size);
    for (const Field& f : shape.fields) {
        const int v = f.value < values.size() ? values.begin()[f.value] : 0;
        uint8_t* at = p.data() + f.offset;
        switch (f.codec) {
            case Codec::kNone: break;
            case Codec::kViscaAddress: at[0] = uint8_t(0x80 + record.address); break;
            case Codec::kTc700Address: at[0] = uint8_t(record.address - 1); break;
            case Codec::kKalatelId:
                at[0] = uint8_t('0' + record.kalatelHundreds);
                at[1] = uint8_t('0' + record.kalatelTens);
                at[2] = uint8_t('0' + record.kalatelUnits);
                break;
            case Codec::kNibbles: {
                const auto u = uint16_t(v);  // negative positions wrap modulo 65536
                for (int i = 0; i < 4; ++i) at[i] = uint8_t((u >> (12 - 4 * i)) & 0x0F);
                break;
            }
            case Codec::kDigit: at[0] = uint8_t('0' + v); break;
            case Codec::kByte: at[0] = uint8_t(v); break;
        }
    }
    if (shape.checksum) {
        unsigned sum = 0;
        for (uint8_t b : p) sum += b;
        p.push_back(uint8_t(sum % 128));
    }
    return p;
}

// ---- VISCA ----

enum ViscaCommand { kPanTilt, kZoomDirect, kFocusDirect, kFocusAuto, kFocusManual };

constexpr Shape kVisca[] = {
    {{0x80, 0x01, 0x06, 0x02, 0x64, 0x64, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF},
     15,
     {{{0, Codec::kViscaAddress}, {6, Codec::kNibbles, 0}, {10, Codec::kNibbles, 1}}}},
    {{0x80, 0x01, 0x04, 0x47, 0, 0, 0, 0, 0xFF}, 9, {{{0, Codec::kViscaAddress}, {4, Codec::kNibbles, 0}}}},
    {{0x80, 0x01, 0x04, 0x48, 0, 0, 0, 0, 0xFF}, 9, {{{0, Codec::kViscaAddress}, {4, Codec::kNibbles, 0}}}},
    {{0x80, 0x01, 0x04, 0x38, 0x02, 0xFF}, 6, {{{0, Codec::kViscaAddress}}}},
    {{0x80, 0x01, 0x04, 0x38, 0x03, 0xFF}, 6, {{{0, Codec::kViscaAddress}}}},
};

struct Linear {
    int scale;
    int offset;
    int operator()(int v) const { return scale * v + offset; }
};
struct ViscaScaling {
    Linear pan, tilt, zoom, focus;
};
constexpr ViscaScaling kG20{{122, -15576}, {61, -7789}, {163, 0}, {6, 0}};
constexpr ViscaScaling kD30{{6, -880}, {2, -300}, {4, 0}, {144, 4096}};

const ViscaScaling& ScalingOf(Model model) { return model == Model::kEviG20 ? kG20 : kD30; }

Packet ViscaPanTilt(const PtzCameraRecord& r, Model m) {
    return Build(kVisca[kPanTilt], r, {ScalingOf(m).pan(r.pan), ScalingOf(m).tilt(r.tilt)});
}
Packet ViscaZoom(const PtzCameraRecord& r, Model m) { return Build(kVisca[kZoomDirect], r, {ScalingOf(m).zoom(r.zoom)}); }
Packet ViscaFocus(const PtzCameraRecord& r, Model m) {
    return Build(kVisca[kFocusDirect], r, {ScalingOf(m).focus(r.focus)});
}

// ---- KALATEL: c0 c1 c2, the identifier, "~" ----

Shape KalatelShape(const char code[3], bool digit_at_1 = false) {
    Shape s{{uint8_t(code[0]), uint8_t(code[1]), uint8_t(code[2]), 0, 0, 0, '~'}, 7, {{{3, Codec::kKalatelId}}}};
    if (digit_at_1) s.fields[1] = {1, Codec::kDigit, 0};
    return s;
}

// Letters of a direction's packets: the horizontal one first, then the vertical one.
constexpr const char* kKalatelMoves[kDirectionCount] = {"L", "R", "U", "D", "LU", "RU", "LD", "RD"};
constexpr const char* kKalatelZoom[4] = {"00I", "00O", "00i", "00o"};  // by Step
constexpr const char* kKalatelFocus[4] = {"00N", "00F", "00n", "00f"};
constexpr char kKalatelAutoFocus[] = "00*";
constexpr char kKalatelPresetGo[] = "0?E";
constexpr char kKalatelPresetSave[] = "0?Q";

// ---- PHILIPS TC700: 87 00 a 05 37 b5 b6 + checksum; presets 86 00 a 07 op n + checksum ----

struct Tc700Code {
    uint8_t b5, b6;
};
constexpr Tc700Code kTc700Moves[kDirectionCount] = {{0x70, 0x02}, {0x70, 0x01}, {0x70, 0x08}, {0x70, 0x04},
                                                    {0x70, 0x0A}, {0x70, 0x09}, {0x70, 0x06}, {0x70, 0x05}};
constexpr Tc700Code kTc700Zoom[2] = {{0x70, 0x20}, {0x70, 0x10}};   // in, out
constexpr Tc700Code kTc700Focus[2] = {{0x70, 0x40}, {0x71, 0x00}};  // plus, minus
constexpr uint8_t kTc700PresetGo = 0x05;
constexpr uint8_t kTc700PresetSave = 0x04;

Packet Tc700Command(const PtzCameraRecord& r, Tc700Code code, bool start) {
    // A stop is the same packet with the low three bits of b5 cleared and b6 zero.
    if (!start) code = {uint8_t(code.b5 & ~0x07), 0};
    const Shape s{{0x87, 0x00, 0, 0x05, 0x37, code.b5, code.b6}, 7, {{{2, Codec::kTc700Address}}}, true};
    return Build(s, r);
}

Packet Tc700Preset(const PtzCameraRecord& r, uint8_t op, int number) {
    const Shape s{{0x86, 0x00, 0, 0x07, op, 0}, 6, {{{2, Codec::kTc700Address}, {5, Codec::kByte, 0}}}, true};
    return Build(s, r, {number});
}

// Step codes of the hold-to-move models: a start or stop of plus or minus.
bool StepIsStart(Step s) { return s == Step::kPlusStart || s == Step::kMinusStart; }
int StepSide(Step s) { return s == Step::kPlusStart || s == Step::kPlusStop ? 0 : 1; }

Packets StepPackets(const PtzCameraRecord& r, Step step, const char* const kalatel[4], const Tc700Code tc700[2]) {
    switch (ModelOf(r)) {
        case Model::kKalatel: return {Build(KalatelShape(kalatel[int(step)]), r)};
        case Model::kTc700: return {Tc700Command(r, tc700[StepSide(step)], StepIsStart(step))};
        default: return {};
    }
}

int Clamp255(int v) { return std::clamp(v, 0, 255); }

bool ValidSlot(int slot) { return slot >= 0 && slot < kPresetSlots; }
bool SlotUsed(const PtzCameraRecord& r, int slot) { return r.presetNames[slot][0] != '\0'; }

// Whether a preset other than slot already has that camera-side number.
bool NumberTaken(const PtzCameraRecord& r, int slot, int number) {
    for (int i = 0; i < kPresetSlots; ++i)
        if (i != slot && SlotUsed(r, i) && r.presetNumbers[i] == number) return true;
    return false;
}

}  // namespace

Model ModelOf(const PtzCameraRecord& record) {
    return record.model > 0 && record.model < kPtzModelCount ? Model(record.model) : Model::kNone;
}

bool IsVisca(Model model) { return model == Model::kEviG20 || model == Model::kEviD30; }
bool HoldsToMove(Model model) { return model == Model::kKalatel || model == Model::kTc700; }

Packets Move(const PtzCameraRecord& record, Direction direction, bool start) {
    const int d = int(direction);
    if (d < 0 || d >= kDirectionCount) return {};
    switch (ModelOf(record)) {
        case Model::kKalatel: {
            Packets out;
            for (const char* letter = kKalatelMoves[d]; *letter; ++letter) {
                const char code[3] = {'2', '5', char(start ? *letter : *letter + ('a' - 'A'))};
                out.push_back(Build(KalatelShape(code), record));
            }
            return out;
        }
        case Model::kTc700: return {Tc700Command(record, kTc700Moves[d], start)};
        default: return {};
    }
}

Packets GoTo(PtzCameraRecord& record, int pan, int tilt) {
    const Model m = ModelOf(record);
    if (!IsVisca(m)) return {};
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

Packets ZoomStep(const PtzCameraRecord& record, Step step) { return StepPackets(record, step, kKalatelZoom, kTc700Zoom); }

Packets FocusTo(PtzCameraRecord& record, int focus) {
    const Model m = ModelOf(record);
    if (!IsVisca(m)) return {};
    record.focus = Clamp255(focus);
    return {ViscaFocus(record, m)};
}

Packets FocusStep(const PtzCameraRecord& record, Step step) {
    return StepPackets(record, step, kKalatelFocus, kTc700Focus);
}

Packets SetAutoFocus(PtzCameraRecord& record, bool on) {
    record.autoFocus = on ? 1 : 0;
    const Model m = ModelOf(record);
    if (IsVisca(m)) {
        if (on) return {Build(kVisca[kFocusAuto], record)};
        return {Build(kVisca[kFocusManual], record), ViscaFocus(record, m)};
    }
    if (m == Model::kKalatel && on) return {Build(KalatelShape(kKalatelAutoFocus), record)};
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
    if (name.empty()) return PresetResult::kNoName;
    if (slot < 0) {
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
    std::memcpy(stored, name.data(), std::min(name.size(), sizeof stored - 1));
    record.presetPositions[slot] = record.pan * 65536 + record.tilt * 256 + record.zoom;
    if (slot_used) *slot_used = slot;

    const Model m = ModelOf(record);
    if (HoldsToMove(m)) {
        // The smallest camera-side number no other preset of this camera uses.
        int number = 0;
        while (NumberTaken(record, slot, number)) ++number;
        record.presetNumbers[slot] = uint8_t(number);
        out->push_back(m == Model::kKalatel ? Build(KalatelShape(kKalatelPresetSave, true), record, {number})
                                            : Tc700Preset(record, kTc700PresetSave, number));
    }
    return PresetResult::kOk;
}

PresetResult GoToPreset(PtzCameraRecord& record, int slot, Packets* out) {
    if (!ValidSlot(slot)) return PresetResult::kBadSlot;
    if (!SlotUsed(record, slot)) return PresetResult::kEmptySlot;
    const Model m = ModelOf(record);
    if (IsVisca(m)) {
        const int32_t position = record.presetPositions[slot];
        record.pan = (position >> 16) & 0xFF;
        record.tilt = (position >> 8) & 0xFF;
        record.zoom = position & 0xFF;
        out->push_back(ViscaPanTilt(record, m));
        out->push_back(ViscaZoom(record, m));
    } else if (m == Model::kKalatel) {
        out->push_back(Build(KalatelShape(kKalatelPresetGo, true), record, {record.presetNumbers[slot]}));
    } else if (m == Model::kTc700) {
        out->push_back(Tc700Preset(record, kTc700PresetGo, record.presetNumbers[slot]));
    }
    return PresetResult::kOk;
}

PresetResult ClearPreset(PtzCameraRecord& record, int slot) {
    if (!ValidSlot(slot)) return PresetResult::kBadSlot;
    std::memset(record.presetNames[slot], 0, kPresetNameBytes);
    return PresetResult::kOk;
}

std::string PresetName(const PtzCameraRecord& record, int slot) {
    if (!ValidSlot(slot)) return {};
    const char* name = record.presetNames[slot];
    return std::string(name, strnlen(name, kPresetNameBytes));
}

Packet SearchPacket() { return {0x88, 0x30, 0x01, 0xFF}; }

int SearchCamerasFound(long call_result, const uint8_t answer[kSearchAnswerBytes]) {
    if (call_result != 0) return 0;
    int c = 0;
    if (answer[0] == 0x88)
        c = answer[1] + answer[2] - 1;
    else if (answer[1] == 0x88)  // the answer came one byte late
        c = answer[2] + answer[3] - 1;
    return c >= '1' && c <= '6' ? c - '0' : 0;
}

std::string SearchText(int found) {
    if (found < 1 || found > 6) return "NONE";
    char text[4];
    std::snprintf(text, sizeof text, "%d", found);
    return text;
}

}  // namespace quorvex::viewer::ptz

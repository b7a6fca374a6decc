#pragma once
// Pan/tilt/zoom camera commands: the bytes each camera model wants, built from the camera's
// CAM record. Nothing here talks to the unit; callers hand every packet to the control's PTZ
// pass-through in order. A camera without a model (or an unknown one) gets no packets at all.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "viewer/media/curent_set.h"
#include "viewer/widgets/ptz/ptz_layouts.h"

namespace quorvex::viewer::ptz {

// The record's model; kNone for anything out of range.
Model ModelOf(const PtzCameraRecord& record);
bool IsVisca(Model model);
// Models that move while a button is held (start on press, stop on release).
bool HoldsToMove(Model model);

// Zoom and focus steps of the hold-to-move models, numbered as the panel numbers them.
enum class Step : int { kPlusStart = 0, kMinusStart = 1, kPlusStop = 2, kMinusStop = 3 };
// Zoom: plus = in, minus = out. Focus: plus = "focus plus", minus = "focus minus".

using Packets = std::vector<Packet>;

// Start or stop moving in a direction (hold-to-move models; VISCA moves by absolute position).
Packets Move(const PtzCameraRecord& record, Direction direction, bool start);
// Absolute pan/tilt 0..255 (VISCA); stores the position in the record.
Packets GoTo(PtzCameraRecord& record, int pan, int tilt);
// Absolute zoom 0..255 (VISCA); stores it in the record.
Packets ZoomTo(PtzCameraRecord& record, int zoom);
Packets ZoomStep(const PtzCameraRecord& record, Step step);
// Absolute focus 0..255 (VISCA); stores it in the record.
Packets FocusTo(PtzCameraRecord& record, int focus);
Packets FocusStep(const PtzCameraRecord& record, Step step);
// Stores the auto focus flag and sends what the model wants for it.
Packets SetAutoFocus(PtzCameraRecord& record, bool on);

// Presets: 10 slots per camera, a slot is free while its name is empty.
constexpr int kPresetSlots = 10;
constexpr size_t kPresetNameBytes = sizeof(PtzCameraRecord::presetNames[0]);

enum class PresetResult { kOk, kNoName, kNoFreeSlot, kSlotInUse, kEmptySlot, kBadSlot };
// The message the panel shows for a refused save ("" for the others).
const char* PresetMessage(PresetResult result);

// Saves the current position under name in slot (-1: the first free one); *slot_used tells
// which. Names longer than a slot holds are cut.
PresetResult SavePreset(PtzCameraRecord& record, std::string_view name, int slot, Packets* out,
                        int* slot_used = nullptr);
PresetResult GoToPreset(PtzCameraRecord& record, int slot, Packets* out);
PresetResult ClearPreset(PtzCameraRecord& record, int slot);
std::string PresetName(const PtzCameraRecord& record, int slot);

// VISCA camera search: the packet, how many answer bytes to wait for, and the reading of the
// answer (the number of cameras found, 1..6, or 0 for none).
Packet SearchPacket();
constexpr int kSearchAnswerBytes = 4;
int SearchCamerasFound(long call_result, const uint8_t answer[kSearchAnswerBytes]);
// "%d" of the number found, "NONE" for none.
std::string SearchText(int found);

}  // namespace quorvex::viewer::ptz

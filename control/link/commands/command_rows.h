#pragma once
// The regular commands of the unit command set as data: one row per method that is nothing
// but a payload built from its arguments, one framed exchange and a fixed way of judging the
// answer. UnitCommands runs a row with one function; the irregular commands (passwords, line
// speed, stream start and stop, camera search, sensors, clock, snapshot capture, modem and
// call-back settings, PTZ, diagnostics) stay as code beside it.
//
// Rows are constexpr and allocate nothing; kCommandRows[id] is the row of CommandId id.
#include <array>
#include <cstddef>
#include <cstdint>

namespace quorvex::link {

// Result codes of the commands (besides the counts and the SendRequestGetAnswer failures).
enum CommandResult : int32_t {
    kResultDone = 0,
    kResultBlocked = 1,
    kResultRefused = 2,
    kResultMotionRefused = 3,
    kResultOutOfRange = 11,
    kResultBadLength = 12,
};

enum class FieldKind : uint8_t {
    kEnd = 0,  // unused slot
    kConst,    // payload: the byte `value`
    kByte,     // payload: low byte of scalar argument `value`; answer: byte at offset `value`
    kWord,     // payload: scalar argument `value`, 16 bits high byte first; answer: a 16-bit
               // value, high byte first, at offset `value`
    kCameras,  // payload: low bytes of the six entries of camera array argument `value`
};

struct Field {
    FieldKind kind = FieldKind::kEnd;
    uint8_t value = 0;
};

constexpr Field Const(uint8_t byte) { return {FieldKind::kConst, byte}; }
constexpr Field ArgByte(uint8_t index) { return {FieldKind::kByte, index}; }
constexpr Field ArgWord(uint8_t index) { return {FieldKind::kWord, index}; }
constexpr Field ArgCameras(uint8_t index) { return {FieldKind::kCameras, index}; }
constexpr Field AnswerByte(uint8_t offset) { return {FieldKind::kByte, offset}; }
constexpr Field AnswerWord(uint8_t offset) { return {FieldKind::kWord, offset}; }

enum class AnswerKind : uint8_t {
    kNone,      // nothing awaited: the exchange code is the result (0: the packet was written)
    kStatus,    // one status byte: 0x30 is done (0), any other byte the row's refusal code
    kVerdict,   // a status byte judged alone: anything but 0x30, a failed exchange included, is
                // the refusal code with S_FALSE
    kEcho,      // one byte that must equal the payload byte after the code, else the refusal code
    kValue,     // the row's output fields, one per output argument, then 0
};

// The arguments of a row: scalars, camera arrays (six entries) and outputs, each by position.
struct CommandArgs {
    std::array<int32_t, 2> values{};
    std::array<const int32_t*, 2> arrays{};
    std::array<int32_t*, 2> outputs{};
};

struct CommandRow {
    uint8_t id;                    // its index in kCommandRows
    const char* name;              // the method
    uint8_t code;                  // first payload byte
    std::array<Field, 3> payload;  // the bytes after the code
    AnswerKind answer;
    std::array<Field, 2> outputs;  // kValue: where each output argument comes from
    int32_t refused;               // result when the unit refuses
    const char* failure_text;      // when the exchange did not give the count the row needs
    const char* refusal_text;      // when the unit refused (none: no text)
};

// Data bytes the row awaits (0: none).
constexpr int32_t AwaitedBytes(const CommandRow& row) {
    switch (row.answer) {
        case AnswerKind::kNone: return 0;
        case AnswerKind::kValue: {
            int32_t n = 0;
            for (const Field& f : row.outputs) {
                const int32_t end = f.value + (f.kind == FieldKind::kWord ? 2 : 1);
                if (f.kind != FieldKind::kEnd && end > n) n = end;
            }
            return n;
        }
        default: return 1;
    }
}

enum CommandId : uint8_t {
    kCmdStreamSuspend,
    kCmdStreamResume,
    kCmdMotionDetectionStart,
    kCmdMotionDetectionStop,
    kCmdCameraTouringStart,
    kCmdCameraTouringStop,
    kCmdRelayStateSet,
    kCmdRelayStateGet,
    kCmdSetCamBrightness,
    kCmdSetCamContrast,
    kCmdSetCamSaturation,
    kCmdSetCamQuality,
    kCmdSetCamBlockSkipMask,
    kCmdSetCamImageSize,
    kCmdMotionThresholdSet,
    kCmdCyclePrioritySet,
    kCmdSwitchCam,
    kCmdSnapshotDownload,
    kCmdSnapshotDelete,
    kCmdSnapshotClearMem,
    kCmdSnapshotInfoGet,
    kCmdSnapshotPreviewsSend,
    kCmdSnapshotPreviewEnable,
    kCmdSnapshotPreviewDisable,
    kCmdSnapshotPreviewAck,
    kCmdRingCountSet,
    kCmdRingCountGet,
    kCommandRowCount,
};

constexpr std::array<Field, 3> kNoPayload{};
constexpr std::array<Field, 2> kNoOutputs{};

// Argument order is the method's; the payload fields say where each goes on the wire.
inline constexpr CommandRow kCommandRows[] = {
    {kCmdStreamSuspend, "QX_StreamSuspend", 0x05, {Const(0x00)}, AnswerKind::kStatus, kNoOutputs,
     kResultRefused, "QX_StreamSuspend:bad command result!", nullptr},
    {kCmdStreamResume, "QX_StreamResume", 0x05, {Const(0x01)}, AnswerKind::kStatus, kNoOutputs,
     kResultRefused, "QX_StreamResume:bad command result!", nullptr},
    // (priorities, thresholds): the thresholds go first.
    {kCmdMotionDetectionStart, "QX_MotionDetectionStart", 0x06, {Const(0x01), ArgCameras(1), ArgCameras(0)},
     AnswerKind::kVerdict, kNoOutputs, kResultMotionRefused, "QX_MotionDetectionStart:bad command result!",
     nullptr},
    {kCmdMotionDetectionStop, "QX_MotionDetectionStop", 0x06, {Const(0x02), ArgCameras(0)}, AnswerKind::kVerdict,
     kNoOutputs, kResultMotionRefused, "QX_MotionDetectionStop:bad command result!", nullptr},
    // The camera argument of touring start is not sent.
    {kCmdCameraTouringStart, "QX_CameraTouringStart", 0x07, {Const(0x01)}, AnswerKind::kNone, kNoOutputs, 0,
     "QX_CameraTouringStart:bad command result!", nullptr},
    {kCmdCameraTouringStop, "QX_CameraTouringStop", 0x07, {Const(0x00), ArgByte(0)}, AnswerKind::kNone,
     kNoOutputs, 0, "QX_CameraTouringStop:bad command result!", nullptr},
    {kCmdRelayStateSet, "QX_RelayStateSet", 0x0A, {ArgByte(0)}, AnswerKind::kEcho, kNoOutputs, kResultRefused,
     "QX_RelayStateSet:bad command result!", "QX_RelayStateSet:send/received data differs!"},
    {kCmdRelayStateGet, "QX_RelayStateGet", 0x0B, kNoPayload, AnswerKind::kValue, {AnswerByte(0)}, 0,
     "QX_RelayStateGet:bad command result!", nullptr},
    {kCmdSetCamBrightness, "QX_SetCamBrightness", 0x0C, {ArgByte(0), ArgByte(1)}, AnswerKind::kNone,
     kNoOutputs, 0, "QX_SetCamBrightness:bad command result!", nullptr},
    {kCmdSetCamContrast, "QX_SetCamContrast", 0x0D, {ArgByte(0), ArgByte(1)}, AnswerKind::kNone, kNoOutputs, 0,
     "QX_SetCamContrast:bad command result!", nullptr},
    {kCmdSetCamSaturation, "QX_SetCamSaturation", 0x0E, {ArgByte(0), ArgByte(1)}, AnswerKind::kNone,
     kNoOutputs, 0, "QX_SetCamSaturation:bad command result!", nullptr},
    {kCmdSetCamQuality, "QX_SetCamQuality", 0x0F, {ArgByte(0), ArgWord(1)}, AnswerKind::kNone, kNoOutputs, 0,
     "QX_SetCamQuality:bad command result!", nullptr},
    {kCmdSetCamBlockSkipMask, "QX_SetCamBlockSkipMask", 0x10, {ArgByte(0), ArgCameras(0)}, AnswerKind::kNone,
     kNoOutputs, 0, "QX_SetCamBlockSkipMask:bad command result!", nullptr},
    {kCmdSetCamImageSize, "QX_SetCamImageSize", 0x11, {ArgByte(0), ArgWord(1)}, AnswerKind::kNone, kNoOutputs,
     0, "QX_SetCamImageSize:bad command result!", nullptr},
    {kCmdMotionThresholdSet, "QX_MotionThresholdSet", 0x12, {ArgCameras(0)}, AnswerKind::kNone, kNoOutputs, 0,
     "QX_MotionThresholdSet:bad command result!", nullptr},
    {kCmdCyclePrioritySet, "QX_CyclePrioritySet", 0x13, {ArgCameras(0)}, AnswerKind::kStatus, kNoOutputs,
     kResultRefused, "QX_CyclePrioritySet:bad command result!", "QX_CyclePrioritySet:send/received data differs!"},
    {kCmdSwitchCam, "QX_SwitchCam", 0x16, {ArgByte(0)}, AnswerKind::kNone, kNoOutputs, 0,
     "QX_SwitchCam:bad command result!", nullptr},
    {kCmdSnapshotDownload, "QX_SnapshotDownload", 0x1A, {ArgByte(0)}, AnswerKind::kStatus, kNoOutputs,
     kResultOutOfRange, "QX_SnapshotDownload:bad command result!", nullptr},
    {kCmdSnapshotDelete, "QX_SnapshotDelete", 0x1B, {ArgByte(0)}, AnswerKind::kStatus, kNoOutputs,
     kResultOutOfRange, "QX_SnapshotDelete:bad command result!", nullptr},
    {kCmdSnapshotClearMem, "QX_SnapshotClearMem", 0x1C, kNoPayload, AnswerKind::kStatus, kNoOutputs,
     kResultRefused, "QX_SnapshotClearMem:bad command result!", nullptr},
    // (free memory, count): the memory pointer high byte first, then the image count.
    {kCmdSnapshotInfoGet, "QX_SnapshotInfoGet", 0x1D, kNoPayload, AnswerKind::kValue,
     {AnswerWord(0), AnswerByte(2)}, 0, "QX_SnapshotInfoGet:bad command result!", nullptr},
    {kCmdSnapshotPreviewsSend, "QX_SnapshotPreviewsSend", 0x1E, {Const(0x00)}, AnswerKind::kStatus, kNoOutputs,
     kResultRefused, "QX_SnapshotPreviewsSend:bad command result!", nullptr},
    // Enable, disable and acknowledge share one failure text.
    {kCmdSnapshotPreviewEnable, "QX_SnapshotPreviewEnable", 0x1E, {Const(0x01)}, AnswerKind::kStatus,
     kNoOutputs, kResultRefused, "QX_SnapshotPreviewAck:bad command result!", nullptr},
    {kCmdSnapshotPreviewDisable, "QX_SnapshotPreviewDisable", 0x1E, {Const(0x02)}, AnswerKind::kStatus,
     kNoOutputs, kResultRefused, "QX_SnapshotPreviewAck:bad command result!", nullptr},
    {kCmdSnapshotPreviewAck, "QX_SnapshotPreviewAck", 0x1F, {ArgByte(0)}, AnswerKind::kStatus, kNoOutputs,
     kResultRefused, "QX_SnapshotPreviewAck:bad command result!", nullptr},
    {kCmdRingCountSet, "QX_RingCountSet", 0x24, {ArgByte(0)}, AnswerKind::kStatus, kNoOutputs, kResultRefused,
     "QX_RingCountSet:bad command result!", nullptr},
    {kCmdRingCountGet, "QX_RingCountGet", 0x25, kNoPayload, AnswerKind::kValue, {AnswerByte(0)}, 0,
     "QX_RingCountGet:bad command result!", nullptr},
};

static_assert(std::size(kCommandRows) == kCommandRowCount, "one row per CommandId");
static_assert([] {
    for (size_t i = 0; i < std::size(kCommandRows); ++i) {
        if (kCommandRows[i].id != i) return false;
    }
    return true;
}(), "kCommandRows[id] is the row of id");
static_assert([] {
    for (const CommandRow& row : kCommandRows) {
        for (const Field& f : row.payload) {
            if (f.kind != FieldKind::kEnd && f.kind != FieldKind::kConst && f.value >= 2) return false;
        }
        for (const Field& f : row.outputs) {
            if (f.kind == FieldKind::kConst || f.kind == FieldKind::kCameras) return false;
        }
        if (!row.failure_text) return false;
    }
    return true;
}(), "rows name argument slots that CommandArgs has, and outputs that are bytes or words");

}  // namespace quorvex::link

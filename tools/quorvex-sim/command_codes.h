#pragma once
// The command codes the unit answers: the first payload byte of a framed request (echoed in
// its answer) and the first byte of a raw exchange. Named here once, from the unit's side; the
// client keeps its own names, so a wrong code on one side cannot hide behind the other.
#include <cstdint>

namespace quorvex::sim {

// Framed requests.
enum CommandCode : uint8_t {
    kCodePasswordCheck = 0x01,
    kCodePasswordChange = 0x02,
    kCodeLineSpeed = 0x03,
    kCodeStream = 0x04,          // 01 start, 00 stop
    kCodeStreamPause = 0x05,     // 00 suspend, 01 resume
    kCodeMotionDetection = 0x06, // 01 start, 02 stop
    kCodeCameraTouring = 0x07,   // 01 start, 00 stop
    kCodeSensorRulesSet = 0x08,
    kCodeSensorRulesGet = 0x09,
    kCodeRelaySet = 0x0A,
    kCodeRelayGet = 0x0B,
    kCodeBrightness = 0x0C,
    kCodeContrast = 0x0D,
    kCodeSaturation = 0x0E,
    kCodeQuality = 0x0F,
    kCodeBlockSkipMask = 0x10,
    kCodeImageSize = 0x11,
    kCodeMotionThresholds = 0x12,
    kCodeCyclePriorities = 0x13,
    kCodeSearchAll = 0x14,
    kCodeSearchOne = 0x15,
    kCodeSwitchCamera = 0x16,
    kCodeClockSet = 0x17,
    kCodeClockGet = 0x18,
    kCodeSnapshotCapture = 0x19,
    kCodeSnapshotDownload = 0x1A,
    kCodeSnapshotDelete = 0x1B,
    kCodeSnapshotClear = 0x1C,
    kCodeSnapshotInfo = 0x1D,
    kCodePreviews = 0x1E,        // 00 send all, 01 enable, 02 disable
    kCodePreviewAck = 0x1F,
    kCodeModemInitSet = 0x20,
    kCodeModemInitGet = 0x21,
    kCodeCallbackSet = 0x22,
    kCodeCallbackGet = 0x23,
    kCodeRingCountSet = 0x24,
    kCodeRingCountGet = 0x25,
    kCodePtzTransfer = 0x26,
    kCodeMicrocodePage = 0x27,
    kCodeMicrocodeChecksum = 0x28,
    kCodeMicrocodeReprogram = 0x29,
    kCodeUserMemoryWrite = 0x2B,
    kCodeUserMemoryRead = 0x2C,
};

// First bytes of the raw exchanges.
enum RawCode : uint8_t {
    kRawVersionProbe = 'V',
    kRawLegacyPassword = 'P',
    kRawLegacyPageWrite = 'r',
    kRawI2cFrame = 0xD0,
    kRawLegacyReboot = 0xD9,
};

}  // namespace quorvex::sim

#pragma once
// The messages shown when a call on the control fails, by the viewer's error code. In waiting
// mode (the window sits in the tray and nobody watches) some codes write a debug line
// instead of showing a box. Any thread; the box is modal over owner.
#include <cstdint>

#include "platform/win_types.h"

namespace quorvex::viewer {

enum ControlErrorCode : int {
    kErrFlashMemory = 1,
    kErrMotionFrames = 2,
    kErrMotionInterval = 3,
    kErrComportSpeed = 5,
    kErrCallbackNeedsModem = 6,
    kErrDeleteImage = 7,
    kErrPreviews = 8,
    kErrDownloadOne = 9,
    kErrDownloadAll = 10,
    kErrRelay = 11,
    kErrGetSensors = 12,
    kErrSetSensors = 13,
    kErrRenewWindow = 18,
    kErrInitAfterConnect = 19,
    kErrRingCount = 20,
};

struct ControlErrorMessage {
    int code;          // -1: the row for any code not listed
    const char* text;  // may hold one %d: the last connect rate
    const char* caption;
    win::UINT icon;           // MB_ICON...
    const char* waitingLine;  // debug line instead of the box in waiting mode; null: box
};

// The row for code (the "unknown" row for a code not listed).
const ControlErrorMessage& ControlErrorFor(int code);

// Shows the message of code (connect_rate fills its %d), or in waiting mode writes the row's
// debug line when it has one.
void ShowControlError(int code, bool waiting_mode, int32_t connect_rate, void* owner);

}  // namespace quorvex::viewer

#pragma once
// The dialler's fixed tables as data: the telephony error handler's reactions, the pause
// characters of dialling in parts, the call states and the disconnect reasons with the
// client's Status texts, and the line device states that end a call. No state, no allocation.
#include <cstdint>
#include <span>

#include "platform/telephony/tapi.h"
#include "platform/win_types.h"

namespace quorvex::dialler {

using tapi::DWORD;
using tapi::LONG;

// ---- error handler ----
enum class ErrorReaction {
    kRetry,          // success (callers stop before asking)
    kAskTranslate,   // OK opens the telephony location dialog and retries
    kAskRetry,       // Retry retries
    kShutdown,       // shut telephony down, give up
    kShowAndGiveUp,  // the box, then give up
};
struct ErrorRow {
    LONG result;
    ErrorReaction reaction;
    const char* text;  // null: no box
    const char* caption;
    win::UINT type;
};
// The row for a result; null for "anything else" (give up, no box).
const ErrorRow* FindErrorRow(LONG result);

// ---- pause characters ----
struct PauseRow {
    char character;
    DWORD capability;  // the dwDevCapFlags bit that allows it; 0: never allowed
    LONG reveal_error;  // the reply error that tells it is not allowed
    const char* prompt;
};
std::span<const PauseRow> PauseTable();

// ---- call states ----
enum class CallStateAction { kNone, kHangUp, kAnswer, kConnected, kDisconnected };
struct CallStateRow {
    DWORD state;
    const char* status;  // null: no Status event of its own
    LONG code;
    CallStateAction action;
    const char* debug;  // null: none
};
// Null for a state outside the table ("Unhandled LINECALLSTATE message").
const CallStateRow* FindCallState(DWORD state);

// Disconnect reason (dwParam2 of DISCONNECTED) → Status text; code 12 for all of them.
const char* DisconnectText(DWORD mode);
constexpr LONG kDisconnectedCode = 12;

// ---- line device states that end a call ----
struct LineDevStateRow {
    DWORD state;
    const char* text;  // the box, titled "Warning"
};
const LineDevStateRow* FindLineDevState(DWORD state);

// The diagnostic name of a telephony result ("Unknown TAPI line error code: 0x%lx" for one
// outside the table) written into buffer.
const char* LineErrorText(LONG result, char* buffer, size_t size);

}  // namespace quorvex::dialler

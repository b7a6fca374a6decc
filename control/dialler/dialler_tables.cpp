/*
 * Holds the dialler's fixed tables as constant arrays, with the lookups over them: error
 * reactions, pause characters, call states, disconnect reasons and line device states. Each lookup
 * scans its array linearly through FindRow and returns the first row whose key matches exactly, or
 * null, which callers turn into their default handling. DisconnectText and LineErrorText return
 * text directly, falling back to a fixed string or to a string formatted into the caller's buffer.
 */
#include "control/dialler/dialler_tables.h"

#include <cstdio>

#include "platform/ui/message_box.h"

namespace quorvex::dialler {

using namespace tapi;
using win::MB_ICONEXCLAMATION;
using win::MB_ICONSTOP;
using win::MB_OK;
using win::MB_OKCANCEL;
using win::MB_RETRYCANCEL;

namespace {

constexpr const char* kCorruptConfig =
    "Configuration information related to Telephony services appears to be corrupt.\n"
    "This could be the first time you have used the Telephony services.\n"
    "Would you like to configure the Telephony services?";

// Row 0 maps success to kRetry. The success and reinit rows have null texts, so no box is shown
// for them. A result not listed finds no row.
constexpr ErrorRow kErrorRows[] = {
    {0, ErrorReaction::kRetry, nullptr, nullptr, 0},
    {LINEERR_INIFILECORRUPT, ErrorReaction::kAskTranslate, kCorruptConfig, "Warning", MB_OKCANCEL | MB_ICONEXCLAMATION},
    {LINEERR_INVALCARD, ErrorReaction::kAskTranslate, kCorruptConfig, "Warning", MB_OKCANCEL | MB_ICONEXCLAMATION},
    {LINEERR_INVALLOCATION, ErrorReaction::kAskTranslate, kCorruptConfig, "Warning", MB_OKCANCEL | MB_ICONEXCLAMATION},
    {LINEERR_NODRIVER, ErrorReaction::kShowAndGiveUp,
     "One of the components of the Telephony device driver is missing.\n"
     "Use the Control Panel to set up the driver properly.\n",
     "Warning", MB_OK | MB_ICONEXCLAMATION},
    {LINEERR_NOMEM, ErrorReaction::kShowAndGiveUp, "Out of Memory error, canceling action.", "Error",
     MB_OK | MB_ICONSTOP},
    {LINEERR_OPERATIONFAILED, ErrorReaction::kShowAndGiveUp,
     "TAPI Operation Failed for unknown reasons.\n May be modem powered off.", "Error", MB_OK | MB_ICONSTOP},
    {LINEERR_RESOURCEUNAVAIL, ErrorReaction::kAskRetry,
     "A Telephony resource is temporarily unavaiable.\n This could mean a short wait is necessary or \n"
     "that a non-TAPI application is using the line.",
     "Warning", MB_RETRYCANCEL | MB_ICONEXCLAMATION},
    {LINEERR_REINIT, ErrorReaction::kShutdown, nullptr, nullptr, 0},
    {LINEERR_NOMULTIPLEINSTANCE, ErrorReaction::kShowAndGiveUp,
     "You have two copies of the same Telephony driver installed.\n"
     "            Use the Control Panel to remove one of the copies.",
     "Warning", MB_OK | MB_ICONEXCLAMATION},
};

// W and w share the dial-tone bit and error, so a single reveal of that error refuses both.
constexpr PauseRow kPauseRows[] = {
    {'$', LINEDEVCAPFLAGS_DIALBILLING, LINEERR_DIALBILLING, "Wait for the credit card bong tone"},
    {'W', LINEDEVCAPFLAGS_DIALDIALTONE, LINEERR_DIALDIALTONE, "Wait for the second dial tone"},
    {'w', LINEDEVCAPFLAGS_DIALDIALTONE, LINEERR_DIALDIALTONE, "Wait for the second dial tone"},
    {'@', LINEDEVCAPFLAGS_DIALQUIET, LINEERR_DIALQUIET, "Wait for the remote end to answer"},
    {'?', 0, LINEERR_DIALPROMPT, "Press OK when you are ready to continue dialing"},
};

using A = CallStateAction;
// CONNECTED and DISCONNECTED have no text of their own. DISCONNECTED keeps kDisconnectedCode, the
// code paired with every disconnect reason text.
constexpr CallStateRow kCallStates[] = {
    {LINECALLSTATE_IDLE, "Line is idle", 10, A::kHangUp, "Line idle\n"},
    {LINECALLSTATE_OFFERING, "Line OFFERING", 5, A::kAnswer, nullptr},
    {LINECALLSTATE_DIALTONE, "Dial Tone", 4, A::kNone, nullptr},
    {LINECALLSTATE_DIALING, "Dialing Call", 6, A::kNone, nullptr},
    {LINECALLSTATE_RINGBACK, "RingBack", 8, A::kNone, nullptr},
    {LINECALLSTATE_BUSY, "Line is busy", 9, A::kHangUp, "Line busy, shutting down\n"},
    {LINECALLSTATE_SPECIALINFO, "Couldn't dial number", 11, A::kHangUp,
     "Special Info, probably couldn't dial number\n"},
    {LINECALLSTATE_CONNECTED, nullptr, 0, A::kConnected, nullptr},
    {LINECALLSTATE_PROCEEDING, "Call is Proceeding", 7, A::kNone, nullptr},
    {LINECALLSTATE_DISCONNECTED, nullptr, kDisconnectedCode, A::kDisconnected, nullptr},
};

struct DisconnectRow {
    DWORD mode;
    const char* text;
};
// Reasons are matched by equality, so a reason with more than one bit set finds no row and gets
// the fallback text.
constexpr DisconnectRow kDisconnects[] = {
    {0x1, "Remote Party Disconnected"},
    {0x2, "Disconnected: Unknown reason"},
    {0x4, "Remote Party rejected call"},
    {0x8, "Disconnected: Local phone picked up"},
    {0x10, "Disconnected: Forwarded"},
    {0x20, "Disconnected: Busy"},
    {0x40, "Disconnected: No Answer"},
    {0x80, "Disconnected: Bad Address"},
    {0x100, "Disconnected: Unreachable"},
    {0x200, "Disconnected: Congestion"},
    {0x400, "Disconnected: Incompatible"},
    {0x800, "Disconnected: Unavail"},
    {0x1000, "Disconnected: No Dial Tone"},
};

constexpr DWORD kLineDevStateOutOfService = 0x80;
constexpr DWORD kLineDevStateMaintenance = 0x100;
constexpr LineDevStateRow kLineDevStates[] = {
    {LINEDEVSTATE_DISCONNECTED, "Line selected is now disconnected."},
    {kLineDevStateOutOfService, "Line selected is now Out of Service."},
    {kLineDevStateMaintenance, "Line selected is now out for maintenance."},
};

// Linear search over a fixed array, comparing the member named by the pointer-to-member with the
// key. The first match wins, and the result is null when none matches.
template <class Row, size_t N, class Key, class Field>
const Row* FindRow(const Row (&rows)[N], Key key, Field field) {
    for (const Row& row : rows)
        if (row.*field == key) return &row;
    return nullptr;
}

}  // namespace

const ErrorRow* FindErrorRow(LONG result) { return FindRow(kErrorRows, result, &ErrorRow::result); }

// The span views a static array, so it stays valid for the whole run.
std::span<const PauseRow> PauseTable() { return kPauseRows; }

const CallStateRow* FindCallState(DWORD state) { return FindRow(kCallStates, state, &CallStateRow::state); }

// Unlisted reasons, zero included, get the fallback text.
const char* DisconnectText(DWORD mode) {
    const DisconnectRow* row = FindRow(kDisconnects, mode, &DisconnectRow::mode);
    return row != nullptr ? row->text : "Disconnected: LINECALLSTATE; Bad Reason";
}

const LineDevStateRow* FindLineDevState(DWORD state) {
    return FindRow(kLineDevStates, state, &LineDevStateRow::state);
}

// Returns the name when the code is in the named range and its name is not empty. Otherwise it
// formats into buffer and returns that, so the result may point into the caller's buffer.
// 0x80000057, one past the range, yields "Unknown TAPI line error code: 0x80000057". A buffer that
// is too small truncates the text.
const char* LineErrorText(LONG result, char* buffer, size_t size) {
    // The named codes run from 0x80000001 to 0x80000056 (86).
    const auto code = static_cast<DWORD>(result);
    const char* name = code >= 0x80000001u && code <= 0x80000056u ? LineErrorName(result) : "";
    if (name[0] != '\0') return name;
    std::snprintf(buffer, size, "Unknown TAPI line error code: 0x%lx", static_cast<unsigned long>(code));
    return buffer;
}

}  // namespace quorvex::dialler

// The telephony error handler and the diagnostics of steps that give up.
#include <cstring>

#include "control/dialler/dialler.h"
#include "control/dialler/dialler_internal.h"
#include "control/dialler/dialler_tables.h"
#include "platform/debug/debug_output.h"

namespace quorvex::dialler {

// Decides whether the caller should repeat a failed telephony call; true means repeat. Codes
// without a row give up with no box. The location rows retry only after OK and give up on Cancel.
bool Dialler::RetryAfter(LONG result) {
    const ErrorRow* row = FindErrorRow(result);
    if (row == nullptr) return false;
    switch (row->reaction) {
        case ErrorReaction::kRetry:
            return true;
        case ErrorReaction::kAskTranslate:
            if (Box(row->text, row->caption, row->type) != win::IDOK) return false;
            api_->lineTranslateDialog(app_, 0, tapi::kApiVersion, nullptr, nullptr);
            return true;
        case ErrorReaction::kAskRetry:
            return Box(row->text, row->caption, row->type) == win::IDRETRY;
        case ErrorReaction::kShutdown:
            ShutdownTelephony();
            return false;
        case ErrorReaction::kShowAndGiveUp:
            Box(row->text, row->caption, row->type);
            return false;
    }
    return false;
}

// Writes the diagnostic with only the last path component of file, so
// "control/dialler/dialler_dial.cpp" prints as "dialler_dial.cpp".
void Dialler::LineError(const char* operation, LONG result, const char* file, int line) {
    // Holds the unknown-code text: its 32-character prefix, up to 8 hex digits and the terminator
    // fit in 48.
    char unknown[48];
    const char* base = std::strrchr(file, '/');
    debug::Printf("%sTapi Line Error: \"%s\" in File \"%s\", Line %d\r\n", operation,
                  LineErrorText(result, unknown, sizeof unknown), base != nullptr ? base + 1 : file, line);
}

void Dialler::RefuseLine(const char* text, const char* caption) {
    Box(text, caption, kWarningBox);
    HangUp();
}

}  // namespace quorvex::dialler

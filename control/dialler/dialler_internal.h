#pragma once
// Small helpers shared by the dialler's source files.
#include <string>

#include "control/dialler/dialler.h"
#include "platform/ui/message_box.h"

namespace quorvex::dialler {

// The dialler's boxes have no owner window: they come from the control, over whatever is active.
inline int Box(const char* text, const char* caption, win::UINT type) {
    return win::MessageBoxA(nullptr, text, caption, type);
}
constexpr win::UINT kWarningBox = win::MB_OK | win::MB_ICONEXCLAMATION;

constexpr const char* kCommDataModem = "comm/datamodem";
constexpr const char* kApplicationName = "RedoDAD";
// Each retry loop of the error handler gives up after this many retries: a host without a
// user to ask answers its default button, which would retry for ever.
constexpr int kMaxRetries = 20;

template <class Call>
LONG Dialler::WithRetries(Call&& call, std::initializer_list<LONG> pass) {
    for (int attempt = 0;; ++attempt) {
        const LONG result = call();
        if (result == 0) return 0;
        for (const LONG p : pass)
            if (result == p) return result;
        if (attempt >= kMaxRetries || !RetryAfter(result)) return result;
    }
}

}  // namespace quorvex::dialler

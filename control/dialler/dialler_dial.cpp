// Placing a call: the device checks, opening the line, dialling in parts at the pause
// characters the device cannot take.
#include <cstring>
#include <string>
#include <vector>

#include "control/dialler/dialler.h"
#include "control/dialler/dialler_internal.h"
#include "control/dialler/dialler_tables.h"
#include "control/dialler/variable_block.h"
#include "platform/debug/debug_output.h"

namespace quorvex::dialler {

using namespace tapi;

namespace {

// kUnableToUseLine is the caption of most refusals. At the capability checks the roles turn:
// kErrorOnLine stays the text and the missing capability becomes the caption.
constexpr const char* kUnableToUseLine = "Unable to Use Line";
constexpr const char* kErrorOnLine = "Error on Requested line";

// The fixed part of the call parameters as the telephony service lays them out; the
// displayable address follows it.
constexpr DWORD kCallParamsFixedSize = 112;

// Builds the call parameters as one zeroed byte block: the fixed part, then the displayable
// address with its terminator at offset kCallParamsFixedSize. For "Office" the block is 112 + 7 =
// 119 bytes, with dwTotalSize 119 and dwDisplayableAddressSize 7. The vector owns the memory, so
// it must outlive any pointer cast into it.
std::vector<uint8_t> CallParams(const std::string& displayable) {
    std::vector<uint8_t> block(kCallParamsFixedSize + displayable.size() + 1, 0);
    auto* params = reinterpret_cast<LINECALLPARAMS*>(block.data());
    params->dwTotalSize = static_cast<DWORD>(block.size());
    params->dwBearerMode = LINEBEARERMODE_VOICE;
    params->dwMediaMode = LINEMEDIAMODE_DATAMODEM;
    params->dwCallParamFlags = 0x2;  // LINECALLPARAMFLAGS_IDLE
    params->dwAddressMode = 0x1;     // LINEADDRESSMODE_ADDRESSID
    params->dwAddressID = 0;
    params->dwDisplayableAddressSize = static_cast<DWORD>(displayable.size() + 1);
    params->dwDisplayableAddressOffset = kCallParamsFixedSize;
    std::memcpy(block.data() + kCallParamsFixedSize, displayable.c_str(), displayable.size() + 1);
    return block;
}

// True for the dial errors a device gives when it meets a pause character it cannot dial. The test
// treats those errors, billing through quiet, as one contiguous range of codes.
bool RevealsPause(LONG result) { return result >= LINEERR_DIALBILLING && result <= LINEERR_DIALQUIET; }

// Returns the first pause row for a character, or null when none matches.
const PauseRow* PauseFor(char c) {
    for (const PauseRow& row : PauseTable())
        if (row.character == c) return &row;
    return nullptr;
}

}  // namespace

// Checks and opens the selected line for an outgoing data-modem call. Each failure shows its box
// and hangs up before returning false. On success line_, version_ and dev_cap_flags_ are set for
// DialCallInParts.
bool Dialler::PrepareLine() {
    const DWORD device = static_cast<DWORD>(selected_device_);
    // A negative selection means there is no device and is treated like an unsupported version.
    version_ = selected_device_ < 0 ? 0 : NegotiateVersion(device);
    if (version_ == 0) {
        RefuseLine("Line Version unsupported by this software", kUnableToUseLine);
        return false;
    }
    DeviceCaps caps;
    if (!GetDeviceCaps(device, version_, &caps)) {
        RefuseLine(kErrorOnLine, kUnableToUseLine);
        return false;
    }
    struct Required {
        DWORD have, bit;
        const char* caption;
    };
    // Checked in order; the first missing bit decides the message.
    const Required required[] = {
        {caps.bearer_modes, LINEBEARERMODE_VOICE, "The selected line doesn't support VOICE capabilities"},
        {caps.media_modes, LINEMEDIAMODE_DATAMODEM, "The selected line doesn't support DATAMODEM capabilities"},
        {caps.line_features, LINEFEATURE_MAKECALL, "The selected line doesn't support MAKECALL capabilities"},
    };
    for (const Required& r : required) {
        if (!(r.have & r.bit)) {
            RefuseLine(kErrorOnLine, r.caption);
            return false;
        }
    }
    // Kept so that DialCallInParts can tell which pause characters this device refuses.
    dev_cap_flags_ = caps.dev_cap_flags;

    HLINE line = 0;
    // LINEERR_ALLOCATED skips the error handler so that it reaches its own message below. Other
    // errors go through RetryAfter up to kMaxRetries times.
    const LONG opened = WithRetries(
        [&] {
            // This object is passed as the callback instance, so the line's telephony messages can
            // be routed back to it.
            return api_->lineOpen(app_, device, &line, version_, 0, reinterpret_cast<DWORD_PTR>(this),
                                  LINECALLPRIVILEGE_OWNER, LINEMEDIAMODE_DATAMODEM, nullptr);
        },
        {LINEERR_ALLOCATED});
    if (opened != 0) {
        LineError("lineOpen unhandled error: ", opened);
        RefuseLine(opened == LINEERR_ALLOCATED ? "The selected line is already in use by a non-TAPI application"
                                               : kErrorOnLine,
                   kUnableToUseLine);
        return false;
    }
    // Stored only once the open has succeeded.
    line_ = line;
    api_->lineSetStatusMessages(line_, 0xBFFFFF, 0x1FF);

    VariableBlock<LINEADDRESSSTATUS> status(1088);
    const LONG got = WithRetries(
        [&] { return status.Fetch([&](LINEADDRESSSTATUS* s) { return api_->lineGetAddressStatus(line_, 0, s); }); });
    // The line is usable only if address 0 offers MAKECALL. A failed fetch and a missing feature
    // end the same way.
    if (got != 0 || !(status->dwAddressFeatures & LINEADDRFEATURE_MAKECALL)) {
        if (got != 0) LineError("lineGetAddressStatus unhandled error: ", got);
        debug::Output("This line is not available to place a call.\n");
        // Here the hang-up comes before the box, the reverse of RefuseLine's order.
        HangUp();
        Box("Requested line is already in use", kUnableToUseLine, kWarningBox);
        return false;
    }
    return true;
}

// Returns whether a call is in progress. It returns at once if one already is; otherwise it dials
// and returns the flag as any hang-up on the way left it.
bool Dialler::DialCall() {
    if (call_in_progress_) return true;
    if (!InitTelephony() || !CheckDevicesPresent()) return false;
    call_in_progress_ = true;
    host_.DiallerStatusLine(kLineDialling);
    if (!PrepareLine()) return call_in_progress_;
    const std::vector<uint8_t>& config = dial_data_.device_config;
    // An empty stored configuration leaves the device's own settings in place.
    if (!config.empty()) {
        api_->lineSetDevConfig(static_cast<DWORD>(selected_device_), config.data(),
                               static_cast<DWORD>(config.size()), kCommDataModem);
    }
    if (DialCallInParts()) {
        debug::Output("DialCallInParts succeeded.\n");
    } else {
        debug::Output("DialCallInParts failed.\n");
        HangUp();
    }
    return call_in_progress_;
}

bool Dialler::OpenLineOnly() {
    // A repeated request reports whether the line of the call already held is open.
    if (call_in_progress_) return line_ != 0;
    if (!InitTelephony() || !CheckDevicesPresent()) return false;
    // Held open as a call in progress, so that a hang-up or shut-down closes it again.
    call_in_progress_ = true;
    return PrepareLine();
}

// Sends one piece of the number. The first piece makes the call with the parameters; later pieces
// dial on that call. WaitForReply resolves each asynchronous request and returns 1 when it is
// aborted or runs out of time.
LONG Dialler::DialPiece(const std::string& piece, const LINECALLPARAMS* params, bool first) {
    if (!first) return WaitForReply(api_->lineDial(call_, piece.c_str(), 0));
    HCALL call = 0;
    const LONG request = api_->lineMakeCall(line_, &call, piece.c_str(), 0, params);
    // Stored before the wait, so replies and call states that arrive during it refer to this call.
    call_ = call;
    const LONG result = WaitForReply(request);
    // Deallocated only if the handle is still the one made here, since a handler during the wait
    // may have replaced or cleared call_.
    if (result != 0 && call_ != 0 && call_ == call) {
        // A call refused in its reply is idle; a new attempt needs a new call.
        api_->lineDeallocateCall(call_);
        call_ = 0;
    }
    return result;
}

// Dials dialable_ in pieces. Each piece ends before a pause character the device refuses, and
// dialling resumes after it once the call can dial again and the user has confirmed the prompt.
// For "9W5551234" on a device without the dial-tone bit, "9;" goes through lineMakeCall, the
// second-dial-tone prompt shows, then "5551234" goes through lineDial and the method returns true.
bool Dialler::DialCallInParts() {
    VariableBlock<LINEADDRESSCAPS> address(1204);
    const LONG got = WithRetries([&] {
        return address.Fetch([&](LINEADDRESSCAPS* c) {
            return api_->lineGetAddressCaps(app_, static_cast<DWORD>(selected_device_), 0, version_, 0, c);
        });
    });
    if (got != 0) {
        LineError("lineGetAddressCaps unhandled error: ", got);
        return false;
    }
    // Without partial dialling the number can only be sent whole.
    const bool partial_dial = (address->dwAddrCapFlags & LINEADDRCAPFLAGS_PARTIALDIAL) != 0;
    const std::vector<uint8_t> params_block = CallParams(displayable_);
    const auto* params = reinterpret_cast<const LINECALLPARAMS*>(params_block.data());

    std::string refused;  // the pause characters the device cannot take
    for (const PauseRow& row : PauseTable())
        if (!(dev_cap_flags_ & row.capability)) refused += row.character;  // "?" has no bit: never

    const std::string& number = dialable_;
    size_t from = 0;
    bool first = true;
    int revealed = 0;
    do {
        // Index of the next refused character from the current start; npos means the rest goes in
        // one piece.
        const size_t pause = number.find_first_of(refused, from);
        if (pause != std::string::npos && !partial_dial) {
            Box("This line doesn't support partial dialing", "Warning", kWarningBox);
            return false;
        }
        const std::string piece =
            pause == std::string::npos ? number.substr(from) : number.substr(from, pause - from) + ";";
        const LONG result = WithRetries([&] { return DialPiece(piece, params, first); },
                                        {LINEERR_DIALBILLING, LINEERR_DIALDIALTONE, LINEERR_DIALPROMPT,
                                         LINEERR_DIALQUIET, 1});
        // A provider whose flags claim a pause character may still reject it. The characters
        // matching the error join the refused set and the same piece is split again. The counter
        // allows at most as many reveals as there are pause rows, five; after that the error falls
        // through to the unhandled-error path.
        if (RevealsPause(result) && ++revealed <= static_cast<int>(PauseTable().size())) {
            debug::Output("Service Provider incorrectly sets dwDevCapFlags\n");
            for (const PauseRow& row : PauseTable())
                if (row.reveal_error == result) refused += row.character;
            continue;  // split again from the same place
        }
        if (result == 1) {
            debug::Output("While Dialing, WaitForReply aborted.\n");
            return false;
        }
        if (result != 0) {
            LineError(first ? "lineMakeCall unhandled error: " : "lineDial unhandled error: ", result);
            return false;
        }
        first = false;
        if (pause == std::string::npos) return true;
        // The next piece is sent only once the call offers the dial feature again.
        if (!WaitForDialEnabled()) return false;
        // The character at pause always comes from the refused set, which is built only from the
        // pause table, so PauseFor cannot return null here.
        Box(PauseFor(number[pause])->prompt, "Dialing Paused", win::MB_OK | win::MB_ICONINFORMATION);
        from = pause + 1;
    } while (from < number.size() || first);
    return true;
}

// Polls the call status until the dial feature is present, waiting for any call state change
// between polls. A failed fetch, an abort or a timeout returns false.
bool Dialler::WaitForDialEnabled() {
    for (;;) {
        // A fresh block on each pass, so no status from an earlier pass is read.
        VariableBlock<LINECALLSTATUS> status(1060);
        const LONG got = status.Fetch([&](LINECALLSTATUS* s) { return api_->lineGetCallStatus(call_, s); });
        if (got != 0) {
            LineError("lineGetCallStatus unhandled error: ", got);
            return false;
        }
        if (status->dwCallFeatures & LINECALLFEATURE_DIAL) break;
        debug::Output("Waiting for dialing to be enabled.\n");
        // State 0 clears the changed flag and waits for the next change of any kind.
        if (WaitForCallState(0) != kWaitDone) return false;
    }
    debug::Output("Ok to continue dialing.\n");
    return true;
}

}  // namespace quorvex::dialler

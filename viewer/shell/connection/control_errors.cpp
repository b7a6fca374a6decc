/*
 * Maps the viewer's control error codes to message rows and shows them. ControlErrorFor scans the
 * fixed table linearly and falls back to a shared row with code -1 for anything unlisted.
 * ShowControlError takes that row and picks one of two outputs: the row's debug line, when waiting
 * mode is on and the row has one, or the formatted text in a modal OK box with the row's caption
 * and icon.
 */
#include "viewer/shell/connection/control_errors.h"

#include <cstdio>

#include "platform/debug/debug_output.h"
#include "platform/ui/message_box.h"

namespace quorvex::viewer {

namespace {

using win::MB_ICONEXCLAMATION;
using win::MB_ICONSTOP;

// Caption shared by every row except the call-back row, which has its own.
constexpr const char* kInternal = "Internal Error";

// Only three rows carry a waiting-mode debug line: download one, download all and renew window.
// Every other row shows its box even in waiting mode.
constexpr ControlErrorMessage kMessages[] = {
    {kErrFlashMemory, "Failed to flash Quorvex image memory!", kInternal, MB_ICONSTOP, nullptr},
    {kErrMotionFrames, "Failed to set number of motion frames!", kInternal, MB_ICONSTOP, nullptr},
    {kErrMotionInterval, "Failed to set time interval between motion frames!", kInternal, MB_ICONSTOP, nullptr},
    {kErrComportSpeed, "Failed to set comport speed %d!", kInternal, MB_ICONSTOP, nullptr},
    {kErrCallbackNeedsModem, "Callback mode available only with modem connection!", "Function unavailable now",
     MB_ICONEXCLAMATION, nullptr},
    {kErrDeleteImage, "Failed to delete image from Quorvex's memory!", kInternal, MB_ICONSTOP, nullptr},
    {kErrPreviews, "Failed to initiate sending previews!", kInternal, MB_ICONSTOP, nullptr},
    {kErrDownloadOne, "Failed to initiate sending PHOTO file!", kInternal, MB_ICONSTOP,
     "INTERNAL ERROR:Failed to initiate sending PHOTO file!\n"},
    {kErrDownloadAll, "Failed to initiate sending ALL PHOTO IMAGES!", kInternal, MB_ICONSTOP,
     "INTERNAL ERROR:Failed to initiate sending ALL PHOTO IMAGES!\n"},
    {kErrRelay, "Failed to set RELAY OUT state!", kInternal, MB_ICONSTOP, nullptr},
    {kErrGetSensors, "Failed to get sensors settings!", kInternal, MB_ICONSTOP, nullptr},
    {kErrSetSensors, "Failed to set sensor settings!", kInternal, MB_ICONSTOP, nullptr},
    {kErrRenewWindow, "Enabling/disabling renew window failed!", kInternal, MB_ICONSTOP,
     "INTERNAL ERROR:Enabling/disabling renew window failed!!\n"},
    {kErrInitAfterConnect, "Init after connect failed!", kInternal, MB_ICONSTOP, nullptr},
    {kErrRingCount, "Failed to save num of ring count!", kInternal, MB_ICONSTOP, nullptr},
};

// Returned for any code not in the table, for example 4 or 14 to 17. It has no debug line, so it
// always ends in a box.
constexpr ControlErrorMessage kUnknown = {-1, "Unknown internal error occured!", kInternal, MB_ICONSTOP, nullptr};

}  // namespace

const ControlErrorMessage& ControlErrorFor(int code) {
    for (const ControlErrorMessage& m : kMessages)
        if (m.code == code) return m;
    return kUnknown;
}

void ShowControlError(int code, bool waiting_mode, int32_t connect_rate, void* owner) {
    const ControlErrorMessage& m = ControlErrorFor(code);
    if (waiting_mode && m.waitingLine != nullptr) {
        debug::Output(m.waitingLine);
        return;
    }
    char text[128];
    // Only the comport-speed row is used as a format string, filled with the connect rate. Every
    // other text goes through "%s", so a percent sign in it would be printed as is. snprintf
    // truncates anything past 127 characters.
    if (m.code == kErrComportSpeed) std::snprintf(text, sizeof text, m.text, static_cast<int>(connect_rate));
    else std::snprintf(text, sizeof text, "%s", m.text);
    // The row's icon is combined with MB_OK, and the call blocks until the box is closed.
    win::MessageBoxA(owner, text, m.caption, win::MB_OK | m.icon);
}

}  // namespace quorvex::viewer

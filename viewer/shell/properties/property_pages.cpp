/*
 * Holds the rules behind the property sheet's pages, without widgets. The Read functions query the
 * unit through the control and turn its replies into page values, clamped to the controls' ranges.
 * The Apply functions check the edits, send them, and update the settings record. Refusals are
 * reported with message boxes owned by the caller's window. Camera names are read and written in
 * place inside the raw PTZ record bytes of the settings record.
 */
#include "viewer/shell/properties/property_pages.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "control/decoder/picture_texts.h"
#include "platform/ui/message_box.h"
#include "viewer/resources/string_table.h"
#include "viewer/shell/connection/control_errors.h"

namespace quorvex::viewer {

using control::AddressArg;
using win::LONG;

namespace {

// String-table ids for the error texts shown here.
constexpr int kStrTooLong = 3081;
constexpr int kStrTryAgain = 3082;
constexpr int kStrInitTooLong = 3113;
constexpr int kStrInitNotSaved = 3115;
// Sizes of the buffers the control fills with the call-back number and the init string. The reads
// bound strnlen by these sizes, so an unterminated reply stays inside the buffer.
constexpr size_t kNumberBuffer = 64;
constexpr size_t kInitBuffer = 64;

}  // namespace

int RingCountFromText(const std::string& text) {
    // Only the first character counts. For example, "3" gives 3, "0" is clamped to 1, "9" to 4,
    // "12" gives 1, and an empty or non-digit text gives 1.
    if (text.empty() || !std::isdigit(static_cast<unsigned char>(text[0]))) return kRingCountMin;
    return std::clamp(text[0] - '0', kRingCountMin, kRingCountMax);
}

UnitClock UnitClockFromTimer(int seconds, int minutes, int hours, int weekday, int day, int month, int year) {
    // The same century window as the pictures' stamps: the unit keeps the year modulo 100.
    return UnitClock{seconds, minutes, hours, weekday == 7 ? 0 : weekday, day, month, decoder::UnitYear(year)};
}

bool ReadUnitClock(control::IQX30Control* control, UnitClock* clock) {
    if (control == nullptr) return false;
    // When the unit reports failure, the function returns false before touching *clock, so the
    // caller keeps what it had.
    LONG s = 0, mi = 0, h = 0, wd = 0, d = 1, mo = 1, y = 0, result = 0;
    control->QX_TimerGet(AddressArg(&s), AddressArg(&mi), AddressArg(&h), AddressArg(&wd), AddressArg(&d),
                         AddressArg(&mo), AddressArg(&y), &result);
    if (result != 0) return false;
    *clock = UnitClockFromTimer(s, mi, h, wd, d, mo, y);
    return true;
}

bool ReadRingCount(control::IQX30Control* control, int* count) {
    if (control == nullptr) return false;
    LONG value = 0, result = 0;
    control->QX_RingCountGet(AddressArg(&value), &result);
    if (result != 0) return false;
    *count = value;
    return true;
}

void ApplyRingCount(control::IQX30Control* control, CCurentSet& set, int count, void* owner, bool waiting) {
    // An unchanged count sends nothing.
    if (count == set.RINGCOUNT) return;
    // The record is updated before the unit is asked, so it keeps the new count even when the unit
    // refuses or there is no control.
    set.RINGCOUNT = count;
    if (control == nullptr) return;
    LONG result = 0;
    control->QX_RingCountSet(count, &result);
    if (result != 0) ShowControlError(kErrRingCount, waiting, 0, owner);
}

std::string CameraName(const CCurentSet& set, int camera) {
    PtzCameraRecord record;
    // The record is copied out of the raw CAM bytes. strnlen is bounded by 18 because a name of
    // exactly 18 characters has no terminator.
    std::memcpy(&record, set.CAM[camera], sizeof record);
    return std::string(record.description, strnlen(record.description, kCameraNameChars));
}

void SetCameraName(CCurentSet& set, int camera, const std::string& name) {
    PtzCameraRecord record;
    // The whole record is read first, so every field other than the description is written back
    // unchanged. The description is zero-filled, then receives at most 18 bytes; longer names are
    // cut.
    std::memcpy(&record, set.CAM[camera], sizeof record);
    std::memset(record.description, 0, sizeof record.description);
    std::memcpy(record.description, name.data(), std::min(name.size(), kCameraNameChars));
    std::memcpy(set.CAM[camera], &record, sizeof record);
}

CallbackSettings ReadCallbackSettings(control::IQX30Control* control, CCurentSet& set) {
    CallbackSettings read;
    // Without a control, the defaults are returned and the record is left as it was.
    if (control == nullptr) return read;
    LONG attempts = 1, pause = 5, tone = 1, result = 0;
    char number[kNumberBuffer] = {};
    control->QX_CallbackSettingsGet(AddressArg(&attempts), AddressArg(&pause), AddressArg(&tone), AddressArg(number),
                                    &result);
    // The record takes the unit's raw values. Only the returned copy is clamped, so a pause of 90
    // stays 90 in DURATION but shows as 60.
    set.NUMCALLTRY = attempts;
    set.DURATION = pause;
    read.attempts = std::clamp<int>(attempts, kCallAttemptsMin, kCallAttemptsMax);
    read.pause = std::clamp<int>(pause, kCallPauseMin, kCallPauseMax);
    read.tone = tone != 0;
    read.number.assign(number, strnlen(number, sizeof number));
    return read;
}

CallbackApply ApplyCallbackSettings(control::IQX30Control* control, CCurentSet& set, const CallbackSettings& edited,
                                    void* owner) {
    // The number must be at most 15 characters; 16 or more is refused before anything is sent.
    if (edited.number.size() >= kCallbackNumberLimit) {
        win::MessageBoxA(owner, ViewerString(kStrTooLong), ViewerString(kStrError), win::MB_OK);
        return CallbackApply::kTooLong;
    }
    // result starts non-zero, so without a control the outcome is kRefused.
    LONG result = -1;
    if (control != nullptr)
        control->QX_CallbackSettingsSet(edited.attempts & 0xFFFF, edited.pause & 0xFFFF, edited.tone ? 1 : 0,
                                        AddressArg(edited.number.c_str()), &result);
    if (result != 0) {
        win::MessageBoxA(owner, ViewerString(kStrTryAgain), ViewerString(kStrError), win::MB_OK);
        return CallbackApply::kRefused;
    }
    // TELNUMBER's first entry changes only after the unit accepted the settings.
    std::memset(set.TELNUMBER[0], 0, sizeof set.TELNUMBER[0]);
    std::memcpy(set.TELNUMBER[0], edited.number.data(), edited.number.size());
    return CallbackApply::kSaved;
}

ModemInitSettings ReadModemInit(control::IQX30Control* control) {
    ModemInitSettings read;
    if (control == nullptr) return read;
    LONG speed = 9600, cr = 1, lf = 1, result = 0;
    char text[kInitBuffer] = {};
    control->QX_ModemInitStringGet(AddressArg(&speed), AddressArg(&cr), AddressArg(&lf), AddressArg(text), &result);
    read.speed = speed;
    read.carriageReturn = cr != 0;
    read.lineFeed = lf != 0;
    read.text.assign(text, strnlen(text, sizeof text));
    return read;
}

bool ApplyModemInit(control::IQX30Control* control, const ModemInitSettings& edited, void* owner) {
    // Each pass re-checks the same text. A text of 40 or more characters therefore shows the
    // too-long box on each of the two passes without a call, and then the not-saved box.
    for (int attempt = 0; attempt < kInitStringAttempts; ++attempt) {
        if (edited.text.size() >= kInitStringLimit) {
            win::MessageBoxA(owner, ViewerString(kStrInitTooLong), ViewerString(kStrError), win::MB_OK);
            continue;
        }
        // An empty text counts as saved and the unit is not asked.
        if (edited.text.empty()) return true;
        LONG result = -1;
        // result starts at -1, so a missing control counts as a failed attempt.
        if (control != nullptr)
            control->QX_ModemInitStringSet(edited.speed, edited.carriageReturn ? 1 : 0, edited.lineFeed ? 1 : 0,
                                           AddressArg(edited.text.c_str()), &result);
        if (result == 0) return true;
    }
    win::MessageBoxA(owner, ViewerString(kStrInitNotSaved), ViewerString(kStrError), win::MB_OK | win::MB_ICONSTOP);
    return false;
}

}  // namespace quorvex::viewer

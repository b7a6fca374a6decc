#pragma once
// The property sheet's three pages without widgets: what each page reads when it opens and
// what applying it does to the settings record and the unit (ring count, clock, call-back
// settings, modem init string). The Qt pages show these values and hand the edits back.
// GUI thread; the control serialises its requests.
#include <cstdint>
#include <string>

#include "control/link/component/iqx30control.h"
#include "viewer/media/curent_set.h"

namespace quorvex::viewer {

// ---- page 0: image properties ----

constexpr int kRingCountMin = 1, kRingCountMax = 4;
constexpr int kSnapshotQualityMin = 1000, kSnapshotQualityMax = 5000;
constexpr size_t kCameraNameChars = 18;

// The ring count field: its first character; 0 or no digit is 1, above 4 is 4.
int RingCountFromText(const std::string& text);

// The unit's clock as QX_TimerGet reports it, settled: weekday 7 is Sunday (0); the unit keeps
// the year modulo 100 (setting the clock sends it so): below 90 is 2000 + year, else 1900 + year.
struct UnitClock {
    int seconds = 0, minutes = 0, hours = 0, weekday = 0, day = 1, month = 1, year = 2000;
};
UnitClock UnitClockFromTimer(int seconds, int minutes, int hours, int weekday, int day, int month, int year);
// QX_TimerGet; false when the unit did not answer.
bool ReadUnitClock(control::IQX30Control* control, UnitClock* clock);

// QX_RingCountGet; false when it failed (the field stays empty).
bool ReadRingCount(control::IQX30Control* control, int* count);
// Stores a changed ring count and sends it; message 20 when the unit refuses.
void ApplyRingCount(control::IQX30Control* control, CCurentSet& set, int count, void* owner, bool waiting);

// The camera name kept in the camera's PTZ record (up to 18 characters shown and stored).
std::string CameraName(const CCurentSet& set, int camera);
void SetCameraName(CCurentSet& set, int camera, const std::string& name);

// ---- page 1: call-back properties ----

constexpr int kCallAttemptsMin = 1, kCallAttemptsMax = 5;
constexpr int kCallPauseMin = 2, kCallPauseMax = 60;  // minutes
constexpr size_t kCallbackNumberLimit = 16;           // the number must be shorter

struct CallbackSettings {
    int attempts = 1;
    int pause = 5;
    bool tone = true;
    std::string number;
};
// QX_CallbackSettingsGet into NUMCALLTRY and DURATION; the number and tone flag as read.
CallbackSettings ReadCallbackSettings(control::IQX30Control* control, CCurentSet& set);

enum class CallbackApply { kSaved, kTooLong, kRefused };
// The status picture: 244 when saved, 115 otherwise.
constexpr int kBitmapCallbackSaved = 244, kBitmapCallbackFailed = 115;
// Checks the number, sends the settings, and on success stores the number as TELNUMBER's
// first entry. The boxes ("String too long (16 chars max)!", "Try again!") are shown here.
CallbackApply ApplyCallbackSettings(control::IQX30Control* control, CCurentSet& set, const CallbackSettings& edited,
                                    void* owner);

// ---- page 2: modem configuration ----

constexpr size_t kInitStringLimit = 40;  // the text must be shorter
constexpr int kInitStringAttempts = 2;

struct ModemInitSettings {
    int speed = 9600;
    bool carriageReturn = true;
    bool lineFeed = true;
    std::string text;
};
// The speeds of the radios, in their order.
constexpr int kModemSpeeds[] = {115200, 57600, 38400, 19200, 9600};

ModemInitSettings ReadModemInit(control::IQX30Control* control);
// Up to two attempts; an empty text succeeds without a call. True when saved; after two
// failures "Failed to save initstring correctly!" has been shown.
bool ApplyModemInit(control::IQX30Control* control, const ModemInitSettings& edited, void* owner);

}  // namespace quorvex::viewer

#pragma once
// The connection dialog as its widgets see it: every control's state by control id, the
// user's actions, and the two small dialogs' data (dialling locations, the line's extra
// initialisation text).
//
// The model lives in the control library and the widgets in the host program, each with its
// own copy of the platform layers and of the C++ runtime's objects: this face is header-only
// and passes plain types only. Texts handed out stay valid until the next call into the model.
// Widgets read everything back after each action (Revision() tells when something changed on
// its own, e.g. a new line device) and call Idle() regularly so that telephony messages run.
// Everything runs on the thread that opened the dialog.
#include <cstdint>

namespace quorvex::dialler {

// Control ids of the dialog.
enum ConnectionDialogId : int {
    kIdCancel = 2,
    kIdWaitIncomingCall = 202,
    kIdComPortEdit = 307,
    kIdComPortUpDown = 308,
    kIdSpeed = 305,
    kIdCountry = 1000,
    kIdLineList = 1001,
    kIdConfigureLine = 1002,
    kIdDialingProperties = 1003,
    kIdPhoneNumber = 1004,
    kIdConnect = 1005,
    kIdAreaCode = 1006,
    kIdCallingCard = 1007,
    kIdUseCountryAndArea = 1008,
    kIdLocation = 1009,
    kIdCanonicalNumber = 1010,
    kIdDisplayableNumber = 1011,
    kIdDialableNumber = 1012,
    kIdLineIcon = 1022,
    kIdDeleteNumber = 1023,
    kIdModemRadio = 1203,
    kIdComRadio = 1204,
};

// How the dialog ended.
enum ConnectionDialogResult : int32_t {
    kDialogCancelled = 0,  // or the COM port could not be opened
    kDialogModem = 1,      // dialling started, or refused with a message
    kDialogComPort = 2,    // the COM port is open
    kDialogWaitCall = 3,   // wait for the unit's call
};

constexpr int kFirstComPort = 1;
constexpr int kLastComPort = 15;

// Fields of a dialling location in the "Dialing Properties" dialog.
enum LocationField : int {
    kLocationName,
    kLocationCountryRow,  // row in the country list (ItemText(kIdCountry, row))
    kLocationAreaCode,
    kLocationOutsidePrefix,  // dialled first to reach an outside line, e.g. "9,"
    kLocationToneDialing,    // 1 tone, 0 pulse
    kLocationCardRow,        // row in the card list, -1 for no calling card
};

class IConnectionDialogModel {
public:
    // ---- control state ----
    // Lists (kIdLineList, kIdSpeed, kIdCountry, kIdPhoneNumber, kIdLocation).
    virtual int ItemCount(int id) = 0;
    virtual const char* ItemText(int id, int index) = 0;
    virtual int Selection(int id) = 0;  // -1: none
    // Edit fields, editable combos and statics; "" for a control without text.
    virtual const char* Text(int id) = 0;
    virtual bool Enabled(int id) = 0;
    virtual bool Checked(int id) = 0;  // radios and the check box
    virtual int Focus() = 0;           // the control that should have the focus
    virtual uint32_t Revision() = 0;   // changes whenever any state above changed

    // ---- the user's actions ----
    virtual void Select(int id, int index) = 0;
    virtual void SetText(int id, const char* text) = 0;
    virtual void SetChecked(int id, bool checked) = 0;
    virtual void Press(int id) = 0;  // Connect, Cancel, Wait incoming call, Delete Phone Number
    virtual void Idle() = 0;         // runs waiting telephony messages
    virtual bool Ended() = 0;
    virtual int32_t Result() = 0;  // ConnectionDialogResult once ended

    // ---- "Dialing Properties..." ----
    virtual int LocationCount() = 0;
    virtual const char* LocationText(int index, int field) = 0;
    virtual int LocationValue(int index, int field) = 0;
    virtual int CardCount() = 0;
    virtual const char* CardName(int index) = 0;
    // index -1 adds a location. Refreshes the location list and the translated number.
    virtual bool SaveLocation(int index, const char* name, int country_row, const char* area_code,
                              const char* outside_prefix, bool tone_dialing, int card_row) = 0;

    // ---- "Configure Line..." (the selected line's extra modem initialisation text) ----
    virtual const char* LineConfiguration() = 0;
    // Kept for the next call on this line; false when no line is selected or the text is too long.
    virtual bool SetLineConfiguration(const char* text) = 0;

protected:
    ~IConnectionDialogModel() = default;
};

// The host's dialog: shows the model's controls modally over owner (a window of the host, or
// null) until the model has ended, and returns its result (kDialogCancelled when closed
// otherwise).
using HostConnectionDialogFunction = int32_t (*)(void* owner, IConnectionDialogModel* model);

}  // namespace quorvex::dialler

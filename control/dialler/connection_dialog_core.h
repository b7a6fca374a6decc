#pragma once
// ConnectionDialogCore: the logic of the "Establishing connection" dialog without widgets.
// It holds every control's state, fills the lists (line devices, locations, countries, the
// number history DIALNUM1..DIALNUM10 under software\Brennic\Quorvex), composes and translates
// the number, and ends with the user's choice: dialling through the dialler, a direct COM port
// opened through the control, waiting for the unit's call, or nothing.
//
// It reaches the dialler and the control through the two small interfaces below, so tests
// drive it with fakes; translation, locations and countries come from platform/telephony.
// Message boxes go through win::MessageBoxA with the owner given. One thread: the one that
// opened the dialog (telephony messages run there through Idle()).
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "control/dialler/connection_dialog_model.h"
#include "control/dialler/dialler.h"
#include "control/dialler/telephony_api.h"

namespace quorvex::dialler {

// What the dialog needs of the dialler.
class ConnectionDialogDialler {
public:
    virtual ~ConnectionDialogDialler() = default;
    virtual bool InitTelephony() = 0;  // false: no line devices to offer
    virtual HLINEAPP LineApp() = 0;
    virtual TelephonyApi& Api() = 0;
    virtual int DeviceCount() = 0;
    // The line's name, or "Line Unavailable", "Line Unnamed", "Line Name is Empty".
    virtual std::string LineName(int device) = 0;
    virtual LineCheck CheckLine(int device) = 0;  // without dialling and without boxes
    virtual void SelectDevice(int device) = 0;    // -1: refused
    virtual void SetNumbers(const std::string& dialable, const std::string& displayable) = 0;
    // Kept between openings, with the device configuration stored for the next call.
    virtual DialData& DialogData() = 0;
    // The telephony error handler: true to retry the failed call.
    virtual bool RetryAfter(LONG result) = 0;
    virtual bool DialCall() = 0;
    virtual void ShutdownTelephony() = 0;
};

// What the dialog needs of the control: its connection settings and the COM port.
class ConnectionDialogControl {
public:
    virtual ~ConnectionDialogControl() = default;
    virtual bool ModemMode() = 0;
    virtual void SetModemMode(bool modem) = 0;
    virtual int ComPort() = 0;
    virtual void SetComPort(int port) = 0;
    virtual int ComSpeed() = 0;
    virtual void SetComSpeed(int speed) = 0;
    virtual void StatusLine(int func, int state) = 0;
    virtual bool OpenComPort(int port) = 0;  // true when the port is open afterwards
};

constexpr const char* kDialogTitle = "Establishing connection";
constexpr std::array<int, 6> kSpeeds{9600, 14400, 19200, 38400, 57600, 115200};
constexpr int kHistorySize = 10;
constexpr size_t kHistoryValueBytes = 100;  // each DIALNUM value is written with this size

class ConnectionDialogCore final : public IConnectionDialogModel, public DialDialogHooks {
public:
    ConnectionDialogCore(ConnectionDialogDialler& dialler, ConnectionDialogControl& control, void* owner = nullptr);

    // Fills every control for a new opening.
    void Open();
    // After the dialog's window closed: a modem choice starts dialling now; one refused before
    // dialling reports the line as hung up (StatusLine(10, 12)).
    void AfterClose();
    // Telephony notices while the dialog is open (the dialler's hooks).
    void RefreshLocations() override;  // TRANSLATECHANGE
    void RefreshDevices() override;    // LINE_CREATE
    void CancelDialog() override;      // a hang-up while the dialog is open: ends with 0

    // The history as shown in the number list.
    std::vector<std::string> NumberList() const { return Control(kIdPhoneNumber).items; }

    // IConnectionDialogModel
    int ItemCount(int id) override;
    const char* ItemText(int id, int index) override;
    int Selection(int id) override;
    const char* Text(int id) override;
    bool Enabled(int id) override;
    bool Checked(int id) override;
    int Focus() override { return focus_; }
    uint32_t Revision() override { return revision_; }
    void Select(int id, int index) override;
    void SetText(int id, const char* text) override;
    void SetChecked(int id, bool checked) override;
    void Press(int id) override;
    void Idle() override;
    bool Ended() override { return ended_; }
    int32_t Result() override { return result_; }
    int LocationCount() override;
    const char* LocationText(int index, int field) override;
    int LocationValue(int index, int field) override;
    int CardCount() override;
    const char* CardName(int index) override;
    bool SaveLocation(int index, const char* name, int country_row, const char* area_code, const char* outside_prefix,
                      bool tone_dialing, int card_row) override;
    const char* LineConfiguration() override;
    bool SetLineConfiguration(const char* text) override;

private:
    struct ControlState {
        int id = 0;
        std::string text;
        std::vector<std::string> items;
        int selection = -1;
        bool enabled = true;
        bool checked = false;
    };

    ControlState& Control(int id);
    const ControlState& Control(int id) const;
    void Changed() { ++revision_; }
    void End(int32_t result);

    void FillDevices();
    void FillLocations();
    void FillCountries(uint32_t select_country_id);
    void ReadHistory();
    void WriteHistory();
    // Shows the calling card of the selected location.
    void ShowCallingCard();
    void UpdateLocationEnabling();
    void ApplyMode(bool modem, bool opening);
    // Checks the selected device; a failure shows its box (the incompatible one only when not
    // opening), refuses the device and disables what needs a line.
    bool CheckSelectedLine(bool opening);
    std::string CanonicalNumber() const;
    // Translates the canonical number into the hidden fields; false when it failed.
    bool Translate();
    void UpdateConnectEnabling();
    void SelectLocation(int index);
    void ConnectModem();
    void ConnectComPort();
    void DeleteNumber();
    void SelectCountryText(const std::string& text);

    ConnectionDialogDialler& dialler_;
    ConnectionDialogControl& control_;
    void* const owner_;
    std::vector<ControlState> controls_;
    std::vector<tapi::Location> locations_;
    std::vector<tapi::CallingCard> cards_;
    std::vector<uint32_t> country_ids_;  // per row of the country list
    bool translated_ = false;
    bool line_usable_ = false;
    bool dial_pending_ = false;
    bool ended_ = false;
    int32_t result_ = kDialogCancelled;
    int focus_ = kIdPhoneNumber;
    uint32_t revision_ = 1;
    std::string scratch_;  // backs texts handed out that are not stored in a control
};

}  // namespace quorvex::dialler

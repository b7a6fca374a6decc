/*
 * Keeps the state of every control of the connection dialog in plain records and fills them from
 * the dialler, the telephony locations and countries, and the number history in the registry. It
 * then changes those records as the user's actions arrive through the model interface. Open must
 * run first; each later action updates the records, translates the composed number again through
 * lineTranslateAddress and bumps the revision so the view knows to redraw. Enabling follows from
 * three shared flags: the mode radio, whether the selected line passed its check, and whether the
 * last translation succeeded. Connect, Cancel or Wait ends the dialog with a result; after that,
 * actions are ignored and AfterClose starts any pending dial.
 */
#include "control/dialler/connection_dialog_core.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "control/dialler/variable_block.h"
#include "control/link/component/control_settings.h"
#include "platform/debug/debug_output.h"
#include "platform/registry/registry.h"
#include "platform/telephony/message_queue.h"
#include "platform/ui/message_box.h"

namespace quorvex::dialler {

using namespace quorvex::win;

namespace {

constexpr const char* kWarning = "Warning";
constexpr const char* kRegistryClass = "Quorvex";
constexpr DWORD kTranslateOptions = 2;  // LINETRANSLATEOPTION_CANCELCALLWAITING
// Longest text, in characters, that SetLineConfiguration accepts.
constexpr size_t kMaxLineConfiguration = 120;

// One ControlState is made per id here, in this order; Control() searches them linearly, so an id
// not listed has no state of its own.
constexpr int kAllIds[] = {
    kIdCancel,          kIdWaitIncomingCall,  kIdComPortEdit,    kIdComPortUpDown,     kIdSpeed,
    kIdCountry,         kIdLineList,          kIdConfigureLine,  kIdDialingProperties, kIdPhoneNumber,
    kIdConnect,         kIdAreaCode,          kIdCallingCard,    kIdUseCountryAndArea, kIdLocation,
    kIdCanonicalNumber, kIdDisplayableNumber, kIdDialableNumber, kIdLineIcon,          kIdDeleteNumber,
    kIdModemRadio,      kIdComRadio};

// The controls of each connection mode: the other mode disables them.
constexpr int kComControls[] = {kIdComPortEdit, kIdComPortUpDown, kIdSpeed};
constexpr int kModemControls[] = {kIdLineList,          kIdLineIcon, kIdConfigureLine, kIdWaitIncomingCall,
                                  kIdCountry,           kIdAreaCode, kIdPhoneNumber,   kIdDeleteNumber,
                                  kIdUseCountryAndArea, kIdLocation, kIdCallingCard,   kIdDialingProperties};
// Controls that need a usable line, and those that follow the check box.
constexpr int kLineControls[] = {kIdConfigureLine, kIdWaitIncomingCall, kIdDialingProperties};
// Of the modem controls, these are enabled only while the country-and-area check box is checked;
// the dialling properties button is also in kLineControls, so it needs a usable line as well.
constexpr int kDialingRuleControls[] = {kIdCountry, kIdAreaCode, kIdLocation, kIdCallingCard, kIdDialingProperties};

struct LineCheckText {
    LineCheck check;
    const char* text;
};
// LineCheck::kOk has no row, so a passing check never finds a text; CheckSelectedLine shows the
// row that matches a failing check.
constexpr LineCheckText kLineCheckTexts[] = {
    {LineCheck::kIncompatible, "The selected line is incompatible with Quorvex"},
    {LineCheck::kNoVoice, "The selected line doesn't support VOICE capabilities"},
    {LineCheck::kNoDataModem, "The selected line doesn't support DATAMODEM capabilities"},
    {LineCheck::kNoMakeCall, "The selected line doesn't support MAKECALL capabilities"},
    {LineCheck::kInUseNonTapi, "The selected line is already in use by a non-TAPI application"},
    {LineCheck::kInUse, "The selected line is already in use by another application"},
    {LineCheck::kNoCommDevice, "The selected line doesn't support the COMM/DATAMODEM device class"},
};

template <size_t N>
bool Among(const int (&ids)[N], int id) {
    return std::find(std::begin(ids), std::end(ids), id) != std::end(ids);
}

void Warn(void* owner, const char* text) { MessageBoxA(owner, text, kWarning, MB_OK | MB_ICONWARNING); }

// Builds a country row such as "France (33)" from the name and code; snprintf cuts a row longer
// than the 95 characters the buffer holds.
std::string CountryText(const tapi::Country& c) {
    char text[96];
    std::snprintf(text, sizeof text, "%s (%lu)", c.name, static_cast<unsigned long>(c.code));
    return text;
}

// The digits between the last "(" and the ")" after it.
std::string CountryCodeOf(const std::string& country_text) {
    const size_t open = country_text.rfind('(');
    if (open == std::string::npos) return {};
    // If no ")" follows, close is npos and the loop runs to the end of the text; non-digits are
    // skipped, so "Chile (56)" gives "56" and "X (" gives "".
    const size_t close = country_text.find(')', open);
    std::string digits;
    for (size_t i = open + 1; i < std::min(close, country_text.size()); ++i)
        if (country_text[i] >= '0' && country_text[i] <= '9') digits += country_text[i];
    return digits;
}

// A whole decimal number, or fallback.
int ParseInt(const std::string& text, int fallback) {
    if (text.empty()) return fallback;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    // end must reach the terminator, so "3x" or "3 " falls back, as do negatives and values above
    // a billion; that bound also keeps the cast to int in range.
    if (*end != '\0' || value < 0 || value > 1000000000) return fallback;
    return static_cast<int>(value);
}

// Index 0 names DIALNUM1, so the ten history values run from DIALNUM1 to DIALNUM10.
std::string HistoryName(int i) { return "DIALNUM" + std::to_string(i + 1); }

}  // namespace

ConnectionDialogCore::ConnectionDialogCore(ConnectionDialogDialler& dialler, ConnectionDialogControl& control,
                                           void* owner)
    : dialler_(dialler), control_(control), owner_(owner) {
    for (int id : kAllIds) {
        ControlState c;
        c.id = id;
        controls_.push_back(c);
    }
}

ConnectionDialogCore::ControlState& ConnectionDialogCore::Control(int id) {
    for (ControlState& c : controls_)
        if (c.id == id) return c;
    // The shared fallback is reset on every lookup, so an unknown id reads as defaults (enabled,
    // unchecked, selection -1), and anything written to it is lost by the next lookup.
    static ControlState none;  // an unknown id reads as an empty control
    none = ControlState{};
    return none;
}

const ConnectionDialogCore::ControlState& ConnectionDialogCore::Control(int id) const {
    // The const overload reuses the same search, so it may return that same static fallback.
    return const_cast<ConnectionDialogCore*>(this)->Control(id);
}

void ConnectionDialogCore::End(int32_t result) {
    // Once ended, Select, SetText, SetChecked and Press ignore further input, and Result() reports
    // the value given here.
    ended_ = true;
    result_ = result;
    Changed();
}

// ---- opening ----

void ConnectionDialogCore::Open() {
    // Each opening starts unended and cancelled, so a window closed without a choice reports
    // kDialogCancelled.
    ended_ = false;
    dial_pending_ = false;
    result_ = kDialogCancelled;
    dialler_.InitTelephony();
    FillDevices();
    // FillDevices has already read the saved device; the saved configuration is then dropped, so
    // LineConfiguration reads the device's own until the user sets one.
    dialler_.DialogData().device_config.clear();

    DialData& data = dialler_.DialogData();
    // Locations are filled before countries because, without saved data, the current location
    // supplies the country and area code.
    FillLocations();
    // Data saved by an earlier Connect restores the country, area code, number and check box; the
    // country is matched by its list text.
    if (data.valid) {
        FillCountries(0);
        SelectCountryText(data.country_text);
        Control(kIdAreaCode).text = data.area_code;
        Control(kIdPhoneNumber).text = data.number;
        Control(kIdUseCountryAndArea).checked = data.use_country_code;
    } else {
        const int here = Control(kIdLocation).selection;
        uint32_t country = 0;
        if (here >= 0) {
            country = locations_[size_t(here)].country_id;
            Control(kIdAreaCode).text = locations_[size_t(here)].area_code;
        }
        FillCountries(country);
        Control(kIdUseCountryAndArea).checked = false;
    }
    // When DIALNUM1 can be read, ReadHistory makes it the typed number.
    ReadHistory();
    ShowCallingCard();

    const bool modem = control_.ModemMode();
    // opening=true keeps the "incompatible" warning quiet when the line list is first shown.
    ApplyMode(modem, true);

    ControlState& speed = Control(kIdSpeed);
    speed.items.clear();
    for (int s : kSpeeds) speed.items.push_back(std::to_string(s));
    const int stored = control_.ComSpeed();
    const bool listed = std::find(kSpeeds.begin(), kSpeeds.end(), stored) != kSpeeds.end();
    // A stored speed not in kSpeeds shows as the last one, 115200; the selection is the row
    // holding that text.
    speed.text = std::to_string(listed ? stored : kSpeeds.back());
    speed.selection = int(std::find(speed.items.begin(), speed.items.end(), speed.text) - speed.items.begin());
    Control(kIdComPortEdit).text = std::to_string(std::clamp(control_.ComPort(), kFirstComPort, kLastComPort));

    // Focus goes to Connect when a number is already present or COM mode is shown, otherwise to
    // the number field.
    focus_ = (!Control(kIdPhoneNumber).text.empty() || !modem) ? kIdConnect : kIdPhoneNumber;
    Changed();
}

void ConnectionDialogCore::FillDevices() {
    ControlState& list = Control(kIdLineList);
    list.items.clear();
    // A negative device count is treated as no devices.
    const int count = std::max(dialler_.DeviceCount(), 0);
    for (int i = 0; i < count; ++i) list.items.push_back(dialler_.LineName(i));
    const DialData& data = dialler_.DialogData();
    int chosen = -1;
    LineCheck check = LineCheck::kIncompatible;
    // A device saved by an earlier Connect is kept even when its check now fails; line_usable_
    // then stays false.
    if (data.valid && data.device >= 0 && data.device < count) {
        chosen = int(data.device);
        check = dialler_.CheckLine(chosen);
    } else {
        // Otherwise the first device whose check passes is chosen; check holds the result of the
        // last device tried.
        for (int i = 0; i < count && chosen < 0; ++i)
            if ((check = dialler_.CheckLine(i)) == LineCheck::kOk) chosen = i;
        // With no line passing, the first one is shown so that its check can say why.
        if (chosen < 0 && count > 0) chosen = 0, check = dialler_.CheckLine(0);
    }
    list.selection = chosen;
    // With no devices, chosen stays -1 and SelectDevice(-1) refuses any device.
    line_usable_ = chosen >= 0 && check == LineCheck::kOk;
    dialler_.SelectDevice(chosen);
}

void ConnectionDialogCore::FillLocations() {
    locations_ = tapi::Locations();
    cards_ = tapi::CallingCards();
    ControlState& list = Control(kIdLocation);
    list.items.clear();
    list.selection = -1;
    // The selection marks the current location and stays -1 when no location has that id.
    const DWORD current = tapi::CurrentLocationId();
    for (const tapi::Location& l : locations_) {
        if (l.id == current) list.selection = int(list.items.size());
        list.items.push_back(l.name);
    }
}

void ConnectionDialogCore::FillCountries(uint32_t select_country_id) {
    ControlState& list = Control(kIdCountry);
    list.items.clear();
    country_ids_.clear();
    list.selection = -1;
    for (const tapi::Country& c : tapi::Countries()) {
        // The selection stays -1 when no country has the id, for example id 0 when no location was
        // selected.
        if (c.id == select_country_id) list.selection = int(list.items.size());
        list.items.push_back(CountryText(c));
        // country_ids_ runs parallel to the rows, so a row index maps back to its country id.
        country_ids_.push_back(c.id);
    }
}

void ConnectionDialogCore::SelectCountryText(const std::string& text) {
    ControlState& list = Control(kIdCountry);
    const auto it = std::find(list.items.begin(), list.items.end(), text);
    // The text must match a row exactly, as composed by CountryText; otherwise no country is
    // selected.
    list.selection = it == list.items.end() ? -1 : int(it - list.items.begin());
}

void ConnectionDialogCore::ShowCallingCard() {
    const int here = Control(kIdLocation).selection;
    std::string name = "None";
    if (here >= 0) {
        // If several cards share the preferred id, the last one wins; no match, or no selected
        // location, shows "None".
        for (const tapi::CallingCard& card : cards_)
            if (card.id == locations_[size_t(here)].preferred_card) name = card.name;
    }
    Control(kIdCallingCard).text = "Calling Card: " + name;
}

// ---- the number history ----

void ConnectionDialogCore::ReadHistory() {
    ControlState& numbers = Control(kIdPhoneNumber);
    numbers.items.clear();
    HKEY key = nullptr;
    // Without the key the list stays empty and the typed number is left unchanged.
    if (RegOpenKeyExA(HKEY_CURRENT_USER, control::kSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
    bool empty_listed = false;
    for (int i = 0; i < kHistorySize; ++i) {
        // The buffer is zeroed and one byte larger than the size passed, so a value filling all
        // 100 bytes without a terminator still ends.
        char value[kHistoryValueBytes + 1] = {};
        DWORD size = kHistoryValueBytes, type = 0;
        // Missing values and values of another type are skipped and leave no gap in the list.
        if (RegQueryValueExA(key, HistoryName(i).c_str(), nullptr, &type, reinterpret_cast<BYTE*>(value), &size) !=
                ERROR_SUCCESS ||
            type != REG_SZ)
            continue;
        const std::string number(value);
        // The first value becomes the typed number even when it is empty.
        if (i == 0) numbers.text = number;
        // Only the first empty value is listed, so the history holds at most one blank row.
        if (number.empty()) {
            if (empty_listed) continue;
            empty_listed = true;
        }
        numbers.items.push_back(number);
    }
    RegCloseKey(key);
}

void ConnectionDialogCore::WriteHistory() {
    HKEY key = nullptr;
    // Creates the key when it is absent; on failure the code only logs, and the history stays in
    // memory.
    if (RegCreateKeyExA(HKEY_CURRENT_USER, control::kSettingsKey, 0, kRegistryClass, REG_OPTION_NON_VOLATILE,
                        KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS) {
        debug::Printf("Unable to store the phone number history\n");
        return;
    }
    const std::vector<std::string>& numbers = Control(kIdPhoneNumber).items;
    RegistryBatch batch(key);
    // All ten values are written every time: rows past the end of the list are written empty, and
    // rows past the tenth are not stored.
    for (int i = 0; i < kHistorySize; ++i) {
        // A fixed-size value, always zero-terminated: a longer number is cut.
        char value[kHistoryValueBytes] = {};
        if (size_t(i) < numbers.size())
            std::memcpy(value, numbers[size_t(i)].data(), std::min(numbers[size_t(i)].size(), sizeof value - 1));
        RegSetValueExA(key, HistoryName(i).c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value), sizeof value);
    }
    // Commit runs only after every value has been set.
    batch.Commit();
    RegCloseKey(key);
}

void ConnectionDialogCore::DeleteNumber() {
    ControlState& numbers = Control(kIdPhoneNumber);
    // Only the first row that exactly matches the typed text is removed; the text is cleared even
    // when no row matched.
    const auto it = std::find(numbers.items.begin(), numbers.items.end(), numbers.text);
    if (it != numbers.items.end()) numbers.items.erase(it);
    numbers.text.clear();
    numbers.selection = -1;
    // The history is rewritten at once, so the deletion holds even if the dialog is then
    // cancelled.
    WriteHistory();
    Translate();
    Changed();
}

// ---- mode, line check and enabling ----

void ConnectionDialogCore::ApplyMode(bool modem, bool opening) {
    Control(kIdModemRadio).checked = modem;
    Control(kIdComRadio).checked = !modem;
    // Both modes' controls follow the radios first; UpdateLocationEnabling then narrows the modem
    // ones.
    for (int id : kComControls) Control(id).enabled = !modem;
    for (int id : kModemControls) Control(id).enabled = modem;
    if (modem) {
        // The line is checked only in modem mode; in COM mode line_usable_ keeps its last value,
        // but all modem controls are off anyway.
        CheckSelectedLine(opening);
    }
    UpdateLocationEnabling();
    Translate();
}

bool ConnectionDialogCore::CheckSelectedLine(bool opening) {
    const int device = Control(kIdLineList).selection;
    // No selection counts as incompatible.
    const LineCheck check = device < 0 ? LineCheck::kIncompatible : dialler_.CheckLine(device);
    line_usable_ = check == LineCheck::kOk;
    if (!line_usable_) {
        for (const LineCheckText& row : kLineCheckTexts)
            if (row.check == check && device >= 0 && !(opening && check == LineCheck::kIncompatible))
                Warn(owner_, row.text);
        // A refused line is deselected both here and in the dialler, which disables Connect in
        // modem mode.
        Control(kIdLineList).selection = -1;
        dialler_.SelectDevice(-1);
    }
    UpdateLocationEnabling();
    Changed();
    return line_usable_;
}

void ConnectionDialogCore::UpdateLocationEnabling() {
    const bool modem = Control(kIdModemRadio).checked;
    const bool rules = Control(kIdUseCountryAndArea).checked;
    for (int id : kModemControls) {
        bool on = modem;
        // The dialling properties button is on both lists, so it needs a usable line and the check
        // box.
        if (Among(kLineControls, id)) on = on && line_usable_;
        if (Among(kDialingRuleControls, id)) on = on && rules;
        Control(id).enabled = on;
    }
    UpdateConnectEnabling();
}

void ConnectionDialogCore::UpdateConnectEnabling() {
    const bool modem = Control(kIdModemRadio).checked;
    // In COM mode Connect is always enabled; in modem mode it needs a successful last translation
    // and a selected line.
    Control(kIdConnect).enabled = !modem || (translated_ && Control(kIdLineList).selection >= 0);
}

// ---- composing and translating ----

std::string ConnectionDialogCore::CanonicalNumber() const {
    const std::string& typed = Control(kIdPhoneNumber).text;
    // Without the check box, the typed text is translated as it is.
    if (!Control(kIdUseCountryAndArea).checked) return typed;
    const ControlState& country = Control(kIdCountry);
    std::string canonical = "+";
    // For example, row "France (33)", area "1" and typed "5551234" give "+33 (1) 5551234"; an
    // empty area gives "+33 5551234", and no country gives "+ (1) 5551234".
    if (country.selection >= 0) canonical += CountryCodeOf(country.items[size_t(country.selection)]);
    const std::string& area = Control(kIdAreaCode).text;
    if (!area.empty()) canonical += " (" + area + ")";
    return canonical + " " + typed;
}

bool ConnectionDialogCore::Translate() {
    const std::string canonical = CanonicalNumber();
    Control(kIdCanonicalNumber).text = canonical;
    VariableBlock<tapi::LINETRANSLATEOUTPUT> out(1064);
    // With no line selected, device 0 is used for the translation.
    const DWORD device = DWORD(std::max(Control(kIdLineList).selection, 0));
    LONG rc = 0;
    // A bad address is the user's to mend; other failures go through the error handler.
    do {
        rc = out.Fetch([&](tapi::LINETRANSLATEOUTPUT* o) {
            return dialler_.Api().lineTranslateAddress(dialler_.LineApp(), device, tapi::kApiVersion, canonical.c_str(),
                                                       0, kTranslateOptions, o);
        });
    } while (rc != 0 && rc != tapi::LINEERR_INVALADDRESS && dialler_.RetryAfter(rc));
    translated_ = rc == 0;
    if (translated_) {
        // Each field is read by its offset and size from the output block; when At yields null the
        // field is empty, and strnlen stops at the first zero within the size.
        const auto text = [&](DWORD offset, DWORD size) {
            const char* at = out.At(offset, size);
            return at ? std::string(at, strnlen(at, size)) : std::string();
        };
        Control(kIdDialableNumber).text = text(out->dwDialableStringOffset, out->dwDialableStringSize);
        Control(kIdDisplayableNumber).text = text(out->dwDisplayableStringOffset, out->dwDisplayableStringSize);
    } else {
        // Only an invalid address warns the user; every failure is logged with its error name, or
        // "?" when the name is empty.
        if (rc == tapi::LINEERR_INVALADDRESS) Warn(owner_, "Unable to translate phone number");
        const char* name = tapi::LineErrorName(rc);
        debug::Printf("lineTranslateAddress failed: %s (0x%lx)\n", *name ? name : "?",
                      static_cast<unsigned long>(DWORD(rc)));
        Control(kIdDialableNumber).text.clear();
        // The failure text takes the place of the displayable number, and the dialable number is
        // cleared.
        Control(kIdDisplayableNumber).text = "Invalid Phone Number or Area Code";
    }
    UpdateConnectEnabling();
    Changed();
    return translated_;
}

// ---- locations ----

void ConnectionDialogCore::SelectLocation(int index) {
    ControlState& list = Control(kIdLocation);
    // An index outside the list gives an empty name.
    const std::string name = index >= 0 && size_t(index) < list.items.size() ? list.items[size_t(index)] : "";
    // The name is looked up among the locations as they are now, not as the list shows them.
    locations_ = tapi::Locations();
    const auto it =
        std::find_if(locations_.begin(), locations_.end(), [&](const tapi::Location& l) { return l.name == name; });
    // The location becomes current only when a location of that name exists now and
    // lineSetCurrentLocation returns 0.
    if (it == locations_.end() || dialler_.Api().lineSetCurrentLocation(dialler_.LineApp(), it->id) != 0) {
        debug::Output("lpszCurrentLocation not found\n");
        Warn(owner_, "Invalid Location Selected");
        // On failure the list is refilled, so its selection returns to whichever location is
        // current.
        FillLocations();
    } else {
        list.selection = index;
    }
    ShowCallingCard();
    Translate();
}

void ConnectionDialogCore::RefreshLocations() {
    FillLocations();
    ShowCallingCard();
    Translate();
    // The box comes after the refresh, so the dialog already shows the new configuration behind
    // it.
    Warn(owner_, "Location Configuration has been changed.");
}

void ConnectionDialogCore::RefreshDevices() {
    const int selected = Control(kIdLineList).selection;
    ControlState& list = Control(kIdLineList);
    list.items.clear();
    for (int i = 0; i < std::max(dialler_.DeviceCount(), 0); ++i) list.items.push_back(dialler_.LineName(i));
    // The row index is kept while it still exists; the line is not checked again here.
    list.selection = selected < int(list.items.size()) ? selected : -1;
    UpdateConnectEnabling();
    Changed();
}

void ConnectionDialogCore::CancelDialog() {
    // A later cancel does not overwrite the result of an earlier End.
    if (!ended_) End(kDialogCancelled);
}

int ConnectionDialogCore::LocationCount() { return int(locations_.size()); }

const char* ConnectionDialogCore::LocationText(int index, int field) {
    // The pointer returned is into scratch_, so it stays valid only until the next LocationText or
    // LineConfiguration call.
    scratch_.clear();
    // An out-of-range index, or an unknown field below, gives "".
    if (index < 0 || index >= LocationCount()) return scratch_.c_str();
    const tapi::Location& l = locations_[size_t(index)];
    switch (field) {
        case kLocationName: scratch_ = l.name; break;
        case kLocationAreaCode: scratch_ = l.area_code; break;
        case kLocationOutsidePrefix: scratch_ = l.local_prefix; break;
        default: break;
    }
    return scratch_.c_str();
}

int ConnectionDialogCore::LocationValue(int index, int field) {
    if (index < 0 || index >= LocationCount()) return -1;
    const tapi::Location& l = locations_[size_t(index)];
    switch (field) {
        case kLocationCountryRow: {
            const auto it = std::find(country_ids_.begin(), country_ids_.end(), l.country_id);
            // This is the row of the location's country in the country list, or -1 when the list
            // lacks it.
            return it == country_ids_.end() ? -1 : int(it - country_ids_.begin());
        }
        case kLocationToneDialing: return l.tone_dialing ? 1 : 0;
        case kLocationCardRow:
            // This is the row of the preferred card, or -1 when no card has its id.
            for (size_t i = 0; i < cards_.size(); ++i)
                if (cards_[i].id == l.preferred_card) return int(i);
            return -1;
        default: return -1;
    }
}

int ConnectionDialogCore::CardCount() { return int(cards_.size()); }

const char* ConnectionDialogCore::CardName(int index) {
    if (index < 0 || index >= CardCount()) return "";
    return cards_[size_t(index)].name.c_str();
}

bool ConnectionDialogCore::SaveLocation(int index, const char* name, int country_row, const char* area_code,
                                        const char* outside_prefix, bool tone_dialing, int card_row) {
    // A name and a country row within the list are required, and the index and card row must not
    // be past the end; any negative index saves a new location, and any negative card row saves
    // card id 0.
    if (name == nullptr || *name == '\0' || country_row < 0 || size_t(country_row) >= country_ids_.size() ||
        index >= LocationCount() || card_row >= CardCount())
        return false;
    // An existing location is copied, so fields not set below keep their values.
    tapi::Location l = index >= 0 ? locations_[size_t(index)] : tapi::Location{};
    l.name = name;
    l.country_id = country_ids_[size_t(country_row)];
    l.area_code = area_code ? area_code : "";
    l.local_prefix = outside_prefix ? outside_prefix : "";
    l.tone_dialing = tone_dialing;
    l.preferred_card = card_row >= 0 ? cards_[size_t(card_row)].id : 0;
    tapi::SetLocation(l);
    // The lists are refilled from telephony so that the location list, calling card and
    // translation reflect what was stored.
    FillLocations();
    ShowCallingCard();
    Translate();
    return true;
}

// ---- device configuration ----

const char* ConnectionDialogCore::LineConfiguration() {
    scratch_.clear();
    const int device = Control(kIdLineList).selection;
    if (device < 0) return scratch_.c_str();
    const std::vector<uint8_t>& stored = dialler_.DialogData().device_config;
    // A configuration set through SetLineConfiguration during this opening wins over the device's
    // own.
    if (!stored.empty()) {
        scratch_.assign(stored.begin(), stored.end());
    } else {
        VariableBlock<tapi::VARSTRING> config(1048);
        const LONG rc = config.Fetch(
            [&](tapi::VARSTRING* c) { return dialler_.Api().lineGetDevConfig(DWORD(device), c, "comm/datamodem"); });
        if (rc != 0) {
            debug::Printf("PreConfigureDevice - lineGetDevConfig failed: 0x%lx\n",
                          static_cast<unsigned long>(DWORD(rc)));
        } else if (const char* text = config.At(config->dwStringOffset, config->dwStringSize)) {
            scratch_.assign(text, config->dwStringSize);
        }
    }
    // The text is cut at the first zero, since the stored form ends with one and the device's
    // string may too.
    scratch_ = scratch_.substr(0, scratch_.find('\0'));
    return scratch_.c_str();
}

bool ConnectionDialogCore::SetLineConfiguration(const char* text) {
    if (text == nullptr || Control(kIdLineList).selection < 0) return false;
    // The modem takes it as one command line of its own: "AT...", printable, or nothing.
    const std::string config = text;
    // Accepted texts are empty, or up to 120 printable ASCII characters starting with "AT" or
    // "at", such as "ATZ"; "At..." or any tab is refused.
    if (config.size() > kMaxLineConfiguration) return false;
    if (!config.empty() && (config.size() < 2 || (config.compare(0, 2, "AT") != 0 && config.compare(0, 2, "at") != 0)))
        return false;
    for (const char c : config)
        if (c < 0x20 || c > 0x7e) return false;
    std::vector<uint8_t>& stored = dialler_.DialogData().device_config;
    stored.assign(config.begin(), config.end());
    // A text is stored with its zero, so "ATZ" takes four bytes; an empty text leaves the store
    // empty, and LineConfiguration goes back to the device.
    if (!stored.empty()) stored.push_back(0);
    return true;
}

// ---- ending ----

void ConnectionDialogCore::ConnectModem() {
    // A disabled Connect or a failed check still ends with kDialogModem, but with no pending dial,
    // so AfterClose reports the hang-up; when Connect is disabled, the check is skipped.
    if (!Control(kIdConnect).enabled || !CheckSelectedLine(false)) {
        End(kDialogModem);
        return;
    }
    ControlState& numbers = Control(kIdPhoneNumber);
    // At most one empty entry, then the typed number's place (a new one goes on top).
    bool empty_seen = false;
    // exchange returns the old flag, so the first empty row is kept and every later one is
    // removed.
    std::erase_if(numbers.items, [&](const std::string& n) { return n.empty() && std::exchange(empty_seen, true); });
    auto it = std::find(numbers.items.begin(), numbers.items.end(), numbers.text);
    // insert returns an iterator to the new row, which stays usable for the swap below because the
    // list is not changed again before it.
    if (it == numbers.items.end()) it = numbers.items.insert(numbers.items.begin(), numbers.text);

    // The number is translated again so that the numbers handed to the dialler match the current
    // fields.
    Translate();
    std::string dialable = Control(kIdDialableNumber).text;
    if (dialable.size() == 1) dialable.clear();  // only the tone or pulse mark
    dialler_.SetNumbers(dialable, Control(kIdDisplayableNumber).text);
    const int device = Control(kIdLineList).selection;
    dialler_.SelectDevice(device);
    DialData& data = dialler_.DialogData();
    const ControlState& country = Control(kIdCountry);
    // These values are kept for the next Open, which restores them because valid is set.
    data.country_text = country.selection >= 0 ? country.items[size_t(country.selection)] : "";
    data.area_code = Control(kIdAreaCode).text;
    data.number = numbers.text;
    data.use_country_code = Control(kIdUseCountryAndArea).checked;
    data.device = device;
    data.valid = true;

    // The chosen number and the first entry change places.
    std::iter_swap(numbers.items.begin(), it);
    WriteHistory();
    control_.SetModemMode(true);
    // The dial waits for AfterClose, after the dialog's window has closed.
    dial_pending_ = true;
    End(kDialogModem);
}

void ConnectionDialogCore::ConnectComPort() {
    // The status line is set and telephony is shut down before the port is opened.
    control_.StatusLine(kStatusLineFunc, kLineDirectCom);
    dialler_.ShutdownTelephony();
    const int port =
        std::clamp(ParseInt(Control(kIdComPortEdit).text, control_.ComPort()), kFirstComPort, kLastComPort);
    const int speed = ParseInt(Control(kIdSpeed).text, 0);
    // The speed is saved only when it is one of kSpeeds; otherwise the earlier speed stays.
    if (std::find(kSpeeds.begin(), kSpeeds.end(), speed) != kSpeeds.end()) control_.SetComSpeed(speed);
    // The port is saved only when it opened; a failure ends the dialog as cancelled.
    if (control_.OpenComPort(port)) {
        control_.SetComPort(port);
        End(kDialogComPort);
    } else {
        End(kDialogCancelled);
    }
}

void ConnectionDialogCore::AfterClose() {
    // exchange clears the flag, so a second AfterClose does not dial again.
    if (std::exchange(dial_pending_, false)) {
        dialler_.DialCall();
    } else if (ended_ && result_ == kDialogModem) {
        // The modem was chosen but refused before dialling: no hang-up will tell the client,
        // which takes the choice for a call under way.
        control_.StatusLine(kStatusLineFunc, kLineHungUp);
    }
}

// ---- the model's reading side ----

int ConnectionDialogCore::ItemCount(int id) { return int(Control(id).items.size()); }

const char* ConnectionDialogCore::ItemText(int id, int index) {
    const ControlState& c = Control(id);
    // An out-of-range index gives "".
    if (index < 0 || size_t(index) >= c.items.size()) return "";
    return c.items[size_t(index)].c_str();
}

int ConnectionDialogCore::Selection(int id) { return Control(id).selection; }
// The pointer stays valid until that control's text changes.
const char* ConnectionDialogCore::Text(int id) { return Control(id).text.c_str(); }
bool ConnectionDialogCore::Enabled(int id) { return Control(id).enabled; }
bool ConnectionDialogCore::Checked(int id) { return Control(id).checked; }

// ---- the user's actions ----

void ConnectionDialogCore::Select(int id, int index) {
    if (ended_) return;
    ControlState& c = Control(id);
    // -1 is allowed and clears the selection; any other out-of-range index is ignored.
    if (index < -1 || index >= int(c.items.size())) return;
    switch (id) {
        case kIdLineList:
            c.selection = index;
            // The dialler takes the device before the check, which may refuse it again.
            dialler_.SelectDevice(index);
            CheckSelectedLine(false);
            Translate();
            break;
        case kIdLocation: SelectLocation(index); break;
        case kIdCountry:
            c.selection = index;
            Translate();
            break;
        case kIdPhoneNumber:
        case kIdSpeed:
            c.selection = index;
            // A chosen history row or speed replaces the field's text; -1 leaves the text as it
            // is.
            if (index >= 0) c.text = c.items[size_t(index)];
            if (id == kIdPhoneNumber) Translate();
            break;
        // Other ids change nothing and do not bump the revision.
        default: return;
    }
    Changed();
}

void ConnectionDialogCore::SetText(int id, const char* text) {
    if (ended_) return;
    ControlState& c = Control(id);
    const std::string value = text ? text : "";
    switch (id) {
        case kIdPhoneNumber:
        case kIdAreaCode:
            // Unchanged text returns without translating again.
            if (c.text == value) return;
            c.text = value;
            Translate();
            break;
        case kIdComPortEdit:
        // The COM port and speed are stored as typed and parsed only at Connect.
        case kIdSpeed: c.text = value; break;
        default: return;
    }
    Changed();
}

void ConnectionDialogCore::SetChecked(int id, bool checked) {
    if (ended_) return;
    switch (id) {
        case kIdModemRadio:
        case kIdComRadio: {
            // Checking the COM radio and unchecking the modem radio both mean COM mode.
            const bool modem = (id == kIdModemRadio) == checked;
            // A click on the mode already shown does nothing.
            if (modem == Control(kIdModemRadio).checked) return;
            ApplyMode(modem, false);
            break;
        }
        case kIdUseCountryAndArea:
            Control(id).checked = checked;
            // The check box switches the dialling-rule controls and changes the canonical number,
            // so both are refreshed.
            UpdateLocationEnabling();
            Translate();
            break;
        default: return;
    }
    Changed();
}

void ConnectionDialogCore::Press(int id) {
    if (ended_) return;
    switch (id) {
        // Press does not bump the revision itself; each action does so through End, Translate or
        // DeleteNumber.
        case kIdConnect:
            if (Control(kIdModemRadio).checked) ConnectModem();
            else ConnectComPort();
            break;
        case kIdCancel: End(kDialogCancelled); break;
        case kIdWaitIncomingCall: End(kDialogWaitCall); break;
        case kIdDeleteNumber: DeleteNumber(); break;
        case kIdDialingProperties:
            // The host's dialling-properties dialog has closed: show what it changed.
            FillLocations();
            ShowCallingCard();
            Translate();
            break;
        default: break;
    }
}

// Pending window and telephony messages run here on this thread, so the refresh and cancel hooks
// may run from inside Idle.
void ConnectionDialogCore::Idle() { win::PumpMessages(); }

}  // namespace quorvex::dialler

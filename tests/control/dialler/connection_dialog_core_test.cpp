// The connection dialog's logic: the number history, composing and translating the number,
// the line check, the two connection modes and the dialog's results.
#include <gtest/gtest.h>

#include "platform/debug/debug_output.h"
#include "tests/control/dialler/connection_dialog_fakes.h"

namespace quorvex::dialler::testing {
namespace {

using Numbers = std::vector<std::string>;

// ---- the history ----

struct HistoryLoadCase {
    const char* name;
    std::vector<const char*> stored;  // DIALNUM1.. (nullptr: missing)
    // Expected NumberList() after opening.
    Numbers list;
    // Expected text of the phone-number field; an empty string also means focus should go to the
    // number edit.
    const char* field;
};

// Trace "several empty ones": {"1","","3","",""} lists as {"1","","3"}, so the first empty entry
// is kept and later ones are dropped. "gaps" lists {"2","4"} but leaves the field empty, which
// shows the field is filled from DIALNUM1 alone, not from the first listed entry.
TEST_F(ConnectionDialogTest, HistoryListsStoredNumbersWithAtMostOneEmptyEntry) {
    const HistoryLoadCase cases[] = {
        {"nothing stored", {}, {}, ""},
        {"ten with an empty one",
         {"1", "2", "3", "", "5", "6", "7", "8", "9", "10"},
         {"1", "2", "3", "", "5", "6", "7", "8", "9", "10"},
         "1"},
        {"several empty ones", {"1", "", "3", "", ""}, {"1", "", "3"}, "1"},
        {"gaps", {nullptr, "2", nullptr, "4"}, {"2", "4"}, ""},
        {"empty first", {"", "2"}, {"", "2"}, ""},
    };
    for (const HistoryLoadCase& c : cases) {
        SCOPED_TRACE(c.name);
        // SetUp is rerun by hand so each case gets a fresh home directory and cache. TearDown
        // comes first so the previous case's directory is removed before the new one is made.
        TearDown();
        SetUp();
        StoreHistory(c.stored);
        ConnectionDialogCore& core = Open();
        EXPECT_EQ(core.NumberList(), c.list);
        EXPECT_STREQ(core.Text(kIdPhoneNumber), c.field);
        // A prefilled number sends focus straight to Connect.
        EXPECT_EQ(core.Focus(), *c.field ? kIdConnect : kIdPhoneNumber);
    }
}

struct HistoryConnectCase {
    const char* name;
    std::vector<const char*> stored;
    const char* typed;
    // All ten values are rewritten on every Connect, and unused slots are stored as empty strings.
    Numbers written;  // DIALNUM1..10 afterwards
};

// A number already in the list swaps places with the first entry rather than shifting the others.
// In "ten with an empty one", "7" at index 6 trades with "1" at index 0. A new number pushes every
// entry down one, and the tenth falls off.
TEST_F(ConnectionDialogTest, ConnectPutsTheChosenNumberFirst) {
    const HistoryConnectCase cases[] = {
        {"a new number goes on top",
         {"111", "222", "333"},
         "999",
         {"999", "111", "222", "333", "", "", "", "", "", ""}},
        {"a listed number changes places with the first",
         {"111", "222", "333"},
         "333",
         {"333", "222", "111", "", "", "", "", "", "", ""}},
        {"the first stays", {"111", "222"}, "111", {"111", "222", "", "", "", "", "", "", "", ""}},
        {"a full history loses its last",
         {"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"},
         "99",
         {"99", "1", "2", "3", "4", "5", "6", "7", "8", "9"}},
        {"ten with an empty one",
         {"1", "2", "", "4", "5", "6", "7", "8", "9", "10"},
         "7",
         {"7", "2", "", "4", "5", "6", "1", "8", "9", "10"}},
        {"first number ever", {}, "42", {"42", "", "", "", "", "", "", "", "", ""}},
    };
    for (const HistoryConnectCase& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        SetUp();
        StoreHistory(c.stored);
        ConnectionDialogCore& core = Open();
        core.SetText(kIdPhoneNumber, c.typed);
        core.Press(kIdConnect);
        EXPECT_TRUE(core.Ended());
        EXPECT_EQ(core.Result(), kDialogModem);
        std::vector<win::DWORD> sizes;
        EXPECT_EQ(StoredHistory(&sizes), c.written);
        // Every value is written with the full fixed buffer size, not the string length, so even
        // empty entries report kHistoryValueBytes.
        EXPECT_EQ(sizes, std::vector<win::DWORD>(kHistorySize, kHistoryValueBytes));
    }
}

// Delete removes the entry that matches the field text from both the list and storage, then clears
// the field. Stored values close up with no gap.
TEST_F(ConnectionDialogTest, DeletePhoneNumberRewritesTheHistory) {
    StoreHistory({"111", "222", "", "333"});
    ConnectionDialogCore& core = Open();
    core.SetText(kIdPhoneNumber, "222");
    core.Press(kIdDeleteNumber);
    EXPECT_STREQ(core.Text(kIdPhoneNumber), "");
    EXPECT_EQ(core.NumberList(), (Numbers{"111", "", "333"}));
    EXPECT_EQ(StoredHistory(), (Numbers{"111", "", "333", "", "", "", "", "", "", ""}));
    // An empty field takes the empty entry away.
    core.Press(kIdDeleteNumber);
    EXPECT_EQ(core.NumberList(), (Numbers{"111", "333"}));
    EXPECT_EQ(StoredHistory(), (Numbers{"111", "333", "", "", "", "", "", "", "", ""}));
}

// Of 150 typed characters, the stored value keeps kHistoryValueBytes - 1, which leaves room for
// the terminator.
TEST_F(ConnectionDialogTest, AnOverlongNumberIsCutToTheValueSize) {
    const std::string typed(150, '5');
    ConnectionDialogCore& core = Open();
    core.SetText(kIdPhoneNumber, typed.c_str());
    core.Press(kIdConnect);
    EXPECT_EQ(StoredHistory().at(0), typed.substr(0, kHistoryValueBytes - 1));
}

// ---- composing and translating ----

struct ComposeCase {
    const char* name;
    // Check-box state; false makes the typed number the canonical number as it stands.
    bool use_country_and_area;
    const char* area;
    const char* number;
    // Expected for both the canonical and the displayable fields.
    const char* canonical;
    const char* dialable;  // from the Berlin location, tone dialling
};

// Area "30" matches the current location's area code, so the dialable form is local: "T1234". Area
// "89" differs, so the area prefix is dialled: "T0891234". An empty area gives "+49 1234" with no
// parentheses. With the box cleared, the country, area, location and dialing-properties controls
// are disabled.
TEST_F(ConnectionDialogTest, ComposesAndTranslatesTheNumber) {
    const ComposeCase cases[] = {
        {"country and area", true, "30", "1234", "+49 (30) 1234", "T1234"},
        {"another area", true, "89", "1234", "+49 (89) 1234", "T0891234"},
        {"no area code", true, "", "1234", "+49 1234", "T1234"},
        {"without the check box", false, "89", "1234", "1234", "T1234"},
    };
    for (const ComposeCase& c : cases) {
        SCOPED_TRACE(c.name);
        ConnectionDialogCore& core = Open();
        // Every expected string below depends on the country list opening on the location's
        // country.
        ASSERT_STREQ(core.ItemText(kIdCountry, core.Selection(kIdCountry)), "Germany (49)");
        core.SetChecked(kIdUseCountryAndArea, c.use_country_and_area);
        core.SetText(kIdAreaCode, c.area);
        core.SetText(kIdPhoneNumber, c.number);
        EXPECT_STREQ(core.Text(kIdCanonicalNumber), c.canonical);
        EXPECT_STREQ(core.Text(kIdDialableNumber), c.dialable);
        EXPECT_STREQ(core.Text(kIdDisplayableNumber), c.canonical);
        EXPECT_TRUE(core.Enabled(kIdConnect));
        for (int id : {kIdCountry, kIdAreaCode, kIdLocation, kIdDialingProperties})
            EXPECT_EQ(core.Enabled(id), c.use_country_and_area) << id;
    }
}

TEST_F(ConnectionDialogTest, AFailedTranslationDisablesConnect) {
    ConnectionDialogCore& core = Open();
    core.SetText(kIdPhoneNumber, "1234");
    ASSERT_TRUE(core.Enabled(kIdConnect));
    core.SetChecked(kIdUseCountryAndArea, true);
    // Only boxes raised by the failed translation are counted below.
    boxes_->Clear();
    core.SetText(kIdPhoneNumber, "");  // "+49 (30) " has no number
    EXPECT_STREQ(core.Text(kIdDisplayableNumber), "Invalid Phone Number or Area Code");
    EXPECT_FALSE(core.Enabled(kIdConnect));
    ASSERT_EQ(boxes_->Requests().size(), 1u);
    EXPECT_EQ(boxes_->Requests()[0].text, "Unable to translate phone number");
    EXPECT_EQ(boxes_->Requests()[0].caption, "Warning");
    // A press that gets through anyway ends with 1, dials nothing, and says the line is down
    // (the client takes 1 for a call under way).
    core.Press(kIdConnect);
    EXPECT_EQ(core.Result(), kDialogModem);
    core.AfterClose();
    EXPECT_EQ(dialler_.dial_calls, 0);
    EXPECT_EQ(control_.status_lines, (std::vector<std::pair<int, int>>{{10, 12}}));
}

// ---- the line check ----

struct LineCheckCase {
    LineCheck check;
    const char* text;
};

// Device 1 fails with each code in turn while device 0 passes. Selecting device 1 shows exactly
// one warning, clears the selection to -1 in both the list and the dialler, and disables the
// line-dependent buttons. Reselecting device 0 turns them back on.
TEST_F(ConnectionDialogTest, AFailedLineCheckWarnsAndRefusesTheLine) {
    const LineCheckCase cases[] = {
        {LineCheck::kIncompatible, "The selected line is incompatible with Quorvex"},
        {LineCheck::kNoVoice, "The selected line doesn't support VOICE capabilities"},
        {LineCheck::kNoDataModem, "The selected line doesn't support DATAMODEM capabilities"},
        {LineCheck::kNoMakeCall, "The selected line doesn't support MAKECALL capabilities"},
        {LineCheck::kInUseNonTapi, "The selected line is already in use by a non-TAPI application"},
        {LineCheck::kInUse, "The selected line is already in use by another application"},
        {LineCheck::kNoCommDevice, "The selected line doesn't support the COMM/DATAMODEM device class"},
    };
    dialler_.names = {"Good Modem", "Bad Modem"};
    for (const LineCheckCase& c : cases) {
        SCOPED_TRACE(c.text);
        // Only device 1 appears in the map, so device 0 passes.
        dialler_.checks = {{1, c.check}};
        ConnectionDialogCore& core = Open();
        core.SetText(kIdPhoneNumber, "1234");
        // Opening selected device 0 because it passes its check.
        ASSERT_EQ(core.Selection(kIdLineList), 0);
        boxes_->Clear();
        core.Select(kIdLineList, 1);
        ASSERT_EQ(boxes_->Requests().size(), 1u);
        EXPECT_EQ(boxes_->Requests()[0].text, c.text);
        EXPECT_EQ(boxes_->Requests()[0].caption, "Warning");
        EXPECT_EQ(core.Selection(kIdLineList), -1);
        EXPECT_EQ(dialler_.selected, -1);
        for (int id : {kIdConnect, kIdConfigureLine, kIdWaitIncomingCall, kIdDialingProperties})
            EXPECT_FALSE(core.Enabled(id)) << id;
        core.Select(kIdLineList, 0);
        EXPECT_TRUE(core.Enabled(kIdConnect));
        EXPECT_TRUE(core.Enabled(kIdWaitIncomingCall));
        EXPECT_EQ(dialler_.selected, 0);
    }
}

// The failing check is set after opening, so it only shows up when Connect checks the line again.
// The result stays kDialogModem, but nothing is dialled and the dial data stays invalid.
// StoredHistory is empty because the settings key was never created.
TEST_F(ConnectionDialogTest, ALineTakenBeforeConnectIsRefusedWithoutDialling) {
    ConnectionDialogCore& core = Open();
    core.SetText(kIdPhoneNumber, "1234");
    dialler_.checks = {{0, LineCheck::kInUse}};
    core.Press(kIdConnect);
    EXPECT_EQ(BoxTexts(), Numbers{"The selected line is already in use by another application"});
    EXPECT_EQ(core.Result(), kDialogModem);
    core.AfterClose();
    EXPECT_EQ(dialler_.dial_calls, 0);
    EXPECT_EQ(control_.status_lines, (std::vector<std::pair<int, int>>{{10, 12}}));
    EXPECT_FALSE(dialler_.data.valid);
    EXPECT_EQ(StoredHistory(), Numbers{});
}

// Opening skips device 0, which is incompatible, and selects device 1, yet still lists "Broken".
// No warning appears while opening, unlike a selection made by the user.
TEST_F(ConnectionDialogTest, OpeningPicksTheFirstGoodLineAndKeepsQuietAboutAnIncompatibleOne) {
    dialler_.names = {"Broken", "Working"};
    dialler_.checks = {{0, LineCheck::kIncompatible}};
    ConnectionDialogCore& core = Open();
    EXPECT_EQ(core.Selection(kIdLineList), 1);
    EXPECT_EQ(core.ItemText(kIdLineList, 0), std::string("Broken"));
    EXPECT_TRUE(boxes_->Requests().empty());

    // The only line is incompatible: shown, refused, no box while opening.
    dialler_.names = {"Broken"};
    ConnectionDialogCore& again = Open();
    EXPECT_EQ(again.Selection(kIdLineList), -1);
    EXPECT_FALSE(again.Enabled(kIdConnect));
    EXPECT_TRUE(boxes_->Requests().empty());
}

// ---- modes and results ----

TEST_F(ConnectionDialogTest, ModeRadiosEnableTheirControls) {
    // Modem mode is the default because FakeControl starts with modem set to true.
    ConnectionDialogCore& core = Open();
    EXPECT_TRUE(core.Checked(kIdModemRadio));
    EXPECT_FALSE(core.Checked(kIdComRadio));
    const int com[] = {kIdComPortEdit, kIdComPortUpDown, kIdSpeed};
    const int modem[] = {kIdLineList,     kIdPhoneNumber,   kIdUseCountryAndArea,
                         kIdDeleteNumber, kIdConfigureLine, kIdWaitIncomingCall};
    for (int id : com) EXPECT_FALSE(core.Enabled(id)) << id;
    for (int id : modem) EXPECT_TRUE(core.Enabled(id)) << id;
    core.SetChecked(kIdComRadio, true);
    EXPECT_TRUE(core.Checked(kIdComRadio));
    EXPECT_FALSE(core.Checked(kIdModemRadio));
    for (int id : com) EXPECT_TRUE(core.Enabled(id)) << id;
    for (int id : modem) EXPECT_FALSE(core.Enabled(id)) << id;
    // Connect stays enabled in COM mode even though every modem control is off.
    EXPECT_TRUE(core.Enabled(kIdConnect));
    core.SetChecked(kIdModemRadio, true);
    for (int id : com) EXPECT_FALSE(core.Enabled(id)) << id;
}

struct ComOpeningCase {
    // Port and speed as the control reports them at opening.
    int stored_port, stored_speed;
    // Expected field texts.
    const char *port, *speed;
};

// Port 16 shows as 15 and port 0 as 1, so the port is clamped to 1..15. Speeds 2400 and 0 are not
// in the six-entry list that starts at 9600, so they show as 115200; 57600 and 9600 are kept.
TEST_F(ConnectionDialogTest, ComSettingsShownWithinTheirRanges) {
    const ComOpeningCase cases[] = {
        {1, 2400, "1", "115200"},   {15, 57600, "15", "57600"}, {16, 9600, "15", "9600"},
        {0, 115200, "1", "115200"}, {7, 0, "7", "115200"},
    };
    control_.modem = false;
    for (const ComOpeningCase& c : cases) {
        SCOPED_TRACE(c.stored_port);
        control_.port = c.stored_port;
        control_.speed = c.stored_speed;
        ConnectionDialogCore& core = Open();
        EXPECT_STREQ(core.Text(kIdComPortEdit), c.port);
        EXPECT_STREQ(core.Text(kIdSpeed), c.speed);
        EXPECT_EQ(core.ItemCount(kIdSpeed), 6);
        EXPECT_STREQ(core.ItemText(kIdSpeed, 0), "9600");
        EXPECT_EQ(core.Focus(), kIdConnect);
    }
}

struct ComConnectCase {
    const char* name;
    const char* port;
    const char* speed;
    bool opens;
    // opened is the port passed to OpenComPort; stored_port and stored_speed are what control_
    // holds afterwards.
    int result, opened, stored_port, stored_speed;
};

// "port out of range" clamps 99 to 15 and "speed not in the list" stores 115200 for 2400. In
// "cannot open", OpenComPort(4) fails and the result is cancelled; the stored port stays at the
// earlier 2, yet speed 19200 is still stored. Every case shuts telephony down once and reports one
// status pair.
TEST_F(ConnectionDialogTest, ConnectInComModeOpensThePort) {
    const ComConnectCase cases[] = {
        {"opened", "7", "38400", true, kDialogComPort, 7, 7, 38400},
        {"speed not in the list is ignored", "3", "2400", true, kDialogComPort, 3, 3, 115200},
        {"port out of range", "99", "9600", true, kDialogComPort, 15, 15, 9600},
        {"cannot open", "4", "19200", false, kDialogCancelled, 4, 2, 19200},
    };
    for (const ComConnectCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Replacing the control clears opened and status_lines from the previous case. The dialler
        // is not replaced, so its shutdown count is reset separately.
        control_ = FakeControl{};
        control_.modem = false;
        control_.port = 2;
        control_.port_opens = c.opens;
        dialler_.shutdowns = 0;
        ConnectionDialogCore& core = Open();
        core.SetText(kIdComPortEdit, c.port);
        core.SetText(kIdSpeed, c.speed);
        core.Press(kIdConnect);
        EXPECT_EQ(core.Result(), c.result);
        EXPECT_EQ(control_.status_lines, (std::vector<std::pair<int, int>>{{10, 13}}));
        EXPECT_EQ(dialler_.shutdowns, 1);
        EXPECT_EQ(control_.opened, std::vector<int>{c.opened});
        EXPECT_EQ(control_.port, c.stored_port);
        EXPECT_EQ(control_.speed, c.stored_speed);
        core.AfterClose();
        EXPECT_EQ(dialler_.dial_calls, 0);
    }
}

// Starts in COM mode and switches to modem. Connect only records the result; the dial happens in
// AfterClose, with the translated numbers and device 0, and modem mode is saved back to the
// control.
TEST_F(ConnectionDialogTest, ConnectInModemModeDialsAfterTheDialogCloses) {
    control_.modem = false;
    ConnectionDialogCore& core = Open();
    core.SetChecked(kIdModemRadio, true);
    core.SetChecked(kIdUseCountryAndArea, true);
    core.SetText(kIdAreaCode, "89");
    core.SetText(kIdPhoneNumber, "1234");
    core.Press(kIdConnect);
    EXPECT_EQ(core.Result(), kDialogModem);
    EXPECT_EQ(dialler_.dial_calls, 0);
    core.AfterClose();
    EXPECT_EQ(dialler_.dial_calls, 1);
    EXPECT_EQ(dialler_.dialable, "T0891234");
    EXPECT_EQ(dialler_.displayable, "+49 (89) 1234");
    EXPECT_EQ(dialler_.selected, 0);
    EXPECT_TRUE(control_.modem);
    const DialData& d = dialler_.data;
    EXPECT_TRUE(d.valid);
    EXPECT_EQ(d.country_text, "Germany (49)");
    EXPECT_EQ(d.area_code, "89");
    EXPECT_EQ(d.number, "1234");
    EXPECT_TRUE(d.use_country_code);
    // No COM port is opened on the modem path.
    EXPECT_TRUE(control_.opened.empty());
    EXPECT_TRUE(control_.status_lines.empty());  // the dialler's to send from here on

    // The next opening restores them.
    ConnectionDialogCore& again = Open();
    EXPECT_STREQ(again.Text(kIdAreaCode), "89");
    EXPECT_STREQ(again.Text(kIdPhoneNumber), "1234");
    EXPECT_TRUE(again.Checked(kIdUseCountryAndArea));
    EXPECT_STREQ(again.Text(kIdCanonicalNumber), "+49 (89) 1234");
}

// Connect with an empty field still makes exactly one DialCall after closing.
TEST_F(ConnectionDialogTest, AnEmptyNumberDialsNothingButTheLine) {
    ConnectionDialogCore& core = Open();
    core.Press(kIdConnect);
    core.AfterClose();
    EXPECT_EQ(dialler_.dial_calls, 1);
    EXPECT_EQ(dialler_.dialable, "");  // "T" alone counts as empty
}

// Both buttons end the dialog with their own result, dial nothing, and write no history, even with
// a number typed.
TEST_F(ConnectionDialogTest, WaitAndCancelEndWithoutDialling) {
    const std::pair<int, int> cases[] = {{kIdWaitIncomingCall, kDialogWaitCall}, {kIdCancel, kDialogCancelled}};
    for (const auto& [button, result] : cases) {
        ConnectionDialogCore& core = Open();
        core.SetText(kIdPhoneNumber, "1234");
        core.Press(button);
        EXPECT_TRUE(core.Ended());
        EXPECT_EQ(core.Result(), result);
        core.AfterClose();
        EXPECT_EQ(dialler_.dial_calls, 0);
        EXPECT_EQ(StoredHistory(), Numbers{});
    }
}

// ---- locations ----

TEST_F(ConnectionDialogTest, LocationsAndCallingCard) {
    tapi::CallingCard card;
    card.name = "Office Card";
    card.number = "777";
    // The card id is kept so the location below can name it as its preferred card.
    const win::DWORD card_id = tapi::SetCallingCard(card);
    tapi::Location office;
    office.name = "Office";
    office.country_id = 49;
    office.area_code = "30";
    // A local prefix that should appear in front of local dialable numbers.
    office.local_prefix = "0,";
    office.preferred_card = card_id;
    const win::DWORD office_id = tapi::SetLocation(office);

    ConnectionDialogCore& core = Open();
    core.SetText(kIdPhoneNumber, "1234");
    // The location made current in SetUp is still selected.
    EXPECT_STREQ(core.ItemText(kIdLocation, core.Selection(kIdLocation)), "Default Location");
    EXPECT_STREQ(core.Text(kIdCallingCard), "Calling Card: None");
    // Rows are found by name because the test does not fix where "Office" lands in the list.
    int row = -1;
    for (int i = 0; i < core.ItemCount(kIdLocation); ++i)
        if (std::string(core.ItemText(kIdLocation, i)) == "Office") row = i;
    ASSERT_GE(row, 0);
    core.Select(kIdLocation, row);
    EXPECT_EQ(tapi::CurrentLocationId(), office_id);
    EXPECT_STREQ(core.Text(kIdCallingCard), "Calling Card: Office Card");
    // The local prefix comes before the number, and the card number follows "$".
    EXPECT_STREQ(core.Text(kIdDialableNumber), "T0,1234$777");

    // Renamed behind the dialog's back: the old name is no location any more.
    office.id = office_id;
    office.name = "Office (moved)";
    tapi::SetLocation(office);
    debug::Capture debug;
    boxes_->Clear();
    core.Select(kIdLocation, row);
    EXPECT_TRUE(debug.Contains("lpszCurrentLocation not found\n"));
    EXPECT_EQ(BoxTexts(), Numbers{"Invalid Location Selected"});
    EXPECT_STREQ(core.ItemText(kIdLocation, row), "Office (moved)");

    boxes_->Clear();
    core.RefreshLocations();
    EXPECT_EQ(BoxTexts(), Numbers{"Location Configuration has been changed."});

    // Editing a location through the dialling-properties face.
    ASSERT_TRUE(core.SaveLocation(row, "Office", core.LocationValue(row, kLocationCountryRow), "30", "", true, -1));
    EXPECT_STREQ(core.Text(kIdCallingCard), "Calling Card: None");
    EXPECT_STREQ(core.Text(kIdDialableNumber), "T1234");
    // An empty name with country 0 is refused.
    EXPECT_FALSE(core.SaveLocation(row, "", 0, "", "", true, -1));
    // Makes location 1, from SetUp, current again.
    tapi::lineSetCurrentLocation(0, 1);
}

// The revision counter changes when the device list is rebuilt, and the selection stays on device
// 0.
TEST_F(ConnectionDialogTest, DeviceListFollowsNewLines) {
    ConnectionDialogCore& core = Open();
    dialler_.names.push_back("Second Modem");
    const uint32_t before = core.Revision();
    core.RefreshDevices();
    EXPECT_NE(core.Revision(), before);
    EXPECT_EQ(core.ItemCount(kIdLineList), 2);
    EXPECT_EQ(core.Selection(kIdLineList), 0);
}

TEST_F(ConnectionDialogTest, LineConfigurationIsKeptForTheNextCall) {
    // Opening discards this leftover configuration.
    dialler_.data.device_config = {'A', 'T', 'L', '3', 0};
    ConnectionDialogCore& core = Open();
    EXPECT_TRUE(dialler_.data.device_config.empty());  // freed when the dialog opens
    struct Case {
        const char* text;
        bool taken;
    } const cases[] = {
        {"ATM0", true}, {"", true}, {"M0", false}, {"AT\x01", false}, {nullptr, false},
    };
    // "ATM0" and "" are accepted. "M0", which lacks the leading "AT", a string containing a
    // control character, and null are refused, and refused input leaves "old" in place.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text ? c.text : "null");
        dialler_.data.device_config = {'o', 'l', 'd', 0};
        EXPECT_EQ(core.SetLineConfiguration(c.text), c.taken);
        if (c.taken) EXPECT_STREQ(core.LineConfiguration(), c.text);
        else EXPECT_STREQ(core.LineConfiguration(), "old");
    }
    // A 121-character string that starts with "AT" is refused.
    EXPECT_FALSE(core.SetLineConfiguration(("AT" + std::string(119, 'A')).c_str()));
}

}  // namespace
}  // namespace quorvex::dialler::testing

// TP_Make_Call across the library boundary: the dialog model handed to the host's function
// (plain types only), its result returned; without the function a clean refusal.
#include <gtest/gtest.h>
#include <pty.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "control/link/component/control_host.h"
#include "tests/control/link/component/control_fixture.h"

namespace quorvex::control::testing {
namespace {

using dialler::IConnectionDialogModel;
using namespace quorvex::win;

// What the host's dialog saw of the model, and the button it pressed.
struct HostDialog {
    // Button id that ShowInTest passes to model->Press. The default is Cancel, so a freshly reset
    // HostDialog cancels unless a test picks another button.
    int press = dialler::kIdCancel;
    const char* com_port = nullptr;  // set: choose the COM port at 57600 before pressing
    bool called = false;
    bool modem_checked = false;
    std::string port, speed, title_country;
    int speeds = 0;
};
// Global because ShowInTest is handed over as a plain function pointer that carries no context.
// Each test resets it with HostDialog{} before calling, so fields from an earlier call cannot leak
// into the next check.
HostDialog g_host;

// Records what the model reports for the modem radio, the COM-port field, the speed text and the
// number of speed items. When com_port is set, it switches to COM mode with that port at 57600 and
// then presses the chosen button. It returns the model's Result only if the press ended the
// dialog; otherwise it returns -1, which is distinct from every expected result.
int32_t ShowInTest(void*, IConnectionDialogModel* model) {
    g_host.called = true;
    g_host.modem_checked = model->Checked(dialler::kIdModemRadio);
    g_host.port = model->Text(dialler::kIdComPortEdit);
    g_host.speed = model->Text(dialler::kIdSpeed);
    g_host.speeds = model->ItemCount(dialler::kIdSpeed);
    if (g_host.com_port != nullptr) {
        model->SetChecked(dialler::kIdComRadio, true);
        model->SetText(dialler::kIdComPortEdit, g_host.com_port);
        model->SetText(dialler::kIdSpeed, "57600");
    }
    model->Press(g_host.press);
    return model->Ended() ? model->Result() : -1;
}

class ConnectionDialogHostTest : public ControlTest {
protected:
    // Passing nullptr removes the host's function again, which the refusal test relies on.
    HRESULT SetDialog(IQX30Control* control, HostConnectionDialogFunction show) {
        return SetControlConnectionDialog(control, show);
    }
};

TEST_F(ConnectionDialogHostTest, WithoutTheHostsDialogTpMakeCallRefuses) {
    ControlPtr control = CreateControl();
    ASSERT_TRUE(control);
    // The 1234 sentinel proves that the refusal overwrites the result with 0 rather than leaving
    // it untouched.
    LONG result = 1234;
    EXPECT_EQ(control->TP_Make_Call(0, 0, &result), S_FALSE);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(control->TP_Make_Call(0, 0, nullptr), E_POINTER);
    // Set and removed again: the same refusal.
    ASSERT_EQ(SetDialog(control.Get(), &ShowInTest), S_OK);
    ASSERT_EQ(SetDialog(control.Get(), nullptr), S_OK);
    // Resetting before the call lets `called` prove that the removed function was not reached.
    g_host = HostDialog{};
    EXPECT_EQ(control->TP_Make_Call(0, 0, &result), S_FALSE);
    EXPECT_FALSE(g_host.called);
}

TEST_F(ConnectionDialogHostTest, TheHostsDialogSeesTheModelAndEndsTheCall) {
    // The stored port 4 and modem-off setting show up in the model as port "4" and an unchecked
    // modem radio. The stored speed of 2400 is not what the speed field shows: the test expects
    // "115200", with six items in the list.
    WriteSettingInt("COMPORT", 4);
    WriteSettingInt("COMPORTSPEED", 2400);
    WriteSettingInt("FMODEMCONNECT", 0);
    ControlPtr control = CreateControl();
    ASSERT_TRUE(control);
    ASSERT_EQ(SetDialog(control.Get(), &ShowInTest), S_OK);
    // A press of 0 stands for closing the dialog without any button and must map to the same
    // result as Cancel.
    const std::pair<int, LONG> cases[] = {
        {dialler::kIdWaitIncomingCall, dialler::kDialogWaitCall},
        {dialler::kIdCancel, dialler::kDialogCancelled},
        {0, dialler::kDialogCancelled},  // closed without a button
    };
    for (const auto& [press, expected] : cases) {
        g_host = HostDialog{};
        g_host.press = press;
        LONG result = 1234;
        // TP_Make_Call returns S_OK whenever the host function ran; the button's outcome arrives
        // only through result.
        EXPECT_EQ(control->TP_Make_Call(1, 0, &result), S_OK);
        EXPECT_EQ(result, expected) << press;
        EXPECT_TRUE(g_host.called);
        EXPECT_FALSE(g_host.modem_checked);
        EXPECT_EQ(g_host.port, "4");
        EXPECT_EQ(g_host.speed, "115200");
        EXPECT_EQ(g_host.speeds, 6);
    }
}

TEST_F(ConnectionDialogHostTest, ChoosingAComPortOpensItAndKeepsTheChoice) {
    // openpty supplies a real terminal device. The slave end is closed at once because only its
    // name is needed, and LinkComPort maps COM port 4 to that name, so port 4 can be opened while
    // port 5 cannot.
    int master = -1, slave = -1;
    char name[256] = {};
    ASSERT_EQ(::openpty(&master, &slave, name, nullptr, nullptr), 0);
    ::close(slave);
    LinkComPort(4, name);
    ControlPtr control = CreateControl();
    ASSERT_TRUE(control);
    Connect(control.Get());
    ASSERT_EQ(SetDialog(control.Get(), &ShowInTest), S_OK);

    g_host = HostDialog{};
    g_host.press = dialler::kIdConnect;
    g_host.com_port = "5";  // nothing there
    LONG result = 1234;
    // Port 5 fails to open, so Connect yields kDialogCancelled while the call itself still returns
    // S_OK.
    EXPECT_EQ(control->TP_Make_Call(0, 0, &result), S_OK);
    EXPECT_EQ(result, dialler::kDialogCancelled);

    g_host.com_port = "4";
    EXPECT_EQ(control->TP_Make_Call(0, 0, &result), S_OK);
    EXPECT_EQ(result, dialler::kDialogComPort);
    // The direct link chosen, then the link up.
    std::vector<std::pair<int64_t, int64_t>> lines;
    // Collects the two numeric arguments of every StatusLine event in order; only the last two are
    // checked.
    for (const TimelineEntry& e : timeline_.Events(DISPID_StatusLine))
        lines.emplace_back(e.args[0].number, e.args[1].number);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], (std::pair<int64_t, int64_t>{10, 13}));
    EXPECT_EQ(lines.back(), (std::pair<int64_t, int64_t>{10, 1}));
    // The port is closed and the control released before the stored settings are read below.
    control->ComportClose(4);
    control.Reset();
    ::close(master);

    // The choice made inside ShowInTest (COM port 4 at 57600, modem off) must be what the settings
    // now hold.
    const std::pair<const char*, int32_t> stored[] = {{"COMPORT", 4}, {"COMPORTSPEED", 57600}, {"FMODEMCONNECT", 0}};
    for (const auto& [value, expected] : stored) {
        DWORD type = 0;
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(ReadSetting(value, &type, &bytes)) << value;
        ASSERT_EQ(bytes.size(), 4u) << value;
        // Each value is four bytes, least significant first, put back together by shifting. For
        // example, 57600 is 0xE100, stored as 00 E1 00 00, which gives 0x00 | 0xE1<<8 = 57600.
        EXPECT_EQ(bytes[0] | bytes[1] << 8 | bytes[2] << 16 | bytes[3] << 24, expected) << value;
    }
}

}  // namespace
}  // namespace quorvex::control::testing

// The diagnostics windows as a host meets them: the control library asks the host's functions
// for windows, and the cores behind them talk to the simulated unit on a pseudo-terminal.
#include <fstream>
#include <iterator>
#include <string>

#include "control/link/component/control_host.h"
#include "tests/control/link/component/control_fixture.h"
#include "tests/control/link/diagnostics/counting_window.h"
#include "tests/control/link/wait_until.h"
#include "tools/quorvex-sim/sim_launcher.h"

namespace quorvex::diagnostics::testing {
namespace {

using control::testing::ControlPtr;
using control::testing::ControlTest;
using quorvex::testing::WaitUntil;

// The simulator is started on this port number and the control opens the same one, so the two meet
// on the simulator's pseudo-terminal.
constexpr int kPort = 6;

// The host's side: windows that only remember their core.
struct HostWindows {
    // One window object per kind is enough, because the control is expected to raise an already
    // open window rather than ask the host for another.
    CountingWindow ptz_window, i2c_window;
    PtzDebugModel* ptz = nullptr;
    I2CDebugModel* i2c = nullptr;
    // Counts every call of either open function, including refused ones, so a test can tell a
    // raise from a fresh open.
    int opened = 0;
    // When set, both open functions still count the call but return null, as a host that cannot
    // make a window would.
    bool refuse = false;
};
// Plain function pointers carry no fixture, so the open functions reach the current test's state
// through this pointer, set in SetUp and cleared in TearDown.
HostWindows* host = nullptr;

// Remembers the core the control hands over, so the test can drive it as the window would.
DiagnosticsWindow* OpenPtz(void*, PtzDebugModel* model) {
    ++host->opened;
    if (host->refuse) return nullptr;
    host->ptz = model;
    return &host->ptz_window;
}
DiagnosticsWindow* OpenI2C(void*, I2CDebugModel* model) {
    ++host->opened;
    if (host->refuse) return nullptr;
    host->i2c = model;
    return &host->i2c_window;
}

// Each test gets a fresh control; the simulator runs only in tests that call StartSimAndOpen.
class DiagnosticsControlTest : public ControlTest {
protected:
    void SetUp() override {
        ControlTest::SetUp();
        // Set before the control exists, so any open call it makes finds the test's windows.
        host = &windows_;
        control_ = CreateControl();
        ASSERT_TRUE(control_);
    }
    void TearDown() override {
        // The control goes first, so its cores destroy their windows while host still points at
        // them and before the simulator is stopped.
        control_.Reset();
        if (sim_) {
            // A nonzero exit status from the simulator fails the test.
            EXPECT_EQ(sim_->Stop(), 0);
        }
        host = nullptr;
        ControlTest::TearDown();
    }
    // Until this runs, the control has no functions for making windows, and every open request is
    // refused.
    void InstallWindows() {
        control::IQX30ControlHost* h = nullptr;
        ASSERT_EQ(control_->QueryInterface(control::IID_IQX30ControlHost, reinterpret_cast<void**>(&h)), win::S_OK);
        EXPECT_EQ(h->SetDiagnosticsWindowFunctions(&OpenPtz, &OpenI2C), win::S_OK);
        h->Release();
    }
    void StartSimAndOpen() {
        log_ = home_ + "/sim.log";
        std::string error;
        // The simulator writes each request it receives to its log file, which is how the tests
        // see what reached the unit.
        sim_ = sim::SimProcess::Start(QUORVEX_SIM_PROGRAM, home_,
                                      {"--port", std::to_string(kPort), "--unpaced", "--log", log_}, &error);
        ASSERT_NE(sim_, nullptr) << error;
        // Fails the test if the control cannot open the simulator's port.
        ASSERT_EQ(control_->ComportOpen(kPort), win::S_OK);
    }
    // Rereads the whole log on each call, so WaitUntil can poll it until a line appears.
    std::string SimLog() const {
        std::ifstream in(log_);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    win::HRESULT OpenPtzWindow(win::LONG* result) { return control_->CreateTransPTZDlg(0, result); }
    win::HRESULT OpenI2CWindow(win::LONG* result) { return control_->CreateI2CDlg(0, result); }

    HostWindows windows_;
    ControlPtr control_;
    std::unique_ptr<sim::SimProcess> sim_;
    std::string log_;
};

// Both dialogs report S_FALSE with result -1 in two cases: when no open functions are installed,
// and when the host declines to make a window.
TEST_F(DiagnosticsControlTest, WithoutAHostWindowNothingOpens) {
    win::LONG result = 0;
    EXPECT_EQ(OpenPtzWindow(&result), win::S_FALSE);
    EXPECT_EQ(result, -1);
    result = 0;
    EXPECT_EQ(OpenI2CWindow(&result), win::S_FALSE);
    EXPECT_EQ(result, -1);

    InstallWindows();
    windows_.refuse = true;
    EXPECT_EQ(OpenPtzWindow(&result), win::S_FALSE);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(OpenI2CWindow(&result), win::S_FALSE);
    EXPECT_EQ(result, -1);
}

TEST_F(DiagnosticsControlTest, OneWindowEachUntilClosedThenANewOneOverTheSameCore) {
    InstallWindows();
    win::LONG result = -1;
    EXPECT_EQ(OpenPtzWindow(&result), win::S_OK);
    EXPECT_EQ(result, 0);
    // A second request for an open window only raises it: the open count stays at 1 and one raise
    // is recorded.
    EXPECT_EQ(OpenPtzWindow(&result), win::S_OK);
    EXPECT_EQ(windows_.opened, 1);
    EXPECT_EQ(windows_.ptz_window.raised, 1);
    PtzDebugModel* first = windows_.ptz;
    first->SetBytesToSend(7);
    // After the window reports itself closed, the next request asks the host again, yet gets the
    // same core with its byte count of 7 kept.
    first->WindowClosed();
    EXPECT_EQ(OpenPtzWindow(&result), win::S_OK);
    EXPECT_EQ(windows_.opened, 2);
    EXPECT_EQ(windows_.ptz, first);
    EXPECT_EQ(first->BytesToSend(), 7);

    EXPECT_EQ(OpenI2CWindow(&result), win::S_OK);
    EXPECT_EQ(OpenI2CWindow(&result), win::S_OK);
    EXPECT_EQ(windows_.opened, 3);
    EXPECT_EQ(windows_.i2c_window.raised, 1);

    // Releasing the control destroys both windows and stores the settings that are read back
    // below.
    control_.Reset();
    EXPECT_TRUE(windows_.ptz_window.destroyed);
    EXPECT_TRUE(windows_.i2c_window.destroyed);
    win::DWORD type = 0;
    std::vector<uint8_t> data;
    ASSERT_TRUE(ReadSetting("NUMBYTESTOSEND", &type, &data));
    EXPECT_EQ(type, win::REG_BINARY);
    // The count is kept as four little-endian bytes: 7 becomes 07 00 00 00.
    EXPECT_EQ(data, (std::vector<uint8_t>{7, 0, 0, 0}));
    ASSERT_TRUE(ReadSetting("TRANSPTZCOMMAND", &type, &data));
    // The command is stored as 32 bytes and the I2C presentation as 1024, whatever was typed.
    EXPECT_EQ(data.size(), 32u);
    ASSERT_TRUE(ReadSetting("I2CPRESENTATION", &type, &data));
    EXPECT_EQ(data.size(), 1024u);
}

// The hand-typed bytes 2, a and FF go out as 02 0A FF; the simulator logs them, and the PTZ window
// shows the whole framed packet.
TEST_F(DiagnosticsControlTest, HandTypedRequestReachesTheUnitAndTheTrafficIsShown) {
    StartSimAndOpen();
    InstallWindows();
    win::LONG result = -1;
    ASSERT_EQ(OpenPtzWindow(&result), win::S_OK);
    PtzDebugModel& ptz = *windows_.ptz;
    // Data xchg must be on for requests and answers to appear in the PTZ window's text.
    ptz.SetSwitch(kSwitchDataXchg, true);
    for (int i = 0; i < 3; ++i) ptz.SetCommandBox(i, std::vector<std::string>{"2", "a", "FF"}[i]);
    ptz.SetBytesToSend(3);
    ptz.Send();
    EXPECT_TRUE(WaitUntil([&] { return SimLog().find("request: 02 0A FF") != std::string::npos; })) << SimLog();
    EXPECT_NE(ptz.RenderedText().find("SEND TO: 02 4B 04 00 17 02 0A FF 03 76 01"), std::string::npos)
        << ptz.RenderedText();

    // The unit's answers come through the reader thread.
    ASSERT_EQ(OpenI2CWindow(&result), win::S_OK);
    // Choosing the EEPROM makes the I2C core read a whole half; the answer arrives on the reader
    // thread and, through the tap, also shows in the PTZ window.
    windows_.i2c->ChooseDevice(kDeviceEeprom);
    EXPECT_TRUE(WaitUntil([&] { return ptz.RenderedText().find("ANSW FROM: 51 58 33 30") != std::string::npos; }))
        << ptz.RenderedText();  // "QX30", the start of the unit's EEPROM
    EXPECT_GT(windows_.ptz_window.changes, 0);

    // A closed window stops the tap.
    ptz.WindowClosed();
    // The text is cleared and the window is closed, so the empty text after ReadAll shows that the
    // closed window's core taps nothing more.
    ptz.Clear();
    windows_.i2c->ReadAll();
    EXPECT_EQ(ptz.RenderedText(), "");
}

// Runs all three kinds of I2C device against the simulator: an EEPROM read, a single-cell write
// and read-back on the SAA7113, and the DS1306's 96-byte user memory.
TEST_F(DiagnosticsControlTest, I2CCellsAndUserMemoryOfTheUnit) {
    StartSimAndOpen();
    InstallWindows();
    win::LONG result = -1;
    ASSERT_EQ(OpenI2CWindow(&result), win::S_OK);
    I2CDebugModel& i2c = *windows_.i2c;
    // Hex display, so the cells compare as hex text such as "51" and "FF".
    i2c.ShowHex();

    // EEPROM: an identity at the start, the upper half erased.
    i2c.ChooseDevice(kDeviceEeprom);
    EXPECT_EQ(i2c.BoxText(0), "51");  // 'Q'
    // The upper half's boxes 0 to 127 map to cells 128 to 255, which the simulator has erased to
    // FF.
    i2c.SetHalf(1);
    i2c.ReadAll();
    for (int box : {0, 64, 127}) EXPECT_EQ(i2c.BoxText(box), "FF") << box;

    // SAA7113 cell 0x10: written, then read back on its own.
    i2c.ChooseDevice(kDeviceSaa7113);
    i2c.SetHalf(0);
    i2c.SelectBox(0x10);
    // The box is selected and then typed into: Write and Read work on the selected cell only.
    i2c.SetBoxText(0x10, "3C");
    i2c.Write();
    // Clearing first means the 3C seen afterwards can only come from the read.
    i2c.ClearCells();
    i2c.Read();
    EXPECT_EQ(i2c.BoxText(0x10), "3C");

    // DS1306: Read off, the 96 bytes written and read back.
    i2c.ChooseDevice(kDeviceDs1306);
    // On the DS1306 single-cell reads are off, so the whole memory is written and read as one
    // block.
    EXPECT_FALSE(i2c.CellReadsAllowed());
    auto pattern = [](int box) {
        char hex[4];
        // Gives each box a distinct value; for example box 95 gives (95*5+1) & 0xFF = 220, which
        // prints as "DC".
        std::snprintf(hex, sizeof hex, "%X", (box * 5 + 1) & 0xFF);
        return std::string(hex);
    };
    for (int box = 0; box < 96; ++box) i2c.SetBoxText(box, pattern(box));
    i2c.Write();
    i2c.ClearCells();
    i2c.ReadAll();
    for (int box : {0, 1, 50, 95}) EXPECT_EQ(i2c.BoxText(box), pattern(box)) << box;
    // The DS1306's memory ends at box 95, so box 96 holds no text.
    EXPECT_EQ(i2c.BoxText(96), "") << "beyond the user memory";
}

}  // namespace
}  // namespace quorvex::diagnostics::testing

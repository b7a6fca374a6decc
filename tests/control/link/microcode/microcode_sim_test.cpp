// DoMicrocodeUpdate end to end: QX30Control (the real library) sends an image to quorvex-sim
// over a pseudo-terminal through a host dialog function without widgets, framed for newer
// units and raw for old ones; the unit reprograms, restarts and answers again.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "control/link/component/control_host.h"
#include "platform/com/bstr.h"
#include "tests/control/link/component/control_fixture.h"
#include "tools/quorvex-sim/sim_launcher.h"

namespace quorvex::control::testing {
namespace {

using namespace quorvex::win;
namespace fs = std::filesystem;

// The same number goes to the simulator's --port option and to ComportOpen, so the two meet on one
// line.
constexpr int kPort = 4;

// What the host's dialog saw; the dialog runs the update at once, as a user pressing Update.
struct DialogRecord {
    bool opened = false;
    std::string status;
    int lastProgress = -1;
    int pagesShown = 0;
    std::vector<std::string> statuses;
};
// The dialog function has no context argument, so the view and the function reach the current
// test's record through this pointer, which SetUp sets and TearDown clears.
DialogRecord* g_record = nullptr;

struct RecordingView : microcode::IMicrocodeView {
    void SetStatus(const char* text) override { g_record->statuses.push_back(text); }
    void SetProgress(int position) override { g_record->lastProgress = position; }
    void ShowPageAddress(const char*) override { ++g_record->pagesShown; }
    void HidePageAddress() override {}
    void EnableButtons(bool) override {}
    // Waits are capped at 20 ms so 512 pages do not take the full time the model asks for.
    void Wait(int ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(std::min(ms, 20))); }
};

// Follows the dialog's order of calls: Open, then Status, then UpdateEnabled, then Update. It
// returns 0 as soon as opening or enabling fails, and otherwise returns the model's update result.
LONG RunWithoutWidgets(void*, microcode::IMicrocodeDialogModel* model) {
    g_record->opened = model->Open();
    if (!g_record->opened) return 0;
    g_record->status = model->Status();
    if (!model->UpdateEnabled()) return 0;
    RecordingView view;
    return model->Update(&view);
}

class MicrocodeSimTest : public ControlTest {
protected:
    void SetUp() override {
        ControlTest::SetUp();
        folder_ = fs::path(home_) / "release";
        fs::create_directories(folder_);
        previous_ = fs::current_path();
        // The release folder under the test's home becomes the working directory for the test, and
        // WriteImage puts the image file there. The previous directory is restored in TearDown.
        fs::current_path(folder_);
        g_record = &record_;
    }
    void TearDown() override {
        fs::current_path(previous_);
        g_record = nullptr;
        // The control is released before the simulator is stopped, and the simulator is expected
        // to exit with status 0.
        control_.Reset();
        if (sim_) {
            EXPECT_EQ(sim_->Stop(), 0);
        }
        ControlTest::TearDown();
    }
    void Start(uint32_t version) {
        std::string error;
        // The simulator reports the given version, has no cameras, restarts 300 ms after
        // reprogramming and refuses one page, which the update must then send again.
        sim_ = sim::SimProcess::Start(QUORVEX_SIM_PROGRAM, home_,
                                      {"--port", std::to_string(kPort), "--version", std::to_string(version),
                                       "--cameras", "0", "--reboot-ms", "300", "--refuse-pages", "1"},
                                      &error);
        ASSERT_NE(sim_, nullptr) << error;
        control_ = CreateControl();
        ASSERT_TRUE(control_);
        control_->ComportOpen(kPort);
        BSTR version_text = nullptr;
        // One version query confirms the link answers before the test begins, and the returned
        // text is freed at once.
        ASSERT_EQ(control_->QX_GetVersion(&version_text), S_OK);
        SysFreeString(version_text);
    }
    void WriteImage() {
        std::vector<uint8_t> image(65536);
        // The byte pattern (i * 31) ^ (i >> 7) varies across pages, so a page sent to the wrong
        // place would change the image.
        for (size_t i = 0; i < image.size(); ++i) image[i] = static_cast<uint8_t>((i * 31) ^ (i >> 7));
        // The release's version text, which the reprogrammed unit answers with.
        const char text[] = "MC3148\n\r";
        // Only 8 characters are copied, leaving out the string's terminating NUL.
        std::copy(text, text + 8, image.begin() + 0x100);
        std::ofstream(folder_ / "Qx3_mc3148.bin", std::ios::binary)
            .write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    }

    fs::path folder_, previous_;
    DialogRecord record_;
    std::unique_ptr<sim::SimProcess> sim_;
    ControlPtr control_;
};

TEST_F(MicrocodeSimTest, WithoutHostWidgetsTheUpdateIsRefused) {
    Start(3148);
    LONG result = 0;
    // No dialog function has been installed, so the update is refused with S_FALSE and result -1.
    EXPECT_EQ(control_->DoMicrocodeUpdate(0, &result), S_FALSE);
    EXPECT_EQ(result, -1);
}

TEST_F(MicrocodeSimTest, BothProtocolsUpdateTheUnit) {
    // 3148 takes the framed path for newer units and 3140 the raw path for old ones. Each round
    // starts its own simulator with a fresh record.
    for (uint32_t version : {3148u, 3140u}) {
        SCOPED_TRACE(version);
        record_ = DialogRecord{};
        Start(version);
        WriteImage();
        ASSERT_EQ(SetControlMicrocodeDialog(control_.Get(), &RunWithoutWidgets), S_OK);
        LONG result = -1;
        ASSERT_EQ(control_->DoMicrocodeUpdate(0, &result), S_OK);
        EXPECT_TRUE(record_.opened);
        EXPECT_EQ(record_.status, "Detected microcode version: MC" + std::to_string(version) +
                                      " Version after update will be: MC3148");
        EXPECT_EQ(result, 1);
        // There are 512 page addresses for the 65536-byte image, 128 bytes a page.
        EXPECT_EQ(record_.pagesShown, 512);
        // A successful update raises no message box.
        EXPECT_TRUE(presenter_->Requests().empty());
        // The first page was refused once and sent again; the unit restarts with the new
        // microcode and answers with its version.
        EXPECT_NE(std::find_if(record_.statuses.begin(), record_.statuses.end(),
                               [](const std::string& s) { return s.find("Packet") != std::string::npos; }),
                  record_.statuses.end());
        BSTR text = nullptr;
        std::string answer;
        // Polls up to 20 times at 250 ms, about 5 s, to cover the restart before the unit answers
        // again.
        for (int attempt = 0; attempt < 20 && answer.empty(); ++attempt) {
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
            if (control_->QX_GetVersion(&text) == S_OK) answer = Utf8FromBstr(text);
            SysFreeString(text);
            text = nullptr;
        }
        // Only the first six characters are compared, since the answer may carry more after
        // "MC3148".
        EXPECT_EQ(answer.substr(0, 6), "MC3148");
        // Releasing the control and stopping the simulator here lets the next round start from a
        // fresh port and unit.
        control_.Reset();
        EXPECT_EQ(sim_->Stop(), 0);
        sim_.reset();
    }
}

}  // namespace
}  // namespace quorvex::control::testing

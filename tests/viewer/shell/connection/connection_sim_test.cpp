// The connection flow end to end: QX30Control created by class identifier from libquorctl.so
// in a fresh $QUORVEX_HOME, a simulated unit on a pseudo-terminal, the operator's answers
// given by the message-box recorder.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "control/link/component/iqx30control.h"
#include "platform/com/dispatch_args.h"
#include "platform/com/dispatch_sink.h"
#include "platform/ui/recording_presenter.h"
#include "tests/viewer/shell/connection/flow_fixture.h"
#include "tools/quorvex-sim/sim_launcher.h"
#include "viewer/shell/connection/connection_flow.h"

namespace quorvex::viewer {
namespace {

using namespace quorvex::win;
namespace fs = std::filesystem;

// The port number the flow opens, which the simulator is also told to serve through "--port".
constexpr int kPort = 6;

// Keeps the link flags as the viewer's event handling does and counts live pictures.
class LinkSink final : public DispatchSink {
public:
    // The sink is reference counted and deleted when the count reaches zero. That is why its
    // destructor is private and the fixture calls Release instead of delete.
    explicit LinkSink(ViewerState& state)
        : DispatchSink(control::DIID__IQX30ControlEvents, Lifetime::kDeleteAtZero), state_(state) {}

    // The counters are atomic because events arrive while the test thread sleeps and polls them.
    std::atomic<int> pictures{0};
    std::atomic<int> cameras_seen{0};  // bit per camera
    std::atomic<int> link_downs{0};

    // Arguments are read by position. If one cannot be read, or a status line concerns anything
    // but the connection, the state is left untouched. Every event returns S_OK.
    HRESULT Invoke(DISPID member, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override {
        LONG a = 0, b = 0;
        SHORT func = 0, line_state = 0;
        switch (member) {
            case control::DISPID_StatusLine:
                if (FAILED(GetArgI2(params, 0, &func, nullptr)) || FAILED(GetArgI2(params, 1, &line_state, nullptr)) ||
                    func != control::kStatusLineConnection)
                    break;
                // Link up marks the connection as in progress and cancels any pending disconnect.
                // Link down clears streaming and connecting and counts the drop, which the tests
                // expect exactly once per session.
                if (line_state == control::kConnectionUp) {
                    state_.connecting = 1;
                    state_.disconnectPending = 0;
                } else if (line_state == control::kConnectionDown) {
                    state_.streaming = 0;
                    state_.connecting = 0;
                    ++link_downs;
                }
                break;
            case control::DISPID_Status:
                // A status whose second argument is kStatusDisconnect means the close has
                // finished, so the pending flag is cleared.
                if (SUCCEEDED(GetArgI4(params, 1, &b, nullptr)) && b == control::kStatusDisconnect)
                    state_.disconnectPending = 0;
                break;
            case control::DISPID_Decompressed:
                // Indexes outside 0 to kCameraCount-1 are ignored so the shift stays inside the
                // mask. Once all six cameras are seen, the mask is 0x3F.
                if (SUCCEEDED(GetArgI4(params, 0, &a, nullptr)) && a >= 0 && a < kCameraCount) {
                    cameras_seen |= 1 << a;
                    ++pictures;
                }
                break;
            default: break;
        }
        return S_OK;
    }

private:
    ~LinkSink() override = default;
    ViewerState& state_;
};

class ConnectionSimTest : public ::testing::Test {
protected:
    // QUORVEX_HOME points at the temporary home before anything else runs, so registration and the
    // pictures folder land there.
    void SetUp() override {
        ::setenv("QUORVEX_HOME", home_.Path().c_str(), 1);
        testing::FreshSettings(set_, (fs::path(home_.Path()) / "pictures").string());
        for (int i = 0; i < kCameraCount; ++i) {
            // Camera i gets i-3, 10+i and 20+i, so camera 0's -3 is later sent as byte FD.
            set_.BCS_SET[i][0] = static_cast<int8_t>(i - 3);  // brightness below and above zero
            set_.BCS_SET[i][1] = static_cast<int8_t>(10 + i);
            set_.BCS_SET[i][2] = static_cast<int8_t>(20 + i);
        }
        // Every sleep the flow requests lasts a tenth as long, so 1500 ms becomes 150 ms.
        flow_.SetSleep([](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms / 10)); });
        flow_.SetComPort(kPort);
    }
    // The control is released before the fixture drops its sink reference, and the simulator stops
    // last. sink_ is still null in tests that never created one.
    void TearDown() override {
        flow_.ReleaseControl();
        if (sink_ != nullptr) sink_->Release();
        sim_.reset();
    }

    void StartSim(std::vector<std::string> args) {
        // Port and log file are appended to each test's own arguments, so Log() can read what the
        // unit received.
        args.insert(args.end(), {"--port", std::to_string(kPort), "--log", LogPath()});
        std::string error;
        // An ASSERT failure here returns from StartSim only, but gtest still marks the test
        // failed.
        sim_ = sim::SimProcess::Start(QUORVEX_SIM_PROGRAM, home_.Path(), args, &error);
        ASSERT_NE(sim_, nullptr) << error;
    }
    // Creates the control (registering the library in this fresh home) and connects.
    void Connect() {
        sink_ = new LinkSink(state_);
        ASSERT_TRUE(flow_.CreateControl(sink_));
        flow_.ToggleConnection();
        // connecting becomes 1 only when the control's connection-up status line passes through
        // the sink, so this also shows that events reach it.
        ASSERT_EQ(state_.connecting.load(), 1);
        ASSERT_TRUE(windows_.Has("look:1"));
    }
    std::string LogPath() const { return (fs::path(home_.Path()) / "sim.log").string(); }
    std::string Log() const {
        std::ifstream in(LogPath());
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::vector<std::string> BoxTexts() const {
        std::vector<std::string> out;
        for (const auto& b : boxes_->Requests()) out.push_back(b.caption + ": " + b.text);
        return out;
    }
    // The failed initialisation's way out: "Disconnecting....", then the disconnection.
    void ExpectDisconnectAfterFailure() {
        EXPECT_EQ(state_.disconnectPending.load(), 1);
        // The flow arms a timer instead of disconnecting at once, and the test fires it by hand
        // with kTimerDisconnect.
        ASSERT_TRUE(windows_.Has("timer:3091:1500"));
        flow_.OnTimer(kTimerDisconnect);
        EXPECT_EQ(windows_.log.back(), "status:Disconnected; Ready...");
        EXPECT_EQ(state_.disconnectPending.load(), 0);
        // Exactly one link-down event shows that the control closed the link once.
        EXPECT_EQ(sink_->link_downs.load(), 1);
    }

    sim::TempHome home_;
    std::unique_ptr<sim::SimProcess> sim_;
    std::shared_ptr<ui::RecordingMessageBoxPresenter> boxes_ = std::make_shared<ui::RecordingMessageBoxPresenter>();
    ui::ScopedMessageBoxPresenter scoped_{boxes_};
    CCurentSet set_{};
    ViewerState state_;
    testing::RecordingWindows windows_;
    testing::RecordingSnapshots snapshots_;
    ConnectionFlow flow_{set_, state_, windows_, snapshots_};
    LinkSink* sink_ = nullptr;
};

// The simulator offers six cameras, with 1, 3 and 5 on NTSC. Firing the initialisation timer runs
// the whole setup before returning.
TEST_F(ConnectionSimTest, ConnectsInitialisesSixCamerasStreamsAndDisconnects) {
    StartSim({"--cameras", "0,1:ntsc,2,3:ntsc,4,5:ntsc", "--field-rate", "100"});
    Connect();
    flow_.OnTimer(kTimerInitDirect);
    // The streamed message is built only on failure, when the list is non-empty, so [0] is indexed
    // only when a box exists.
    EXPECT_TRUE(BoxTexts().empty()) << BoxTexts()[0];
    EXPECT_EQ(state_.streaming.load(), 1);
    EXPECT_EQ(state_.connecting.load(), 0);
    // Both the detected standard and the mask follow the simulator's per-camera standards.
    EXPECT_EQ(std::vector<int32_t>(set_.detectedStandard, set_.detectedStandard + 6),
              (std::vector<int32_t>{kPal, kNtsc, kPal, kNtsc, kPal, kNtsc}));
    EXPECT_EQ(std::vector<int32_t>(set_.PAL_NTSC_MASK, set_.PAL_NTSC_MASK + 6),
              (std::vector<int32_t>{kPal, kNtsc, kPal, kNtsc, kPal, kNtsc}));
    EXPECT_EQ(state_.camerasFound.load(), 6);
    EXPECT_EQ(set_.VISIBLE_CAMERAS, 6);

    // Pictures of every camera arrive.
    for (int i = 0; i < 300 && sink_->cameras_seen.load() != 0x3F; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    // The loop waits up to 300 times 50 ms, about 15 seconds, for every camera's bit.
    EXPECT_EQ(sink_->cameras_seen.load(), 0x3F) << sink_->pictures.load() << " pictures";

    // The unit received every camera's settings, then the stream start.
    const std::string log = Log();
    // Each request must appear in the log as a whole line, which is why the line feed is appended.
    auto expect_request = [&](const char* bytes) {
        EXPECT_NE(log.find(std::string("request: ") + bytes + "\n"), std::string::npos) << bytes;
    };
    expect_request("03 2D 00");  // 115200 baud
    for (int i = 0; i < kCameraCount; ++i) {
        char line[64];
        std::snprintf(line, sizeof line, "11 %02X 01 00", i);  // level 1
        expect_request(line);
        std::snprintf(line, sizeof line, "10 %02X 9F 9E 9D 9C 9B 9A", i);  // quality level 6's mask, complemented
        expect_request(line);
        // uint8_t(i - 3) prints the two's complement byte, for example FD for camera 0.
        std::snprintf(line, sizeof line, "0C %02X %02X", i, uint8_t(i - 3));
        expect_request(line);
        std::snprintf(line, sizeof line, "0D %02X %02X", i, 10 + i);
        expect_request(line);
        std::snprintf(line, sizeof line, "0E %02X %02X", i, 20 + i);
        expect_request(line);
        std::snprintf(line, sizeof line, "0F %02X 03 E8", i);  // quality 1000
        expect_request(line);
    }
    expect_request("14");     // camera search
    expect_request("1D");     // snapshot memory
    expect_request("09");     // sensor settings
    expect_request("04 01");  // stream start
    // The last camera's final setting is logged before the stream start, so the settings go out
    // first.
    EXPECT_LT(log.find("request: 0F 05 03 E8"), log.find("request: 04 01"));

    // The connect button now breaks the link.
    flow_.ToggleConnection();
    EXPECT_EQ(state_.streaming.load(), 0);
    EXPECT_EQ(state_.disconnectPending.load(), 0);  // the control reported the close
    EXPECT_EQ(windows_.log.back(), "status:Disconnected; Ready...");
    EXPECT_EQ(sink_->link_downs.load(), 1);
    EXPECT_NE(Log().find("request: 04 00"), std::string::npos);  // stream stop
    EXPECT_TRUE(BoxTexts().empty());
}

// The short two-digit answer is reported as MC2100. The flow refuses it with one box that asks
// nothing, then disconnects.
TEST_F(ConnectionSimTest, UnitOfTheFirstSeriesIsRefused) {
    StartSim({"--version-text", "MC21\\n"});
    Connect();
    flow_.OnTimer(kTimerInitDirect);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Warning! Remote microcode upgrade of this board unsupported: "
                                                   "This application for MC3148 Quorvex, detected MC2100, You should "
                                                   "update your hardware first"});
    EXPECT_EQ(state_.streaming.load(), 0);
    ExpectDisconnectAfterFailure();
}

TEST_F(ConnectionSimTest, NewerUnitNotDowngradedDisconnects) {
    StartSim({"--version", "3150"});
    Connect();
    // Queued answers go to the next question boxes in order. IDNO declines the downgrade.
    boxes_->QueueAnswers({IDNO});
    flow_.OnTimer(kTimerInitDirect);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{"Warning! This application is obsolete!: This application for "
                                                   "MC3148 Quorvex, detected MC3150,Do you want to DOWNGRADE "
                                                   "microcode?"});
    // Declining stops the initialisation before the camera search request.
    EXPECT_EQ(Log().find("request: 14"), std::string::npos);  // no camera search
    ExpectDisconnectAfterFailure();
}

TEST_F(ConnectionSimTest, SilentUnitIsNotIdentified) {
    StartSim({"--silent"});
    Connect();
    // When the unit gives no version answer, the flow shows the identification warning and
    // disconnects.
    flow_.OnTimer(kTimerInitDirect);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{
                              "Warning: Error version identification Quorvex. Be sure that connection is correct"});
    ExpectDisconnectAfterFailure();
}

TEST_F(ConnectionSimTest, ControlThatCannotBeCreatedIsReported) {
    // The file has the library's name but holds plain text, so loading it fails.
    const std::string not_a_library = (fs::path(home_.Path()) / "libquorctl.so").string();
    std::ofstream(not_a_library) << "not a library\n";
    ::setenv("QUORCTL_LIBRARY", not_a_library.c_str(), 1);
    sink_ = new LinkSink(state_);
    EXPECT_FALSE(flow_.CreateControl(sink_));
    ::unsetenv("QUORCTL_LIBRARY");
    ASSERT_EQ(boxes_->Requests().size(), 1u);
    const ui::MessageBoxRequest box = boxes_->Requests()[0];
    // Failed creation yields one error box and leaves no control behind.
    EXPECT_EQ(box.text, "Can't run Quorvex client software. Quorctl.dll is not registered");
    EXPECT_EQ(box.caption, "Warning");
    EXPECT_EQ(box.icon, ui::MessageIcon::kError);
    EXPECT_EQ(flow_.Control(), nullptr);
}

}  // namespace
}  // namespace quorvex::viewer

// The viewer's sink and handlers on the real control, talking to the simulated unit over a
// pseudo-terminal: the link events as the control fires them, and live pictures from the
// control's decoder thread drawn by a GUI thread from their copies.
#include <atomic>
#include <map>
#include <mutex>
#include <thread>

#include "tests/control/link/component/control_fixture.h"
#include "tests/control/link/component/picture_sink.h"
#include "tests/control/link/wait_until.h"
#include "tests/viewer/shell/events/event_fixtures.h"
#include "tools/quorvex-sim/sim_launcher.h"
#include "viewer/shell/events/control_calls.h"
#include "viewer/shell/events/control_event_sink.h"
#include "viewer/shell/events/viewer_events.h"

namespace quorvex::viewer {
namespace {

using namespace quorvex::win;
using control::testing::ControlTest;
using quorvex::testing::WaitUntil;

// The simulator listens on this port. kPort + 1 later names a port where nothing answers.
constexpr int kPort = 7;

// Windows whose picture calls come from a GUI thread while the test thread watches.
class GuiWindows : public testing::RecordingWindows {
public:
    // The last picture's geometry per camera, plus a count. level and scene start at -1, so a
    // camera never drawn does not look like camera or level 0.
    struct Seen {
        int pictures = 0;
        int width = 0, height = 0, level = -1, scene = -1;
    };
    // Runs on the GUI thread. The scene is worked out before taking the lock, so the lock only
    // guards the map update that the test thread reads through Of.
    void DrawCameraPicture(int camera, const HeldPicture& picture) override {
        const int scene = control::testing::SceneCamera(picture.pixels, picture.width, picture.height);
        std::lock_guard<std::mutex> lock(mutex);
        Seen& s = seen[camera];
        ++s.pictures;
        s.width = picture.width;
        s.height = picture.height;
        s.level = picture.level;
        s.scene = scene;
    }
    // Returns a copy taken under the lock. operator[] adds a default Seen for a camera not yet
    // drawn.
    Seen Of(int camera) {
        std::lock_guard<std::mutex> lock(mutex);
        return seen[camera];
    }
    std::mutex mutex;
    std::map<int, Seen> seen;
};

class ViewerEventsSimTest : public ControlTest {
protected:
    // set_ gets the frame-size tables that the events read for picture sizes.
    void SetUp() override {
        ControlTest::SetUp();
        testing::FillFrameTables(set_);
    }
    // The events are shut down and the sink's handler cleared before the sink is disconnected and
    // released. This keeps events from the control away from events_ once it is shut down. The GUI
    // thread stops before the simulator, which must exit with status 0.
    void TearDown() override {
        if (events_) events_->Shutdown();
        if (sink_) {
            sink_->SetHandler(nullptr);
            if (control_) Disconnect(control_.Get(), cookie_);
            sink_->Release();
        }
        control_.Reset();
        StopGui();
        if (sim_) {
            EXPECT_EQ(sim_->Stop(), 0);
        }
        ControlTest::TearDown();
    }

    // The simulator starts unpaced with a sensor period of 0, using the given camera list. The
    // sink gets its handler only after Advise has hooked it to the control.
    void Start(const std::string& cameras) {
        std::string error;
        sim_ = sim::SimProcess::Start(
            QUORVEX_SIM_PROGRAM, home_,
            {"--port", std::to_string(kPort), "--cameras", cameras, "--unpaced", "--sensor-period", "0"}, &error);
        ASSERT_NE(sim_, nullptr) << error;
        WriteSettingInt("FMODEMCONNECT", 0);  // a direct link: the rate is the port's speed
        control_ = CreateControl();
        ASSERT_TRUE(control_);
        calls_ = std::make_unique<QX30ControlCalls>(control_.Get());
        // Handlers post through gui_, so their window calls only happen once RunAll or the GUI
        // thread runs the jobs.
        events_ = std::make_unique<ViewerEvents>(state_, set_, windows_, *calls_, thumbnails_, gui_.Poster());
        sink_ = new ControlEventSink;
        cookie_ = Advise(control_.Get(), sink_);
        sink_->SetHandler(events_.get());
    }

    void StartGui() {
        gui_thread_ = std::thread([this] {
            while (gui_.RunOne([this] { return stop_gui_.load(); })) {
            }
        });
    }
    // Returns at once when no thread runs, so TearDown can call it after a test already did.
    void StopGui() {
        if (!gui_thread_.joinable()) return;
        stop_gui_.store(true);
        gui_.Wake();
        gui_thread_.join();
    }

    std::unique_ptr<sim::SimProcess> sim_;
    control::testing::ControlPtr control_;
    ViewerState state_;
    CCurentSet set_;
    GuiWindows windows_;
    ThumbnailList thumbnails_;
    testing::GuiQueue gui_;
    std::unique_ptr<QX30ControlCalls> calls_;
    std::unique_ptr<ViewerEvents> events_;
    ControlEventSink* sink_ = nullptr;
    DWORD cookie_ = 0;
    std::thread gui_thread_;
    std::atomic<bool> stop_gui_{false};
};

TEST_F(ViewerEventsSimTest, LinkEventsAndLivePicturesFromTheControl) {
    Start("0:pal,1:ntsc,2:none,3:none,4:none,5:none");
    // Set beforehand, so the check after opening shows that the connect event clears it.
    state_.disconnectPending = 1;

    // Opening the port fires StatusLine(10, 1) on this thread.
    ASSERT_EQ(control_->ComportOpen(kPort), S_OK);
    EXPECT_EQ(state_.connecting.load(), 1);
    EXPECT_EQ(state_.disconnectPending.load(), 0);
    EXPECT_EQ(state_.connectRate.load(), 115200);
    // No GUI thread is running yet, so the posted window calls appear only after this RunAll.
    gui_.RunAll();
    EXPECT_EQ(windows_.calls, (std::vector<std::string>{"button connected", "status Connected 115200 bauds 80FF80",
                                                        "delete startup entry", "timer 3089 500"}));
    windows_.Clear();

    LONG cameras = 0, result = -1;
    ASSERT_EQ(control_->QX_SearchCam(0, control::AddressArg(&cameras), &result), S_OK);
    ASSERT_EQ(result, 0);
    for (int camera = 0; camera < 2; ++camera) {
        // Camera 0 is set to PAL and camera 1 to NTSC, both at scale level 1. CamerasChanged
        // follows once both entries in set_ are updated.
        set_.PAL_NTSC_MASK[camera] = set_.detectedStandard[camera] = camera == 0 ? kPal : kNtsc;
        set_.SCALE_LEVEL[camera] = 1;
        ASSERT_EQ(control_->QX_SetCamImageSize(camera, 1 << 8, &result), S_OK);
    }
    events_->CamerasChanged();
    // The GUI thread starts before streaming, so live pictures, which wait to be copied, are drawn
    // as they arrive.
    StartGui();
    state_.streaming = 1;
    ASSERT_EQ(control_->QX_StreamStart(0, &result), S_OK);
    ASSERT_EQ(result, 0);
    // Waits up to 30000 ms for at least five pictures from each camera.
    EXPECT_TRUE(WaitUntil([&] { return windows_.Of(0).pictures >= 5 && windows_.Of(1).pictures >= 5; }, 30000));
    ASSERT_EQ(control_->QX_StreamStop(0, &result), S_OK);
    // Stopped before closing, so the disconnect jobs below are run by RunAll on this thread.
    StopGui();

    // Each camera's copies are whole pictures of its size, showing its own scene.
    const GuiWindows::Seen pal = windows_.Of(0), ntsc = windows_.Of(1);
    // Level 1 reads the tables at index 1: width 360, PAL height 288, NTSC height 243.
    EXPECT_EQ(pal.width, 360);
    EXPECT_EQ(pal.height, 288);
    EXPECT_EQ(ntsc.width, 360);
    EXPECT_EQ(ntsc.height, 243);
    // Each window shows its own camera's scene, so pictures were not swapped between cameras.
    EXPECT_EQ(pal.scene, 0);
    EXPECT_EQ(ntsc.scene, 1);
    EXPECT_EQ(set_.displayedLevel[0], 1);

    // Closing fires StatusLine(10, 12), then Status("Disconnect", 3).
    windows_.Clear();
    state_.disconnectPending = 1;
    ASSERT_EQ(control_->ComportClose(kPort), S_OK);
    // Closing resets these at once, before any posted job runs.
    EXPECT_EQ(state_.streaming.load(), 0);
    EXPECT_EQ(state_.connecting.load(), 0);
    EXPECT_EQ(state_.disconnectPending.load(), 0);
    gui_.RunAll();
    // Progress calls are dropped, so the comparison covers only the disconnect sequence.
    std::erase_if(windows_.calls, [](const std::string& call) { return call.starts_with("progress"); });
    EXPECT_EQ(windows_.calls,
              (std::vector<std::string>{"button disconnected", "refresh tool tips", "hide panels",
                                        "destroy sensors dialog", "destroy property sheet", "button disconnected"}));
}

// With modemConnection set, opening a port where nothing answers ends with the control's own text
// in the status line.
TEST_F(ViewerEventsSimTest, AMissingPortOnAModemLinkShowsTheControlsText) {
    Start("0:pal");
    state_.modemConnection = 1;
    ASSERT_EQ(control_->ComportOpen(kPort + 1), S_OK);
    gui_.RunAll();
    EXPECT_EQ(windows_.calls.back(), "status COM8 is inaccessible 32FFC8");
}

}  // namespace
}  // namespace quorvex::viewer

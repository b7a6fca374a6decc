// The traffic window's store fed by a real port's reader thread while the window's side
// renders, flips switches, clears and sends: run under ThreadSanitizer.
#include <atomic>
#include <thread>

#include "control/link/diagnostics/ptz_debug_core.h"
#include "control/link/link_events.h"
#include "platform/serial/serial_line.h"
#include "tests/control/link/diagnostics/diagnostics_fixture.h"
#include "tests/control/link/pty_unit_side.h"

namespace quorvex::diagnostics::testing {
namespace {

using quorvex::testing::WaitUntil;

// The control's part: the port's tap goes to the core.
class TapToCore final : public link::LinkEvents {
public:
    std::atomic<PtzDebugCore*> core{nullptr};
    void Tap(int category, const uint8_t* bytes, size_t count) override {
        if (PtzDebugCore* c = core.load()) c->Tap(category, bytes, count);
    }
};

class TapThreadsTest : public DiagnosticsTest {
protected:
    void SetUp() override {
        DiagnosticsTest::SetUp();
        link::UnitLink::Timing t;
        t.transfer_timeout_ms = 50;
        link = std::make_unique<link::UnitLink>(t);  // a real port this time
        const int slave = unit.Open();
        ASSERT_GE(slave, 0);
        ASSERT_TRUE(link->AttachLine(serial::SerialLine::Adopt(slave), &events));
    }
    void TearDown() override {
        link->ClosePort();
        DiagnosticsTest::TearDown();
    }

    link::testing::PtyUnitSide unit;
    TapToCore events;
};

TEST_F(TapThreadsTest, ReaderAppendsWhileTheWindowRenders) {
    CountingWindow window;
    PtzDebugCore core(*link, kKey);
    events.core = &core;
    core.AttachWindow(&window);
    core.SetSwitch(kSwitchDataXchg, true);

    std::atomic<bool> done{false};
    std::thread window_side([&] {
        size_t longest = 0;
        for (int round = 0; !done.load(); ++round) {
            longest = std::max(longest, core.RenderedText().size());
            if (round % 50 == 0) core.Clear();
            core.SetSwitch(kSwitchAudio, round % 2 == 0);
        }
        EXPECT_LE(longest, size_t(kTrafficStoreBytes) * 3 + 64);
    });
    core.SetBytesToSend(1);
    core.SetCommandBox(0, "56");
    for (int i = 0; i < 200; ++i) {
        unit.Send(link::testing::Bytes(40, uint8_t(i)));
        if (i % 20 == 0) core.Send();  // requests tapped on this thread
    }
    done = true;
    window_side.join();
    unit.Send({0xEE, 0xEF});
    EXPECT_TRUE(WaitUntil([&] { return core.RenderedText().ends_with(" EE EF"); })) << core.RenderedText();
    EXPECT_TRUE(core.AutoRefresh());
    EXPECT_GT(window.changes, 0);

    core.WindowClosed();
    events.core = nullptr;
}

}  // namespace
}  // namespace quorvex::diagnostics::testing

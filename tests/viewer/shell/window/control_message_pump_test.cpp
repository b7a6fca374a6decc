// The viewer's side of the control's message pump: wakes from any thread reach the GUI thread
// as a dispatch of the control's messages, a dispatch never runs inside another, the dialler's
// waits run the Qt events, and a wake after the pump is gone goes nowhere.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <thread>

#include "control/link/component/control_host.h"
#include "viewer/shell/window/control_message_pump.h"

namespace quorvex::viewer {
namespace {

using namespace quorvex::win;

QApplication& App() {
    static int argc = 1;
    static char name[] = "control_message_pump_test";
    static char* argv[] = {name, nullptr};
    static QApplication app(argc, argv);
    return app;
}

// Stands in for the control: records what the pump installs and how it is called.
class FakeControlHost final : public control::IQX30ControlHost {
public:
    HRESULT QueryInterface(REFIID riid, void** object) override {
        if (riid != IID_IUnknown && riid != control::IID_IQX30ControlHost) return E_NOINTERFACE;
        *object = static_cast<control::IQX30ControlHost*>(this);
        return S_OK;
    }
    ULONG AddRef() override { return 2; }
    ULONG Release() override { return 1; }
    HRESULT SetMessageBoxFunction(control::HostMessageBoxFunction) override { return S_OK; }
    HRESULT SetDiagnosticsWindowFunctions(control::HostPtzDebugWindowFunction,
                                          control::HostI2CDebugWindowFunction) override {
        return S_OK;
    }
    HRESULT SetMicrocodeDialogFunction(control::HostMicrocodeDialogFunction) override { return S_OK; }
    HRESULT SetConnectionDialogFunction(control::HostConnectionDialogFunction) override { return S_OK; }
    HRESULT SetMessagePump(control::HostWakeFunction w, control::HostPumpFunction p, void* c) override {
        wake = w;
        pump = p;
        context = c;
        return S_OK;
    }
    HRESULT PumpMessages(LONG timeout_ms, LONG* dispatched) override {
        ++pumps;
        EXPECT_EQ(timeout_ms, 0);
        EXPECT_EQ(std::this_thread::get_id(), gui_thread);
        max_depth = std::max(max_depth, ++depth);
        if (during_pump) during_pump();
        --depth;
        if (dispatched != nullptr) *dispatched = 0;
        return S_OK;
    }

    control::HostWakeFunction wake = nullptr;
    control::HostPumpFunction pump = nullptr;
    void* context = nullptr;
    std::atomic<int> pumps{0};
    int depth = 0, max_depth = 0;
    std::function<void()> during_pump;
    std::thread::id gui_thread = std::this_thread::get_id();
};

bool ProcessUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

TEST(ControlMessagePump, WakesFromAnyThreadDispatchOnTheGuiThread) {
    App();
    FakeControlHost host;
    void* old_context = nullptr;
    control::HostWakeFunction old_wake = nullptr;
    {
        ControlMessagePump pump(&host);
        ASSERT_NE(host.wake, nullptr);
        ASSERT_NE(host.pump, nullptr);
        old_context = host.context;
        old_wake = host.wake;

        std::thread poster([&] {
            for (int i = 0; i < 3; ++i) host.wake(host.context);
        });
        poster.join();
        EXPECT_TRUE(ProcessUntil([&] { return host.pumps.load() >= 1; }));

        // A handler's box runs a nested event loop while messages keep coming: the wake it
        // meets waits for the outer dispatch instead of running inside it.
        host.during_pump = [&] {
            host.during_pump = nullptr;
            host.wake(host.context);
            for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        };
        const int before = host.pumps.load();
        host.wake(host.context);
        EXPECT_TRUE(ProcessUntil([&] { return host.pumps.load() >= before + 2; }));
        EXPECT_EQ(host.max_depth, 1);

        // Inside a dialler wait the host's pump runs the GUI's events.
        bool ran = false;
        QTimer::singleShot(0, [&] { ran = true; });
        host.pump(host.context);
        EXPECT_TRUE(ran);
    }
    EXPECT_EQ(host.wake, nullptr) << "the hooks are removed with the pump";
    const int before = host.pumps.load();
    old_wake(old_context);  // a wake already under way when the pump went
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(host.pumps.load(), before);
}

}  // namespace
}  // namespace quorvex::viewer

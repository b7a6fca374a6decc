// Round trip of a framed request with a one-byte answer (relay state get) through the link
// library over a pseudo-terminal, quorvex-sim answering at once and unpaced: in command mode,
// and in video mode while six cameras stream (the answer then waits behind stream bytes).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "control/link/frame_slots.h"
#include "control/link/link_events.h"
#include "control/link/port.h"
#include "control/link/unit_link.h"
#include "tools/quorvex-sim/sim_launcher.h"

namespace {

using namespace quorvex;

// The same number goes to the simulator as --port and to OpenPort, so both sides meet on one port.
constexpr int kPort = 9;

// Releases every slot as soon as it is handed over, as a decoder that keeps up would.
class Releaser {
public:
    explicit Releaser(link::FrameSlots& slots) : slots_(slots) {
        thread_ = std::thread([this] {
            // The bounded wait lets the loop recheck stop_ even when no frame arrives; each busy
            // slot it finds is released and counted.
            while (!stop_.load()) {
                slots_.SOFFound().WaitFor(5);
                for (int k = 0; k < link::FrameSlots::kCount; ++k)
                    if (slots_.Busy(k)) {
                        slots_.ReleaseSlot(k);
                        frames_.fetch_add(1);
                    }
            }
        });
    }
    // The thread keeps using slots_ until it is joined, so the slots must outlive this object.
    ~Releaser() {
        stop_.store(true);
        thread_.join();
    }
    long Frames() const { return frames_.load(); }

private:
    link::FrameSlots& slots_;
    std::atomic<bool> stop_{false};
    std::atomic<long> frames_{0};
    std::thread thread_;
};

struct Session {
    sim::TempHome home;
    std::unique_ptr<sim::SimProcess> simulator;
    std::unique_ptr<link::UnitLink> unit;

    // QUORVEX_HOME points at the temporary home before the simulator and link start. The caller's
    // arguments come first, then the port, unpaced and synthetic options.
    bool Start(std::vector<std::string> args, std::string* error) {
        ::setenv("QUORVEX_HOME", home.Path().c_str(), 1);
        args.insert(args.end(), {"--port", std::to_string(kPort), "--unpaced", "--synthetic"});
        simulator = sim::SimProcess::Start(QUORVEX_SIM_PROGRAM, home.Path(), args, error);
        if (!simulator) return false;
        unit = std::make_unique<link::UnitLink>();
        if (!unit->OpenPort(kPort, nullptr)) {
            *error = "cannot open the simulator's port";
            return false;
        }
        return true;
    }
    int32_t Exchange(const std::vector<uint8_t>& payload, uint8_t* answer) {
        // Holds the link's request lock for the whole exchange and asks for a one-byte answer;
        // callers count any return other than 1 as a failure.
        std::lock_guard<std::mutex> lock(unit->RequestLock());
        return unit->SendRequestGetAnswer(payload.data(), int32_t(payload.size()), 1, answer);
    }
    // The link is closed before the simulator process is stopped, and both happen before the
    // temporary home goes away.
    ~Session() {
        unit.reset();
        simulator.reset();
    }
};

void RoundTrip(benchmark::State& state, Session& s) {
    uint8_t answer = 0;
    long failures = 0;
    for (auto _ : state) {
        // A failed exchange does not stop the loop; it is only counted.
        if (s.Exchange({0x0B}, &answer) != 1) ++failures;
        benchmark::DoNotOptimize(answer);
    }
    state.counters["failures"] = double(failures);
}

void BM_RoundTripCommandMode(benchmark::State& state) {
    Session s;
    std::string error;
    if (!s.Start({}, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    RoundTrip(state, s);
}
BENCHMARK(BM_RoundTripCommandMode)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(1.0);

void BM_RoundTripWhileSixCamerasStream(benchmark::State& state) {
    Session s;
    std::string error;
    if (!s.Start({"--cameras", "0,1,2,3,4,5", "--frame-bytes", "2048:8192", "--unit-commands", "0.1", "--audio",
                  "0.1"},
                 &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    // Slots are released on a thread of their own as soon as the port fills them, so the six
    // streams keep flowing while requests wait behind stream bytes.
    link::Port* port = s.unit->SerialPort();
    Releaser releaser(port->Slots());
    port->SetVideoMode(true);
    uint8_t answer = 0;
    // The request with second byte 1 must be answered with 0x30, or the stream counts as not
    // started and the run is skipped; the request with second byte 0 is sent after the loop,
    // before video mode is switched off.
    if (s.Exchange({0x04, 0x01}, &answer) != 1 || answer != 0x30) {
        state.SkipWithError("the stream did not start");
        return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // the stream in full flow
    const long frames_before = releaser.Frames();
    const auto t0 = std::chrono::steady_clock::now();
    RoundTrip(state, s);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    // Frames released during the timed loop divided by its wall time; for example, 3000 frames in
    // 1.5 s give 2000 frames per second.
    state.counters["frames_per_s"] = double(releaser.Frames() - frames_before) / seconds;
    s.Exchange({0x04, 0x00}, &answer);
    port->SetVideoMode(false);
}
BENCHMARK(BM_RoundTripWhileSixCamerasStream)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();

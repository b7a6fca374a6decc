// Pictures lost to the GUI: the viewer connected to the simulated unit with six PAL and NTSC
// cameras streaming unpaced (the pseudo-terminal as fast as it takes bytes), for a few
// seconds. Counts the pictures the decoder thread handed over (copied by the GUI), the ones
// it gave up on (the GUI did not come within 1000 ms), and the ones the camera windows drew.
// Goal: none given up, every picture handed over drawn.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <QApplication>
#include <QElapsedTimer>

#include "tools/quorvex-sim/sim_launcher.h"
#include "viewer/media/curent_set.h"
#include "viewer/shell/events/viewer_events.h"
#include "viewer/shell/window/viewer_controller.h"

using namespace quorvex::viewer;

namespace {

constexpr int kPort = 9;

bool RunUntil(const std::function<bool()>& done, int timeout_ms) {
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeout_ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

void BM_SixCamerasUnpaced(benchmark::State& state) {
    quorvex::sim::TempHome home;
    setenv("QUORVEX_HOME", home.Path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home.Path() + "/config").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int argc = 1;
    char arg0[] = "viewer_pictures_bench";
    char* argv[] = {arg0, nullptr};
    QApplication app(argc, argv);
    std::string error;
    auto sim = quorvex::sim::SimProcess::Start(
        QUORVEX_SIM_PROGRAM, home.Path(),
        {"--port", std::to_string(kPort), "--cameras", "0,1:ntsc,2,3:ntsc,4,5:ntsc", "--unpaced", "--field-rate", "0"},
        &error);
    if (!sim) {
        state.SkipWithError(error.c_str());
        return;
    }
    CCurentSet set;
    set.Load();
    ViewerController::Options options;
    options.startup.port = kPort;
    options.program = arg0;
    options.trayAvailable = [] { return false; };
    ViewerController viewer(set, std::move(options));
    if (!viewer.Start() || !RunUntil([&] { return viewer.State().streaming.load() == 1; }, 30000)) {
        state.SkipWithError("the viewer did not start streaming");
        return;
    }
    auto totals = [&](uint64_t* copied, uint64_t* givenUp) {
        *copied = *givenUp = 0;
        for (int i = 0; i < kCameraCount; ++i) {
            *copied += viewer.Events()->LivePictures(i).Copied();
            *givenUp += viewer.Events()->LivePictures(i).GivenUp();
        }
    };
    uint64_t copied0 = 0, givenUp0 = 0;
    totals(&copied0, &givenUp0);
    const uint64_t drawn0 = viewer.PicturesDrawn();
    const int seconds = int(state.range(0));
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        RunUntil([&] { return clock.elapsed() >= seconds * 1000; }, seconds * 1000 + 1000);
        state.SetIterationTime(clock.elapsed() / 1000.0);
    }
    uint64_t copied = 0, givenUp = 0;
    totals(&copied, &givenUp);
    const uint64_t drawn = viewer.PicturesDrawn() - drawn0;
    state.counters["handed_over"] = double(copied - copied0);
    state.counters["given_up"] = double(givenUp - givenUp0);
    state.counters["drawn"] = double(drawn);
    state.counters["lost"] = double(givenUp - givenUp0) + double(copied - copied0) - double(drawn);
    state.counters["pictures_per_s"] = double(drawn) / seconds;
}
BENCHMARK(BM_SixCamerasUnpaced)->Arg(5)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

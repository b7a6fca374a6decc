// Start-up time of quorview: from the launch of the program to its main window's first paint
// (the debug line "quorview: main window shown"), on the offscreen platform unless
// QT_QPA_PLATFORM names another (QT_QPA_PLATFORM=xcb under xvfb-run: a real X server), in a fresh
// $QUORVEX_HOME (the first run, which registers the control library, is measured apart).
// Goal: under 300 ms.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

#include "tools/quorvex-sim/sim_launcher.h"

extern char** environ;

namespace {

// Launches quorview with its debug channel on a pipe; seconds until the window was shown, or
// a negative number when it was not within 10 s. The program is then told to stop.
double LaunchToShown() {
    int out[2];
    if (pipe(out) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 2);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char program[] = QUORVIEW_PROGRAM;
    char* argv[] = {program, nullptr};
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = -1;
    const int spawned = posix_spawn(&pid, program, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    double seconds = -1;
    std::string text;
    while (spawned == 0) {
        pollfd p{out[0], POLLIN, 0};
        if (poll(&p, 1, 10000) <= 0) break;
        char buffer[512];
        const ssize_t n = read(out[0], buffer, sizeof buffer);
        if (n <= 0) break;
        text.append(buffer, size_t(n));
        if (text.find("quorview: main window shown") != std::string::npos) {
            seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            break;
        }
    }
    close(out[0]);
    if (spawned == 0) {
        kill(pid, SIGTERM);
        int status = 0;
        waitpid(pid, &status, 0);
    }
    return seconds;
}

void BM_LaunchToMainWindowShown(benchmark::State& state) {
    quorvex::sim::TempHome home;
    setenv("QUORVEX_HOME", home.Path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home.Path() + "/config").c_str(), 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 0);  // a given platform (xcb under xvfb-run) is kept
    setenv("QUORVEX_DEBUG", "stderr", 1);
    const double first = LaunchToShown();  // registers the control library, writes the settings
    state.counters["first_run_ms"] = first * 1000;
    for (auto _ : state) {
        const double seconds = LaunchToShown();
        if (seconds < 0) {
            state.SkipWithError("quorview did not show its window within 10 s");
            break;
        }
        state.SetIterationTime(seconds);
    }
}
BENCHMARK(BM_LaunchToMainWindowShown)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

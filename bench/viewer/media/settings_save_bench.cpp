// Saving the whole settings record: after one applied change (the usual case) and onto an
// empty key (every value new, as on the first exit). Runs in a settings home of its own on
// the real disk, since the cost is the file's writes and syncs.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "platform/registry/registry_testing.h"
#include "viewer/media/curent_set.h"

namespace {

using quorvex::viewer::CCurentSet;

class SettingsHome {
public:
    SettingsHome() {
        std::string pattern = (std::filesystem::current_path() / "qv_settings_bench_XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) std::abort();
        dir_ = pattern;
        ::setenv("QUORVEX_HOME", dir_.c_str(), 1);
        quorvex::win::registry_testing::DropCacheForTesting();
    }
    ~SettingsHome() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    void Empty() {
        std::filesystem::remove_all(dir_ / "registry");
        quorvex::win::registry_testing::DropCacheForTesting();
    }

private:
    std::filesystem::path dir_;
};

void BM_SaveAfterOneAppliedChange(benchmark::State& state) {
    SettingsHome home;
    CCurentSet set;
    set.Load();
    set.Save();
    for (auto _ : state) {
        set.MOTION_THRESHOLD[0] = (set.MOTION_THRESHOLD[0] + 1) % 100;
        if (!set.Save()) state.SkipWithError("not saved");
    }
}
BENCHMARK(BM_SaveAfterOneAppliedChange)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

void BM_SaveOntoAnEmptyKey(benchmark::State& state) {
    SettingsHome home;
    CCurentSet set;
    set.Load();
    for (auto _ : state) {
        state.PauseTiming();
        home.Empty();
        state.ResumeTiming();
        if (!set.Save()) state.SkipWithError("not saved");
    }
}
BENCHMARK(BM_SaveOntoAnEmptyKey)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();

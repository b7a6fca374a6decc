// What streaming costs the client: CPU time of this process (the control's reader and
// decompressor threads, everything else idle) per second of wall time while QX30Control,
// created by its class identifier from libquorctl.so, streams six cameras from quorvex-sim
// paced at 115200 baud. Reported as a share of one core, with the live pictures delivered per
// second, their compressed bytes per second, how often our threads went to sleep and how many
// frames begun were not decoded.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "control/link/component/iqx30control.h"
#include "platform/com/com.h"
#include "tools/quorvex-sim/sim_launcher.h"

namespace {

using namespace quorvex;
using namespace quorvex::win;
using Clock = std::chrono::steady_clock;

constexpr int kPort = 11;

class CountingSink final : public DispatchSink {
public:
    CountingSink() : DispatchSink(control::DIID__IQX30ControlEvents, Lifetime::kDeleteAtZero) {}
    HRESULT Invoke(DISPID member, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override {
        if (member == control::DISPID_Decompressed) pictures.fetch_add(1);
        // ComprSize, the last argument (first in the reversed array).
        if (member == control::DISPID_Decompressed && params && params->cArgs == 3)
            compressed_bytes.fetch_add(params->rgvarg[0].lVal);
        // ProgressData2(Camera, 0, 0) marks a start of frame.
        if (member == control::DISPID_ProgressData2 && params && params->cArgs == 3 && params->rgvarg[0].lVal == 0 &&
            params->rgvarg[1].lVal == 0)
            frames_started.fetch_add(1);
        return S_OK;
    }

    std::atomic<long> pictures{0};
    std::atomic<long> compressed_bytes{0};
    std::atomic<long> frames_started{0};
};

struct ProcessUsage {
    double cpu_seconds = 0;
    long switches = 0;  // voluntary context switches: how often a thread of ours went to sleep
};

ProcessUsage Usage() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return {seconds(usage.ru_utime) + seconds(usage.ru_stime), usage.ru_nvcsw};
}

bool RegisterControl(std::string* error) {
    void* handle = ::dlopen(QUORCTL_PATH, RTLD_NOW | RTLD_LOCAL);  // stays loaded
    if (handle == nullptr) {
        *error = ::dlerror();
        return false;
    }
    auto* entry = reinterpret_cast<HRESULT (*)()>(::dlsym(handle, "DllRegisterServer"));
    if (entry == nullptr || FAILED(entry())) {
        *error = "DllRegisterServer failed";
        return false;
    }
    return true;
}

// state.range(0): the cameras' scale level; state.range(1): seconds measured.
void BM_StreamSixCamerasAt115200(benchmark::State& state) {
    const int level = int(state.range(0));
    const auto measured = std::chrono::seconds(state.range(1));
    sim::TempHome home;
    ::setenv("QUORVEX_HOME", home.Path().c_str(), 1);
    std::string error;
    if (!RegisterControl(&error)) return state.SkipWithError(error.c_str());
    auto simulator = sim::SimProcess::Start(QUORVEX_SIM_PROGRAM, home.Path(),
                                            {"--port", std::to_string(kPort), "--sensor-period", "0"}, &error);
    if (!simulator) return state.SkipWithError(error.c_str());

    ComPtr<control::IQX30Control> qx;
    if (FAILED(CoCreateInstance(control::CLSID_QX30Control, nullptr, CLSCTX_INPROC_SERVER, control::IID_IQX30Control,
                                qx.GetVoidAddressOf())))
        return state.SkipWithError("cannot create QX30Control");
    ComPtr<IConnectionPointContainer> container;
    ComPtr<IConnectionPoint> point;
    qx->QueryInterface(IID_IConnectionPointContainer, container.GetVoidAddressOf());
    container->FindConnectionPoint(control::DIID__IQX30ControlEvents, point.GetAddressOf());
    auto* sink = new CountingSink;
    DWORD cookie = 0;
    point->Advise(sink, &cookie);

    qx->ComportOpen(kPort);
    LONG cameras = 0, result = -1;
    // As a client would: the line to 115200, so the port paces its reads for that speed.
    qx->QX_SetBaudRate(115200, 1, &result);
    if (result != 0) return state.SkipWithError("line speed change failed");
    qx->QX_SearchCam(0, control::AddressArg(&cameras), &result);
    if (result != 0) return state.SkipWithError("camera search failed");
    for (int c = 0; c < 6; ++c) qx->QX_SetCamImageSize(c, level << 8, &result);
    qx->QX_StreamStart(0, &result);
    if (result != 0) return state.SkipWithError("stream start failed");
    std::this_thread::sleep_for(std::chrono::seconds(1));  // the first pictures and buffers

    double cpu = 0, wall = 0;
    long pictures = 0, compressed = 0, switches = 0, started = 0;
    for (auto _ : state) {
        const long pictures0 = sink->pictures.load(), compressed0 = sink->compressed_bytes.load();
        const long started0 = sink->frames_started.load();
        const ProcessUsage usage0 = Usage();
        const Clock::time_point t0 = Clock::now();
        std::this_thread::sleep_for(measured);
        wall = std::chrono::duration<double>(Clock::now() - t0).count();
        const ProcessUsage usage1 = Usage();
        cpu = usage1.cpu_seconds - usage0.cpu_seconds;
        switches = usage1.switches - usage0.switches;
        pictures = sink->pictures.load() - pictures0;
        compressed = sink->compressed_bytes.load() - compressed0;
        started = sink->frames_started.load() - started0;
        state.SetIterationTime(wall);
    }
    qx->QX_StreamStop(0, &result);
    point->Unadvise(cookie);
    sink->Release();
    qx.Reset();

    state.counters["cpu_pct_of_core"] = 100.0 * cpu / wall;
    state.counters["pictures_per_s"] = double(pictures) / wall;
    state.counters["cpu_ms_per_picture"] = pictures ? 1000.0 * cpu / double(pictures) : 0.0;
    state.counters["wakeups_per_s"] = double(switches) / wall;
    // Frames begun but not decoded in the window (one at either edge may be in progress):
    // frames the reader had to drop show here.
    state.counters["frames_not_decoded"] = double(started - pictures);
    state.counters["compressed_KiB_per_s"] = double(compressed) / wall / 1024.0;
}

BENCHMARK(BM_StreamSixCamerasAt115200)
    ->ArgNames({"level", "seconds"})
    ->Args({2, 10})
    ->Args({1, 10})
    ->Args({5, 10})  // the smallest pictures: the most frames per second
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();

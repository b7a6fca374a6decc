// Composing one live 360x288 frame (crop, centre, captions) and appending it to the camera's
// recording; the file is started anew every 256 frames so the disk is not filled. Counters:
// bytes the file grew by per frame against the raw frame size.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/ui/recording_presenter.h"
#include "viewer/media/avi_recorder.h"
#include "viewer/media/curent_set.h"

namespace {

using namespace quorvex;

void BM_ComposeAndAppendLiveFrame(benchmark::State& state) {
    std::string pattern = (std::filesystem::temp_directory_path() / "qv_avi_bench_XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    auto boxes = std::make_shared<ui::RecordingMessageBoxPresenter>();
    ui::ScopedMessageBoxPresenter scoped(boxes);
    auto set = std::make_unique<viewer::CCurentSet>();
    set->SCALE_LEVEL[0] = 1;
    set->PAL_NTSC_MASK[0] = viewer::kPal;
    std::snprintf(set->PATH_JPG, sizeof set->PATH_JPG, "%s/", pattern.c_str());
    std::vector<uint8_t> picture(360 * 3 * 288, 0x5a);
    const viewer::AviRecorder::Picture pic{picture.data(), 360, 288, 360 * 3};
    const decoder::StampTime now = decoder::LocalStampTime();
    viewer::AviRecorder rec(*set);
    uint64_t bytes = 0, frames = 0, inFile = 0;
    auto finish = [&] {
        rec.StopLive(0);
        std::error_code ec;
        const std::string path = rec.LivePath(0);
        bytes += std::filesystem::file_size(path, ec);
        std::filesystem::remove(path, ec);
    };
    if (!rec.StartLive(0, now)) state.SkipWithError("no recording");
    for (auto _ : state) {
        if (inFile == 256) {
            state.PauseTiming();
            finish();
            rec.StartLive(0, now);
            inFile = 0;
            state.ResumeTiming();
        }
        if (!rec.WriteLive(0, pic, now)) state.SkipWithError("write failed");
        ++inFile;
        ++frames;
    }
    finish();
    state.counters["file_bytes_per_frame"] = double(bytes) / double(frames);
    state.counters["raw_frame_bytes"] = 360.0 * 288 * 3;
    std::filesystem::remove_all(pattern);
}
BENCHMARK(BM_ComposeAndAppendLiveFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

// Decode time per field (bit stream, transform, colour conversion and picture writing) from
// encoder output at a typical live quality, for the sizes the unit sends; beside it, on the
// same 360 x 288 picture, libjpeg-turbo decoding a quality-80 4:2:2 baseline JPEG and OpenJPEG
// decoding a lossy 9/7 JPEG 2000 codestream of about our size. The run ends with the ratios
// against both yardsticks.
//
// Goals at 360 x 288: at most 1.5 x libjpeg-turbo's time, at least 6 x faster than OpenJPEG,
// and no allocation per field (counter allocs_per_field, operator new calls while decoding).
//
// On a shared machine run it as
//   bench_decoder --benchmark_min_time=0.2 --benchmark_repetitions=10
//                 --benchmark_enable_random_interleaving=true
// so that load from elsewhere falls on all benchmarks alike; the summary takes each one's best
// repetition.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <string>
#include <vector>

#include "bench/decoder/jpeg_yardstick.h"
#include "bench/decoder/openjpeg_yardstick.h"
#include "bench/decoder/test_picture.h"
#include "control/decoder/wavelet_decoder.h"

namespace {

std::atomic<long> g_allocations{0};

}  // namespace

// Counts every allocation of the process (the decoders run single-threaded here). gcc takes
// the malloc/free pair inside replaced operators for a mismatch once they are inlined.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(std::size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace quorvex;

constexpr size_t kPictureBytes = 1'245'184;  // a camera's snapshot buffer
constexpr int kJpegQuality = 80;

// The live 360 x 288 frame, its picture and the yardsticks' codings of it, made once.
struct LivePicture {
    std::vector<uint32_t> slot;
    bench::RgbImage image;
    std::vector<uint8_t> jpeg;
    std::vector<uint8_t> jpeg2000;
};

const LivePicture& Live() {
    static const LivePicture live = [] {
        LivePicture l;
        l.slot = bench::EncodedSlot(0, 1);
        if (!l.slot.empty()) l.image = bench::DecodedPicture(l.slot);
        if (!l.image.rgb.empty()) {
            l.jpeg = bench::EncodeJpeg(l.image, kJpegQuality);
            l.jpeg2000 = bench::EncodeJpeg2000(l.image, l.slot.size() * 4);
        }
        return l;
    }();
    return live;
}

void DecodeFrame(benchmark::State& state, int frame_type, int scale) {
    const std::vector<uint32_t> slot = (frame_type == 0 && scale == 1) ? Live().slot : bench::EncodedSlot(frame_type, scale);
    if (slot.empty()) {
        state.SkipWithError("encoder gave no frame");
        return;
    }
    decoder::WaveletDecoder dec;
    dec.SetCameraStandard(0, decoder::kStandardPal);
    std::vector<uint8_t> picture(kPictureBytes);
    const int fields = scale == 0 ? 2 : 1;
    const long allocations_before = g_allocations.load();
    for (auto _ : state) {
        dec.AttachSlot(slot.data(), static_cast<uint32_t>(slot.size()));
        for (int field = 0; field < fields; ++field) {
            if (dec.DecodeField().outcome != decoder::FieldOutcome::kDecoded) {
                state.SkipWithError("decode failed");
                return;
            }
            const auto status = scale == 0 ? dec.WriteField(field, picture.data(), picture.size())
                                           : dec.WritePicture(picture.data(), picture.size());
            if (status != decoder::PictureStatus::kWritten) {
                state.SkipWithError("picture not written");
                return;
            }
        }
        benchmark::DoNotOptimize(picture.data());
        benchmark::ClobberMemory();
    }
    const long allocations = g_allocations.load() - allocations_before;
    const double field_count = static_cast<double>(state.iterations()) * fields;
    state.counters["bytes"] = static_cast<double>(slot.size() * 4);
    state.counters["allocs_per_field"] = static_cast<double>(allocations) / field_count;
}

void BM_Live360x288(benchmark::State& s) { DecodeFrame(s, 0, 1); }
void BM_Live180x144(benchmark::State& s) { DecodeFrame(s, 0, 2); }
void BM_Preview45x36(benchmark::State& s) { DecodeFrame(s, 3, 1); }
void BM_Snapshot720x576(benchmark::State& s) { DecodeFrame(s, 2, 0); }

void BM_LibjpegTurbo360x288(benchmark::State& state) {
    const LivePicture& live = Live();
    if (live.jpeg.empty()) {
        state.SkipWithError("no JPEG to decode");
        return;
    }
    bench::JpegDecoder jpeg;
    std::vector<uint8_t> picture(kPictureBytes);
    const int pitch = decoder::RowPitch(live.image.width);
    for (auto _ : state) {
        if (!jpeg.Decode(live.jpeg, picture.data(), pitch, live.image.height)) {
            state.SkipWithError("JPEG decode failed");
            return;
        }
        benchmark::DoNotOptimize(picture.data());
        benchmark::ClobberMemory();
    }
    state.counters["bytes"] = static_cast<double>(live.jpeg.size());
}

void BM_OpenJpeg360x288(benchmark::State& state) {
    const LivePicture& live = Live();
    if (live.jpeg2000.empty()) {
        state.SkipWithError("no JPEG 2000 codestream to decode");
        return;
    }
    std::vector<uint8_t> picture(kPictureBytes);
    const int pitch = decoder::RowPitch(live.image.width);
    for (auto _ : state) {
        if (!bench::DecodeJpeg2000(live.jpeg2000, picture.data(), pitch, live.image.height)) {
            state.SkipWithError("JPEG 2000 decode failed");
            return;
        }
        benchmark::DoNotOptimize(picture.data());
        benchmark::ClobberMemory();
    }
    state.counters["bytes"] = static_cast<double>(live.jpeg2000.size());
}

BENCHMARK(BM_Live360x288)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Live180x144)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Preview45x36)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Snapshot720x576)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LibjpegTurbo360x288)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenJpeg360x288)->Unit(benchmark::kMillisecond);

// Keeps the CPU time per iteration of every plain run for the closing summary; with
// --benchmark_repetitions the best repetition of each (the machine is shared).
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0) continue;
            const double seconds = run.cpu_accumulated_time / static_cast<double>(run.iterations);
            const auto [it, first] = cpu_seconds_.emplace(run.run_name.function_name, seconds);
            if (!first && seconds < it->second) it->second = seconds;
        }
    }

    void PrintSummary() const {
        const auto ours = cpu_seconds_.find("BM_Live360x288");
        if (ours == cpu_seconds_.end()) return;
        std::printf("\n360 x 288, CPU time per picture: ours %.3f ms\n", ours->second * 1e3);
        if (const auto jpeg = cpu_seconds_.find("BM_LibjpegTurbo360x288"); jpeg != cpu_seconds_.end()) {
            const double ratio = ours->second / jpeg->second;
            std::printf("libjpeg-turbo %.3f ms; ours / libjpeg-turbo = %.2f (goal <= 1.5: %s)\n", jpeg->second * 1e3,
                        ratio, ratio <= 1.5 ? "met" : "NOT met");
        }
        if (const auto j2k = cpu_seconds_.find("BM_OpenJpeg360x288"); j2k != cpu_seconds_.end()) {
            const double ratio = j2k->second / ours->second;
            std::printf("OpenJPEG %.3f ms; OpenJPEG / ours = %.2f (goal >= 6: %s)\n", j2k->second * 1e3, ratio,
                        ratio >= 6.0 ? "met" : "NOT met");
        }
    }

private:
    std::map<std::string, double> cpu_seconds_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintSummary();
    benchmark::Shutdown();
    return 0;
}

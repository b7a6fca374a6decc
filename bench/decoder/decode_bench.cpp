// Decode time per picture (bit stream, transform, colour conversion and picture writing) from
// encoder output at a typical live quality, for the sizes the unit sends; beside it, on the
// same pictures, libjpeg-turbo decoding a quality-80 4:2:2 baseline JPEG (360 x 288 and the
// full-size 720 x 576) and OpenJPEG decoding a lossy 9/7 JPEG 2000 codestream of about our
// size (360 x 288). The run ends with the ratios against the yardsticks.
//
// Goals: at most 1.0 x libjpeg-turbo's time at 360 x 288 and at 720 x 576, at least 15 x
// faster than OpenJPEG, and no allocation per field (counter allocs_per_field, operator new
// calls while decoding).
//
// On a shared machine run it as
//   bench_decoder --benchmark_min_time=0.2 --benchmark_repetitions=7
//                 --benchmark_enable_random_interleaving=true
// so that load from elsewhere falls on all benchmarks alike; the summary takes each one's
// median repetition. QUORVEX_DECODER_KERNELS=scalar|sse2|avx2|avx512 measures one build of
// the decoder's kernels (the widest the processor has otherwise).
#include <benchmark/benchmark.h>

#include <algorithm>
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

// A frame, its picture and the yardsticks' codings of it, made once.
struct YardstickPicture {
    std::vector<uint32_t> slot;
    bench::RgbImage image;
    std::vector<uint8_t> jpeg;
    std::vector<uint8_t> jpeg2000;  // only for the live picture
};

YardstickPicture MakeYardstickPicture(int frame_type, int scale, bool with_jpeg2000) {
    YardstickPicture p;
    p.slot = bench::EncodedSlot(frame_type, scale);
    if (!p.slot.empty()) p.image = bench::DecodedPicture(p.slot);
    if (!p.image.rgb.empty()) {
        p.jpeg = bench::EncodeJpeg(p.image, kJpegQuality);
        if (with_jpeg2000) p.jpeg2000 = bench::EncodeJpeg2000(p.image, p.slot.size() * 4);
    }
    return p;
}

const YardstickPicture& Live() {
    static const YardstickPicture live = MakeYardstickPicture(0, 1, true);
    return live;
}

const YardstickPicture& FullSize() {
    static const YardstickPicture full = MakeYardstickPicture(2, 0, false);
    return full;
}

void DecodeFrame(benchmark::State& state, int frame_type, int scale) {
    const std::vector<uint32_t> slot = (frame_type == 0 && scale == 1)   ? Live().slot
                                       : (frame_type == 2 && scale == 0) ? FullSize().slot
                                                                         : bench::EncodedSlot(frame_type, scale);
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

void DecodeJpeg(benchmark::State& state, const YardstickPicture& yardstick) {
    if (yardstick.jpeg.empty()) {
        state.SkipWithError("no JPEG to decode");
        return;
    }
    bench::JpegDecoder jpeg;
    std::vector<uint8_t> picture(kPictureBytes);
    const int pitch = decoder::RowPitch(yardstick.image.width);
    for (auto _ : state) {
        if (!jpeg.Decode(yardstick.jpeg, picture.data(), pitch, yardstick.image.height)) {
            state.SkipWithError("JPEG decode failed");
            return;
        }
        benchmark::DoNotOptimize(picture.data());
        benchmark::ClobberMemory();
    }
    state.counters["bytes"] = static_cast<double>(yardstick.jpeg.size());
}

void BM_LibjpegTurbo360x288(benchmark::State& state) { DecodeJpeg(state, Live()); }
void BM_LibjpegTurbo720x576(benchmark::State& state) { DecodeJpeg(state, FullSize()); }

void BM_OpenJpeg360x288(benchmark::State& state) {
    const YardstickPicture& live = Live();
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
BENCHMARK(BM_LibjpegTurbo720x576)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenJpeg360x288)->Unit(benchmark::kMillisecond);

// Keeps the CPU time per iteration of every plain run for the closing summary; with
// --benchmark_repetitions the median repetition of each, so that the yardsticks and our decoder,
// interleaved, see the same load.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred || run.iterations == 0) continue;
            cpu_seconds_[run.run_name.function_name].push_back(run.cpu_accumulated_time /
                                                               static_cast<double>(run.iterations));
        }
    }

    void PrintSummary() const {
        const double ours = Median("BM_Live360x288");
        if (ours <= 0) return;
        std::printf("\n360 x 288, CPU time per picture (median): ours %.3f ms\n", ours * 1e3);
        if (const double jpeg = Median("BM_LibjpegTurbo360x288"); jpeg > 0) {
            const double ratio = ours / jpeg;
            std::printf("libjpeg-turbo %.3f ms; ours / libjpeg-turbo = %.2f (goal <= 1.0: %s)\n", jpeg * 1e3, ratio,
                        ratio <= 1.0 ? "met" : "NOT met");
        }
        if (const double j2k = Median("BM_OpenJpeg360x288"); j2k > 0) {
            const double ratio = j2k / ours;
            std::printf("OpenJPEG %.3f ms; OpenJPEG / ours = %.2f (goal >= 15: %s)\n", j2k * 1e3, ratio,
                        ratio >= 15.0 ? "met" : "NOT met");
        }
        const double full = Median("BM_Snapshot720x576");
        const double full_jpeg = Median("BM_LibjpegTurbo720x576");
        if (full > 0 && full_jpeg > 0) {
            const double ratio = full / full_jpeg;
            std::printf(
                "720 x 576: ours %.3f ms, libjpeg-turbo %.3f ms; ours / libjpeg-turbo = %.2f (goal <= 1.0: %s)\n",
                full * 1e3, full_jpeg * 1e3, ratio, ratio <= 1.0 ? "met" : "NOT met");
        }
    }

private:
    double Median(const std::string& name) const {
        const auto it = cpu_seconds_.find(name);
        if (it == cpu_seconds_.end() || it->second.empty()) return 0;
        std::vector<double> v = it->second;
        std::sort(v.begin(), v.end());
        const size_t n = v.size();
        return n % 2 != 0 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    }

    std::map<std::string, std::vector<double>> cpu_seconds_;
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

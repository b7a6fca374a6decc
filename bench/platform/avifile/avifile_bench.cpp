// Appending one live 360x288 24-bit frame to a recording (goal: under 1 ms), and what a frame
// costs on disk against its raw picture size.
#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/avifile/avifile.h"

using namespace quorvex::win;

namespace {

constexpr int kWidth = 360;
constexpr int kHeight = 288;
// 311040 bytes, 360 x 288 pixels at three bytes each; it serves as the write size and as the raw
// size in the counters.
constexpr DWORD kFrameBytes = kWidth * kHeight * 3;
// A new file every so many frames keeps the disk use of a long run bounded.
constexpr LONG kFramesPerFile = 1000;

struct Recording {
    PAVIFILE file = nullptr;
    PAVISTREAM stream = nullptr;

    // Creates or truncates the file at path and adds one video stream at dwRate / dwScale = 5
    // frames per second.
    explicit Recording(const std::string& path) {
        AVIFileOpenA(&file, path.c_str(), OF_CREATE | OF_WRITE, nullptr);
        AVISTREAMINFOA si;
        si.fccType = streamtypeVIDEO;
        si.dwScale = 1;
        si.dwRate = 5;
        si.dwSuggestedBufferSize = kFrameBytes;
        si.rcFrame = RECT{0, 0, kWidth, kHeight};
        AVIFileCreateStreamA(file, &stream, &si);
        // The first 40 bytes follow the bitmap info header layout: size 40, width, height, one
        // plane at offset 12, 24 bits per pixel at offset 14 and the image size at offset 20.
        uint8_t format[44] = {};
        const uint32_t header[] = {40, kWidth, kHeight};
        std::memcpy(format, header, sizeof header);
        format[12] = 1;
        format[14] = 24;
        std::memcpy(format + 20, &kFrameBytes, 4);
        format[40] = format[41] = format[42] = 255;
        AVIStreamSetFormat(stream, 0, format, sizeof format);
    }
    // The stream is released before the file that holds it.
    ~Recording() {
        AVIStreamRelease(stream);
        AVIFileRelease(file);
    }
};

void BM_AppendLiveFrame(benchmark::State& state) {
    char dir[] = "/tmp/avifile-bench-XXXXXX";
    if (!::mkdtemp(dir)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string path = std::string(dir) + "/live.avi";
    std::vector<uint8_t> frame(kFrameBytes);
    for (size_t i = 0; i < frame.size(); ++i) frame[i] = static_cast<uint8_t>(i * 7);
    auto* recording = new Recording(path);
    int64_t frames = 0;
    for (auto _ : state) {
        LONG at = AVIStreamLength(recording->stream);
        // Once the file holds kFramesPerFile frames, it is closed and recreated at the same path
        // with timing paused, so only appends are measured and the next write starts at position
        // 0.
        if (at == kFramesPerFile) {
            state.PauseTiming();
            delete recording;
            recording = new Recording(path);
            at = 0;
            state.ResumeTiming();
        }
        if (AVIStreamWrite(recording->stream, at, 1, frame.data(), kFrameBytes, AVIIF_KEYFRAME, nullptr, nullptr) !=
            AVIERR_OK) {
            state.SkipWithError("write failed");
            break;
        }
        ++frames;
    }
    // The counters come from the last file only, since each recreation overwrote the one before.
    // For example, 333000 bytes on disk for one frame give overhead_pct = 100 x (333000 - 311040)
    // / 311040, about 7.06.
    const LONG in_file = AVIStreamLength(recording->stream);
    delete recording;
    struct stat st {};
    ::stat(path.c_str(), &st);
    if (in_file > 0) {
        const double per_frame = static_cast<double>(st.st_size) / in_file;
        state.counters["file_bytes_per_frame"] = per_frame;
        state.counters["raw_frame_bytes"] = kFrameBytes;
        state.counters["overhead_pct"] = 100.0 * (per_frame - kFrameBytes) / kFrameBytes;
    }
    // Bytes processed count every frame written in the run, across all files.
    state.SetBytesProcessed(frames * kFrameBytes);
    ::unlink(path.c_str());
    ::rmdir(dir);
}
BENCHMARK(BM_AppendLiveFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

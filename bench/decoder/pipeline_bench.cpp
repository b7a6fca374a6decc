// The decompressor pipeline: time from the last byte of a live frame reaching the stream
// demultiplexer to the Decompressed event (decoder thread wake-up, decoding, delivery), and
// the time to save a full-size picture as an annotated JPEG file.
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <vector>

#include "control/decoder/decompressor.h"
#include "control/decoder/frame_slot_source.h"
#include "control/decoder/jpeg_writer.h"
#include "control/decoder/picture_saver.h"
#include "control/link/frame_slots.h"
#include "control/link/stream_demux.h"
#include "tools/quorvex-sim/encoder/scene.h"

namespace {

using namespace quorvex;
using Clock = std::chrono::steady_clock;

// Counts Decompressed events under the mutex and keeps the clock reading taken on the decoder's
// side as each event came in, so the measured latency ends when the event fires, not when the
// waiting benchmark thread wakes; photo and preview events are ignored.
class CountingEvents : public decoder::DecompressorEvents {
public:
    void Decompressed(int32_t, const uint8_t*, int32_t) override {
        const auto now = Clock::now();
        {
            std::lock_guard<std::mutex> lock(mutex_);
            ++count_;
            last_ = now;
        }
        cv_.notify_one();
    }
    void DecompressedFoto(int32_t, const uint8_t*, int32_t, int32_t, const char*, const char*) override {}
    void DecompressedPreview(int32_t, const uint8_t*, int32_t, int32_t, int32_t) override {}

    // Waits for event number n; its time.
    bool WaitFor(long n, Clock::time_point* at) {
        std::unique_lock<std::mutex> lock(mutex_);
        // Gives up after two seconds, so a frame that never yields an event ends the run with an
        // error instead of hanging; on success it returns the time of the latest event counted.
        if (!cv_.wait_for(lock, std::chrono::seconds(2), [&] { return count_ >= n; })) return false;
        *at = last_;
        return true;
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    long count_ = 0;
    Clock::time_point last_{};
};

// The frame is encoded once and the same bytes are fed on every iteration. The demultiplexer has
// no events or answer sink. The decompressor reads slots through the local frame source on its own
// thread, which is started before the timed loop and stopped after it.
void LastByteToDecompressed(benchmark::State& state, int scale_level) {
    encoder::FrameParams p;
    p.scale_level = scale_level;
    const std::vector<uint8_t> line = encoder::EncodeSceneFrame(p, 43200);
    link::FrameSlots slots;
    link::StreamDemux demux(slots, nullptr, nullptr);
    decoder::LocalFrameSource source(slots, &demux);
    CountingEvents events;
    decoder::Decompressor decompressor(&events, source);
    decompressor.SetCameraStandard(0, decoder::kStandardPal);
    decompressor.SetExpectedScaleLevel(0, scale_level);
    decompressor.StartDecoding();
    // n is the number of Decompressed events expected so far, one per iteration, so the third
    // iteration waits until the count reaches 3.
    long n = 0;
    for (auto _ : state) {
        demux.BeginChunk(false);
        // All but the last byte go in before the clock starts, and t0 is taken just before the
        // final byte completes the frame, so the time covers only the hand-over, decoder wake-up,
        // decoding and delivery.
        demux.Feed(line.data(), line.size() - 1);
        const auto t0 = Clock::now();
        demux.Feed(line.data() + line.size() - 1, 1);
        Clock::time_point t1;
        if (!events.WaitFor(++n, &t1)) {
            state.SkipWithError("no Decompressed event");
            break;
        }
        // With manual time, each iteration counts t1 - t0 from the event, not the loop's own wall
        // time.
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    }
    decompressor.StopThread();
    state.counters["frame_bytes"] = static_cast<double>(line.size());
    state.counters["dropped"] = demux.FramesDropped();
}

// Scale level 1 gives the 360 x 288 picture and level 2 the 180 x 144 one, as the benchmark names
// state.
void BM_LastByteToDecompressed360x288(benchmark::State& s) { LastByteToDecompressed(s, 1); }
void BM_LastByteToDecompressed180x144(benchmark::State& s) { LastByteToDecompressed(s, 2); }
BENCHMARK(BM_LastByteToDecompressed360x288)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LastByteToDecompressed180x144)->UseManualTime()->Unit(benchmark::kMillisecond);

// A 720 x 576 scene as the snapshot buffer holds it: bottom-up rows of blue, green, red.
std::vector<uint8_t> FullSizePicture() {
    const encoder::RgbPicture scene = encoder::RenderScene({0, encoder::Standard::k576, 43200}, 720, 576);
    std::vector<uint8_t> bgr(static_cast<size_t>(decoder::RowPitch(720)) * 576);
    for (int y = 0; y < 576; ++y) {
        // Scene row y lands at buffer row 575 - y, so y = 0 is the last row in memory. Each row
        // starts at a multiple of RowPitch(720), and red and blue are swapped into blue-green-red
        // order.
        uint8_t* row = bgr.data() + static_cast<size_t>(575 - y) * decoder::RowPitch(720);
        for (int x = 0; x < 720; ++x) {
            const uint8_t* s = scene.Pixel(x, y);
            row[3 * x] = s[2];
            row[3 * x + 1] = s[1];
            row[3 * x + 2] = s[0];
        }
    }
    return bgr;
}

std::string BenchFolder() {
    const auto dir = std::filesystem::temp_directory_path() / "qv-pipeline-bench";
    std::filesystem::create_directories(dir);
    // The trailing slash is kept because callers append file names directly to this string.
    return dir.string() + "/";
}

// Trim, stamp, name and write: what SavePicture costs for a full-size snapshot.
void BM_SaveJpeg720x576(benchmark::State& state) {
    const std::vector<uint8_t> picture = FullSizePicture();
    const std::string folder = BenchFolder();
    decoder::PictureSaver saver;
    // A fixed stamp, so every iteration trims, stamps and names the picture the same way.
    const decoder::StampTime t{2002, 3, 5, 2, 14, 7, 9};
    std::string path;
    for (auto _ : state) {
        if (saver.Save({picture.data(), 720, 576, 0, t}, folder, t, decoder::kJpegQuality, &path) !=
            decoder::SaveResult::kSaved) {
            state.SkipWithError("save failed");
            break;
        }
        // Each saved file is deleted inside the timed loop, so its removal counts toward the time
        // and files do not pile up.
        std::filesystem::remove(path);
    }
}
BENCHMARK(BM_SaveJpeg720x576)->Unit(benchmark::kMillisecond);

// The libjpeg-turbo encoding alone of the same canvas, as the yardstick for the above.
void BM_JpegEncodeOnly720x576(benchmark::State& state) {
    const std::vector<uint8_t> picture = FullSizePicture();
    const std::string path = BenchFolder() + "encode_only.jpg";
    for (auto _ : state) {
        if (decoder::WriteJpegFile(path, picture.data(), 720, 576, decoder::RowPitch(720), decoder::kJpegQuality) !=
            decoder::SaveResult::kSaved) {
            state.SkipWithError("write failed");
            break;
        }
    }
    std::filesystem::remove(path);
}
BENCHMARK(BM_JpegEncodeOnly720x576)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

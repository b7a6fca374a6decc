// Decode time per field (bit stream, transform, colour conversion and picture writing) from
// encoder output at a typical live quality, for the sizes the unit sends.
#include <benchmark/benchmark.h>

#include <vector>

#include "control/decoder/wavelet_decoder.h"
#include "control/link/frame_slots.h"
#include "control/link/stream_demux.h"
#include "tools/quorvex-sim/encoder/frame_encoder.h"
#include "tools/quorvex-sim/encoder/scene.h"

namespace {

using namespace quorvex;

// The slot words of one encoded frame, as the demultiplexer leaves them.
std::vector<uint32_t> SlotFor(int frame_type, int scale, int quality) {
    encoder::FrameParams p;
    p.frame_type = frame_type;
    p.scale_level = scale;
    p.quality = quality;
    const auto capture = encoder::EncodeFrame(encoder::RenderSceneFor(p, 43200), p);
    link::FrameSlots slots;
    link::StreamDemux demux(slots, nullptr, nullptr);
    demux.BeginChunk(false);
    demux.Feed(capture.data(), capture.size());
    const int k = slots.FirstBusy();
    if (k < 0) return {};
    return std::vector<uint32_t>(slots.Words(k), slots.Words(k) + slots.WordCount(k));
}

void DecodeFrame(benchmark::State& state, int frame_type, int scale) {
    const std::vector<uint32_t> slot = SlotFor(frame_type, scale, 1000);
    if (slot.empty()) {
        state.SkipWithError("encoder gave no frame");
        return;
    }
    decoder::WaveletDecoder dec;
    dec.SetCameraStandard(0, decoder::kStandardPal);
    std::vector<uint8_t> picture(1'245'184);
    for (auto _ : state) {
        dec.AttachSlot(slot.data(), static_cast<uint32_t>(slot.size()));
        for (int field = 0; field < (scale == 0 ? 2 : 1); ++field) {
            if (dec.DecodeField().outcome != decoder::FieldOutcome::kDecoded) state.SkipWithError("decode failed");
            if (scale == 0) {
                dec.WriteField(field, picture.data(), picture.size());
            } else {
                dec.WritePicture(picture.data(), picture.size());
            }
        }
        benchmark::DoNotOptimize(picture.data());
    }
    state.counters["bytes"] = static_cast<double>(slot.size() * 4);
}

void BM_Live360x288(benchmark::State& s) { DecodeFrame(s, 0, 1); }
void BM_Live180x144(benchmark::State& s) { DecodeFrame(s, 0, 2); }
void BM_Preview45x36(benchmark::State& s) { DecodeFrame(s, 3, 1); }
void BM_Snapshot720x576(benchmark::State& s) { DecodeFrame(s, 2, 0); }

BENCHMARK(BM_Live360x288)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Live180x144)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Preview45x36)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Snapshot720x576)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();

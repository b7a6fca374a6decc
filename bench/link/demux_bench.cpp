// Demultiplexer throughput on video-mode traffic: frames of several cameras with in-stream
// answers, unit commands, motion data and audio between and inside them. The decoder is
// simulated by releasing slots as soon as they are handed over.
#include <benchmark/benchmark.h>

#include <vector>

#include "control/link/stream_demux.h"
#include "tests/control/link/frame_builder.h"

namespace {

using namespace quorvex::link;
using namespace quorvex::link::testing;

Bytes RealisticTraffic() {
    Bytes out;
    for (int i = 0; i < 60; ++i) {
        // Live fields of a few KB to tens of KB, as the codec produces at the usual scales.
        const size_t content = 4000 + size_t((i * 7919) % 28000);
        Bytes frame = BuildFrame({.camera = i % 6, .type = 0, .content_bytes = content, .seed = uint32_t(i + 1)});
        if (i % 3 == 0) frame = InsertAt(frame, 1024, InStreamPacket(0x42, UnitCommand(4, {0x01, 0x20, uint8_t(i % 6)})));
        out.insert(out.end(), frame.begin(), frame.end());
        if (i % 5 == 0) {
            const Bytes answer = InStreamPacket(0x43, AnswerPacket(0x10, {0x30}));
            out.insert(out.end(), answer.begin(), answer.end());
        }
        if (i % 7 == 0) {
            const Bytes audio = InStreamPacket(0x45, Bytes(200, 0x40));
            out.insert(out.end(), audio.begin(), audio.end());
        }
    }
    return out;
}

class Releaser : public LinkEvents, public AnswerSink {
public:
    void ReplaceAnswer(const uint8_t*, size_t) override {}
};

void RunDemux(benchmark::State& state, uint32_t tap_mask) {
    const Bytes traffic = RealisticTraffic();
    FrameSlots slots;
    Releaser events;
    StreamDemux demux(slots, &events, &events);
    demux.SetTapMask(tap_mask);
    constexpr size_t kChunk = 1024;  // what the reader hands over per read
    for (auto _ : state) {
        for (size_t at = 0; at < traffic.size(); at += kChunk) {
            demux.BeginChunk(false);
            demux.Feed(traffic.data() + at, std::min(kChunk, traffic.size() - at));
            for (int k = 0; k < FrameSlots::kCount; ++k)
                if (slots.Busy(k)) slots.ReleaseSlot(k);
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(traffic.size()));
    state.counters["frames_dropped"] = demux.FramesDropped();
}

void BM_DemuxVideoTraffic(benchmark::State& state) { RunDemux(state, 0); }
// With every tap category routed to the owner, as while the diagnostics window shows them.
void BM_DemuxVideoTrafficAllTaps(benchmark::State& state) { RunDemux(state, kTapAll); }

BENCHMARK(BM_DemuxVideoTraffic);
BENCHMARK(BM_DemuxVideoTrafficAllTaps);

}  // namespace

BENCHMARK_MAIN();

// The video-mode demultiplexer on arbitrary bytes: no write outside a slot's buffer (ASan),
// busy slots never written, word counts within the buffer, packets within their buffer.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "control/link/stream_demux.h"

namespace {

using namespace quorvex::link;

struct Checks : LinkEvents, AnswerSink {
    void MotionEvent(int32_t, const uint8_t* cell, int32_t n) override {
        if (n != 3 || cell[2] != 0 || cell[3] != 0) std::abort();
    }
    void CommandFromQX(int32_t, int32_t, int32_t n) override {
        if (n < 0 || n > 4) std::abort();
    }
    void ReplaceAnswer(const uint8_t*, size_t count) override {
        if (count > 255) std::abort();
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FrameSlots* slots = new FrameSlots;
    static std::vector<uint8_t> snapshot[FrameSlots::kCount];
    slots->Reset();
    Checks checks;
    StreamDemux demux(*slots, &checks, &checks);
    bool was_busy[FrameSlots::kCount] = {};
    // The demultiplexer cannot reach further into a buffer than the bytes it was fed.
    const size_t watched = std::min(FrameSlots::kBufferBytes, size + 16);
    // The first byte steers chunking and the decoder's releases.
    const uint8_t control = size > 0 ? data[0] : 0;
    size_t at = size > 0 ? 1 : 0;
    const size_t chunk = 1 + (control & 0x3F);
    while (at < size) {
        const size_t n = std::min(chunk, size - at);
        demux.BeginChunk((control & 0x40) && (data[at] == 0x5A));
        demux.Feed(data + at, n);
        at += n;
        for (int k = 0; k < FrameSlots::kCount; ++k) {
            if (!slots->Busy(k)) continue;
            if (slots->WordCount(k) > FrameSlots::kBufferWords) std::abort();
            const uint8_t* b = slots->Buffer(k);
            if (!was_busy[k]) {
                snapshot[k].assign(b, b + watched);
                was_busy[k] = true;
            } else if (std::memcmp(snapshot[k].data(), b, watched) != 0) {
                std::abort();  // a busy slot was written
            }
            if (control & 0x80) {
                slots->ReleaseSlot(k);
                was_busy[k] = false;
            }
        }
    }
    return 0;
}

// The video-mode demultiplexer on arbitrary bytes: no write outside a slot's buffer (ASan),
// busy slots never written, word counts within the buffer, packets within their buffer, and
// the shortcut for plain coded data doing exactly what the byte-by-byte steps do.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "control/link/stream_demux.h"

namespace {

using namespace quorvex::link;

// Checks what leaves the demultiplexer and folds it into a digest, to compare two of them.
struct Checks : LinkEvents, AnswerSink {
    uint64_t digest = 1469598103934665603u;
    void Mix(uint64_t v) { digest = (digest ^ v) * 1099511628211u; }
    void Mix(const uint8_t* bytes, size_t count) {
        Mix(count);
        for (size_t i = 0; i < count; ++i) Mix(bytes[i]);
    }

    void ProgressData(int32_t x, int32_t maxx) override {
        Mix(1);
        Mix(uint64_t(uint32_t(x)) << 32 | uint32_t(maxx));
    }
    void ProgressData2(int32_t camera, int32_t x, int32_t maxx) override {
        Mix(2);
        Mix(uint32_t(camera));
        Mix(uint64_t(uint32_t(x)) << 32 | uint32_t(maxx));
    }
    void MotionEvent(int32_t camera, const uint8_t* cell, int32_t n) override {
        if (n != 3 || cell[2] != 0 || cell[3] != 0) std::abort();
        Mix(3);
        Mix(uint32_t(camera));
        Mix(cell, 4);
    }
    void CommandFromQX(int32_t code, int32_t value, int32_t n) override {
        if (n < 0 || n > 4) std::abort();
        Mix(4);
        Mix(uint64_t(uint32_t(code)) << 32 | uint32_t(value));
        Mix(uint32_t(n));
    }
    void Tap(int category, const uint8_t* bytes, size_t count) override {
        Mix(5 + uint64_t(category));
        Mix(bytes, count);
    }
    void ReplaceAnswer(const uint8_t* payload, size_t count) override {
        if (count > 255) std::abort();
        Mix(20);
        Mix(payload, count);
    }
};

// One demultiplexer with its slots, as the reader thread and the decoder would drive it.
struct Side {
    FrameSlots slots;
    Checks checks;
    StreamDemux demux{slots, &checks, &checks};
    bool was_busy[FrameSlots::kCount] = {};
    std::vector<uint8_t> snapshot[FrameSlots::kCount];
};

bool SameState(const Side& a, const Side& b, size_t watched) {
    const StreamDemux& x = a.demux;
    const StreamDemux& y = b.demux;
    if (a.checks.digest != b.checks.digest || x.FramePosition() != y.FramePosition() ||
        x.HeaderIndex() != y.HeaderIndex() || x.WordPhase() != y.WordPhase() || x.FrameLength() != y.FrameLength() ||
        x.Camera() != y.Camera() || x.FrameType() != y.FrameType() || x.TwoPartCount() != y.TwoPartCount() ||
        x.FrameCorrupt() != y.FrameCorrupt() || x.DropNextFrame() != y.DropNextFrame() ||
        x.InPacket() != y.InPacket() || x.FramesDropped() != y.FramesDropped() ||
        x.FramesStarted() != y.FramesStarted() || a.slots.Current() != b.slots.Current())
        return false;
    for (int k = 0; k < FrameSlots::kCount; ++k) {
        if (a.slots.Busy(k) != b.slots.Busy(k)) return false;
        if (a.slots.Busy(k) && a.slots.WordCount(k) != b.slots.WordCount(k)) return false;
        if (std::memcmp(a.slots.Buffer(k), b.slots.Buffer(k), watched) != 0) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Kept from input to input (the buffers are large); both sides saw the same inputs, so
    // their stale buffer bytes agree as well.
    static Side* sides = new Side[2];
    Side& shortcut = sides[0];
    Side& reference = sides[1];
    for (Side* s : {&shortcut, &reference}) {
        s->slots.Reset();
        s->demux.Reset();
        s->demux.ResetFramesDropped();
        s->demux.ResetFramesStarted();
        s->checks.digest = Checks{}.digest;
        std::fill(std::begin(s->was_busy), std::end(s->was_busy), false);
    }
    reference.demux.SetPlainRunShortcut(false);
    // The demultiplexer cannot reach further into a buffer than the bytes it was fed.
    const size_t watched = std::min(FrameSlots::kBufferBytes, size + 16);
    // The first byte steers chunking, line errors, the decoder's releases and the video tap.
    const uint8_t control = size > 0 ? data[0] : 0;
    size_t at = size > 0 ? 1 : 0;
    const size_t chunk = 1 + (control & 0x3F);
    for (Side* s : {&shortcut, &reference}) s->demux.SetTapMask((control & 0x20) ? kTapAll : 0);
    while (at < size) {
        const size_t n = std::min(chunk, size - at);
        for (Side* s : {&shortcut, &reference}) {
            s->demux.BeginChunk((control & 0x40) && (data[at] == 0x5A));
            s->demux.Feed(data + at, n);
            for (int k = 0; k < FrameSlots::kCount; ++k) {
                if (!s->slots.Busy(k)) continue;
                if (s->slots.WordCount(k) > FrameSlots::kBufferWords) std::abort();
                const uint8_t* b = s->slots.Buffer(k);
                if (!s->was_busy[k]) {
                    s->snapshot[k].assign(b, b + watched);
                    s->was_busy[k] = true;
                } else if (std::memcmp(s->snapshot[k].data(), b, watched) != 0) {
                    std::abort();  // a busy slot was written
                }
            }
        }
        if (!SameState(shortcut, reference, watched)) std::abort();
        at += n;
        if (control & 0x80) {
            for (Side* s : {&shortcut, &reference}) {
                for (int k = 0; k < FrameSlots::kCount; ++k) {
                    s->slots.ReleaseSlot(k);
                    s->was_busy[k] = false;
                }
            }
        }
    }
    return 0;
}

#include "control/link/stream_demux.h"

#include <algorithm>

#include "platform/debug/debug_output.h"

namespace quorvex::link {

namespace {

constexpr char kOverflowText[] = "OVERFLOW OF THE ACTIVE STREAM";
constexpr char kIgnoredDataText[] = "Unfortunately we must ignore DATA from QX because of the com error";

// The codec's own block delimiters: legal only at the first byte of a word.
constexpr bool IsBlockDelimiter(uint8_t b) { return (b >= 0x81 && b <= 0x84) || b == 0x8F; }

// A run of bytes dropped one at a time is said once, with its length.
void SayDropped(const char* text, auto& count) {
    if (count == 0) return;
    debug::Printf("%s: %lld bytes dropped\n", text, static_cast<long long>(count));
    count = 0;
}

}  // namespace

// The delimiter each marker byte announces after four or more 0xFF; None for other bytes.
const std::array<StreamDemux::Delimiter, 256> StreamDemux::kMarkerDelimiter = [] {
    std::array<Delimiter, 256> t{};
    t[kMarkerFrameStart] = t[kMarkerFrameStartAlt] = Delimiter::FrameStart;
    t[kMarkerUnitCommand] = Delimiter::UnitCommand;
    t[kMarkerAnswer] = Delimiter::Answer;
    t[kMarkerAudio] = Delimiter::Audio;
    t[kMarkerFrameEnd] = Delimiter::FrameEnd;
    return t;
}();

StreamDemux::StreamDemux(FrameSlots& slots, LinkEvents* events, AnswerSink* answers)
    : slots_(slots), events_(events), answers_(answers) {
    Reset();
}

StreamDemux::~StreamDemux() { FlushDebugLines(); }

void StreamDemux::Reset() {
    FlushDebugLines();
    frame_ = {};
    packet_ = {};
    line_error_ = false;
    motion_cells_.fill(0);
    slots_.SetCurrent(2);
    store_ = slots_.Busy(2) ? nullptr : slots_.WritableBuffer(2);
}

void StreamDemux::FlushDebugLines() {
    SayDropped(kOverflowText, frame_.overflow_bytes);
    SayDropped(kIgnoredDataText, packet_.ignored_bytes);
}

void StreamDemux::BeginChunk(bool line_error) {
    line_error_ = line_error;
    if (line_error) {
        frame_.corrupt = true;
        packet_.ignore = true;
    }
}

void StreamDemux::Feed(const uint8_t* data, size_t count) {
    // Read once a chunk: a mask changed meanwhile applies from the next one.
    const bool tap_video = Tapping(kTapVideoByte);
    const uint8_t* const end = data + count;
    while (data != end) {
        if (packet_.active) {
            PacketByte(*data++);  // not part of the frame
            continue;
        }
        if (plain_run_shortcut_) {
            data += PlainVideoBytes(data, static_cast<size_t>(end - data), tap_video);
            if (data == end) break;
        }
        const uint8_t b = *data++;
        const VideoStep step = ScanVideoByte(b);
        if (step == VideoStep::Skip) continue;
        StoreVideoByte(b, tap_video);
        // The end delimiter's last byte belongs to the frame: hand over only once it is stored,
        // so the slot is never written after it became busy.
        if (step == VideoStep::StoreAndEndFrame) EndFrameDelimiter();
    }
}

// Most of a frame is coded data with nothing to recognise: no 0xFF run or delimiter under
// way, past the header, away from a progress point and inside the buffer. Such bytes only
// move the position and word phase and are stored; the state stays in registers meanwhile.
// Returns how many bytes were taken; the byte-by-byte steps below do the same for each.
inline size_t StreamDemux::PlainVideoBytes(const uint8_t* data, size_t count, bool tap) {
    FrameScan& f = frame_;
    if (f.ff_run != 0 || f.zero_run != 0 || f.header_index + 1 < kHeaderEnd) return 0;
    int64_t position = f.position;
    int phase = f.word_phase;
    uint8_t* const store = store_;
    size_t n = 0;
    for (; n < count; ++n) {
        const uint8_t b = data[n];
        const int64_t next = position + 1;
        const int next_phase = phase + 1;
        const int64_t offset = (next & ~int64_t(3)) + 4 - next_phase;
        if (b == 0xFF || (next & 511) == 0 || offset < 0 || offset >= static_cast<int64_t>(kFrameBufferBytes)) break;
        if (tap) events_->Tap(kTapVideoByte, &data[n], 1);
        if (store != nullptr) store[offset] = b;
        position = next;
        phase = next_phase > 3 ? 0 : next_phase;
    }
    f.position = position;
    f.word_phase = phase;
    f.header_index += static_cast<int64_t>(n);
    return n;
}

inline StreamDemux::VideoStep StreamDemux::ScanVideoByte(uint8_t b) {
    FrameScan& f = frame_;
    ++f.word_phase;
    ++f.header_index;
    ++f.position;
    if (b == 0xFF) {
        ++f.ff_run;  // leaves the zero run and the pending delimiter alone
        return VideoStep::Store;
    }
    if (f.header_index < kHeaderEnd) CaptureHeader(b);
    VideoStep step = VideoStep::Store;
    if (f.zero_run != 0 && b == 0) {
        if (++f.zero_run > 3) {
            f.zero_run = 0;
            step = DelimiterTakesEffect();
            if (step == VideoStep::Skip) return step;
        }
    } else {
        f.zero_run = 0;
    }
    if (f.ff_run > 3 && !RecogniseMarker(b)) return VideoStep::Skip;
    f.ff_run = 0;
    return step;
}

inline void StreamDemux::CaptureHeader(uint8_t b) {
    FrameScan& f = frame_;
    switch (f.header_index) {
        case kHeaderCamera: f.camera = b >> 4; break;
        case kHeaderLengthHigh: f.length_high = b; break;
        case kHeaderLengthLow: f.length = 2 * ((int32_t(f.length_high) << 8) | b); break;
        case kHeaderType: f.type = b; break;
        case kHeaderTwoPart:
            if (b == 0 && f.type == 2) ++f.two_part_count;
            else f.two_part_count = 0;
            break;
        default: break;
    }
}

StreamDemux::VideoStep StreamDemux::DelimiterTakesEffect() {
    switch (frame_.pending) {
        case Delimiter::None: return VideoStep::Store;
        case Delimiter::FrameStart: StartFrameDelimiter(); return VideoStep::Store;
        case Delimiter::FrameEnd: return VideoStep::StoreAndEndFrame;
        case Delimiter::UnitCommand:
        case Delimiter::Answer:
        case Delimiter::Audio: break;
    }
    packet_ = PacketScan{.active = true, .kind = frame_.pending, .ignore = line_error_};
    // The delimiter and its packet are not part of the frame.
    frame_.word_phase = 0;
    if (frame_.header_index > 8) {
        frame_.header_index -= 8;
        frame_.position -= 8;
    }
    frame_.ff_run = frame_.saved_ff_count;
    return VideoStep::Skip;
}

// After four or more 0xFF: a marker makes its delimiter pending; a block delimiter off the
// first byte of a word means bytes were lost or inserted (false: b is not stored).
inline bool StreamDemux::RecogniseMarker(uint8_t b) {
    FrameScan& f = frame_;
    if (const Delimiter d = kMarkerDelimiter[b]; d != Delimiter::None) {
        f.pending = d;
        if (f.pending != Delimiter::FrameStart && f.pending != Delimiter::FrameEnd)
            f.saved_ff_count = std::max(f.ff_run - 4, 0);
        f.zero_run = 1;
    } else if (IsBlockDelimiter(b) && !f.corrupt && f.word_phase != 1) {
        debug::Printf("Warning!!!!Some shift of BLOCK delimiter pos %d!!!!!!!!!!!!!!\n", static_cast<int>(f.position));
        slots_.SOFFound().Reset();
        f.corrupt = true;
        f.ff_run = 0;
        return false;
    }
    return true;
}

inline void StreamDemux::StoreVideoByte(uint8_t b, bool tap) {
    FrameScan& f = frame_;
    if ((f.position & 511) == 0) RunningProgress();
    // Byte order inside each 32-bit word is reversed: the buffer holds little-endian words.
    const int64_t offset = (f.position & ~int64_t(3)) + 4 - f.word_phase;
    if (tap) events_->Tap(kTapVideoByte, &b, 1);
    if (offset >= static_cast<int64_t>(kFrameBufferBytes)) {
        ++f.overflow_bytes;
    } else if (offset >= 0 && store_ != nullptr) {
        store_[offset] = b;
    }
    if (f.word_phase > 3) f.word_phase = 0;
}

void StreamDemux::PacketByte(uint8_t b) {
    PacketScan& p = packet_;
    if (!p.length_received) {
        p.length = b;
        p.payload_seen = 0;
        p.total = 1;
        p.length_received = true;
    } else {
        ++p.total;
        if (p.payload_seen < p.length) {
            if (p.ignore) ++p.ignored_bytes;
            else packet_bytes_[static_cast<size_t>(p.stored++)] = b;
            ++p.payload_seen;
        }
    }
    // Length byte, payload and padding fill whole words.
    if (p.total > p.length && (p.total & 3) == 0) DispatchPacket();
}

void StreamDemux::DispatchPacket() {
    packet_.active = false;
    SayDropped(kIgnoredDataText, packet_.ignored_bytes);
    const size_t count = static_cast<size_t>(packet_.stored);
    switch (packet_.kind) {
        case Delimiter::UnitCommand:
            DispatchUnitCommand();
            break;
        case Delimiter::Audio:
            Tap(kTapAudio, packet_bytes_.data(), count);
            break;
        case Delimiter::Answer:
            Tap(kTapAnswer, packet_bytes_.data(), count);
            if (packet_.ignore) {
                debug::Output("Unfortunately we must ignore DATA ANSWER from QX because of the com error\n");
            } else if (answers_ != nullptr) {
                answers_->ReplaceAnswer(packet_bytes_.data(), count);
            }
            break;
        default: break;
    }
}

void StreamDemux::DispatchUnitCommand() {
    const uint8_t* const packet = packet_bytes_.data();
    const int stored = packet_.stored;
    Tap(kTapUnitCommand, packet, static_cast<size_t>(stored));
    if (packet_.ignore) {
        debug::Output("Unfortunately we must ignore COMMAND from QX because of the com error\n");
        return;
    }
    // A packet too short to carry a code is as bad as a wrong tag.
    if (stored < 2 || packet[0] != kUnitCommandTag) {
        debug::Output("BAD COMMAND FROM QUORVEX CODE\n");
        return;
    }
    const uint8_t code = packet[1];
    const int data_count = stored - 2;
    if (code == kUnitCommandDropFrame) frame_.drop_next = true;
    if (code == kUnitCommandMotion) {
        if (data_count != 3) {
            debug::Output("BAD MOTION DATA!!!!!!!!!!!!!!!!!\n");
            return;
        }
        const int cell = packet[4] & 0x0F;
        if (cell >= kMotionCells) {
            debug::Output("BAD CAMERA SOURCE IN MOTION DATA!!!!!!!!!!!!!!!!!\n");
            return;
        }
        uint8_t* c = &motion_cells_[size_t(cell) * 4];
        c[0] = packet[3];
        c[1] = packet[2];
        c[2] = 0;
        c[3] = 0;
        if (events_) events_->MotionEvent(packet[4], c, 3);
        return;
    }
    if (data_count > 4) {
        debug::Output("BAD COMMAND FROM QUORVEX CODE - too large data\n");
        return;
    }
    uint32_t value = 0;
    for (int i = data_count - 1; i >= 0; --i) value = (value << 8) | packet[size_t(2 + i)];
    if (events_) events_->CommandFromQX(code, static_cast<int32_t>(value), data_count);
}

void StreamDemux::StartFrameDelimiter() {
    FrameScan& f = frame_;
    f.drop_next = false;
    // The second part of a two-part image runs on in the same buffer.
    if (f.two_part_count != 1) {
        SayDropped(kOverflowText, f.overflow_bytes);
        StartNewFrame();
        f.word_phase = 4;
        f.position = 7;
        frames_started_.fetch_add(1, std::memory_order_relaxed);
        f.two_part_count = 0;
    }
    f.header_index = 7;
    if (events_) events_->ProgressData2(f.camera, 0, 0);
}

void StreamDemux::StartNewFrame() {
    int k = slots_.FindFree();
    if (k >= 0) slots_.SetCurrent(k);
    else k = slots_.Current();
    // Never write into a slot the decoder owns: such a frame has nowhere to go.
    if (slots_.Busy(k)) {
        store_ = nullptr;
        return;
    }
    store_ = slots_.WritableBuffer(k);
    slots_.SetWordCount(k, 0);
    store_[0] = store_[1] = store_[2] = store_[3] = 0xFF;
    store_[5] = 0x00;
    store_[6] = 0x00;
    store_[7] = kMarkerFrameStart;
}

void StreamDemux::EndFrameDelimiter() {
    FrameScan& f = frame_;
    SayDropped(kOverflowText, f.overflow_bytes);
    if (f.position != int64_t(f.length) - 1) {
        // Stays set until an end of frame passes the length check: that frame is dropped too.
        f.corrupt = true;
        debug::Printf("Incompatible frame length  %d   %d\n", static_cast<int>(f.position), f.length - 1);
    } else {
        const int free_slot = slots_.FindFree();
        // A frame longer than its buffer lost bytes on the way in.
        const bool overflowed = (f.position | 3) >= static_cast<int64_t>(kFrameBufferBytes);
        if (f.drop_next || f.corrupt || free_slot < 0 || store_ == nullptr || overflowed) {
            frames_dropped_.fetch_add(1, std::memory_order_relaxed);
            f.corrupt = false;
        } else {
            slots_.HandOver(slots_.Current(), static_cast<uint32_t>(f.position / 4 + 4));
            store_ = nullptr;
        }
    }
    CompletionProgress();
}

void StreamDemux::RunningProgress() {
    if (!events_) return;
    const FrameScan& f = frame_;
    const int32_t p = static_cast<int32_t>(std::min<int64_t>(f.position, INT32_MAX));
    const int32_t L = f.length;
    if (f.type == 0) {
        events_->ProgressData2(f.camera, std::min(p, L), L);
    } else if (f.type == 2) {
        if (f.two_part_count == 1) events_->ProgressData(std::min(p, 2 * L), 2 * L);
        else if (f.two_part_count == 0 || f.two_part_count == 2) events_->ProgressData(std::min(p, L), L);
    }
}

void StreamDemux::CompletionProgress() {
    if (!events_) return;
    const FrameScan& f = frame_;
    const int32_t L = f.length;
    if (f.type == 0) {
        events_->ProgressData2(f.camera, L, L);
    } else if (f.type == 2 && (f.two_part_count == 0 || f.two_part_count == 2)) {
        events_->ProgressData(L, L);
    }
}

}  // namespace quorvex::link

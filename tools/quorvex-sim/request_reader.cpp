/*
 * Buffers the bytes the PC writes and hands each complete request to a listener. Framed packets
 * are checked for framing and checksum, raw exchanges are sized by raw_measure_, and runs of other
 * bytes are reported together as rejected. Feed appends and parses. Expire drops the first byte of
 * a partial request that has made no progress for kStaleAfter, then parses again. waiting_since_
 * marks the start of the wait or the last time parsing consumed bytes.
 */
#include "tools/quorvex-sim/request_reader.h"

#include "tools/quorvex-sim/unit_wire.h"

namespace quorvex::sim {

void RequestReader::Feed(const uint8_t* data, size_t count, Clock::time_point now, RequestListener& listener) {
    if (count == 0) return;
    // The wait starts when bytes arrive in an empty buffer.
    if (buffer_.empty()) waiting_since_ = now;
    buffer_.insert(buffer_.end(), data, data + count);
    const size_t before = buffer_.size();
    Parse(listener);
    // Any consumption counts as progress and restarts the stale timer.
    if (buffer_.size() != before) waiting_since_ = now;
}

void RequestReader::Expire(Clock::time_point now, RequestListener& listener) {
    if (buffer_.empty() || now - waiting_since_ < kStaleAfter) return;
    // Only one byte is dropped, so parsing can find a request starting anywhere after it.
    listener.OnRejected("incomplete request given up", std::span(buffer_.data(), 1));
    Consume(1);
    waiting_since_ = now;
    Parse(listener);
}

void RequestReader::Consume(size_t n) { buffer_.erase(buffer_.begin(), buffer_.begin() + long(n)); }

void RequestReader::Parse(RequestListener& listener) {
    size_t pos = 0;
    size_t rejected_from = 0, rejected = 0;  // a run of rejected bytes, reported together
    auto flush_rejected = [&] {
        if (rejected) listener.OnRejected("not a request", std::span(buffer_.data() + rejected_from, rejected));
        rejected = 0;
    };
    auto reject_byte = [&] {
        if (!rejected) rejected_from = pos;
        ++rejected;
        ++pos;
    };
    while (pos < buffer_.size()) {
        const std::span<const uint8_t> rest(buffer_.data() + pos, buffer_.size() - pos);
        // The frame is STX, 'K', a two-byte little-endian length (payload plus ETX), ETB, the
        // payload, ETX and a two-byte little-endian checksum, so total = length + 7. With a 1-byte
        // payload, length is 2, total is 9, ETX sits at 6 and the checksum at 7..8.
        if (rest[0] == kStx) {
            // An STX not followed by 'K' is rejected alone; a lone STX at the end waits for more
            // bytes.
            if (rest.size() >= 2 && rest[1] != kLetterK) {
                reject_byte();
                continue;
            }
            if (rest.size() < 5) break;
            const size_t length = size_t(rest[2]) | (size_t(rest[3]) << 8);  // payload + ETX
            // A length below 2 would mean an empty payload.
            if (rest[4] != kEtb || length < 2 || length > kMaxPayload + 1) {
                reject_byte();
                continue;
            }
            const size_t total = length + 7;
            if (rest.size() < total) break;
            const size_t etx_at = 4 + length;
            const uint16_t sum = uint16_t(rest[etx_at + 1] | (rest[etx_at + 2] << 8));
            flush_rejected();
            if (rest[etx_at] != kEtx) {
                listener.OnRejected("request without ETX", rest.first(total));
            } else if (Checksum16(rest.data(), etx_at + 1) != sum) {
                listener.OnRejected("request with a wrong checksum", rest.first(total));
            } else {
                listener.OnFramedRequest(rest.subspan(5, length - 1));
            }
            pos += total;
            continue;
        }
        // Without raw_measure_, every byte that does not start a frame is rejected.
        const long raw = raw_measure_ ? raw_measure_(rest) : -1;
        if (raw == 0) break;
        if (raw < 0) {
            reject_byte();
            continue;
        }
        flush_rejected();
        listener.OnRawExchange(rest.first(size_t(raw)));
        pos += size_t(raw);
    }
    flush_rejected();
    // Everything before pos has been handled; an incomplete request stays at the front of the
    // buffer.
    Consume(pos);
}

}  // namespace quorvex::sim

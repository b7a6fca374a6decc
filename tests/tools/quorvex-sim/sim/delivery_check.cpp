/*
 * Collects the frame slots or byte runs a simulated link hands over. Each is verified with the
 * simulator's frame check and tallied by sequence number, keeping one hash per delivery. A slot
 * that fails is checked again with its last frame byte forced to zero, so a slot whose only fault
 * is that byte is counted apart from damaged ones. CheckDeliveries compares the tallies with the
 * manifest of sent frames: it counts duplicated, altered, resurrected and unknown deliveries, and
 * missing frames among those that must arrive given the faults injected near them. Every member of
 * Deliveries takes the mutex, so adding and reading may happen on different threads.
 */
#include "tests/tools/quorvex-sim/sim/delivery_check.h"

#include "tools/quorvex-sim/sim_frame_format.h"

namespace quorvex::sim::testing {

namespace {

// Frame length in bytes from the slot's header(s), 0 when it cannot be read.
size_t SlotFrameBytes(const std::vector<uint32_t>& w) {
    // Returns -1 for offsets past the slot's words, so a short slot yields length 0 rather than an
    // out-of-range read.
    auto byte = [&](size_t line_offset) -> int {
        // Line byte i sits in word i / 4, most significant byte first.
        return line_offset / 4 < w.size() ? int(w[line_offset / 4] >> (8 * (3 - line_offset % 4)) & 0xFF) : -1;
    };
    // Reads the 16-bit length at part+14..15, in 16-bit units, and converts it to bytes.
    auto length_at = [&](size_t part) -> size_t {
        const int hi = byte(part + 14), lo = byte(part + 15);
        return hi < 0 || lo < 0 ? 0 : size_t(hi << 8 | lo) * 2;
    };
    size_t length = length_at(0);
    // In a two-part frame (type 2 at byte 16), the first length locates the second header, whose
    // length covers both parts. For example, 0x0400 leads to a header at byte 2048.
    if (byte(16) == 2 && length) length = length_at(length);
    // Rejects a length larger than the words the slot holds.
    return length / 4 <= w.size() ? length : 0;
}

}  // namespace

void Deliveries::AddSlot(const uint32_t* words, size_t word_count) {
    SimFrameCheck c = VerifySimFrameWords(words, word_count);
    bool end_byte_missing = false;
    if (!c.ok) {
        // Tell a slot that lacks only the last byte of its end delimiter from a damaged one.
        std::vector<uint32_t> w(words, words + word_count);
        // The `length >= 4` check keeps `length / 4 - 1` a valid index.
        if (const size_t length = SlotFrameBytes(w); length >= 4) {
            // Zeroes the low byte of the frame's last word, which is the final, zero byte of the
            // end delimiter. If the slot then verifies, that byte was its only fault.
            w[length / 4 - 1] &= 0xFFFFFF00u;
            const SimFrameCheck patched = VerifySimFrameWords(w.data(), w.size());
            if (patched.ok) {
                c = patched;
                end_byte_missing = true;
            }
        }
    }
    // Verification runs before the lock is taken; only the tallies are updated under it.
    std::lock_guard<std::mutex> lock(mutex_);
    ++total_;
    end_byte_missing_ += end_byte_missing;
    if (c.ok) {
        by_sequence_[c.sequence].push_back(c.hash);
    } else {
        // Keeps the reason for the first unreadable delivery only; later ones just raise the
        // count.
        if (!unreadable_++) first_reason_ = c.error;
    }
}

// Raw byte runs get no second check with the end byte zeroed.
void Deliveries::AddBytes(const uint8_t* bytes, size_t size) {
    const SimFrameCheck c = VerifySimFrame(bytes, size);
    std::lock_guard<std::mutex> lock(mutex_);
    ++total_;
    if (c.ok) {
        by_sequence_[c.sequence].push_back(c.hash);
    } else {
        if (!unreadable_++) first_reason_ = c.error;
    }
}

// Returns a copy, so callers can walk it without holding the lock.
std::map<uint32_t, std::vector<uint32_t>> Deliveries::BySequence() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return by_sequence_;
}
int Deliveries::Unreadable() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return unreadable_;
}
int Deliveries::EndByteMissing() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return end_byte_missing_;
}
int Deliveries::Total() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return total_;
}
std::string Deliveries::FirstUnreadableReason() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return first_reason_;
}

std::string DeliveryReport::Summary() const {
    std::string s = "frames " + std::to_string(frames) + " (spoiled " + std::to_string(spoiled) + ", dropped " +
                    std::to_string(dropped) + ", cut " + std::to_string(cut) + "), must arrive " +
                    std::to_string(must_arrive) + ": missing " + std::to_string(missing) + ", duplicated " +
                    std::to_string(duplicated) + ", altered " + std::to_string(altered) + ", unreadable " +
                    std::to_string(unreadable) + ", resurrected " + std::to_string(resurrected) + ", unknown " +
                    std::to_string(unknown) + ", end delimiter incomplete " + std::to_string(end_byte_missing);
    for (const auto& n : notes) s += "\n  " + n;
    return s;
}

// When altered_if_spoiled is true, a spoiled frame whose hash differs is not counted as altered.
DeliveryReport CheckDeliveries(const std::vector<ManifestEntry>& manifest, const Deliveries& deliveries,
                               bool altered_if_spoiled) {
    DeliveryReport r;
    // Caps the notes at eight; the counts keep rising past that. The two notes added at the end
    // are inserted regardless of the cap.
    auto note = [&](const std::string& text) {
        if (r.notes.size() < 8) r.notes.push_back(text);
    };
    const auto got = deliveries.BySequence();
    std::map<uint32_t, const ManifestEntry*> by_sequence;
    for (const auto& e : manifest) by_sequence[e.sequence] = &e;
    // A frame counts as spoiled here if it is spoiled or cut. Sequences missing from the manifest
    // count as not spoiled.
    auto spoiled = [&](uint32_t seq) {
        auto it = by_sequence.find(seq);
        return it != by_sequence.end() && (it->second->spoiled || it->second->cut);
    };
    r.frames = int(manifest.size());
    for (const auto& e : manifest) {
        r.spoiled += e.spoiled;
        r.dropped += e.dropped;
        r.cut += e.cut;
        const auto it = got.find(e.sequence);
        const size_t times = it == got.end() ? 0 : it->second.size();
        // Counts a duplicated frame once, however many extra copies arrived.
        if (times > 1) {
            ++r.duplicated;
            note("frame " + std::to_string(e.sequence) + " handed over " + std::to_string(times) + " times");
        }
        if (times) {
            // Each delivered copy with a wrong hash counts as a separate alteration.
            for (uint32_t h : it->second)
                if (h != e.hash && !(altered_if_spoiled && e.spoiled)) {
                    ++r.altered;
                    note("frame " + std::to_string(e.sequence) + " altered");
                }
            // A frame with a drop command that was not also spoiled must not arrive.
            if (e.dropped && !e.spoiled) {
                ++r.resurrected;
                note("frame " + std::to_string(e.sequence) + " handed over despite its drop-frame command");
            }
        }
        // A spoiled part of a two-part snapshot (type 2) reaches one frame further: when the
        // fault hides its part marker, the second part is taken for a frame of its own and the
        // next frame is appended to it; that frame then fails its length check, and the intact
        // one after it is dropped as well.
        auto spoiled_part = [&](uint32_t seq) {
            auto it = by_sequence.find(seq);
            // The `spoiled(seq)` check runs first, so `it` is known to be valid when it is
            // dereferenced.
            return spoiled(seq) && it->second->type == 2;
        };
        // A frame is excused when either of the two frames before it is spoiled or cut, or when
        // the third one back is a spoiled two-part frame. For example, a spoiled frame 10 excuses
        // frames 11 and 12, and also 13 if frame 10 is type 2.
        const bool must = e.Intact() && !(e.sequence >= 1 && spoiled(e.sequence - 1)) &&
                          !(e.sequence >= 2 && spoiled(e.sequence - 2)) &&
                          !(e.sequence >= 3 && spoiled_part(e.sequence - 3));
        if (must) {
            ++r.must_arrive;
            if (!times) {
                ++r.missing;
                note("intact frame " + std::to_string(e.sequence) + " never handed over");
            }
        }
    }
    // Every hand-over of a sequence missing from the manifest counts as unknown, including
    // repeats.
    for (const auto& [seq, hashes] : got)
        if (!by_sequence.count(seq)) {
            r.unknown += int(hashes.size());
            note("frame " + std::to_string(seq) + " handed over but not in the manifest");
        }
    r.unreadable = deliveries.Unreadable();
    r.end_byte_missing = deliveries.EndByteMissing();
    if (r.end_byte_missing)
        r.notes.insert(r.notes.begin(), std::to_string(r.end_byte_missing) +
                                            " frame slots lack the last byte of their end delimiter (the byte that "
                                            "completes the delimiter was not stored before the hand-over)");
    // Inserted last at the front, so the unreadable note comes before the end-byte note.
    if (r.unreadable) r.notes.insert(r.notes.begin(), "first unreadable frame: " + deliveries.FirstUnreadableReason());
    return r;
}

}  // namespace quorvex::sim::testing

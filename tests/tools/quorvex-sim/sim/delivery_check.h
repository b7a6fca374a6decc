#pragma once
// What a receiver got, judged against the simulator's manifest.
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "tools/quorvex-sim/sim_manifest.h"

namespace quorvex::sim::testing {

// Frames handed over by the link, as a consumer of the frame slots saw them. Thread-safe.
class Deliveries {
public:
    // Checks one slot's contents and records the frame.
    void AddSlot(const uint32_t* words, size_t word_count);
    // Same, from line-order bytes.
    void AddBytes(const uint8_t* bytes, size_t size);

    std::map<uint32_t, std::vector<uint32_t>> BySequence() const;  // sequence -> hashes seen
    int Unreadable() const;                                          // frames failing the layout check
    // Slots whose frame is whole but for the last byte of its end delimiter (counted in the
    // deliveries as well, so that the other checks still tell something).
    int EndByteMissing() const;
    int Total() const;
    std::string FirstUnreadableReason() const;

private:
    mutable std::mutex mutex_;
    std::map<uint32_t, std::vector<uint32_t>> by_sequence_;
    int unreadable_ = 0;
    int end_byte_missing_ = 0;
    int total_ = 0;
    std::string first_reason_;
};

struct DeliveryReport {
    int frames = 0;           // in the manifest
    int must_arrive = 0;      // intact, with no spoiled frame among the two before (three after a snapshot part)
    int missing = 0;          // of those, never handed over
    int duplicated = 0;       // handed over more than once
    int altered = 0;          // handed over with other bytes than sent
    int unreadable = 0;       // handed over, failing the layout check
    int resurrected = 0;      // handed over although a drop-frame command was sent in it
    int unknown = 0;          // handed over, not in the manifest
    int end_byte_missing = 0; // handed over without the last byte of the end delimiter
    int spoiled = 0, dropped = 0, cut = 0;
    std::vector<std::string> notes;  // the first few problems, for the failure message
    std::string Summary() const;
};

// Judges deliveries: every intact frame must arrive exactly once and byte for byte unless one
// of the two frames before it was spoiled (a length mismatch drops the next frame as well, and
// a packet spoiled near a frame's end can swallow the next start of frame), or the third before
// it was a spoiled part of a two-part snapshot (its partner then swallows the next frame). A frame a fault
// touched may arrive only unaltered, except where altered_if_spoiled allows (bit errors inside
// picture data cannot be seen by the link).
DeliveryReport CheckDeliveries(const std::vector<ManifestEntry>& manifest, const Deliveries& deliveries,
                               bool altered_if_spoiled);

}  // namespace quorvex::sim::testing

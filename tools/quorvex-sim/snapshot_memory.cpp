/*
 * Keeps the stored snapshots in order, numbered by position, with a running total of memory units
 * used, a queue of snapshot numbers to preview and at most one preview awaiting acknowledgment.
 * NextPreview hands out one number at a time and holds the next back until Acknowledge clears the
 * awaited one or kAckWait passes. Delete shifts the preview queue and the awaited number along
 * with the snapshots that move down.
 */
#include "tools/quorvex-sim/snapshot_memory.h"

#include <algorithm>

namespace quorvex::sim {

uint32_t SnapshotMemory::EndPointer(int n) const {
    uint32_t end = 0;
    // The sum of units up to and including snapshot n: with units 3 and 5, EndPointer(0) is 3 and
    // EndPointer(1) is 8. An n past the end gives the total.
    for (int i = 0; i <= n && i < Count(); ++i) end += snapshots_[size_t(i)].units;
    return end;
}

bool SnapshotMemory::Store(const StoredSnapshot& s) {
    // Written as units > kMemoryUnits - used_, which cannot overflow, since Store keeps used_
    // within kMemoryUnits.
    if (Count() >= kMaxSnapshots || s.units == 0 || s.units > kMemoryUnits - used_) return false;
    snapshots_.push_back(s);
    used_ += s.units;
    return true;
}

bool SnapshotMemory::Delete(int n) {
    if (n < 0 || n >= Count()) return false;
    used_ -= snapshots_[size_t(n)].units;
    snapshots_.erase(snapshots_.begin() + n);
    // Later snapshots move down one number; so do their pending previews.
    std::deque<int> kept;
    for (int p : previews_)
        if (p != n) kept.push_back(p > n ? p - 1 : p);
    previews_.swap(kept);
    if (awaited_) {
        if (*awaited_ == n) awaited_.reset();
        else if (*awaited_ > n) --*awaited_;
    }
    return true;
}

void SnapshotMemory::Clear() {
    snapshots_.clear();
    used_ = 0;
    previews_.clear();
    awaited_.reset();
}

void SnapshotMemory::QueueAllPreviews() {
    previews_.clear();
    awaited_.reset();
    for (int i = 0; i < Count(); ++i) previews_.push_back(i);
}

void SnapshotMemory::QueuePreview(int n) {
    // A number already queued is not queued twice.
    if (n >= 0 && n < Count() && std::find(previews_.begin(), previews_.end(), n) == previews_.end())
        previews_.push_back(n);
}

std::optional<int> SnapshotMemory::NextPreview(Clock::time_point now) {
    if (!previews_enabled_ || previews_.empty()) return std::nullopt;
    // An unacknowledged preview holds back the next until kAckWait has passed; after that the next
    // goes out anyway.
    if (awaited_ && now - awaited_since_ < kAckWait) return std::nullopt;
    const int n = previews_.front();
    previews_.pop_front();
    awaited_ = n;
    awaited_since_ = now;
    return n;
}

bool SnapshotMemory::Acknowledge(int n) {
    if (n < 0 || n >= Count()) return false;
    // A valid number that is not the awaited one still returns true and changes nothing.
    if (awaited_ && *awaited_ == n) awaited_.reset();
    return true;
}

}  // namespace quorvex::sim

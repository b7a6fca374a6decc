#pragma once
// The unit's image memory: 65536 units of 16 bytes holding snapshots back to back, numbered
// from 0 in the order they lie. The free memory pointer is the first free unit; each snapshot's
// memory end pointer is the unit after its last. Deleting one moves the later ones down (their
// numbers fall by one). Previews go out one at a time, each after the previous one was
// acknowledged (or after an acknowledgement did not come in time).
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "tools/quorvex-sim/camera_frame_source.h"
#include "tools/quorvex-sim/unit_clock.h"

namespace quorvex::sim {

constexpr size_t kMemoryUnitBytes = 16;
// The pointer is 16 bits, so the last unit of the 65536 is never filled: a full memory would
// otherwise read as an empty one.
constexpr uint32_t kMemoryUnits = 65535;
// The count the viewer can show (and the unit keeps).
constexpr int kMaxSnapshots = 89;

// Snapshot capture refusals, answered as the ASCII digit.
enum class CaptureRefusal : uint8_t {
    kNoCamera = '1',       // camera out of range or not connected
    kMemoryFull = '2',     // no room, or the count is at its limit
    kBadScaleLevel = '3',  // not 0..2
    kBadQuality = '4',     // 0
};

struct StoredSnapshot {
    int camera = 0;
    PictureSettings picture;  // standard, adjustments, stored scale level and quality
    double seconds = 0;       // time of day when taken (the scene)
    CalendarTime time{};
    uint32_t units = 0;
};

class SnapshotMemory {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr std::chrono::milliseconds kAckWait{3000};

    int Count() const { return int(snapshots_.size()); }
    uint32_t FreePointer() const { return used_; }
    // Memory end pointer of snapshot n (n < Count()).
    uint32_t EndPointer(int n) const;
    const StoredSnapshot& At(int n) const { return snapshots_[size_t(n)]; }

    // Units a frame of that many bytes takes.
    static uint32_t UnitsFor(size_t bytes) { return uint32_t((bytes + kMemoryUnitBytes - 1) / kMemoryUnitBytes); }
    // Adds a snapshot of s.units units; false when it does not fit (or the count is full).
    bool Store(const StoredSnapshot& s);
    bool Delete(int n);
    void Clear();

    // Previews: queue every stored snapshot, or one just taken.
    void QueueAllPreviews();
    void QueuePreview(int n);
    void CancelPreviews() {
        previews_.clear();
        awaited_.reset();
    }
    void SetPreviewsEnabled(bool on) { previews_enabled_ = on; }
    bool PreviewsEnabled() const { return previews_enabled_; }
    // The snapshot whose preview should go out now, if any; marks it as awaiting its
    // acknowledgement from now.
    std::optional<int> NextPreview(Clock::time_point now);
    // True when n names a stored snapshot; clears the wait when it is the one awaited.
    bool Acknowledge(int n);
    std::optional<int> Awaited() const { return awaited_; }
    size_t PreviewsQueued() const { return previews_.size(); }

private:
    std::vector<StoredSnapshot> snapshots_;
    uint32_t used_ = 0;
    bool previews_enabled_ = true;
    std::deque<int> previews_;
    std::optional<int> awaited_;
    Clock::time_point awaited_since_{};
};

}  // namespace quorvex::sim

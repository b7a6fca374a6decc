/*
 * Keeps a fixed array of snapshot entries, of which the first count_ are live, along with the last
 * memory end pointer and the gauge length derived from it. Add, StorePreview and Remove move that
 * pointer as entries gain or lose a size, and SetLastEof recomputes the gauge each time. Public
 * methods hold mutex_ for their whole body, and SetLastEof expects it already held. Slots past
 * count_ keep old contents until Add or AddEmpty resets them.
 */
#include "viewer/media/thumbnail_list.h"

#include <algorithm>
#include <cstring>

namespace quorvex::viewer {

// Negative requests add nothing, and the list never passes kMaxThumbnails: with 85 entries, asking
// for 10 adds 4. These entries have memSize 0, so StorePreview sizes them later.
int ThumbnailList::AddEmpty(int n) {
    std::lock_guard<std::mutex> lock(mutex_);
    const int added = std::clamp(n, 0, kMaxThumbnails - count_);
    for (int i = count_; i < count_ + added; ++i) entries_[static_cast<size_t>(i)] = SnapshotThumbnail{};
    count_ += added;
    return added;
}

int ThumbnailList::Add(int32_t camera, int32_t memPointer, int32_t scaleLevel) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Stops at kMaxThumbnails live entries, one slot short of the array.
    if (count_ + 1 >= kThumbnailSlots) return -1;
    SnapshotThumbnail& entry = entries_[static_cast<size_t>(count_)];
    entry = SnapshotThumbnail{};
    entry.identified = true;
    entry.camera = camera;
    entry.scaleLevel = scaleLevel;
    // With lastEof_ 1000 and memPointer 1600 the entry takes 600 and lastEof_ becomes 1600.
    entry.memSize = memPointer - lastEof_;
    SetLastEof(memPointer);
    return count_++;
}

bool ThumbnailList::Remove(int n) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (n < 0 || n >= count_) return false;
    // Gives the entry's memory back to the end pointer, floored at 0: lastEof_ 1600 less a
    // 600-unit entry leaves 1000.
    SetLastEof(std::max(0, lastEof_ - entries_[static_cast<size_t>(n)].memSize));
    std::move(entries_.begin() + n + 1, entries_.begin() + count_, entries_.begin() + n);
    --count_;
    entries_[static_cast<size_t>(count_)] = SnapshotThumbnail{};
    return true;
}

void ThumbnailList::CountRequest(int n) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (n < 0 || n >= count_) return;
    SnapshotThumbnail& entry = entries_[static_cast<size_t>(n)];
    ++entry.marked;
    entry.selected = true;
}

void ThumbnailList::SetSelected(int n, bool on) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (n >= 0 && n < count_) entries_[static_cast<size_t>(n)].selected = on;
}

void ThumbnailList::ToggleSelected(int n) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (n >= 0 && n < count_) entries_[static_cast<size_t>(n)].selected ^= true;
}

void ThumbnailList::SelectAll() {
    std::lock_guard<std::mutex> lock(mutex_);
    for (int i = 0; i < count_; ++i) entries_[static_cast<size_t>(i)].selected = true;
}

void ThumbnailList::Unmark(int n) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (n < 0 || n >= count_) return;
    entries_[static_cast<size_t>(n)].marked = 0;
    entries_[static_cast<size_t>(n)].selected = false;
}

int ThumbnailList::Marked(int n) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return n >= 0 && n < count_ ? entries_[static_cast<size_t>(n)].marked : 0;
}

int ThumbnailList::FirstPending() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Scanning from 0 makes the lowest-numbered pending entry the answer.
    for (int i = 0; i < count_; ++i)
        if (entries_[static_cast<size_t>(i)].marked != 0 || entries_[static_cast<size_t>(i)].selected) return i;
    return -1;
}

void ThumbnailList::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    count_ = 0;
    SetLastEof(0);
}

int ThumbnailList::Count() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return count_;
}

ThumbnailList::PreviewStored ThumbnailList::StorePreview(int32_t fileNum, int32_t camera, const uint8_t* frame,
                                                         int32_t scaleLevel, int32_t memEofPtr) {
    std::lock_guard<std::mutex> lock(mutex_);
    PreviewStored stored;
    if (fileNum < 0 || fileNum >= count_) return stored;
    stored.accepted = true;
    SnapshotThumbnail& entry = entries_[static_cast<size_t>(fileNum)];
    // A later preview for an entry that already holds a picture leaves the first one in place, yet
    // still counts as accepted.
    if (!entry.loaded && frame != nullptr) {
        std::memcpy(entry.image.data(), frame, kThumbnailBytes);
        entry.loaded = true;
        entry.identified = true;
        entry.camera = camera;
        entry.scaleLevel = scaleLevel;
        stored.copied = true;
    }
    // memSize 0 marks a size not yet known, so only the first preview for such an entry moves the
    // end pointer.
    if (entry.memSize == 0) {
        entry.memSize = memEofPtr - lastEof_;
        SetLastEof(memEofPtr);
        stored.sized = true;
    }
    return stored;
}

// Takes no lock because callers already hold mutex_, which is not recursive.
void ThumbnailList::SetLastEof(int32_t eof) {
    lastEof_ = eof;
    // The gauge stays inside its rectangle whatever pointer the unit reports.
    const int64_t within = std::clamp<int64_t>(eof, 0, kUnitMemoryUnits);
    // Scales into the 80-pixel gauge: 32768 gives 40, negatives give 0, anything past 65536 gives
    // 80.
    gaugeFill_ = static_cast<int32_t>(within * kMemoryGaugeLength / kUnitMemoryUnits);
}

int32_t ThumbnailList::LastEof() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lastEof_;
}

int32_t ThumbnailList::GaugeFill() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return gaugeFill_;
}

bool ThumbnailList::Read(int n, SnapshotThumbnail* out) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (n < 0 || n >= count_ || out == nullptr) return false;
    *out = entries_[static_cast<size_t>(n)];
    return true;
}

}  // namespace quorvex::viewer

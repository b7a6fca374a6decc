#include "viewer/media/thumbnail_list.h"

#include <algorithm>
#include <cstring>

namespace quorvex::viewer {

int ThumbnailList::AddEmpty(int n) {
    std::lock_guard<std::mutex> lock(mutex_);
    const int added = std::clamp(n, 0, kMaxThumbnails - count_);
    for (int i = count_; i < count_ + added; ++i) entries_[static_cast<size_t>(i)] = SnapshotThumbnail{};
    count_ += added;
    return added;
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
    if (!entry.loaded && frame != nullptr) {
        std::memcpy(entry.image.data(), frame, kThumbnailBytes);
        entry.loaded = true;
        entry.camera = camera;
        entry.scaleLevel = scaleLevel;
        stored.copied = true;
    }
    if (entry.memSize == 0) {
        entry.memSize = memEofPtr - lastEof_;
        SetLastEof(memEofPtr);
        stored.sized = true;
    }
    return stored;
}

void ThumbnailList::SetLastEof(int32_t eof) {
    lastEof_ = eof;
    // The gauge stays inside its rectangle whatever pointer the unit reports.
    const int64_t within = std::clamp<int64_t>(eof, 0, kUnitMemoryUnits);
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

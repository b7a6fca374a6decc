#pragma once
// The image-memory panel's list of snapshot thumbnails, without its windows: one entry per
// snapshot in the unit's memory (entry n is the unit's file n), each with its decoded preview
// picture, and the memory gauge.
//
// The decoder thread stores previews (StorePreview) while the GUI thread adds, clears and
// draws entries, so every member takes the list's lock. All buffers are allocated once, at
// construction; nothing is allocated per preview.
#include <array>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace quorvex::viewer {

constexpr int kThumbnailSlots = 90;
constexpr int kMaxThumbnails = kThumbnailSlots - 1;
// A preview picture: 45 pixels wide, 36 rows (fewer for 486-line cameras), bottom-up BGR.
constexpr size_t kThumbnailBytes = 5884;
// The unit's image memory, in its own units; the gauge's length in pixels.
constexpr int32_t kUnitMemoryUnits = 65536;
constexpr int32_t kMemoryGaugeLength = 80;

struct SnapshotThumbnail {
    std::array<uint8_t, kThumbnailBytes> image{};
    bool loaded = false;
    bool identified = false;  // camera and scaleLevel are the snapshot's (taken here, or from its preview)
    int32_t camera = 0;
    int32_t scaleLevel = 0;  // of the stored snapshot: 0 large, 1 medium, 2 small
    int32_t memSize = 0;     // memory the snapshot takes; 0 until known
    int32_t marked = 0;      // download requests made for it: 0 none, 1 once, 2 twice
    bool selected = false;   // chosen for download (a click offline, download all)
};

class ThumbnailList {
public:
    ThumbnailList() = default;
    ThumbnailList(const ThumbnailList&) = delete;
    ThumbnailList& operator=(const ThumbnailList&) = delete;

    // Appends n empty entries (camera 0, size 0), as many as fit; returns how many.
    int AddEmpty(int n);
    // Appends an entry for a snapshot just taken: its size is the pointer's advance over the
    // last one. Returns its number, or -1 when the list is full (it stays unchanged).
    int Add(int32_t camera, int32_t memPointer, int32_t scaleLevel);
    // Removes entry n; later entries move one place down and take the numbers of the unit,
    // which renumbers its files the same way. False for a number outside the list.
    bool Remove(int n);
    // Removes every entry and empties the gauge.
    void Clear();
    int Count() const;

    // Download bookkeeping (GUI thread; locked like the rest).
    void CountRequest(int n);          // marked + 1, selected
    void SetSelected(int n, bool on);  // one entry
    void ToggleSelected(int n);
    void SelectAll();
    void Unmark(int n);       // marked 0, not selected: the sequence passes it by
    int Marked(int n) const;  // 0 for a number outside the list
    // The first entry asked for (marked or selected), or -1.
    int FirstPending() const;

    // What StorePreview did.
    struct PreviewStored {
        bool accepted = false;  // the entry exists (else the preview is dropped)
        bool copied = false;    // its picture was copied now (it was not loaded before)
        bool sized = false;     // its memory size became known now; the gauge changed
    };
    // Decoder thread: a decoded preview for entry fileNum. Copies kThumbnailBytes from frame
    // (valid only during the call) unless the entry already holds its picture; sizes the
    // entry from memEofPtr unless it has its size. A fileNum outside the list is dropped.
    PreviewStored StorePreview(int32_t fileNum, int32_t camera, const uint8_t* frame, int32_t scaleLevel,
                               int32_t memEofPtr);

    // The last MemEofPtr received, and the gauge's filled length in pixels.
    int32_t LastEof() const;
    int32_t GaugeFill() const;

    // Copies entry n out; false when there is none.
    bool Read(int n, SnapshotThumbnail* out) const;

private:
    void SetLastEof(int32_t eof);  // under the lock

    mutable std::mutex mutex_;
    std::array<SnapshotThumbnail, kThumbnailSlots> entries_{};
    int count_ = 0;
    int32_t lastEof_ = 0;
    int32_t gaugeFill_ = 0;
};

}  // namespace quorvex::viewer

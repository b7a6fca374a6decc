#pragma once
// The three frame slots shared by the stream demultiplexer (writer) and the decompressor
// (reader). A busy slot holds one complete frame as little-endian 32-bit words; the writer
// never touches a busy slot, the reader releases it with ReleaseSlot when done.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "control/link/auto_reset_event.h"
#include "control/link/wire_format.h"

namespace quorvex::link {

class FrameSlots {
public:
    static constexpr int kCount = 3;
    static constexpr size_t kBufferBytes = kFrameBufferBytes;
    static constexpr size_t kBufferWords = kFrameBufferBytes / 4;

    FrameSlots();  // all buffers allocated here, once
    FrameSlots(const FrameSlots&) = delete;
    FrameSlots& operator=(const FrameSlots&) = delete;

    // ---- reader side (decompressor) ----
    bool Busy(int k) const { return busy_[k].load(std::memory_order_acquire); }
    // First busy slot of 0, 1, 2, or -1.
    int FirstBusy() const;
    const uint8_t* Buffer(int k) const { return reinterpret_cast<const uint8_t*>(words_[k].get()); }
    const uint32_t* Words(int k) const { return words_[k].get(); }
    // Frame length in 32-bit words, valid while the slot is busy (never above kBufferWords).
    uint32_t WordCount(int k) const { return word_count_[k].load(std::memory_order_acquire); }
    void ReleaseSlot(int k) { busy_[k].store(false, std::memory_order_release); }
    // Set when a slot was handed over; reset when the stream was found shifted.
    AutoResetEvent& SOFFound() { return sof_found_; }

    // ---- writer side (demultiplexer) ----
    int Current() const { return current_.load(std::memory_order_relaxed); }
    void SetCurrent(int k) { current_.store(k, std::memory_order_relaxed); }
    // First slot that is neither busy nor current, or -1.
    int FindFree() const;
    uint8_t* WritableBuffer(int k) { return reinterpret_cast<uint8_t*>(words_[k].get()); }
    void SetWordCount(int k, uint32_t words) { word_count_[k].store(words, std::memory_order_relaxed); }
    // Publishes slot k: busy flag (release) and the wake-up event.
    void HandOver(int k, uint32_t words);
    // Back to the state of a new port: nothing busy, slot 2 current.
    void Reset();

private:
    std::unique_ptr<uint32_t[]> words_[kCount];
    std::atomic<uint32_t> word_count_[kCount];
    std::atomic<bool> busy_[kCount];
    std::atomic<int> current_{2};
    AutoResetEvent sof_found_{"SOFFound"};
};

}  // namespace quorvex::link

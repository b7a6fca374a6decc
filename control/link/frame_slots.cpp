/*
 * Allocates and resets the three frame buffers that pass from the demultiplexer to the
 * decompressor. Slot searches run from 0 to 2, and HandOver stores the clamped word count before
 * the releasing busy flag.
 */
#include "control/link/frame_slots.h"

namespace quorvex::link {

FrameSlots::FrameSlots() {
    for (int k = 0; k < kCount; ++k) {
        words_[k] = std::make_unique<uint32_t[]>(kBufferWords);  // zeroed
        word_count_[k].store(0);
        busy_[k].store(false);
    }
}

int FrameSlots::FirstBusy() const {
    for (int k = 0; k < kCount; ++k)
        if (Busy(k)) return k;
    return -1;
}

int FrameSlots::FindFree() const {
    const int current = Current();
    for (int k = 0; k < kCount; ++k)
        if (k != current && !Busy(k)) return k;
    return -1;
}

void FrameSlots::HandOver(int k, uint32_t words) {
    // A count above kBufferWords is clamped; for example, kBufferWords + 5 is stored as
    // kBufferWords.
    word_count_[k].store(words > kBufferWords ? static_cast<uint32_t>(kBufferWords) : words,
                         std::memory_order_relaxed);
    busy_[k].store(true, std::memory_order_release);
    sof_found_.Set();
}

void FrameSlots::Reset() {
    for (int k = 0; k < kCount; ++k) {
        word_count_[k].store(0);
        busy_[k].store(false);
    }
    // Slot 2 starts as the current slot, so FindFree offers slot 0 first.
    current_.store(2);
    sof_found_.Reset();
}

}  // namespace quorvex::link

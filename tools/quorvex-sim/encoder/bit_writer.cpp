/*
 * Packs values into bytes most significant bit first, holding fewer than eight pending bits in the
 * accumulator between calls.
 */
#include "tools/quorvex-sim/encoder/bit_writer.h"

namespace quorvex::encoder {

void BitWriter::Put(uint32_t value, int n) {
    if (n <= 0) return;
    const uint64_t mask = n == 32 ? 0xFFFFFFFFull : ((1ull << n) - 1);
    acc_ = (acc_ << n) | (value & mask);
    pending_ += n;
    while (pending_ >= 8) {
        pending_ -= 8;
        out_.push_back(static_cast<uint8_t>(acc_ >> pending_));
    }
    // Keeps only the unsent bits, so the next shift of up to 32 bits cannot overflow.
    acc_ &= (1ull << pending_) - 1;
}

void BitWriter::PadToWord() {
    if (pending_ > 0) Put(0, 8 - pending_);
    while (out_.size() % 4 != 0) out_.push_back(0);
}

}  // namespace quorvex::encoder

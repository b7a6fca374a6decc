#pragma once
// Bits into bytes, most significant bit first: the order in which the decoder reads a word
// whose first line byte is its most significant byte.
#include <cstdint>
#include <vector>

namespace quorvex::encoder {

class BitWriter {
public:
    explicit BitWriter(std::vector<uint8_t>& out) : out_(out) {}

    // The low n bits of value, 0 <= n <= 32.
    void Put(uint32_t value, int n);
    // Zero bits up to the next multiple of 32 bits of the whole output vector.
    void PadToWord();

private:
    std::vector<uint8_t>& out_;
    uint64_t acc_ = 0;
    int pending_ = 0;  // bits in acc_ not yet written out
};

}  // namespace quorvex::encoder

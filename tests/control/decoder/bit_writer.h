#pragma once
// Test support: writes bit streams as the unit sends them (MSB first, 32-bit words whose first
// byte is the most significant), and whole compressed fields out of band descriptions.
#include <cstdint>
#include <stdexcept>
#include <vector>

#include "control/decoder/huffman.h"

namespace quorvex::decoder::testing {

class BitWriter {
public:
    // Appends the low n bits of value (n = 1..32), most significant first.
    BitWriter& Put(uint32_t value, int n) {
        for (int i = n - 1; i >= 0; --i) PutBit((value >> i) & 1u);
        return *this;
    }
    // Pads the current word with zero bits.
    BitWriter& Align() {
        while (bits_ != 0) PutBit(0);
        return *this;
    }
    // Appends whole words after padding.
    BitWriter& Word(uint32_t w) {
        Align();
        words_.push_back(w);
        return *this;
    }
    BitWriter& Delimiter() { return Word(0xFFFFFFFFu); }
    // The canonical code of a symbol of a built table.
    BitWriter& Symbol(const HuffmanTable& table, int symbol) {
        for (int k = 0; k < table.count; ++k) {
            const HuffmanEntry& e = table.entries[k];
            if (e.symbol == symbol) return Put(e.code >> (16 - e.length), e.length);
        }
        throw std::invalid_argument("symbol not in table");
    }
    const std::vector<uint32_t>& words() {
        Align();
        return words_;
    }
    int bits_in_word() const { return bits_; }

private:
    void PutBit(uint32_t bit) {
        if (bits_ == 0) words_.push_back(0);
        words_.back() |= bit << (31 - bits_);
        bits_ = (bits_ + 1) % 32;
    }
    std::vector<uint32_t> words_;
    int bits_ = 0;
};

inline HuffmanTables BuiltTables() {
    HuffmanTables t;
    t.Build();
    return t;
}

}  // namespace quorvex::decoder::testing

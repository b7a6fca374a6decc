#pragma once
// The three fixed canonical Huffman tables of the coefficient modellers and their decoding.
#include <array>
#include <cstdint>
#include <span>

#include "control/decoder/bit_reader.h"

namespace quorvex::decoder {

// A table as sent in a JPEG DHT segment: codes per length 1..16, symbols in code order.
struct HuffmanCodeTable {
    std::array<uint8_t, 16> counts;
    std::span<const uint8_t> symbols;
};

const HuffmanCodeTable& TableACodes();  // modeller 0, 256 symbols
const HuffmanCodeTable& TableBCodes();  // modeller 1, luma, 138 symbols
const HuffmanCodeTable& TableCCodes();  // modeller 1, chroma, 138 symbols

struct HuffmanEntry {
    uint16_t code;    // left-aligned in 16 bits
    uint8_t length;   // 1..16
    uint8_t symbol;
};

struct HuffmanTable {
    static constexpr int kFastBits = 10;
    static constexpr uint16_t kNoFastEntry = 0;
    int count = 0;
    std::array<HuffmanEntry, 256> entries{};
    // By the next kFastBits bits, for codes of at most that length: the code's length << 8 |
    // its symbol, so that one load decodes it; kNoFastEntry for longer codes, which the
    // bisection settles.
    std::array<uint16_t, 1 << kFastBits> fast{};
    // By the next kPairBits bits, when they start with two whole codes: both symbols and both
    // lengths (PairFirst, PairSecond, PairFirstLength, PairLength), so that one load decodes
    // two symbols; kNoPair otherwise.
    static constexpr int kPairBits = 11;
    static constexpr uint32_t kNoPair = 0;
    std::array<uint32_t, 1 << kPairBits> pairs{};
    // Per code length (index 1..16), the canonical codes' run: the first code left-aligned in
    // 16 bits, the end of the run likewise (exclusive), the first code's entry. The codes of a
    // length follow those of the shorter lengths, so the first length whose end lies beyond a
    // look-ahead gives its code without a search.
    std::array<uint32_t, 17> code_start{};
    std::array<uint32_t, 17> code_end{};
    std::array<uint16_t, 17> first_entry{};
};

constexpr uint8_t PairFirst(uint32_t pair) { return static_cast<uint8_t>(pair); }
constexpr uint8_t PairSecond(uint32_t pair) { return static_cast<uint8_t>(pair >> 8); }
constexpr int PairFirstLength(uint32_t pair) { return static_cast<int>(pair >> 16 & 0xFF); }
constexpr int PairLength(uint32_t pair) { return static_cast<int>(pair >> 24); }  // both codes

// A fast table entry's parts.
constexpr int FastLength(uint16_t fast) { return fast >> 8; }
constexpr uint8_t FastSymbol(uint16_t fast) { return static_cast<uint8_t>(fast); }

// The symbol whose code starts the 16-bit look-ahead; its code length goes to *length. Short
// codes take one load from the fast table, longer ones a walk over the lengths past it. A
// look-ahead beyond every code (the unassigned all-ones code) matches the last entry.
inline uint8_t MatchSymbol(const HuffmanTable& table, uint32_t look, int* length) {
    const uint16_t fast = table.fast[look >> (16 - HuffmanTable::kFastBits)];
    if (fast != HuffmanTable::kNoFastEntry) {
        *length = FastLength(fast);
        return FastSymbol(fast);
    }
    for (int l = HuffmanTable::kFastBits + 1; l <= 16; ++l) {
        if (look < table.code_end[l]) {
            const HuffmanEntry& e = table.entries[table.first_entry[l] + ((look - table.code_start[l]) >> (16 - l))];
            *length = e.length;
            return e.symbol;
        }
    }
    const HuffmanEntry& last = table.entries[table.count > 0 ? table.count - 1 : 0];
    *length = last.length;
    return last.symbol;
}

// Assigns canonical codes. False (table left empty) when the counts and symbols disagree, when
// more than 256 codes are asked for or when the codes do not fit their lengths.
bool BuildHuffmanTable(const std::array<uint8_t, 16>& counts, std::span<const uint8_t> symbols,
                       HuffmanTable& table);

// Looks 16 bits ahead, finds the entry by bisection and consumes its length. Any look-ahead
// matches an entry; the unassigned all-ones code decodes as the last one.
uint8_t DecodeSymbol(BitReader& reader, const HuffmanTable& table);

struct HuffmanTables {
    HuffmanTable a;  // modeller 0
    HuffmanTable b;  // modeller 1, Y
    HuffmanTable c;  // modeller 1, Cb and Cr
    bool built = false;
    void Build();  // once: later calls (every reconfiguration) keep the fixed tables
};

}  // namespace quorvex::decoder

#pragma once
// The codec's three fixed canonical Huffman tables, turned around for encoding: for every
// symbol its code and code length.
#include <array>
#include <cstdint>
#include <vector>

namespace quorvex::encoder {

struct HuffmanCode {
    uint16_t bits = 0;    // right-aligned
    uint8_t length = 0;   // 0: the symbol has no code in this table
};

class HuffmanTable {
public:
    // counts[i] codes of length i + 1, symbols in code order (as in a JPEG DHT segment).
    HuffmanTable(const std::array<uint8_t, 16>& counts, const std::vector<uint8_t>& symbols);
    const HuffmanCode& Code(uint8_t symbol) const { return codes_[symbol]; }
    bool Has(uint8_t symbol) const { return codes_[symbol].length != 0; }
    int SymbolCount() const { return symbol_count_; }

private:
    std::array<HuffmanCode, 256> codes_{};
    int symbol_count_ = 0;
};

enum class TableId { kA, kB, kC };
// A: modeller 0; B: modeller 1 luma bands; C: modeller 1 colour-difference bands.
const HuffmanTable& Table(TableId id);

// The table's definition (for tests that check it against the code assignment rules).
const std::array<uint8_t, 16>& TableCounts(TableId id);
const std::vector<uint8_t>& TableSymbols(TableId id);

}  // namespace quorvex::encoder

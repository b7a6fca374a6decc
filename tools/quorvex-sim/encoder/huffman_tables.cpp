/*
 * Builds the codec's three fixed encoding tables from JPEG-style definitions: how many codes there
 * are of each length from 1 to 16, and the symbols listed in code order. Small helpers assemble
 * each symbol list from single values and inclusive ranges, and each list is built once as a
 * function-local static. The HuffmanTable constructor walks the counts and symbols together to
 * give each symbol its canonical code. Table builds each of the three tables once, on first use,
 * and TableCounts and TableSymbols hand out the same definitions.
 */
#include "tools/quorvex-sim/encoder/huffman_tables.h"

#include <cstddef>
#include <initializer_list>

namespace quorvex::encoder {
namespace {

// Both ends are inclusive, and a range with first greater than last adds nothing.
struct Range {
    int first;
    int last;
};

// Symbol lists are written as runs of single values and inclusive ranges.
std::vector<uint8_t> Symbols(std::initializer_list<Range> parts) {
    std::vector<uint8_t> out;
    // Each value is cast to uint8_t, so a value outside 0..255 would wrap.
    for (const Range& r : parts)
        for (int s = r.first; s <= r.last; ++s) out.push_back(static_cast<uint8_t>(s));
    return out;
}

std::vector<uint8_t> Singles(std::initializer_list<int> values) {
    std::vector<uint8_t> out;
    for (int v : values) out.push_back(static_cast<uint8_t>(v));
    return out;
}

// Parts are concatenated in argument order, and that order is the code order the constructor
// relies on.
std::vector<uint8_t> Join(std::initializer_list<std::vector<uint8_t>> parts) {
    std::vector<uint8_t> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Entry i is the number of codes of length i + 1. Table A's counts add up to 256, so every byte
// value gets a code, 177 of them 16 bits long; B's and C's each add up to 138.
const std::array<uint8_t, 16> kCountsA = {0, 1, 2, 2, 6, 6, 4, 8, 5, 10, 10, 10, 13, 1, 1, 177};
const std::array<uint8_t, 16> kCountsB = {0, 2, 1, 1, 3, 5, 6, 10, 14, 12, 23, 13, 4, 1, 0, 43};
const std::array<uint8_t, 16> kCountsC = {0, 2, 0, 3, 1, 5, 8, 15, 20, 27, 25, 10, 11, 9, 1, 1};

// Each Singles group holds exactly one length's worth of symbols, matched against kCountsA: one
// symbol of length 2, then two of length 3, two of length 4, six of length 5, and so on.
// Regrouping symbols across the groups changes which code each symbol gets.
const std::vector<uint8_t>& SymbolsA() {
    static const std::vector<uint8_t> s = Join({
        Singles({127}),
        Singles({129, 252}),
        Singles({126, 130}),
        Singles({2, 124, 125, 131, 132, 253}),
        Singles({122, 123, 133, 134, 254, 255}),
        Singles({120, 121, 135, 136}),
        Singles({3, 117, 118, 119, 137, 138, 139, 140}),
        Singles({114, 115, 116, 141, 142}),
        Singles({111, 112, 113, 143, 144, 145, 146, 147, 148, 152}),
        Singles({102, 105, 106, 107, 108, 109, 110, 149, 150, 151}),
        Singles({100, 101, 103, 104, 153, 154, 155, 156, 157, 158}),
        Singles({91, 93, 94, 95, 96, 97, 98, 99, 159, 160, 161, 162, 164}),
        Singles({165}),
        Singles({167}),
        // 16-bit codes
        Singles({190, 79, 85, 92, 163, 166, 170, 171, 176, 177, 178, 189, 191, 77, 81, 84, 86, 88, 89, 90,
                 168, 169, 172, 173, 179, 180, 181, 182, 187, 0, 66, 69, 71, 76, 87, 174, 175, 183, 185, 188, 1}),
        Symbols({{4, 65}}),
        Singles({67, 68, 70, 72, 73, 74, 75, 78, 80, 82, 83, 128, 184, 186}),
        Symbols({{192, 251}}),
    });
    return s;
}

const std::vector<uint8_t>& SymbolsB() {
    static const std::vector<uint8_t> s = Join({
        Singles({31, 33}),
        Singles({65}),
        Singles({66}),
        Singles({30, 34, 67}),
        Singles({29, 35, 68, 69, 70}),
        Singles({28, 36, 71, 72, 73, 74}),
        Singles({27, 37, 75, 76, 77, 78, 79, 80, 244, 245}),
        Singles({26, 38, 81, 82, 83, 84, 85, 86, 87, 88, 89, 246, 247, 248}),
        Singles({25, 39, 90, 91, 92, 93, 94, 95, 96, 97, 98, 249}),
        Singles({23, 24, 40, 41, 42, 99, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112,
                 113, 114, 243, 250}),
        Singles({21, 22, 43, 115, 116, 117, 118, 119, 120, 121, 122, 123, 242}),
        Singles({19, 20, 44, 240}),
        Singles({241}),
        // 16-bit codes
        Singles({253, 17, 18, 45, 46, 47, 16, 14, 15, 48, 49, 239, 13, 50, 51, 54}),
        Symbols({{0, 12}}),
        Singles({52, 53}),
        Symbols({{55, 64}}),
        Singles({254, 255}),
    });
    return s;
}

const std::vector<uint8_t>& SymbolsC() {
    static const std::vector<uint8_t> s = Join({
        Singles({31, 33}),
        Singles({30, 34, 65}),
        Singles({66}),
        Singles({29, 35, 67, 68, 69}),
        Singles({27, 28, 36, 37, 70, 71, 72, 73}),
        Singles({25, 26, 38, 74, 75, 76, 77, 78, 79, 80, 81, 83, 246, 247, 253}),
        Singles({23, 24, 39, 40, 41, 82, 84, 85, 86, 87, 88, 89, 91, 93, 94, 244, 245, 248, 249, 255}),
        Singles({20, 21, 22, 42, 43, 44, 45, 90, 92, 95, 96, 97, 98, 99, 101, 102, 103, 107, 108, 114, 115,
                 117, 118, 119, 243, 250, 254}),
        Singles({13, 15, 16, 17, 18, 19, 46, 47, 48, 49, 100, 104, 105, 106, 109, 110, 111, 112, 113, 116,
                 120, 121, 122, 123, 242}),
        Singles({11, 12, 14, 50, 51, 53, 54, 56, 240, 241}),
        Singles({2, 6, 7, 8, 9, 10, 52, 55, 57, 58, 62}),
        Singles({0, 1, 3, 4, 5, 59, 60, 61, 63}),
        Singles({64}),
        Singles({239}),
    });
    return s;
}

}  // namespace

// Canonical assignment: codes of one length are consecutive, and the next length starts from the
// last code plus one, shifted left. For table A, length 1 is empty and the code shifts to 0.
// Symbol 127 gets 00, and the code shifts to 2. Then 129 gets 010 and 252 gets 011, the code
// shifts to 8, and 126 gets 1000.
HuffmanTable::HuffmanTable(const std::array<uint8_t, 16>& counts, const std::vector<uint8_t>& symbols) {
    uint32_t code = 0;
    std::size_t next = 0;
    for (int length = 1; length <= 16; ++length) {
        // Assignment stops early if the symbol list runs out, and symbols beyond the counts' total
        // are ignored. A repeated symbol keeps its last code.
        for (int i = 0; i < counts[length - 1] && next < symbols.size(); ++i) {
            codes_[symbols[next++]] = {static_cast<uint16_t>(code), static_cast<uint8_t>(length)};
            ++code;
        }
        // The shift happens after every length, even one with no codes, so the first code of each
        // length is correct.
        code <<= 1;
    }
    // This counts the list positions used, not distinct symbols.
    symbol_count_ = static_cast<int>(next);
}

// Any id other than kA or kB selects table C.
const std::array<uint8_t, 16>& TableCounts(TableId id) {
    return id == TableId::kA ? kCountsA : id == TableId::kB ? kCountsB : kCountsC;
}

const std::vector<uint8_t>& TableSymbols(TableId id) {
    return id == TableId::kA ? SymbolsA() : id == TableId::kB ? SymbolsB() : SymbolsC();
}

// Each table is built once, on the first call, from the same definitions that TableCounts and
// TableSymbols return.
const HuffmanTable& Table(TableId id) {
    static const HuffmanTable a(kCountsA, SymbolsA());
    static const HuffmanTable b(kCountsB, SymbolsB());
    static const HuffmanTable c(kCountsC, SymbolsC());
    return id == TableId::kA ? a : id == TableId::kB ? b : c;
}

}  // namespace quorvex::encoder

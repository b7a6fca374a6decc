/*
 * Builds canonical Huffman decoding tables from three fixed code definitions and decodes single
 * symbols with them. Each definition gives a count of codes for every length 1..16 and the symbols
 * in code order. BuildHuffmanTable assigns consecutive codes length by length, records
 * left-aligned code ranges per length for slow matching, and fills a kFastBits lookup table and a
 * kPairBits table of two-code prefixes. HuffmanTables::Build builds the three tables once, and
 * DecodeSymbol peeks 16 bits, matches them and skips the code's length.
 */
#include "control/decoder/huffman.h"

#include <vector>

namespace quorvex::decoder {

namespace {

std::vector<uint8_t> TableASymbols() {
    // Symbols are in code order, grouped by code length as the row comments show. The list must
    // hold exactly as many symbols as table A's counts add up to (256), or the build is rejected.
    std::vector<uint8_t> s = {
        127,                                                       // 2
        129, 252,                                                  // 3
        126, 130,                                                  // 4
        2, 124, 125, 131, 132, 253,                                // 5
        122, 123, 133, 134, 254, 255,                              // 6
        120, 121, 135, 136,                                        // 7
        3, 117, 118, 119, 137, 138, 139, 140,                      // 8
        114, 115, 116, 141, 142,                                   // 9
        111, 112, 113, 143, 144, 145, 146, 147, 148, 152,          // 10
        102, 105, 106, 107, 108, 109, 110, 149, 150, 151,          // 11
        100, 101, 103, 104, 153, 154, 155, 156, 157, 158,          // 12
        91, 93, 94, 95, 96, 97, 98, 99, 159, 160, 161, 162, 164,   // 13
        165,                                                       // 14
        167,                                                       // 15
        // 16
        190, 79, 85, 92, 163, 166, 170, 171, 176, 177, 178, 189, 191, 77, 81, 84, 86, 88, 89, 90,
        168, 169, 172, 173, 179, 180, 181, 182, 187, 0, 66, 69, 71, 76, 87, 174, 175, 183, 185,
        188, 1};
    // These 62 values, the 14 below and the 60 from 192..251 make 136; with the 41 explicit 16-bit
    // symbols above they give the 177 codes of length 16.
    for (int v = 4; v <= 65; ++v) s.push_back(static_cast<uint8_t>(v));
    for (int v : {67, 68, 70, 72, 73, 74, 75, 78, 80, 82, 83, 128, 184, 186}) {
        s.push_back(static_cast<uint8_t>(v));
    }
    for (int v = 192; v <= 251; ++v) s.push_back(static_cast<uint8_t>(v));
    return s;
}

const uint8_t kTableBSymbols[] = {
    31, 33,                                                                      // 2
    65,                                                                          // 3
    66,                                                                          // 4
    30, 34, 67,                                                                  // 5
    29, 35, 68, 69, 70,                                                          // 6
    28, 36, 71, 72, 73, 74,                                                      // 7
    27, 37, 75, 76, 77, 78, 79, 80, 244, 245,                                    // 8
    26, 38, 81, 82, 83, 84, 85, 86, 87, 88, 89, 246, 247, 248,                   // 9
    25, 39, 90, 91, 92, 93, 94, 95, 96, 97, 98, 249,                             // 10
    23, 24, 40, 41, 42, 99, 100, 101, 102, 103, 104, 105, 106, 107, 108, 109,    // 11
    110, 111, 112, 113, 114, 243, 250,
    21, 22, 43, 115, 116, 117, 118, 119, 120, 121, 122, 123, 242,                // 12
    19, 20, 44, 240,                                                             // 13
    241,                                                                         // 14
    253, 17, 18, 45, 46, 47, 16, 14, 15, 48, 49, 239, 13, 50, 51, 54, 0, 1, 2,   // 16
    3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 52, 53, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 254, 255};

const uint8_t kTableCSymbols[] = {
    31, 33,                                                                      // 2
    30, 34, 65,                                                                  // 4
    66,                                                                          // 5
    29, 35, 67, 68, 69,                                                          // 6
    27, 28, 36, 37, 70, 71, 72, 73,                                              // 7
    25, 26, 38, 74, 75, 76, 77, 78, 79, 80, 81, 83, 246, 247, 253,               // 8
    23, 24, 39, 40, 41, 82, 84, 85, 86, 87, 88, 89, 91, 93, 94, 244, 245, 248,   // 9
    249, 255,
    20, 21, 22, 42, 43, 44, 45, 90, 92, 95, 96, 97, 98, 99, 101, 102, 103, 107,  // 10
    108, 114, 115, 117, 118, 119, 243, 250, 254,
    13, 15, 16, 17, 18, 19, 46, 47, 48, 49, 100, 104, 105, 106, 109, 110, 111,   // 11
    112, 113, 116, 120, 121, 122, 123, 242,
    11, 12, 14, 50, 51, 53, 54, 56, 240, 241,                                    // 12
    2, 6, 7, 8, 9, 10, 52, 55, 57, 58, 62,                                       // 13
    0, 1, 3, 4, 5, 59, 60, 61, 63,                                               // 14
    64,                                                                          // 15
    239};                                                                        // 16

}  // namespace

const HuffmanCodeTable& TableACodes() {
    static const std::vector<uint8_t> symbols = TableASymbols();
    // Entry i of counts is the number of codes of length i+1. Table A has no 1-bit code and one
    // 2-bit code, so it gets 00, and its two 3-bit codes become 010 and 011.
    static const HuffmanCodeTable codes{{0, 1, 2, 2, 6, 6, 4, 8, 5, 10, 10, 10, 13, 1, 1, 177}, symbols};
    return codes;
}

const HuffmanCodeTable& TableBCodes() {
    // Table B passes a plain array as the symbol span; its row comments are the lengths its counts
    // must agree with.
    static const HuffmanCodeTable codes{{0, 2, 1, 1, 3, 5, 6, 10, 14, 12, 23, 13, 4, 1, 0, 43},
                                  kTableBSymbols};
    return codes;
}

const HuffmanCodeTable& TableCCodes() {
    // The counts skip length 3 (third entry 0), which is why the rows jump from the 2-bit group to
    // the 4-bit group of three symbols.
    static const HuffmanCodeTable codes{{0, 2, 0, 3, 1, 5, 8, 15, 20, 27, 25, 10, 11, 9, 1, 1},
                                  kTableCSymbols};
    return codes;
}

namespace {

// The code starting a kPairBits-bit prefix, then the one after it, each when it lies wholly
// inside the prefix (the fast table, looked up with the prefix's unknown bits as zeros, is right
// exactly when the code it gives is no longer than the known bits).
void FillPairs(HuffmanTable& table) {
    constexpr int kBits = HuffmanTable::kPairBits;
    static_assert(kBits >= HuffmanTable::kFastBits && kBits <= 16);
    // The first code is looked up with all kBits known. The second is looked up with the bits
    // after the first code shifted up and zeros behind them, so it is accepted only if it fits in
    // the kBits - first_length bits really known. For example, a 3-bit code followed by a 5-bit
    // one needs kBits of at least 8.
    for (uint32_t prefix = 0; prefix < (1u << kBits); ++prefix) {
        auto code_at = [&](uint32_t bits, int known) -> uint16_t {  // bits left-aligned in kBits
            const uint16_t fast = table.fast[bits >> (kBits - HuffmanTable::kFastBits)];
            return fast != HuffmanTable::kNoFastEntry && FastLength(fast) <= known ? fast : HuffmanTable::kNoFastEntry;
        };
        table.pairs[prefix] = HuffmanTable::kNoPair;
        const uint16_t first = code_at(prefix, kBits);
        if (first == HuffmanTable::kNoFastEntry) continue;
        const int first_length = FastLength(first);
        const uint16_t second = code_at((prefix << first_length) & ((1u << kBits) - 1), kBits - first_length);
        if (second == HuffmanTable::kNoFastEntry) continue;
        const int length = first_length + FastLength(second);
        // Packed as first symbol in bits 0..7, second symbol in 8..15, first length in 16..23 and
        // combined length in 24..31.
        table.pairs[prefix] = static_cast<uint32_t>(FastSymbol(first)) | static_cast<uint32_t>(FastSymbol(second)) << 8 |
                              static_cast<uint32_t>(first_length) << 16 | static_cast<uint32_t>(length) << 24;
    }
}

}  // namespace

bool BuildHuffmanTable(const std::array<uint8_t, 16>& counts, std::span<const uint8_t> symbols,
                       HuffmanTable& table) {
    // Everything is reset first, so a rejected definition never leaves fast or pair entries from
    // an earlier build.
    table.count = 0;
    table.code_start.fill(0);
    table.code_end.fill(0);
    table.first_entry.fill(0);
    table.fast.fill(HuffmanTable::kNoFastEntry);
    table.pairs.fill(HuffmanTable::kNoPair);
    size_t total = 0;
    for (uint8_t c : counts) total += c;
    // The symbol list must match the sum of the counts exactly and fit the entry array; otherwise
    // the function returns false with no fast entries.
    if (total != symbols.size() || total > table.entries.size()) return false;

    uint32_t code = 0;
    int k = 0;
    for (int length = 1; length <= 16; ++length) {
        // Ranges are left-aligned to 16 bits, so a 16-bit peek can be compared against them
        // directly for any length.
        table.code_start[length] = code << (16 - length);
        table.first_entry[length] = static_cast<uint16_t>(k);
        for (int i = 0; i < counts[length - 1]; ++i) {
            // Too many codes of one length push code to 2^length. For example, three 1-bit codes
            // fail at the third, because only 0 and 1 exist.
            if (code >= (1u << length)) {  // lengths over-subscribed
                table.fast.fill(HuffmanTable::kNoFastEntry);
                table.code_end.fill(0);
                return false;
            }
            table.entries[k] = HuffmanEntry{static_cast<uint16_t>(code << (16 - length)),
                                            static_cast<uint8_t>(length), symbols[k]};
            if (length <= HuffmanTable::kFastBits) {
                const uint32_t first = code << (HuffmanTable::kFastBits - length);
                // A code of length L owns every kFastBits-bit pattern that starts with it,
                // 2^(kFastBits-L) consecutive slots. Each slot packs the length in the high byte
                // and the symbol in the low byte.
                const uint32_t span = 1u << (HuffmanTable::kFastBits - length);
                const auto packed = static_cast<uint16_t>(length << 8 | symbols[k]);
                for (uint32_t p = first; p < first + span; ++p) table.fast[p] = packed;
            }
            ++k;
            ++code;
        }
        // code_end is one past this length's last code, left-aligned. Doubling code then gives the
        // first code of the next length, which is the canonical rule.
        table.code_end[length] = code << (16 - length);
        code <<= 1;
    }
    table.count = k;
    // Pairs are derived from the finished fast table, so FillPairs must run after every code has
    // been placed.
    FillPairs(table);
    return true;
}

uint8_t DecodeSymbol(BitReader& reader, const HuffmanTable& table) {
    int length = 0;
    // MatchSymbol reports the matched code's length, and the reader advances by exactly that many
    // bits.
    const uint8_t symbol = MatchSymbol(table, PeekBits16(reader), &length);
    SkipBits(reader, length);
    return symbol;
}

void HuffmanTables::Build() {
    // built is set before building, so each HuffmanTables object builds its three tables only
    // once.
    if (built) return;  // the tables are fixed
    built = true;
    BuildHuffmanTable(TableACodes().counts, TableACodes().symbols, a);
    BuildHuffmanTable(TableBCodes().counts, TableBCodes().symbols, b);
    BuildHuffmanTable(TableCCodes().counts, TableCCodes().symbols, c);
}

}  // namespace quorvex::decoder

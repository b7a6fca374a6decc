/*
 * Tests the three canonical Huffman tables A, B and C built from per-length code counts and symbol
 * lists. The tests check the code values, bit-by-bit decoding through BitReader, 16-bit look-ahead
 * matching, the two-symbol pair table, and BuildHuffmanTable's refusal of inconsistent counts.
 * Codes are held left-aligned in 16 bits, so a 2-bit code 01 is stored as 0x4000.
 * BitWriter::Symbol writes a symbol's code back into a stream so that decoding can be compared
 * against it.
 */
#include "control/decoder/huffman.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/control/decoder/bit_writer.h"

namespace quorvex::decoder {
namespace {

// Expected shape of one table: its entry count, the symbol whose 2-bit code is 0, the value of its
// first 16-bit code, and the symbol on code 0xFFFE.
struct TableCase {
    const char* name;
    const HuffmanCodeTable& (*codes)();
    int count;
    int first_symbol;
    uint16_t first_16bit_code;
    int last_symbol;
};

const TableCase kTables[] = {
    {"A", &TableACodes, 256, 127, 0xFF4E, 251},
    {"B", &TableBCodes, 138, 31, 0xFFD4, 255},
    {"C", &TableCCodes, 138, 31, 0xFFFE, 239},
};

TEST(HuffmanTables, CanonicalCodesOfTheThreeTables) {
    for (const TableCase& c : kTables) {
        HuffmanTable t;
        ASSERT_TRUE(BuildHuffmanTable(c.codes().counts, c.codes().symbols, t)) << c.name;
        ASSERT_EQ(t.count, c.count) << c.name;
        // Canonical assignment starts at code 0 with the shortest length, 2 bits, in all three
        // tables.
        EXPECT_EQ(t.entries[0].code, 0u) << c.name;
        EXPECT_EQ(t.entries[0].length, 2) << c.name;
        EXPECT_EQ(t.entries[0].symbol, c.first_symbol) << c.name;
        const HuffmanEntry& last = t.entries[t.count - 1];
        EXPECT_EQ(last.code, 0xFFFEu) << c.name;  // all-ones stays unassigned
        EXPECT_EQ(last.length, 16) << c.name;
        EXPECT_EQ(last.symbol, c.last_symbol) << c.name;
        // The loop stops at the first 16-bit entry. At least one exists, because the last entry is
        // 16 bits long.
        int k = 0;
        while (t.entries[k].length < 16) ++k;
        EXPECT_EQ(t.entries[k].code, c.first_16bit_code) << c.name;
        // Strictly ascending codes are what let a look-ahead pick its entry by comparison alone.
        for (int i = 1; i < t.count; ++i) {
            EXPECT_LT(t.entries[i - 1].code, t.entries[i].code) << c.name << " entry " << i;
        }
    }
}

TEST(HuffmanTables, ShortCodesByHand) {
    struct Code {
        const HuffmanCodeTable& (*codes)();
        uint32_t bits;
        int length;
        int symbol;
    } codes[] = {
        {&TableACodes, 0b00, 2, 127},   {&TableACodes, 0b010, 3, 129},  {&TableACodes, 0b011, 3, 252},
        {&TableACodes, 0b1000, 4, 126}, {&TableACodes, 0b10100, 5, 2},  {&TableBCodes, 0b01, 2, 33},
        {&TableBCodes, 0b100, 3, 65},   {&TableBCodes, 0b1010, 4, 66},  {&TableCCodes, 0b1000, 4, 30},
        {&TableCCodes, 0b1010, 4, 65},  {&TableCCodes, 0b10110, 5, 66},
    };
    for (const Code& c : codes) {
        HuffmanTable t;
        BuildHuffmanTable(c.codes().counts, c.codes().symbols, t);
        testing::BitWriter w;
        // The 3 bits 101 written after each code show that DecodeSymbol consumed exactly the
        // code's length and no more.
        w.Put(c.bits, c.length).Put(0x5, 3);
        BitReader r;
        r.Attach(w.words().data(), static_cast<uint32_t>(w.words().size()));
        EXPECT_EQ(DecodeSymbol(r, t), c.symbol);
        EXPECT_EQ(ReadBits(r, 3), 0x5u) << "length consumed for symbol " << c.symbol;
    }
}

TEST(HuffmanTables, EverySymbolDecodesAndAllOnesGivesTheLastEntry) {
    for (const TableCase& c : kTables) {
        HuffmanTable t;
        BuildHuffmanTable(c.codes().counts, c.codes().symbols, t);
        testing::BitWriter w;
        for (uint8_t s : c.codes().symbols) w.Symbol(t, s);
        // The first 16 one bits have no code of their own and must decode as the last entry. The
        // second 16 are left for the ReadBits check, which shows that exactly 16 bits were
        // consumed.
        w.Put(0xFFFF, 16).Put(0xFFFF, 16);
        const auto& words = w.words();
        BitReader r;
        r.Attach(words.data(), static_cast<uint32_t>(words.size()));
        for (uint8_t s : c.codes().symbols) ASSERT_EQ(DecodeSymbol(r, t), s) << c.name;
        EXPECT_EQ(DecodeSymbol(r, t), c.last_symbol) << c.name;
        EXPECT_EQ(ReadBits(r, 16), 0xFFFFu) << c.name << ": all-ones consumed 16 bits";
    }
}

// Every 16-bit look-ahead matches the last code at or below it (the code it starts with, or
// the last entry past every code), whatever the bits after the code.
TEST(HuffmanTables, EveryLookAheadMatchesTheCodeItStartsWith) {
    for (const TableCase& c : kTables) {
        HuffmanTable t;
        ASSERT_TRUE(BuildHuffmanTable(c.codes().counts, c.codes().symbols, t)) << c.name;
        int k = 0;
        // Because codes ascend, k only moves forward. It stays on the last entry whose code is at
        // or below look. In table A, for instance, looks 0x0000 to 0x3FFF stay on the 2-bit code
        // 00 until the 3-bit code 010 at 0x4000.
        for (uint32_t look = 0; look <= 0xFFFF; ++look) {
            while (k + 1 < t.count && t.entries[k + 1].code <= look) ++k;
            int length = 0;
            ASSERT_EQ(MatchSymbol(t, look, &length), t.entries[k].symbol) << c.name << " look " << look;
            ASSERT_EQ(length, t.entries[k].length) << c.name << " look " << look;
        }
    }
}

// Every prefix of the pair table against two look-ups of the reader: a pair entry gives the
// two symbols and lengths that decoding the prefix symbol by symbol gives, and an entry is
// missing only where the two codes do not both fit the prefix.
TEST(HuffmanTables, PairsAreTwoDecodedSymbols) {
    // Each prefix of kPairBits bits is padded with zeros into a two-word stream. Because the
    // reader holds the rest of word 0, 32 − bit_count is the total number of bits consumed.
    constexpr int kBits = HuffmanTable::kPairBits;
    for (const TableCase& c : kTables) {
        HuffmanTable t;
        BuildHuffmanTable(c.codes().counts, c.codes().symbols, t);
        int pairs = 0;
        for (uint32_t prefix = 0; prefix < (1u << kBits); ++prefix) {
            const uint32_t word = prefix << (32 - kBits);  // then zeros
            const uint32_t words[2] = {word, 0};
            BitReader r;
            r.Attach(words, 2);
            const uint8_t first = DecodeSymbol(r, t);
            const int first_length = 32 - r.bit_count;
            const uint8_t second = DecodeSymbol(r, t);
            const int length = 32 - r.bit_count;
            const uint32_t pair = t.pairs[prefix];
            if (pair == HuffmanTable::kNoPair) {
                // A missing pair is accepted only when the first code is longer than kFastBits or
                // the two codes together exceed the prefix.
                EXPECT_TRUE(first_length > HuffmanTable::kFastBits || length > kBits) << c.name << " " << prefix;
                continue;
            }
            ++pairs;
            ASSERT_EQ(PairFirst(pair), first) << c.name << " " << prefix;
            ASSERT_EQ(PairFirstLength(pair), first_length) << c.name << " " << prefix;
            ASSERT_EQ(PairSecond(pair), second) << c.name << " " << prefix;
            ASSERT_EQ(PairLength(pair), length) << c.name << " " << prefix;
        }
        // The count guards against a pair table that is entirely empty, which would otherwise pass
        // every prefix.
        EXPECT_GT(pairs, 0) << c.name;
    }
}

// Each byte value appears at most once, so every symbol has exactly one code. BitWriter::Symbol
// relies on this, since it writes the first match it finds.
TEST(HuffmanTables, SymbolsAreEachByteValueOnce) {
    for (const TableCase& c : kTables) {
        std::vector<int> seen(256, 0);
        for (uint8_t s : c.codes().symbols) ++seen[s];
        for (int v = 0; v < 256; ++v) EXPECT_LE(seen[v], 1) << c.name << " symbol " << v;
    }
}

TEST(HuffmanTables, BuildRefusesInconsistentInput) {
    // counts[i] is the number of codes of length i + 1, as the accepted case {1, 2} shows.
    const std::vector<uint8_t> three = {1, 2, 3};
    HuffmanTable t;
    EXPECT_FALSE(BuildHuffmanTable({0, 2}, three, t));              // counts sum to 2
    EXPECT_FALSE(BuildHuffmanTable({3}, three, t));                 // three 1-bit codes
    EXPECT_TRUE(BuildHuffmanTable({1, 2}, three, t));
    EXPECT_EQ(t.count, 3);
    // Here the 1-bit code 0 is 0x0000, and the 2-bit codes 10 and 11 are 0x8000 and 0xC000.
    EXPECT_EQ(t.entries[2].code, 0xC000u);
    std::vector<uint8_t> many(300, 7);
    std::array<uint8_t, 16> counts{};
    counts[14] = 200;
    counts[15] = 100;  // 300 codes for a table of 256 entries
    EXPECT_FALSE(BuildHuffmanTable(counts, many, t));
    // A refused build leaves the table with no entries.
    EXPECT_EQ(t.count, 0);
}

}  // namespace
}  // namespace quorvex::decoder

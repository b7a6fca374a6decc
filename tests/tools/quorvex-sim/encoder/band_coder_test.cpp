// Entropy coding of bands: the Huffman tables and both modellers, decoded back here by a
// plain reader written from the codec's decoding rules.
#include "tools/quorvex-sim/encoder/band_coder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "tools/quorvex-sim/encoder/bit_writer.h"
#include "tools/quorvex-sim/encoder/huffman_tables.h"

namespace quorvex::encoder {
namespace {

// Canonical codes as a JPEG decoder assigns them: (length, code) -> symbol.
std::map<std::pair<int, int>, int> CanonicalCodes(TableId id) {
    // Canonical assignment: within a length, codes count up one per symbol; moving to the next
    // length doubles the code. With one code of length 2, 00 goes to the first symbol, the count
    // reaches 1, and doubling it gives 010 as the first 3-bit code.
    std::map<std::pair<int, int>, int> codes;
    const auto& counts = TableCounts(id);
    const auto& symbols = TableSymbols(id);
    int code = 0;
    size_t k = 0;
    for (int len = 1; len <= 16; ++len) {
        for (int i = 0; i < counts[len - 1]; ++i) codes[{len, code++}] = symbols.at(k++);
        code <<= 1;
    }
    return codes;
}

// Reads bits most significant first over a borrowed vector, which must outlive the source; pos_
// counts bits consumed.
class BitSource {
public:
    explicit BitSource(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}
    int Bits(int n) {
        int v = 0;
        for (int i = 0; i < n; ++i) {
            const size_t byte = pos_ / 8;
            // Reading past the last byte throws, not returning zeros, so a coder that emits too
            // few bits fails loudly.
            if (byte >= bytes_.size()) throw std::out_of_range("past the end");
            v = v << 1 | ((bytes_[byte] >> (7 - pos_ % 8)) & 1);
            ++pos_;
        }
        return v;
    }
    // Grows the code one bit at a time and returns on the first match of length and value;
    // canonical codes are prefix-free, so the first match is the only one. Nothing found within 16
    // bits throws.
    int Symbol(const std::map<std::pair<int, int>, int>& codes) {
        int code = 0;
        for (int len = 1; len <= 16; ++len) {
            code = code << 1 | Bits(1);
            auto it = codes.find({len, code});
            if (it != codes.end()) return it->second;
        }
        throw std::runtime_error("no code");
    }

private:
    const std::vector<uint8_t>& bytes_;
    size_t pos_ = 0;
};

// The codec's modeller rules, for count coefficients. nullopt on a refused symbol or overrun.
std::optional<std::vector<int>> Decode(int modeller, TableId table, const std::vector<uint8_t>& bytes, int count) {
    const auto codes = CanonicalCodes(table);
    BitSource in(bytes);
    std::vector<int> out;
    // A zero run may never carry the output beyond count; an overlong run makes Decode give up
    // with nullopt.
    auto zeros = [&](int n) {
        if (int(out.size()) + n > count) return false;
        out.insert(out.end(), n, 0);
        return true;
    };
    while (int(out.size()) < count) {
        const int s = in.Symbol(codes);
        // Modeller 0: 5..127 and 129..251 are values -123..-1 and 1..123; 252..255 are runs of
        // 1..4; symbols 2, 3, 4 take 4, 8 or 12 extra bits for runs 5..20, 21..276 and 277..4372;
        // 0, 1 and the last case take 8, 12 or 16 extra bits for magnitudes 124..251, 252..2299
        // and 2300..35067, the upper half of the extra bits giving negatives.
        if (modeller == 0) {
            if ((s >= 5 && s <= 127) || (s >= 129 && s <= 251)) out.push_back(s - 128);
            else if (s >= 252) { if (!zeros(s - 251)) return std::nullopt; }
            else if (s == 2) { if (!zeros(5 + in.Bits(4))) return std::nullopt; }
            else if (s == 3) { if (!zeros(21 + in.Bits(8))) return std::nullopt; }
            else if (s == 4) { if (!zeros(277 + in.Bits(12))) return std::nullopt; }
            else if (s == 0) { const int v = in.Bits(8); out.push_back(v < 128 ? 124 + v : -251 + (v - 128)); }
            else if (s == 1) { const int v = in.Bits(12); out.push_back(v < 2048 ? 252 + v : -2299 + (v - 2048)); }
            else { const int v = in.Bits(16); out.push_back(v < 32768 ? 2300 + v : -35067 + (v - 32768)); }
        } else {
            // For escape symbol s, the run is kFirst[s-239] plus kBits[s-239] extra bits: symbol
            // 250 takes 1 bit for runs 60..61, symbol 249 takes 2 bits for 62..65.
            static const int kBits[] = {16, 14, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1};  // symbols 239..250
            static const int kFirst[] = {18490, 2106, 1082, 570, 314, 186, 122, 90, 74, 66, 62, 60};
            // Modeller 1: 0..31 and 33..64 are values -32..-1 and 1..32, and 65..123 are runs of
            // 1..59; 255 takes 10 bits for magnitudes 33..544, 254 takes 14 bits for 545..8736;
            // any other symbol, 253 included, is refused.
            if ((s >= 0 && s <= 31) || (s >= 33 && s <= 64)) out.push_back(s - 32);
            else if (s >= 65 && s <= 123) { if (!zeros(s - 64)) return std::nullopt; }
            else if (s >= 239 && s <= 250) {
                const int run = (kFirst[s - 239] + in.Bits(kBits[s - 239])) & 0xFFFF;
                if (!zeros(run)) return std::nullopt;
            } else if (s == 255) { const int v = in.Bits(10); out.push_back(v & 512 ? v - 1056 : v + 33); }
            else if (s == 254) { const int v = in.Bits(14); out.push_back(v & 8192 ? v - 16928 : v + 545); }
            else return std::nullopt;
        }
    }
    // On success the result holds exactly count values, as the loop stops once out reaches count
    // and zeros refuses to go beyond it.
    return out;
}

// Codes tokens with the encoder's own writer and pads the output as the encoder does, so the
// reader sees real encoder output.
std::vector<uint8_t> Code(const std::vector<Token>& tokens, TableId table) {
    std::vector<uint8_t> bytes;
    BitWriter writer(bytes);
    WriteTokens(tokens, Table(table), writer);
    writer.PadToWord();
    return bytes;
}

// Modeller 1 uses symbols 0..123 except 32 (which would be value 0), the run escapes 239..250 and
// 253..255, 138 symbols in all.
TEST(HuffmanTables, DefinitionsAreWhole) {
    std::set<int> modeller_one;
    for (int s = 0; s <= 123; ++s)
        if (s != 32) modeller_one.insert(s);
    for (int s = 239; s <= 250; ++s) modeller_one.insert(s);
    for (int s : {253, 254, 255}) modeller_one.insert(s);

    // The counts must add up to the symbol list, no symbol may repeat, and table A must hold all
    // 256 byte values.
    for (TableId id : {TableId::kA, TableId::kB, TableId::kC}) {
        int total = 0;
        for (int c : TableCounts(id)) total += c;
        const auto& symbols = TableSymbols(id);
        ASSERT_EQ(int(symbols.size()), total);
        const std::set<int> distinct(symbols.begin(), symbols.end());
        EXPECT_EQ(distinct.size(), symbols.size());
        EXPECT_EQ(Table(id).SymbolCount(), total);
        if (id == TableId::kA) EXPECT_EQ(total, 256);
        else EXPECT_EQ(distinct, modeller_one);
    }
}

struct CodeCase {
    TableId table;
    int symbol;
    int bits;
    int length;
};

// Codes follow from the counts: first of each table, neighbours across a length change, and
// the last code, one below the unassigned all-ones 16-bit code.
TEST(HuffmanTables, CanonicalCodes) {
    // Each case is a symbol with its expected code and length, among them the first code of a
    // table, codes either side of a length change and the last code, 0xFFFE.
    const CodeCase cases[] = {
        {TableId::kA, 127, 0b00, 2},     {TableId::kA, 129, 0b010, 3},   {TableId::kA, 252, 0b011, 3},
        {TableId::kA, 126, 0b1000, 4},   {TableId::kA, 2, 0b10100, 5},   {TableId::kA, 251, 0xFFFE, 16},
        {TableId::kA, 190, 0xFF4E, 16},  {TableId::kB, 31, 0b00, 2},     {TableId::kB, 33, 0b01, 2},
        {TableId::kB, 65, 0b100, 3},     {TableId::kB, 66, 0b1010, 4},   {TableId::kB, 255, 0xFFFE, 16}, {TableId::kB, 253, 0xFFD4, 16},
        {TableId::kB, 241, 0x3FF4, 14}, {TableId::kC, 31, 0b00, 2},  {TableId::kC, 30, 0b1000, 4},
        {TableId::kC, 64, 0x7FFE, 15},   {TableId::kC, 239, 0xFFFE, 16},
    };
    for (const CodeCase& c : cases) {
        const HuffmanCode& code = Table(c.table).Code(static_cast<uint8_t>(c.symbol));
        EXPECT_EQ(code.length, c.length) << "table " << int(c.table) << " symbol " << c.symbol;
        EXPECT_EQ(code.bits, c.bits) << "table " << int(c.table) << " symbol " << c.symbol;
    }
    // No 16-bit code may be all ones, the value JPEG leaves unassigned.
    for (TableId id : {TableId::kA, TableId::kB, TableId::kC}) {
        for (int s = 0; s < 256; ++s) {
            const HuffmanCode& code = Table(id).Code(static_cast<uint8_t>(s));
            if (code.length == 16) {
                EXPECT_NE(code.bits, 0xFFFF);
            }
        }
    }
}

// Every value and run range of both modellers at both ends, through the real tables.
TEST(BandCoder, ModellersRoundTripEveryRange) {
    // Values sit on both sides of each range edge: 32/33 and 544/545 for modeller 1's escapes,
    // 123/124, 251/252 and 2299/2300 for modeller 0's, and 8736, modeller 1's largest value.
    std::vector<int32_t> values = {1, -1, 32, -32, 33, -33, 123, -123, 124, -124, 251, -251, 252, -252,
                                   544, -544, 545, -545, 2299, -2299, 2300, -2300, 8736, -8736};
    // Runs likewise straddle each run escape's first value; 65536 and 70000 are longer than one
    // modeller 0 token can carry (at most 4372), so the coder must split them.
    const int runs[] = {1, 2, 3, 4, 5, 20, 21, 59, 60, 61, 62, 65, 66, 73, 74, 89, 90, 121, 122, 185, 186,
                        276, 277, 313, 314, 569, 570, 1081, 1082, 2105, 2106, 4372, 4373, 18489, 18490, 65535,
                        65536, 70000};
    std::vector<int32_t> band;
    for (size_t i = 0; i < values.size(); ++i) {
        band.push_back(values[i]);
        // Each value is followed by the run at the same index, as runs has more entries than
        // values.
        band.insert(band.end(), runs[i % std::size(runs)], 0);
    }
    // Each run ends in the value 7, so it is coded as a run between values and not as a band's
    // closing zeros.
    for (int run : runs) band.insert(band.end(), run, 0), band.push_back(7);
    band.insert(band.end(), 12345, 0);  // a band may end in zeros
    const int count = static_cast<int>(band.size());

    // Modeller 0 uses table A for either component, while modeller 1 switches from B to C, so both
    // components are run.
    for (int component : {0, 1}) {
        std::vector<Token> tokens;
        ASSERT_TRUE(ModelZeroTokens(band.data(), count, tokens));
        auto decoded = Decode(0, TableFor(0, component), Code(tokens, TableFor(0, component)), count);
        ASSERT_TRUE(decoded.has_value());
        // std::equal reads only count values, which is safe because a decoded result always holds
        // exactly count values.
        EXPECT_TRUE(std::equal(band.begin(), band.end(), decoded->begin())) << "modeller 0";

        ASSERT_TRUE(ModelOneTokens(band.data(), count, tokens));
        decoded = Decode(1, TableFor(1, component), Code(tokens, TableFor(1, component)), count);
        ASSERT_TRUE(decoded.has_value());
        EXPECT_TRUE(std::equal(band.begin(), band.end(), decoded->begin())) << "modeller 1, component " << component;
    }
}

// Whatever the band, coded data never holds 32 one bits in a row (so never four 0xFF bytes,
// which the line would take for a delimiter): no token the modellers emit starts with more
// than 15 one bits, and none ends with so many that a following token could complete 32.
TEST(BandCoder, NoTokenSequenceHolds32OneBits) {
    struct Extent {
        int leading = 0, trailing = 0;
    };
    // Counts the one bits at the start and at the end of a token's code followed by its extra
    // bits; extra bits are the low bits of the joined value.
    const auto extent = [](const Token& t, const HuffmanTable& table) {
        const HuffmanCode& code = table.Code(t.symbol);
        const uint64_t bits = uint64_t(code.bits) << t.extra_bits | t.extra;
        const int n = code.length + t.extra_bits;
        Extent e;
        while (e.leading < n && ((bits >> (n - 1 - e.leading)) & 1)) ++e.leading;
        while (e.trailing < n && ((bits >> e.trailing) & 1)) ++e.trailing;
        // A token of all ones could sit between two others and join their ones, which the
        // start-and-end sums below would not catch.
        EXPECT_LT(e.leading, n) << "token of all ones, symbol " << int(t.symbol);
        return e;
    };
    for (int modeller : {0, 1}) {
        for (int component : {0, 1}) {
            const HuffmanTable& table = Table(TableFor(modeller, component));
            int leading = 0, trailing = 0;
            std::vector<Token> tokens;
            std::vector<int32_t> band;
            const auto take = [&] {
                for (const Token& t : tokens) {
                    const Extent e = extent(t, table);
                    leading = std::max(leading, e.leading);
                    trailing = std::max(trailing, e.trailing);
                }
            };
            // Every nonzero value a modeller accepts is coded alone, covering every literal and
            // escape.
            const int limit = modeller == 0 ? kModeller0Max : kModeller1Max;
            for (int32_t v = -limit; v <= limit; ++v) {
                if (v == 0) continue;
                const int32_t one[] = {v};
                ASSERT_TRUE(modeller == 0 ? ModelZeroTokens(one, 1, tokens) : ModelOneTokens(one, 1, tokens));
                take();
            }
            // Every short run, and in each escape range the runs whose extra bits end in ones.
            std::vector<int> runs;
            for (int run = 1; run <= 5000; ++run) runs.push_back(run);
            // first + 2^k - 1 makes the low k extra bits of a run escape all ones; with first 277
            // and k = 3 the run is 284, extra value 7.
            for (int first : {5, 21, 277, 60, 62, 66, 74, 90, 122, 186, 314, 570, 1082, 2106, 18490})
                for (int k = 0; k <= 16; ++k) runs.push_back(first + (1 << k) - 1);
            band.assign(70000, 0);
            for (int run : runs) {
                // Runs longer than the 70000-zero band are skipped.
                if (run > 70000) continue;
                ASSERT_TRUE(modeller == 0 ? ModelZeroTokens(band.data(), run, tokens)
                                          : ModelOneTokens(band.data(), run, tokens));
                take();
            }
            // At most 15 leading ones plus, across each joint, trailing plus leading at most 31
            // means no two neighbouring tokens reach 32 ones.
            EXPECT_LE(leading, 15) << "modeller " << modeller;
            EXPECT_LE(leading + trailing, 31) << "modeller " << modeller << " component " << component;
        }
    }
}

TEST(BandCoder, ValuesBeyondAModellerAreRefused) {
    std::vector<Token> tokens;
    // 8737 is one past modeller 1's largest value 8736, yet within modeller 0's 16-bit escape.
    const int32_t big[] = {0, 8737};
    EXPECT_FALSE(ModelOneTokens(big, 2, tokens));
    EXPECT_TRUE(ModelZeroTokens(big, 2, tokens));
    const int32_t huge[] = {-32768};
    // -32768 is refused by modeller 0, while ±32767 must pass and come back through the 16-bit
    // escape: 32767 has extra value 30467, and -32767 has extra value 35068.
    EXPECT_FALSE(ModelZeroTokens(huge, 1, tokens));
    const int32_t edge[] = {32767, -32767};
    std::vector<Token> t0;
    ASSERT_TRUE(ModelZeroTokens(edge, 2, t0));
    auto decoded = Decode(0, TableId::kA, Code(t0, TableId::kA), 2);
    ASSERT_TRUE(decoded.has_value());
    EXPECT_EQ((*decoded)[0], 32767);
    EXPECT_EQ((*decoded)[1], -32767);
}

// Modeller 0 always uses table A; modeller 1 uses B for component 0 and C for components 1 and 2.
TEST(BandCoder, TablePerModellerAndComponent) {
    EXPECT_EQ(TableFor(0, 0), TableId::kA);
    EXPECT_EQ(TableFor(0, 2), TableId::kA);
    EXPECT_EQ(TableFor(1, 0), TableId::kB);
    EXPECT_EQ(TableFor(1, 1), TableId::kC);
    EXPECT_EQ(TableFor(1, 2), TableId::kC);
}

// Bits go after the byte already in the vector, most significant first.
TEST(BitWriter, MostSignificantBitFirstAndWordPadding) {
    std::vector<uint8_t> bytes = {0xAA};
    BitWriter w(bytes);
    w.Put(0b101, 3);
    w.Put(0xFFFFFFFF, 32);
    w.Put(0, 1);
    w.PadToWord();
    ASSERT_EQ(bytes.size(), 8u);
    // 101 followed by five ones makes 0xBF; three more ones and the single zero make 0xE0; zero
    // bytes then pad the vector from 6 to 8 bytes, a multiple of four counting the byte already
    // there.
    const uint8_t expected[] = {0xAA, 0xBF, 0xFF, 0xFF, 0xFF, 0xE0, 0x00, 0x00};
    for (size_t i = 0; i < 8; ++i) EXPECT_EQ(bytes[i], expected[i]) << i;
}

}  // namespace
}  // namespace quorvex::encoder

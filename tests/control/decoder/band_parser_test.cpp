/*
 * Tests the band decoder and block header reader by writing bit streams with the test BitWriter,
 * attaching them to a BitReader and checking the decoded coefficients or the DecodeError code and
 * byte offset. Decode pads each stream, keeps a sentinel slot past the band to catch overruns, and
 * can turn a thrown error into a returned code. CheckEscapes writes one symbol plus a marker
 * through the modeller's table and checks where the marker lands. HeaderFrom folds an error's code
 * and byte offset into one integer so cases can list both in one field.
 */
#include "control/decoder/band_parser.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "tests/control/decoder/bit_writer.h"

namespace quorvex::decoder {
namespace {

using testing::BitWriter;

// Built once on first use and shared by every test in the file.
const HuffmanTables& Tables() {
    static const HuffmanTables t = testing::BuiltTables();
    return t;
}

// Decodes count coefficients (prefilled with 0x7777) from what write puts into a stream; the
// error code, or 0, goes to error.
std::vector<int16_t> Decode(int modeller, int component, uint32_t count,
                            const std::function<void(BitWriter&)>& write, int* error = nullptr) {
    BitWriter w;
    write(w);
    // The extra zero word gives the reader a full word after the written bits.
    w.Put(0, 32);  // room to look ahead
    const auto& words = w.words();
    BitReader r;
    r.Attach(words.data(), static_cast<uint32_t>(words.size()));
    // The slot at index count starts as 0x7777; the check below fails if DecodeBand writes into
    // it.
    std::vector<int16_t> out(count + 1, 0x7777);
    if (error) *error = 0;
    try {
        DecodeBand(r, Tables(), modeller, component, count, out.data());
    } catch (const DecodeError& e) {
        // With no error pointer the DecodeError propagates and fails the calling test.
        if (!error) throw;
        *error = e.code;
    }
    EXPECT_EQ(out[count], 0x7777) << "wrote past count";
    out.resize(count);
    return out;
}

const HuffmanTable& TableFor(int modeller, int component) {
    // Modeller 0 always uses table a; modeller 1 uses b for luma and c for every other component.
    return modeller == 0 ? Tables().a : (component == kLuma ? Tables().b : Tables().c);
}

// One escape or literal: the symbol, its extra bits, and what it decodes to: a value, or a
// zero run of the given length.
struct Escape {
    int symbol;
    int bits;
    uint32_t extra;
    bool run;
    int expected;  // value, or run length
};

void CheckEscapes(int modeller, int component, const std::vector<Escape>& cases) {
    const HuffmanTable& table = TableFor(modeller, component);
    // Both symbols decode as the literal +1 (129 - 128 and 33 - 32), so out[length] equal to 1
    // proves the escape filled exactly length slots.
    const int marker_symbol = modeller == 0 ? 129 : 33;  // decodes as +1
    for (const Escape& c : cases) {
        // A run fills expected slots and a value fills one; the marker takes the slot after them.
        const uint32_t length = c.run ? static_cast<uint32_t>(c.expected) : 1;
        const auto out = Decode(modeller, component, length + 1, [&](BitWriter& w) {
            w.Symbol(table, c.symbol);
            if (c.bits) w.Put(c.extra, c.bits);
            w.Symbol(table, marker_symbol);
        });
        SCOPED_TRACE(::testing::Message() << "modeller " << modeller << " symbol " << c.symbol
                                          << " extra " << c.extra);
        if (c.run) {
            for (uint32_t k = 0; k < length; ++k) ASSERT_EQ(out[k], 0) << k;
        } else {
            EXPECT_EQ(out[0], c.expected);
        }
        EXPECT_EQ(out[length], 1);
    }
}

// Extra bits add to a base or, in the upper half, count up from the negative end: symbol 0 with
// extra 128 gives -251, symbol 2 with extra 15 gives the run 5 + 15 = 20, and symbol 128 with
// 32767 gives 2300 + 32767 = 35067, which wraps in 16 bits.
TEST(Modeller0, LiteralsZeroGroupsAndEscapesAtBothEnds) {
    CheckEscapes(0, kLuma, {
        {5, 0, 0, false, -123}, {127, 0, 0, false, -1}, {129, 0, 0, false, 1}, {251, 0, 0, false, 123},
        {252, 0, 0, true, 1}, {255, 0, 0, true, 4},
        {2, 4, 0, true, 5}, {2, 4, 15, true, 20},
        {3, 8, 0, true, 21}, {3, 8, 255, true, 276},
        {4, 12, 0, true, 277}, {4, 12, 4095, true, 4372},
        {0, 8, 0, false, 124}, {0, 8, 127, false, 251}, {0, 8, 128, false, -251}, {0, 8, 255, false, -124},
        {1, 12, 0, false, 252}, {1, 12, 2047, false, 2299}, {1, 12, 2048, false, -2299},
        {1, 12, 4095, false, -252},
        {128, 16, 0, false, 2300}, {128, 16, 32767, false, -30469 /* 35067 modulo 65536 */},
        {128, 16, 32768, false, 30469 /* -35067 modulo 65536 */}, {128, 16, 65535, false, -2300},
    });
}

TEST(Modeller1, LiteralsRunsAndEscapesAtBothEndsInBothTables) {
    std::vector<Escape> cases = {
        {0, 0, 0, false, -32}, {31, 0, 0, false, -1}, {33, 0, 0, false, 1}, {64, 0, 0, false, 32},
        {65, 0, 0, true, 1}, {123, 0, 0, true, 59},
        {255, 10, 0, false, 33}, {255, 10, 511, false, 544}, {255, 10, 512, false, -544},
        {255, 10, 1023, false, -33},
        {254, 14, 0, false, 545}, {254, 14, 8191, false, 8736}, {254, 14, 8192, false, -8736},
        {254, 14, 16383, false, -545},
    };
    // Each base is the previous base plus the previous symbol's range: 60 + 2 = 62, 62 + 4 = 66,
    // up to 2106 + 16384 = 18490.
    const struct {
        int symbol, bits, base;
    } runs[] = {{250, 1, 60},  {249, 2, 62},  {248, 3, 66},  {247, 4, 74},    {246, 5, 90},    {245, 6, 122},
                {244, 7, 186}, {243, 8, 314}, {242, 9, 570}, {241, 10, 1082}, {240, 14, 2106}, {239, 16, 18490}};
    for (const auto& r : runs) {
        const uint32_t top = (1u << r.bits) - 1;
        cases.push_back({r.symbol, r.bits, 0, true, r.base});
        // The mask matches the 16-bit wrap: for 239, 18490 + 65535 = 84025, which masks to 18489.
        cases.push_back({r.symbol, r.bits, top, true, static_cast<int>((r.base + top) & 0xFFFF)});
    }
    CheckEscapes(1, kLuma, cases);
    // The same cases run against table c, which kRed selects.
    CheckEscapes(1, kRed, cases);
}

TEST(Modeller1, RunLengthsWrapAtSixteenBits) {
    // 18490 + 47046 = 65536: a run of no zeros at all.
    const auto out = Decode(1, kLuma, 1, [](BitWriter& w) {
        // The wrapped run length is 0, so the literal 64 lands in out[0] as 64 - 32 = 32.
        w.Symbol(Tables().b, 239).Put(47046, 16).Symbol(Tables().b, 64);
    });
    EXPECT_EQ(out[0], 32);
}

// Every case must fail with kModellerError: symbol 253 is refused in both modeller 1 tables, and
// each other case asks for more zeros than the band has left.
TEST(Modellers, RefusedSymbolsAndRunsPastTheEnd) {
    struct Case {
        const char* name;
        int modeller, component;
        uint32_t count;
        std::function<void(BitWriter&)> write;
    } cases[] = {
        {"253 in table B", 1, kLuma, 4, [](BitWriter& w) { w.Symbol(Tables().b, 253); }},
        {"253 in table C", 1, kBlue, 4, [](BitWriter& w) { w.Symbol(Tables().c, 253); }},
        {"run of 5 with 4 left", 1, kLuma, 4, [](BitWriter& w) { w.Symbol(Tables().b, 69); }},
        {"long run one too many", 1, kRed, 60, [](BitWriter& w) {
             // Symbol 33 fills one slot, leaving 59; symbol 250 with extra 0 asks for a run of 60.
             w.Symbol(Tables().c, 33).Symbol(Tables().c, 250).Put(0, 1); }},
        {"four zeros with three left", 0, kLuma, 3, [](BitWriter& w) { w.Symbol(Tables().a, 255); }},
        {"escaped run past the end", 0, kBlue, 276, [](BitWriter& w) {
             // Symbol 4 with extra 0 asks for 277 zeros, one more than the 276 slots.
             w.Symbol(Tables().a, 4).Put(0, 12); }},
        {"zero group after the last value", 0, kLuma, 2, [](BitWriter& w) {
             // Symbol 253 is a group of 253 - 251 = 2 zeros, but only one slot remains after the
             // value from 129.
             w.Symbol(Tables().a, 129).Symbol(Tables().a, 253); }},
    };
    for (const Case& c : cases) {
        int error = 0;
        Decode(c.modeller, c.component, c.count, c.write, &error);
        EXPECT_EQ(error, kModellerError) << c.name;
    }
    int error = 0;  // exactly filling the band is fine
    // Symbol 69 is a run of 69 - 64 = 5, which fits a band of 5 exactly.
    Decode(1, kLuma, 5, [](BitWriter& w) { w.Symbol(Tables().b, 69); }, &error);
    EXPECT_EQ(error, 0);
}

TEST(Modellers, RefusedSymbolReportsTheCurrentWord) {
    BitReader r;
    BitWriter s;
    // The two leading zero words are consumed by the ReadBits calls below, so the refused symbol
    // is decoded from word 2.
    s.Word(0).Word(0).Symbol(Tables().b, 253).Put(0, 24);
    const auto& words = s.words();
    r.Attach(words.data(), static_cast<uint32_t>(words.size()));
    ReadBits(r, 32);
    ReadBits(r, 32);
    int16_t out[8];
    try {
        DecodeBand(r, Tables(), 1, kLuma, 8, out);
        FAIL() << "no error";
    } catch (const DecodeError& e) {
        EXPECT_EQ(e.code, kModellerError);
        EXPECT_EQ(e.byte_offset, 12u);  // word 2 was loaded: the position is word 3
    }
}

// Two values and then the end of the stream with 62 slots unfilled must give kUnexpectedEof.
TEST(Modellers, StreamEndAndDelimiterInsideABand) {
    int error = 0;
    BitWriter w;
    w.Symbol(Tables().b, 33).Symbol(Tables().b, 33);
    auto words = w.words();
    BitReader r;
    r.Attach(words.data(), static_cast<uint32_t>(words.size()));
    int16_t out[64];
    try {
        DecodeBand(r, Tables(), 1, kLuma, 64, out);
    } catch (const DecodeError& e) {
        error = e.code;
    }
    EXPECT_EQ(error, kUnexpectedEof);

    // The appended 0xFFFFFFFF word is met inside the band and must give kUnexpectedDelimiter,
    // reported at byte offset 4.
    words.push_back(0xFFFFFFFF);
    words.push_back(0x83000000);
    r.Attach(words.data(), static_cast<uint32_t>(words.size()));
    try {
        DecodeBand(r, Tables(), 1, kLuma, 64, out);
    } catch (const DecodeError& e) {
        error = e.code;
        EXPECT_EQ(e.byte_offset, 4u);
    }
    EXPECT_EQ(error, kUnexpectedDelimiter);
}

// The error is code * 1000 + byte offset, so 8004 means code 8 at byte 4 and 3000 means code 3 at
// byte 0.
BlockHeader HeaderFrom(const std::vector<uint32_t>& words, int block_count, int* error) {
    BitReader r;
    r.Attach(words.data(), static_cast<uint32_t>(words.size()));
    r.block_count = block_count;
    *error = 0;
    try {
        return ReadBlockHeader(r);
    } catch (const DecodeError& e) {
        *error = e.code * 1000 + static_cast<int>(e.byte_offset);
    }
    return {};
}

TEST(BlockHeader, BlockCodes) {
    struct Case {
        uint32_t code;
        int error;
        int modeller;
        bool zero;
    } cases[] = {
        {0x81, 0, 0, false}, {0x82, 0, 0, false}, {0x83, 0, 1, false}, {0x84, 0, 1, false},
        {0x8F, 0, 0, true},  {0x80, 8004, 0, false}, {0x85, 8004, 0, false}, {0x8E, 8004, 0, false},
        {0x90, 8004, 0, false}, {0xFF, 8004, 0, false}, {0x00, 8004, 0, false},
    };
    for (const Case& c : cases) {
        int error = 0;
        // The block code sits in the top byte and the bin width 0x0180 in the next 16 bits; the
        // second word is zero.
        const BlockHeader h = HeaderFrom({c.code << 24 | 0x018000, 0}, 0, &error);
        EXPECT_EQ(error, c.error) << std::hex << c.code;
        if (c.error) continue;
        EXPECT_EQ(h.modeller, c.modeller) << std::hex << c.code;
        EXPECT_EQ(h.zero_band, c.zero) << std::hex << c.code;
        EXPECT_EQ(h.bin_width, 1.5f) << std::hex << c.code;  // 0x0180 in 8.8
    }
}

TEST(BlockHeader, BinWidthFixedPointAndDelimiterRules) {
    int error = 0;
    // Bin width is the 16 bits under the code read as 8.8 fixed point, so 0xFFFF is 65535 / 256
    // and 0x0001 is 1 / 256.
    EXPECT_EQ(HeaderFrom({0x83FFFF00}, 0, &error).bin_width, 65535.0f / 256.0f);
    EXPECT_EQ(HeaderFrom({0x83000100}, 0, &error).bin_width, 1.0f / 256.0f);
    EXPECT_EQ(HeaderFrom({0x83000000}, 0, &error).bin_width, 0.0f);

    // From the second block on a delimiter must stand first.
    HeaderFrom({0x83010000, 0}, 1, &error);
    EXPECT_EQ(error, 3000);
    const BlockHeader h = HeaderFrom({0xFFFFFFFF, 0x84020000}, 1, &error);
    EXPECT_EQ(error, 0);
    EXPECT_EQ(h.bin_width, 2.0f);
    // The first block reads on without one; a delimiter there cannot be read through.
    HeaderFrom({0xFFFFFFFF, 0x84020000}, 0, &error);
    EXPECT_EQ(error, 2000);
    HeaderFrom({}, 0, &error);
    EXPECT_EQ(error, 6000);
}

TEST(BlockHeader, StartsOnAWordBoundary) {
    const std::vector<uint32_t> words = {0xABCDEF01, 0x8F123400};
    BitReader r;
    r.Attach(words.data(), 2);
    // Five bits are consumed first, yet the header is read from the next whole word: 0x8F gives a
    // zero band and 0x1234 the width, and block_count goes from 0 to 1.
    ReadBits(r, 5);
    const BlockHeader h = ReadBlockHeader(r);
    EXPECT_TRUE(h.zero_band);
    EXPECT_EQ(h.bin_width, 0x1234 / 256.0f);
    EXPECT_EQ(r.block_count, 1);
}

}  // namespace
}  // namespace quorvex::decoder

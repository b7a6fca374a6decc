/*
 * Tests the reader that takes bits most significant first from an array of 32-bit words. The cases
 * cover reads and skips across word boundaries, peeks that consume nothing and read zeros past the
 * end, which 0xFFFFFFFF words count as delimiters, resync and skipping to a delimiter, and the
 * code and byte offset that a DecodeError carries. Each test attaches a reader to a local vector
 * through Over. It then checks ReadBits results along with the reader's position, bit_count and
 * bit_buffer fields.
 */
#include "control/decoder/bit_reader.h"

#include <gtest/gtest.h>

#include <vector>

namespace quorvex::decoder {
namespace {

// Attaches a reader to the vector's storage and word count, so the vector has to stay alive while
// the reader is used.
BitReader Over(const std::vector<uint32_t>& words) {
    BitReader r;
    r.Attach(words.data(), static_cast<uint32_t>(words.size()));
    return r;
}

// Packs a thrown error into one number so that a single EXPECT_EQ checks both the code and the
// offset: code 2 at byte 4 gives 200004. It returns 0 when the read does not throw.
int ErrorOf(BitReader& r, int n) {
    try {
        ReadBits(r, n);
    } catch (const DecodeError& e) {
        return e.code * 100000 + static_cast<int>(e.byte_offset);
    }
    return 0;
}

TEST(BitReader, ReadsMostSignificantBitsFirstAcrossWords) {
    const std::vector<uint32_t> words = {0x12345678, 0x9ABCDEF0, 0xCAFEBABE};
    BitReader r = Over(words);
    // The first 4 bits of 0x12345678 are 0x1 and the next 8 are 0x23. The 24-bit read then takes
    // the remaining 20 bits 0x45678 and the top 4 bits 0x9 of word 1.
    EXPECT_EQ(ReadBits(r, 4), 0x1u);
    EXPECT_EQ(ReadBits(r, 8), 0x23u);
    EXPECT_EQ(ReadBits(r, 24), 0x456789u);  // spans the word boundary
    // Word 1 is now loaded, so position already points at word 2 while 28 of word 1's bits wait in
    // the buffer.
    EXPECT_EQ(r.position, 2u);
    EXPECT_EQ(r.bit_count, 28);
    EXPECT_EQ(ReadBits(r, 28), 0xABCDEF0u);
    EXPECT_EQ(r.bit_count, 0);
    EXPECT_EQ(ReadBits(r, 32), 0xCAFEBABEu);  // a whole word with an empty buffer
    EXPECT_EQ(r.bit_buffer, 0u);
}

TEST(BitReader, ThirtyTwoBitsWithBitsLeftAndSkip) {
    const std::vector<uint32_t> words = {0xF0000001, 0x80000000, 0x0000FFFF};
    BitReader r = Over(words);
    EXPECT_EQ(ReadBits(r, 1), 1u);
    // Word 0 without its top bit is the 31 bits 0x70000001. Shifted left once and joined with word
    // 1's top bit, it gives 0xE0000003.
    EXPECT_EQ(ReadBits(r, 32), 0xE0000003u);  // 31 bits of word 0 then bit 31 of word 1
    SkipBits(r, 31);
    EXPECT_EQ(r.bit_count, 0);
    // Word 1's last 31 bits are gone, so this skip drops the zero upper half of word 2 and leaves
    // 0xFFFF.
    SkipBits(r, 16);
    EXPECT_EQ(ReadBits(r, 16), 0xFFFFu);
}

TEST(BitReader, PeekDoesNotConsumeAndCountsTheEndAsZero) {
    const std::vector<uint32_t> words = {0xABCD1234};
    BitReader r = Over(words);
    EXPECT_EQ(PeekBits16(r), 0xABCDu);
    ReadBits(r, 8);
    EXPECT_EQ(PeekBits16(r), 0xCD12u);
    ReadBits(r, 20);
    // After 28 bits only the low 0x4 of the single word remains. The look-ahead fills with zeros
    // and does not move position past the word count.
    EXPECT_EQ(PeekBits16(r), 0x4000u);  // four bits left, then zeros past the end
    EXPECT_EQ(r.position, 1u);
}

TEST(BitReader, DelimiterRules) {
    struct Case {
        const char* name;
        std::vector<uint32_t> words;
        uint32_t position;
        bool delimiter;
    } cases[] = {
        {"followed by data", {0xFFFFFFFF, 0x81000000}, 0, true},
        {"first of two 0xFFFFFFFF", {0xFFFFFFFF, 0xFFFFFFFF, 0x81000000}, 0, false},
        {"second of two 0xFFFFFFFF", {0xFFFFFFFF, 0xFFFFFFFF, 0x81000000}, 1, true},
        {"last word of the stream", {0x00000000, 0xFFFFFFFF}, 1, false},
        {"ordinary word", {0xFFFFFFFE, 0x81000000}, 0, false},
        {"past the end", {0xFFFFFFFF, 0x81000000}, 2, false},
    };
    for (const Case& c : cases) {
        BitReader r = Over(c.words);
        // Setting position directly tests the word at that index without reading through the
        // earlier ones.
        r.position = c.position;
        EXPECT_EQ(IsDelimiter(r), c.delimiter) << c.name;
    }
}

TEST(BitReader, ResyncEmptiesTheBufferAndStepsOver) {
    const std::vector<uint32_t> words = {0x12345678, 0xFFFFFFFF, 0x40000000};
    BitReader r = Over(words);
    EXPECT_FALSE(Resync(r));  // word 0 is data
    EXPECT_EQ(r.position, 0u);
    ReadBits(r, 4);
    // The 4-bit read loaded word 0 and moved position to the delimiter. Resync discards the 28
    // buffered bits and steps over word 1, so the next read starts at 0x40000000.
    EXPECT_TRUE(Resync(r));
    EXPECT_EQ(r.position, 2u);
    EXPECT_EQ(r.bit_count, 0);
    EXPECT_EQ(ReadBits(r, 8), 0x40u);
}

TEST(BitReader, SkipToDelimiterStopsOnTheSecondOfTwoOrAtTheEnd) {
    const std::vector<uint32_t> words = {0x1, 0x2, 0xFFFFFFFF, 0xFFFFFFFF, 0x83000000, 0x5, 0xFFFFFFFF};
    BitReader r = Over(words);
    ReadBits(r, 3);
    // The first 0xFFFFFFFF of the pair at indices 2 and 3 is not a delimiter, so the skip stops at
    // index 3 with the buffer emptied.
    SkipToDelimiter(r);
    EXPECT_EQ(r.position, 3u);
    EXPECT_EQ(r.bit_count, 0);
    r.position = 5;
    // Word 6 is the last word, so the skip runs to the word count of 7.
    SkipToDelimiter(r);  // the trailing 0xFFFFFFFF is no delimiter
    EXPECT_EQ(r.position, 7u);
}

TEST(BitReader, ErrorsCarryCodeAndByteOffset) {
    const std::vector<uint32_t> words = {0xAAAAAAAA, 0xFFFFFFFF, 0x12345678};
    BitReader r = Over(words);
    ReadBits(r, 30);
    // Only 2 bits of word 0 remain, so the 3-bit read needs word 1. Word 1 is a delimiter, which
    // gives code 2 at byte offset 1 × 4, and position stays on it.
    EXPECT_EQ(ErrorOf(r, 3), 2 * 100000 + 4);  // word 1 is a delimiter, at byte 4
    EXPECT_EQ(r.position, 1u);

    const std::vector<uint32_t> short_stream = {0xAAAAAAAA};
    BitReader e = Over(short_stream);
    ReadBits(e, 30);
    // Here word 1 lies past the end, which gives code 6 at byte 4.
    EXPECT_EQ(ErrorOf(e, 3), 6 * 100000 + 4);
    EXPECT_THROW(SkipBits(e, 3), DecodeError);

    BitReader empty = Over({});
    // An empty stream fails on its first bit at byte 0.
    EXPECT_EQ(ErrorOf(empty, 1), 6 * 100000);
}

TEST(BitReader, ReadingUpToADelimiterIsAllowed) {
    const std::vector<uint32_t> words = {0x0000000F, 0xFFFFFFFF, 0x44000000};
    BitReader r = Over(words);
    // Taking exactly 32 bits finishes word 0 without loading word 1, so the delimiter raises no
    // error.
    EXPECT_EQ(ReadBits(r, 32), 0xFu);  // consuming the word before it never touches it
    EXPECT_EQ(r.bit_count, 0);
}

}  // namespace
}  // namespace quorvex::decoder

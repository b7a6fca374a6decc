/*
 * Checks MicrocodeImage loading. A raw image must supply at least 65536 bytes. S-record text is
 * parsed strictly, and each refusal has its own exact text. Records land at the low 16 bits of
 * their address in an image that otherwise stays 0xFF, and a refused load leaves the previous
 * image untouched. LoadFile chooses raw or S-record parsing from the file name's last three
 * characters. The outcome's kind says how its text is reported: StatusOnly for short raw files,
 * Box for refused S-records, Silent for unknown names or missing files.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "control/link/microcode/microcode_image.h"
#include "tests/control/link/microcode/microcode_fixtures.h"

namespace quorvex::control::microcode {
namespace {

using testing::Bytes;
using testing::Record;
namespace fs = std::filesystem;

TEST(MicrocodeImage, RawImageNeedsAllItsBytes) {
    struct Case {
        size_t size;
        bool loaded;
        const char* text;
    } cases[] = {
        {65536, true, ""},
        {65537 + 100, true, ""},  // a longer file gives its first 65536 bytes
        {65535, false, "Error: must read 65536bytes read 65535 bytes\n"},
        {0, false, "Error: must read 65536bytes read 0 bytes\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        std::vector<uint8_t> file(c.size);
        // The i * 7 pattern, truncated to a byte, makes a shifted or partial copy show up in the
        // comparison.
        for (size_t i = 0; i < file.size(); ++i) file[i] = static_cast<uint8_t>(i * 7);
        MicrocodeImage image;
        const LoadOutcome outcome = image.LoadRaw(file);
        EXPECT_EQ(outcome.Loaded(), c.loaded);
        EXPECT_EQ(outcome.text, c.text);
        if (c.loaded) {
            EXPECT_TRUE(std::equal(image.Bytes().begin(), image.Bytes().end(), file.begin()));
        } else {
            EXPECT_EQ(outcome.kind, LoadOutcome::Kind::StatusOnly);
            // A refused raw load leaves the image erased: byte 1 reads 0xFF rather than the 7 a
            // loaded file would put there.
            EXPECT_EQ(image.Bytes()[1], 0xFF);
        }
    }
}

TEST(MicrocodeImage, SRecordsAreLoadedOrRefusedWithTheirText) {
    struct Case {
        const char* name;
        std::string file;
        const char* text;  // "" when it loads
    } cases[] = {
        {"last record at 65503", Record(0, 0x10) + Record(65503, 0x40) + "S9030000FC\r\n", ""},
        {"a record at 65504", Record(65504, 0x40) + "S903", "Out if microcode file boundaries\n"},
        {"a 24-bit address uses its low 16 bits", Record(0x120100, 0x20) + "S903", ""},
        {"an S1 record", Record(0, 0) + "S1130000000000000000000000000000000000EC\r\n", "Strange motorola s-record header\n"},
        {"no end record", Record(0, 0), "Read bnm file operation failed\n"},
        {"a record cut short", Record(0, 0).substr(0, 40), "Read bnm file operation failed\n"},
        {"lower-case hex", "S225000000" + std::string(68, 'a') + "\r\nS903", "Bad hex digit in motorola s-record\n"},
        {"LF line ends shift the next header", Record(0, 0, "\n") + Record(128, 0, "\n") + "S903",
         "Strange motorola s-record header\n"},
        {"an empty file", "", "Read bnm file operation failed\n"},
    };
    // Each record carries 34 bytes. At 65503 the 33 bytes from the start end exactly at 65535,
    // while a record at 65504 would need byte 65536 and is refused. Address 0x120100 is kept as
    // 0x0100. A record ending in LF alone is one character shorter, so the next record's header is
    // misread.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MicrocodeImage image;
        const LoadOutcome outcome = image.LoadSRecords(Bytes(c.file));
        EXPECT_EQ(outcome.text, c.text);
        // A load counts as loaded exactly when its expected text is empty.
        EXPECT_EQ(outcome.Loaded(), *c.text == '\0');
        if (!outcome.Loaded()) {
            EXPECT_EQ(outcome.kind, LoadOutcome::Kind::Box);
        }
    }
}

TEST(MicrocodeImage, RecordsLandAtTheirAddressAndTheRestStaysErased) {
    MicrocodeImage image;
    ASSERT_TRUE(image.LoadSRecords(Bytes(Record(0x120100, 0x20) + Record(65503, 0x40) + "S903")).Loaded());
    const auto bytes = image.Bytes();
    ASSERT_EQ(bytes.size(), kImageBytes);
    EXPECT_EQ(bytes[0x00FF], 0xFF);
    EXPECT_EQ(bytes[0x0100], 0x20);
    // Record's 34th byte, first + 33, is what it calls the checksum.
    EXPECT_EQ(bytes[0x0100 + 33], 0x20 + 33);  // the record's checksum byte is stored too
    EXPECT_EQ(bytes[0x0100 + 34], 0xFF);
    EXPECT_EQ(bytes[65503], 0x40);
    EXPECT_EQ(bytes[65535], 0x40 + 32);  // the checksum byte past the image is dropped
    // Page 2 starts at byte 0x0100, so pages are 128 bytes each: 2 × 128 = 256.
    EXPECT_EQ(image.Page(2)[0], 0x20);
}

TEST(MicrocodeImage, AFailedLoadKeepsTheImageBefore) {
    MicrocodeImage image;
    ASSERT_TRUE(image.LoadSRecords(Bytes(Record(0, 0x55) + "S903")).Loaded());
    // The record at 128 is valid, but the record at 65504 refuses the whole load, so nothing of it
    // is applied.
    EXPECT_FALSE(image.LoadSRecords(Bytes(Record(128, 0x66) + Record(65504, 0) + "S903")).Loaded());
    EXPECT_EQ(image.Bytes()[0], 0x55);
    EXPECT_EQ(image.Bytes()[128], 0xFF);  // the good record before the bad one is not taken
}

// Only "bin", "BIN", "bnm" and "BNM" are recognised. Mixed case and any other ending give Silent,
// as does a missing file.
TEST(MicrocodeImage, FileKindFollowsTheLastThreeCharacters) {
    const fs::path dir = fs::path(::testing::TempDir()) / "microcode_image_test";
    fs::create_directories(dir);
    const std::string srecords = Record(0, 1) + "S903";
    const std::vector<uint8_t> raw(65536, 0x11);
    struct Case {
        const char* name;
        bool raw;
        LoadOutcome::Kind kind;
    } cases[] = {
        {"a.bin", true, LoadOutcome::Kind::Loaded},   {"a.BIN", true, LoadOutcome::Kind::Loaded},
        {"a.bnm", false, LoadOutcome::Kind::Loaded},  {"a.BNM", false, LoadOutcome::Kind::Loaded},
        {"a.Bin", true, LoadOutcome::Kind::Silent},   {"a.hex", false, LoadOutcome::Kind::Silent},
        {"a.bnm.txt", false, LoadOutcome::Kind::Silent},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path path = dir / c.name;
        // Each case writes either the 65536-byte raw image or the S-record text, chosen by its raw
        // flag.
        std::ofstream(path, std::ios::binary)
            .write(c.raw ? reinterpret_cast<const char*>(raw.data()) : srecords.data(),
                   static_cast<std::streamsize>(c.raw ? raw.size() : srecords.size()));
        MicrocodeImage image;
        EXPECT_EQ(image.LoadFile(path.string()).kind, c.kind);
    }
    MicrocodeImage image;
    EXPECT_EQ(image.LoadFile((dir / "missing.bin").string()).kind, LoadOutcome::Kind::Silent);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace quorvex::control::microcode

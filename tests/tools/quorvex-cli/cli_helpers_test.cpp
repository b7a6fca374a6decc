// The CLI's own parsing and wording: what users type and what they read back.
#include <gtest/gtest.h>

#include "tools/quorvex-cli/arguments.h"
#include "tools/quorvex-cli/result_codes.h"
#include "tools/quorvex-cli/unit_settings.h"

namespace quorvex::cli {
namespace {

// Accepted spellings: separate words, one packed run split two digits at a time, 0x prefixes,
// comma or colon separators, and a lone digit as the low half ("f" gives 0x0F). An odd-length run
// ("123"), a bare "0x" or one bad word in the list fails the whole call with a message.
TEST(HexBytes, AcceptedSpellings) {
    struct Case {
        std::vector<std::string> words;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {{"56"}, {0x56}},
        {{"02", "4B", "0a"}, {0x02, 0x4B, 0x0A}},
        {{"024b0A"}, {0x02, 0x4B, 0x0A}},
        {{"0x0B,0x1"}, {0x0B, 0x01}},
        {{"02:4b:ff"}, {0x02, 0x4B, 0xFF}},
        {{"f"}, {0x0F}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> out;
        std::string error;
        EXPECT_TRUE(ParseHexBytes(c.words, &out, &error)) << c.words[0] << ": " << error;
        EXPECT_EQ(out, c.bytes) << c.words[0];
    }
    for (const std::vector<std::string>& bad : {std::vector<std::string>{"0g"}, {"123"}, {"0x"}, {"4b", "zz"}}) {
        std::vector<uint8_t> out;
        std::string error;
        // The last word is printed because in {"4b", "zz"} the later word is the bad one.
        EXPECT_FALSE(ParseHexBytes(bad, &out, &error)) << bad.back();
        EXPECT_FALSE(error.empty());
    }
}

// ParseNumber reads decimal, 0x hex and 0b binary, and checks lo..hi inclusively. Trailing text,
// empty text, a bare prefix, and a value past the int64 range must all be refused rather than
// wrapped.
TEST(Numbers, BasesAndRanges) {
    struct Case {
        const char* text;
        int64_t lo, hi;
        bool ok;
        int64_t value;
    } cases[] = {
        {"5", 0, 255, true, 5},      {"0x0F", 0, 255, true, 15}, {"0b0101", 0, 255, true, 5},
        {"256", 0, 255, false, 0},   {"-1", 0, 255, false, 0},   {"-3", -7, 0, true, -3},
        {"12abc", 0, 999, false, 0}, {"", 0, 9, false, 0},       {"0x", 0, 9, false, 0},
        {"99999999999999999999", 0, 9, false, 0},
    };
    for (const Case& c : cases) {
        // The -42 start is only compared on success, so a failed parse may leave v either changed
        // or unchanged.
        int64_t v = -42;
        EXPECT_EQ(ParseNumber(c.text, c.lo, c.hi, &v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.value) << c.text;
        }
    }
}

// The spec pairs each option with whether it takes a value, given as "--opt value" or
// "--opt=value". "--" ends options, so "--x" after it stays a positional, in order.
TEST(Options, ValuesFlagsAndMistakes) {
    ParsedArgs p;
    std::string error;
    ASSERT_TRUE(ParseArgs({"2", "--scale", "3", "--preview", "--quality=500", "--", "--x"},
                          {{"--scale", true}, {"--quality", true}, {"--preview", false}}, &p, &error));
    EXPECT_EQ(p.Value("--scale"), "3");
    EXPECT_EQ(p.Value("--quality"), "500");
    EXPECT_TRUE(p.Has("--preview"));
    EXPECT_EQ(p.positional, (std::vector<std::string>{"2", "--x"}));

    struct Bad {
        std::vector<std::string> args;
        const char* reason;
    } bad[] = {
        {{"--scale"}, "--scale needs a value"},
        {{"--bogus"}, "unknown option --bogus"},
        {{"--preview=1"}, "--preview takes no value"},
        {{"--scale", "1", "--scale", "2"}, "--scale given twice"},
    };
    for (const Bad& b : bad) {
        // p and error are reused across the cases, so every failure has to write its own reason
        // over the last one.
        EXPECT_FALSE(ParseArgs(b.args, {{"--scale", true}, {"--preview", false}}, &p, &error));
        EXPECT_EQ(error, b.reason);
    }
}

// Each text is "<code>: <meaning>"; -9 falls back to the general unknown text, and code 5 reads as
// the count of bytes the unit answered.
TEST(ResultCodes, EveryCodeHasItsMeaning) {
    struct Case {
        int32_t code;
        const char* text;
    } cases[] = {
        {0, "0: done"},
        {1, "1: link blocked (port not open)"},
        {2, "2: the unit refused, or answered something else"},
        {11, "11: argument out of range, or refused by the unit"},
        {12, "12: string of a bad length, or the unit holds no such setting"},
        {-3, "-3: no answer from the unit (time-out, or fewer than 10 bytes)"},
        {-4, "-4: wrong checksum of the unit's answer"},
        {-7, "-7: more answer data than the command accepts"},
        {5, "5: the unit answered 5 bytes, not the number the command needs"},
        {-9, "-9: unknown failure"},
    };
    for (const Case& c : cases) EXPECT_EQ(DescribeResult(c.code), c.text);
    // A command's own meaning wins over the general one.
    EXPECT_EQ(DescribeResult(12, {{12, "the unit's image memory is full"}}), "12: the unit's image memory is full");
    EXPECT_EQ(DescribeResult(1, {{12, "the unit's image memory is full"}}), "1: link blocked (port not open)");
}

// Either a space or 'T' splits date from time. The year is kept as two digits (2025 gives 25), and
// the weekday is worked out with Sunday as 0. Out-of-range dates (Feb 29 in 2025, 1999, 2100,
// month 13, hour 24), missing seconds and trailing text are refused.
TEST(UnitTimeText, ParsedWithItsWeekdayAndPrinted) {
    UnitTime t;
    ASSERT_TRUE(ParseUnitTime("2025-03-09 14:05:30", &t));
    EXPECT_EQ(t.year, 25);
    EXPECT_EQ(t.month, 3);
    EXPECT_EQ(t.day, 9);
    EXPECT_EQ(t.hour, 14);
    EXPECT_EQ(t.minute, 5);
    EXPECT_EQ(t.second, 30);
    EXPECT_EQ(t.weekday, 0) << "a Sunday";
    EXPECT_EQ(FormatUnitTime(t), "2025-03-09 14:05:30 Sunday");
    ASSERT_TRUE(ParseUnitTime("2024-02-29T23:59:59", &t));
    EXPECT_EQ(t.weekday, 4) << "a Thursday";
    for (const char* bad : {"2025-02-29 00:00:00", "1999-12-31 23:59:59", "2100-01-01 00:00:00",
                            "2025-13-01 00:00:00", "2025-01-01 24:00:00", "2025-01-01 00:00", "2025-01-01 00:00:00x",
                            "now"})
        EXPECT_FALSE(ParseUnitTime(bad, &t)) << bad;
    // A weekday outside 0..6 is shown as a number, not used to pick a day name.
    t.weekday = 9;
    EXPECT_NE(FormatUnitTime(t).find("(weekday 9)"), std::string::npos) << "a unit's odd weekday is shown, not indexed";
}

TEST(Cameras, SearchAnswerToStandards) {
    // PAL bit (camera + 8) wins over the NTSC bit; neither is no camera.
    const win::LONG answer = 0x0101 | 0x0002 | 0x0800;
    EXPECT_EQ(CameraStandard(answer, 0), 2);
    EXPECT_EQ(CameraStandard(answer, 1), 4);
    EXPECT_EQ(CameraStandard(answer, 2), 0);
    EXPECT_EQ(CameraStandard(answer, 3), 2);
    EXPECT_EQ(PictureHeight(1, 4), 243);
    EXPECT_EQ(PictureHeight(2, 2), 144);
    EXPECT_EQ(PictureWidth(5), 23);
    // Bit 0 is relay 1: 0x05 sets bits 0 and 2, so relays 1 and 3 are on.
    EXPECT_EQ(FormatRelays(0x05), "relays: 0x05  1 on, 2 off, 3 on, 4 off");
}

}  // namespace
}  // namespace quorvex::cli

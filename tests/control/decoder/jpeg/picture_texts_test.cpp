// Stamp texts, the unit's time stamps and JPEG file names with the shared repeat counter.
#include "control/decoder/picture_texts.h"

#include <gtest/gtest.h>

namespace quorvex::decoder {
namespace {

TEST(PictureTexts, FormatsOfStampsAndNames) {
    const StampTime t{2002, 3, 5, 2, 14, 7, 9};
    StampText text;
    // StampTime fields run year, month, day, weekday, hour, minute, second. The expected text
    // shows weekday 2 printing as Tuesday and the day and every time field padded to two digits.
    FormatDateTimeText(t, text);
    EXPECT_STREQ(text.data(), "March 05,2002 Tuesday, 14:07:09");
    FormatTimeText(t, text);
    EXPECT_STREQ(text.data(), "14:07:09");
    // The camera index is zero-based, and the label shows it plus one: index 0 gives "Cam #1" and
    // index 5 gives "Cam #6".
    FormatCameraLabel(0, text);
    EXPECT_STREQ(text.data(), "Cam #1");
    FormatCameraLabel(5, text);
    EXPECT_STREQ(text.data(), "Cam #6");
    // The name is month_day_year_HHh_MMm_SSs_cam(n+1). The weekday does not appear in it, and
    // midnight prints as 00h.
    EXPECT_EQ(JpegBaseName(t, 0), "March_05_2002_14h_07m_09s_cam1");
    EXPECT_EQ(JpegBaseName(StampTime{2024, 12, 31, 2, 0, 0, 0}, 3), "December_31_2024_00h_00m_00s_cam4");
}

TEST(PictureTexts, UnitTimeStamps) {
    struct Case {
        // The second case shows weekday byte 7 coming back as weekday 0 (Sunday). Year byte 0x99
        // gives 1999, while 0x02, 0x09 and 0x25 give years in the 2000s.
        std::array<uint8_t, 7> bcd;  // second, minute, hour, weekday, day, month, year
        bool valid;
        StampTime expected;
    };
    const Case cases[] = {
        {{0x09, 0x07, 0x14, 0x02, 0x05, 0x03, 0x02}, true, {2002, 3, 5, 2, 14, 7, 9}},
        {{0x59, 0x59, 0x23, 0x07, 0x31, 0x12, 0x99}, true, {1999, 12, 31, 0, 23, 59, 59}},  // weekday 7 = Sunday
        {{0x00, 0x00, 0x00, 0x01, 0x01, 0x01, 0x09}, true, {2009, 1, 1, 1, 0, 0, 0}},
        {{0x00, 0x00, 0x00, 0x01, 0x15, 0x06, 0x25}, true, {2025, 6, 15, 1, 0, 0, 0}},
        {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, false, {}},  // no stamp at all: month 0
        {{0x00, 0x00, 0x00, 0x01, 0x01, 0x13, 0x02}, false, {}},  // month 13
        {{0x1A, 0x00, 0x00, 0x01, 0x01, 0x01, 0x02}, false, {}},  // not BCD
        {{0x00, 0x60, 0x00, 0x01, 0x01, 0x01, 0x02}, false, {}},  // minute 60
        {{0x00, 0x00, 0x24, 0x01, 0x01, 0x01, 0x02}, false, {}},  // hour 24
        {{0x00, 0x00, 0x00, 0x08, 0x01, 0x01, 0x02}, false, {}},  // weekday 8
    };
    for (const Case& c : cases) {
        // Starts from a non-default value so the test can tell whether a rejected stamp leaves the
        // output untouched.
        StampTime t{1, 1, 1, 1, 1, 1, 1};
        const StampTime before = t;
        // On failure, the month and year bytes are printed to identify the case.
        EXPECT_EQ(StampTimeFromBcd(c.bcd, &t), c.valid) << int(c.bcd[5]) << " " << int(c.bcd[6]);
        EXPECT_EQ(t, c.valid ? c.expected : before);
    }
}

TEST(PictureTexts, OutOfRangeFieldsNeverIndexPastTheNames) {
    StampText text;
    // Out-of-range fields wrap around instead of indexing outside the name tables: month 0 prints
    // December and weekday -1 prints Saturday.
    FormatDateTimeText(StampTime{2000, 0, 1, -1, 0, 0, 0}, text);
    EXPECT_STREQ(text.data(), "December 01,2000 Saturday, 00:00:00");
    // Month 13 wraps to January. The weekday of 9 is not part of a file name, so only the month
    // shows the wrap here.
    EXPECT_EQ(JpegBaseName(StampTime{2000, 13, 1, 9, 0, 0, 0}, 0), "January_01_2000_00h_00m_00s_cam1");
}

TEST(JpegFileNamer, NamesStayUniqueWithinOneSecondWhateverTheCameraOrder) {
    JpegFileNamer namer;
    const StampTime t{2002, 3, 5, 2, 14, 7, 9};
    StampTime next = t;
    next.second = 10;
    // The repeat suffix is counted per base name. The first use has no suffix, and each repeat
    // within the same second gets _1, _2 and so on.
    EXPECT_EQ(namer.NextName(t, 0), "March_05_2002_14h_07m_09s_cam1");
    EXPECT_EQ(namer.NextName(t, 0), "March_05_2002_14h_07m_09s_cam1_1");
    EXPECT_EQ(namer.NextName(t, 0), "March_05_2002_14h_07m_09s_cam1_2");
    // Another camera in between must not make camera 1 reuse (and overwrite) an earlier name.
    EXPECT_EQ(namer.NextName(t, 1), "March_05_2002_14h_07m_09s_cam2");
    EXPECT_EQ(namer.NextName(t, 0), "March_05_2002_14h_07m_09s_cam1_3");
    EXPECT_EQ(namer.NextName(t, 1), "March_05_2002_14h_07m_09s_cam2_1");
    // A new second changes the base name, so both cameras start again without a suffix.
    EXPECT_EQ(namer.NextName(next, 0), "March_05_2002_14h_07m_10s_cam1");
    EXPECT_EQ(namer.NextName(next, 1), "March_05_2002_14h_07m_10s_cam2");
}

}  // namespace
}  // namespace quorvex::decoder

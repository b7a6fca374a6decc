// The unit's answer to every command, refusals and limits included, and settings that come
// back as they were set. Command mode, in process; synthetic frames keep captures cheap.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "tests/tools/quorvex-sim/sim/unit_driver.h"

namespace quorvex::sim {
namespace {

using testing::Bytes;
using testing::Cat;
using testing::Text;
using testing::UnitDriver;

// Acceptance and refusal bytes of framed answers. On the raw password path of old units the PC
// swaps the digits 0 and 1, so kNo is what password_raw_old_unit expects from a unit that took the
// password.
constexpr uint8_t kOk = 0x30, kNo = 0x31;
// An empty optional marks a request the unit leaves unanswered: Exchange then yields nullopt, and
// on the raw path the case compares as an empty byte run.
const std::optional<Bytes> kNoAnswer = std::nullopt;

// A run of n zero bytes; Zeros(23) is the sensor-rule read-back of a unit that was never given
// rules.
Bytes Zeros(size_t n) { return Bytes(n, 0); }
// A microcode page write: code 0x27, the page address as high and low byte, then 128 bytes of
// 0x11. Only 128-byte boundaries are taken (0x0180 = 3 × 128 is, 0x0181 is refused), and writing
// 0x11 over erased 0xFF bytes is what moves the checksum in the cases below.
Bytes Page(uint8_t hi, uint8_t lo) { return Cat({{0x27, hi, lo}, Bytes(128, 0x11)}); }

// One row of the table: extra options, set-up requests, the request under check and the answer
// expected from it.
struct CommandCase {
    const char* name;
    // Appended after the common arguments below, so a case can pick the version, the cameras or
    // the version text.
    std::vector<std::string> args;
    std::vector<Bytes> before;  // framed requests sent first, answers not checked
    Bytes request;              // payload (framed) or the raw bytes
    std::optional<Bytes> answer;  // data bytes (framed) or the plain answer (raw); none: silent
    // True sends the request bytes unframed and compares everything the unit writes; false frames
    // the payload and compares only the answer's data bytes.
    bool raw = false;
};

// Each case runs on a unit of its own, built inside the test body.
class Commands : public ::testing::TestWithParam<CommandCase> {};

TEST_P(Commands, AnswerAsTheUnitDoes) {
    const CommandCase& c = GetParam();
    // Frames of exactly 256 synthetic bytes keep any capture small. The fixed clock makes
    // clock_get read back BCD 30 05 14 for 14:05:30, weekday 00, then 09 03 25 for the date.
    std::vector<std::string> args{"--synthetic", "--frame-bytes", "256:256", "--clock", "2025-03-09 14:05:30"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // A new driver per case, so nothing set by one case reaches another.
    UnitDriver d(args);
    // Set-up requests always go framed, whatever c.raw says; their answers are taken and dropped
    // so they cannot appear in the output checked below.
    for (const Bytes& b : c.before) {
        d.Send(testing::FramedRequest(b));
        d.Take();
    }
    // A raw exchange skips the request framing: whatever the unit writes is compared whole, and a
    // silent case must write no bytes at all.
    if (c.raw) {
        d.Send(c.request);
        const Bytes out = d.Take();
        EXPECT_EQ(out, c.answer.value_or(Bytes{}));
    } else {
        // Exchange frames the payload and yields only the answer's data bytes, or nullopt when
        // nothing comes back, which is why silent cases compare against kNoAnswer.
        EXPECT_EQ(d.Exchange(c.request), c.answer);
    }
}

// Twenty-two bytes of sensor rules, the length the set command takes (twenty-one is refused); the
// getter returns twenty-three bytes with these as its first twenty-two.
const Bytes kSensorRules{0x81, 0x01, 0x13, 0, 0, 0, 0, 0, 0, 0x26, 0x21, 0, 0, 0, 0, 0, 0, 0x17, 1, 2, 3, 13};

// Each row is named by its name field. Worked values: baud takes speed / 10 in two bytes, so 9600
// is 0x03C0 and 0x0007 (70 baud) is refused; relays keep the low four bits, 0x15 giving 0x05; in
// ptz_reply the two sent bytes come back repeated to the five asked for; one Page of 0x11 over
// erased 0xFF bytes lowers the sum by 128 × 0xEE = 0x7700, so 0x0000 wraps to 0x8900; reading two
// I2C cells from 0xFF wraps to cell 0.
INSTANTIATE_TEST_SUITE_P(
    EveryCommand, Commands,
    ::testing::Values(
        // Password, framed (newer units) and raw (old units); change.
        CommandCase{"password_ok", {}, {}, Cat({{0x01}, Text("lumpy", true)}), Bytes{kOk}},
        CommandCase{"password_wrong", {}, {}, Cat({{0x01}, Text("lump", true)}), Bytes{kNo}},
        CommandCase{"password_without_nul", {}, {}, Cat({{0x01}, Text("lumpy")}), Bytes{kNo}},
        CommandCase{"password_framed_unknown_to_old_unit", {"--version", "3141"}, {}, Cat({{0x01}, Text("lumpy", true)}), kNoAnswer},
        CommandCase{"password_raw_old_unit", {"--version", "3141"}, {}, Cat({Text("Plumpy", true)}), Bytes{kNo}, true},
        CommandCase{"password_raw_unknown_to_new_unit", {}, {}, Cat({Text("Plumpy", true)}), kNoAnswer, true},
        CommandCase{"password_change", {}, {}, Cat({{0x02}, Text("lumpy", true), Text("bumpy", true)}), Bytes{kOk}},
        CommandCase{"password_change_then_check", {}, {Cat({{0x02}, Text("lumpy", true), Text("bumpy", true)})},
                    Cat({{0x01}, Text("bumpy", true)}), Bytes{kOk}},
        CommandCase{"password_change_wrong_old", {}, {}, Cat({{0x02}, Text("grumpy", true), Text("bumpy", true)}), Bytes{kNo}},
        CommandCase{"password_change_empty_new", {}, {}, Cat({{0x02}, Text("lumpy", true), Bytes{0}}), Bytes{kNo}},
        CommandCase{"password_change_one_nul", {}, {}, Cat({{0x02}, Text("lumpy", true), Text("bumpy")}), Bytes{kNo}},
        // Line speed and stream control.
        CommandCase{"baud_9600", {}, {}, {0x03, 0x03, 0xC0}, Bytes{kOk}},
        CommandCase{"baud_unsupported", {}, {}, {0x03, 0x00, 0x07}, Bytes{kNo}},
        CommandCase{"baud_short", {}, {}, {0x03, 0x2D}, Bytes{kNo}},
        CommandCase{"stream_bad_flag", {}, {}, {0x04, 0x02}, Bytes{kNo}},
        CommandCase{"suspend", {}, {}, {0x05, 0x00}, Bytes{kOk}},
        CommandCase{"resume", {}, {}, {0x05, 0x01}, Bytes{kOk}},
        CommandCase{"suspend_bad_flag", {}, {}, {0x05, 0x07}, Bytes{kNo}},
        // Motion detection, touring, cycle priorities.
        CommandCase{"motion_start", {}, {}, Cat({{0x06, 0x01}, Bytes(6, 50), Bytes(6, 0)}), Bytes{kOk}},
        CommandCase{"motion_start_short", {}, {}, Cat({{0x06, 0x01}, Bytes(6, 50), Bytes(5, 0)}), Bytes{kNo}},
        CommandCase{"motion_stop", {}, {}, Cat({{0x06, 0x02}, Bytes(6, 0)}), Bytes{kOk}},
        CommandCase{"motion_unknown_action", {}, {}, Cat({{0x06, 0x03}, Bytes(6, 0)}), Bytes{kNo}},
        CommandCase{"touring_start_silent", {}, {}, {0x07, 0x01}, kNoAnswer},
        CommandCase{"touring_stop_silent", {}, {}, {0x07, 0x00, 0x02}, kNoAnswer},
        CommandCase{"cycle_priorities", {}, {}, Cat({{0x13}, Bytes{0, 1, 2, 255, 4, 5}}), Bytes{kOk}},
        CommandCase{"cycle_priorities_short", {}, {}, Cat({{0x13}, Bytes(5, 0)}), Bytes{kNo}},
        // Per-camera settings and switching have no answer.
        CommandCase{"brightness_silent", {}, {}, {0x0C, 0x01, 0x40}, kNoAnswer},
        CommandCase{"contrast_silent", {}, {}, {0x0D, 0x01, 0xC0}, kNoAnswer},
        CommandCase{"saturation_silent", {}, {}, {0x0E, 0x01, 0x10}, kNoAnswer},
        CommandCase{"quality_silent", {}, {}, {0x0F, 0x01, 0x03, 0xE8}, kNoAnswer},
        CommandCase{"block_skip_silent", {}, {}, Cat({{0x10, 0x01}, Bytes(6, 0xF0)}), kNoAnswer},
        CommandCase{"image_size_silent", {}, {}, {0x11, 0x01, 0x03, 0x00}, kNoAnswer},
        CommandCase{"thresholds_silent", {}, {}, Cat({{0x12}, Bytes(6, 40)}), kNoAnswer},
        CommandCase{"switch_silent", {}, {}, {0x16, 0x03}, kNoAnswer},
        // Camera search: 0x89 PAL, 0x85 NTSC, 0x20 nothing connected.
        CommandCase{"search_all", {"--cameras", "0,1:ntsc,3:none,4:pal"}, {}, {0x14}, Bytes{0x89, 0x85, 0x20, 0x20, 0x89, 0x20}},
        CommandCase{"search_one_ntsc", {"--cameras", "0,1:ntsc"}, {}, {0x15, 0x01}, Bytes{0x85}},
        CommandCase{"search_one_absent", {"--cameras", "0,1:ntsc"}, {}, {0x15, 0x02}, Bytes{0x20}},
        CommandCase{"search_beyond_six", {}, {}, {0x15, 0x06}, Bytes{0x20}},
        // Clock: seven BCD bytes after 0x30.
        CommandCase{"clock_get", {}, {}, {0x18, 0x30}, Bytes{0x30, 0x30, 0x05, 0x14, 0x00, 0x09, 0x03, 0x25}},
        CommandCase{"clock_get_without_tag", {}, {}, {0x18}, Bytes{kNo}},
        CommandCase{"clock_set", {}, {}, {0x17, 0x30, 0x59, 0x59, 0x23, 0x06, 0x31, 0x12, 0x99}, Bytes{kOk}},
        CommandCase{"clock_set_not_bcd", {}, {}, {0x17, 0x30, 0x5A, 0x00, 0x00, 0x00, 0x01, 0x01, 0x25}, Bytes{kNo}},
        CommandCase{"clock_set_february_30", {}, {}, {0x17, 0x30, 0x00, 0x00, 0x00, 0x00, 0x30, 0x02, 0x25}, Bytes{kNo}},
        CommandCase{"clock_set_hour_24", {}, {}, {0x17, 0x30, 0x00, 0x00, 0x24, 0x00, 0x01, 0x01, 0x25}, Bytes{kNo}},
        CommandCase{"clock_set_short", {}, {}, {0x17, 0x30, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01}, Bytes{kNo}},
        // Snapshot memory (empty at start).
        CommandCase{"capture", {}, {}, {0x19, 0x00, 0x01, 0x07, 0xD0, 0x00}, Bytes{0x00, 0x20, 0x01}},
        CommandCase{"capture_absent_camera", {"--cameras", "0,1:none"}, {}, {0x19, 0x01, 0x01, 0x07, 0xD0, 0x00}, Bytes{0x31}},
        CommandCase{"capture_camera_beyond_six", {}, {}, {0x19, 0x06, 0x01, 0x07, 0xD0, 0x00}, Bytes{0x31}},
        CommandCase{"capture_level_3", {}, {}, {0x19, 0x00, 0x03, 0x07, 0xD0, 0x00}, Bytes{0x33}},
        CommandCase{"capture_quality_0", {}, {}, {0x19, 0x00, 0x01, 0x00, 0x00, 0x00}, Bytes{0x34}},
        CommandCase{"capture_short", {}, {}, {0x19, 0x00, 0x01, 0x07, 0xD0}, Bytes{0x31}},
        CommandCase{"info_empty", {}, {}, {0x1D}, Bytes{0x00, 0x00, 0x00}},
        CommandCase{"info_after_capture", {}, {{0x19, 0x00, 0x01, 0x07, 0xD0, 0x00}}, {0x1D}, Bytes{0x00, 0x20, 0x01}},
        CommandCase{"download_missing", {}, {}, {0x1A, 0x00}, Bytes{kNo}},
        CommandCase{"download", {}, {{0x19, 0x00, 0x01, 0x07, 0xD0, 0x00}}, {0x1A, 0x00}, Bytes{kOk}},
        CommandCase{"delete_missing", {}, {}, {0x1B, 0x00}, Bytes{kNo}},
        CommandCase{"delete", {}, {{0x19, 0x00, 0x01, 0x07, 0xD0, 0x00}}, {0x1B, 0x00}, Bytes{kOk}},
        CommandCase{"clear", {}, {}, {0x1C}, Bytes{kOk}},
        CommandCase{"previews_send", {}, {}, {0x1E, 0x00}, Bytes{kOk}},
        CommandCase{"previews_enable", {}, {}, {0x1E, 0x01}, Bytes{kOk}},
        CommandCase{"previews_disable", {}, {}, {0x1E, 0x02}, Bytes{kOk}},
        CommandCase{"previews_unknown", {}, {}, {0x1E, 0x03}, Bytes{kNo}},
        CommandCase{"preview_ack_missing", {}, {}, {0x1F, 0x00}, Bytes{kNo}},
        CommandCase{"preview_ack", {}, {{0x19, 0x00, 0x01, 0x07, 0xD0, 0x01}}, {0x1F, 0x00}, Bytes{kOk}},
        // Modem initialisation string.
        CommandCase{"modem_init_set", {}, {}, {0x20, 0x21, 'A', 'T', 'Z'}, Bytes{kOk}},
        CommandCase{"modem_init_bad_speed", {}, {}, {0x20, 0x51, 'A', 'T', 'Z'}, Bytes{kNo}},
        CommandCase{"modem_init_empty", {}, {}, {0x20, 0x21}, Bytes{kNo}},
        CommandCase{"modem_init_40", {}, {}, Cat({{0x20, 0x40}, Bytes(40, 'A')}), Bytes{kOk}},
        CommandCase{"modem_init_41", {}, {}, Cat({{0x20, 0x40}, Bytes(41, 'A')}), Bytes{kNo}},
        CommandCase{"modem_init_get_none", {}, {}, {0x21}, Bytes{kNo}},
        // Call-back settings.
        CommandCase{"callback_set", {}, {}, Cat({{0x22, 3, 10}, Text("ATDT5551234")}), Bytes{kOk}},
        CommandCase{"callback_set_pulse", {}, {}, Cat({{0x22, 3, 10}, Text("ATDP5551234")}), Bytes{kOk}},
        CommandCase{"callback_not_atd", {}, {}, Cat({{0x22, 3, 10}, Text("ATXT5551234")}), Bytes{kNo}},
        CommandCase{"callback_number_19", {}, {}, Cat({{0x22, 3, 10}, Text("ATDT"), Bytes(19, '7')}), Bytes{kOk}},
        CommandCase{"callback_number_20", {}, {}, Cat({{0x22, 3, 10}, Text("ATDT"), Bytes(20, '7')}), Bytes{kNo}},
        CommandCase{"callback_no_attempts", {}, {}, Cat({{0x22, 0, 10}, Text("ATDT1")}), Bytes{kNo}},
        CommandCase{"callback_get_default", {}, {}, {0x23}, Bytes{1, 5}},
        // Ring count.
        CommandCase{"ring_count_set", {}, {}, {0x24, 3}, Bytes{kOk}},
        CommandCase{"ring_count_0", {}, {}, {0x24, 0}, Bytes{kNo}},
        CommandCase{"ring_count_10", {}, {}, {0x24, 10}, Bytes{kNo}},
        CommandCase{"ring_count_get_default", {}, {}, {0x25}, Bytes{2}},
        // Relays and sensor rules.
        CommandCase{"relays_set", {}, {}, {0x0A, 0x05}, Bytes{0x05}},
        CommandCase{"relays_beyond_four_not_echoed", {}, {}, {0x0A, 0x15}, Bytes{0x05}},
        CommandCase{"relays_get", {}, {{0x0A, 0x09}}, {0x0B}, Bytes{0x09}},
        CommandCase{"sensor_rules_set", {}, {}, Cat({{0x08}, kSensorRules}), Bytes{kOk}},
        CommandCase{"sensor_rules_short", {}, {}, Cat({{0x08}, Bytes(21, 0)}), Bytes{kNo}},
        CommandCase{"sensor_rules_get_default", {}, {}, {0x09}, Zeros(23)},
        // PTZ pass-through.
        CommandCase{"ptz_no_reply", {}, {}, {0x26, 3, 0, 0x81, 0x01, 0xFF}, Bytes{kOk}},
        CommandCase{"ptz_reply", {}, {}, {0x26, 2, 5, 0x81, 0x09}, Bytes{0x81, 0x09, 0x81, 0x09, 0x81}},
        CommandCase{"ptz_count_mismatch", {}, {}, {0x26, 3, 0, 0x81, 0x01}, Bytes{kNo}},
        CommandCase{"ptz_reply_too_long", {}, {}, {0x26, 1, 129, 0x81}, Bytes{kNo}},
        // Microcode (the 65536 bytes of an erased image sum to 0x0000 in 16 bits).
        CommandCase{"microcode_checksum", {}, {}, {0x28}, Bytes{0x00, 0x00}},
        CommandCase{"microcode_page", {}, {}, Page(0x01, 0x80), Bytes{kOk}},
        CommandCase{"microcode_page_misaligned", {}, {}, Page(0x01, 0x81), Bytes{kNo}},
        CommandCase{"microcode_page_short", {}, {}, {0x27, 0x00, 0x00, 0x01}, Bytes{kNo}},
        CommandCase{"microcode_checksum_after_page", {}, {Page(0x00, 0x00)}, {0x28}, Bytes{0x89, 0x00}},
        CommandCase{"microcode_unknown_to_old_unit", {"--version", "3141"}, {}, {0x28}, kNoAnswer},
        // Clock chip user memory.
        CommandCase{"user_memory_write", {}, {}, Cat({{0x2B}, Bytes(96, 0x42)}), Bytes{kOk}},
        CommandCase{"user_memory_write_short", {}, {}, Cat({{0x2B}, Bytes(95, 0x42)}), Bytes{kNo}},
        CommandCase{"user_memory_read", {}, {Cat({{0x2B}, Bytes(96, 0x42)})}, {0x2C}, Bytes(96, 0x42)},
        CommandCase{"unknown_code", {}, {}, {0x7E, 1}, kNoAnswer},
        // Raw exchanges: version probe and I2C access frames.
        CommandCase{"version_probe", {}, {}, {'V'}, Text("MC3148\n\r"), true},
        CommandCase{"version_probe_text_given", {"--version-text", "MC21\\n"}, {}, {'V'}, Text("MC21\n"), true},
        CommandCase{"i2c_read_eeprom", {}, {}, {0xD0, 1, 2, 3, 0x00, 4, 0xA0, 0}, Text("QX30"), true},
        CommandCase{"i2c_read_wraps", {}, {}, {0xD0, 1, 2, 3, 0xFF, 2, 0xA0, 0}, Bytes{0xFF, 'Q'}, true},
        CommandCase{"i2c_write_saa7113", {}, {}, {0xD0, 1, 2, 3, 0x10, 1, 0x4A, 1, 0x3C}, Bytes{'1'}, true},
        CommandCase{"i2c_write_absent_device", {}, {}, {0xD0, 1, 2, 3, 0x10, 1, 0x42, 1, 0x3C}, Bytes{'0'}, true},
        CommandCase{"i2c_read_absent_device", {}, {}, {0xD0, 1, 2, 3, 0x10, 1, 0x42, 0}, std::optional<Bytes>{}, true}),
    [](const ::testing::TestParamInfo<CommandCase>& i) { return std::string(i.param.name); });

// ---------------------------------------------------------------- set, then get

TEST(CommandRoundTrips, SettingsComeBackAsSet) {
    // Only --synthetic, so all settings start at their defaults; each set below is followed at
    // once by its get on the same unit.
    UnitDriver d({"--synthetic"});
    EXPECT_EQ(d.Exchange({0x20, 0x21, 'A', 'T', 'Z'}), Bytes({kOk}));
    // The getter puts the speed byte given at set time ahead of the initialisation string.
    EXPECT_EQ(d.Exchange({0x21}), Bytes({0x21, 'A', 'T', 'Z'}));

    EXPECT_EQ(d.Exchange(Cat({{0x22, 3, 10}, Text("ATDP5551234")})), Bytes({kOk}));
    // Both leading bytes and the dial string, pulse dialling included, come back exactly as sent.
    EXPECT_EQ(d.Exchange({0x23}), Cat({{3, 10}, Text("ATDP5551234")}));

    EXPECT_EQ(d.Exchange({0x24, 4}), Bytes({kOk}));
    EXPECT_EQ(d.Exchange({0x25}), Bytes({4}));

    EXPECT_EQ(d.Exchange(Cat({{0x08}, kSensorRules})), Bytes({kOk}));
    const std::optional<Bytes> rules = d.Exchange({0x09});
    // The read-back is one byte longer than what was set, so only its first 22 bytes are compared.
    ASSERT_TRUE(rules && rules->size() == 23);
    EXPECT_EQ(Bytes(rules->begin(), rules->begin() + 22), kSensorRules);

    Bytes memory(96);
    // The uint8_t cast wraps the pattern: i = 95 gives 285 − 256 = 29.
    for (size_t i = 0; i < memory.size(); ++i) memory[i] = uint8_t(i * 3);
    EXPECT_EQ(d.Exchange(Cat({{0x2B}, memory})), Bytes({kOk}));
    EXPECT_EQ(d.Exchange({0x2C}), memory);

    // I2C: a written cell reads back; its neighbours keep their contents.
    d.Send({0xD0, 1, 2, 3, 0x10, 2, 0xD8, 1, 0xAB, 0xCD});
    // A raw I2C write of two bytes to device 0xD8 at cell 0x10 is answered '1' when the device
    // exists.
    EXPECT_EQ(d.Take(), Bytes({'1'}));
    // Reads four cells from 0x0F: one before the written pair, the pair itself, one after.
    d.Send({0xD0, 1, 2, 3, 0x0F, 4, 0xD8, 0});
    const Bytes cells = d.Take();
    ASSERT_EQ(cells.size(), 4u);
    EXPECT_EQ(cells[1], 0xAB);
    EXPECT_EQ(cells[2], 0xCD);
    // Cell 0x0F was never written, so it must still hold what the unit's I2C state has for it.
    EXPECT_EQ(cells[0], d.unit->State().i2c.at(0xD8)[0x0F]);
}

TEST(CommandRoundTrips, ClockRunsOnFromWhatWasSet) {
    UnitDriver d({"--synthetic", "--clock", "2025-03-09 14:05:30"});
    // 2024-02-28 23:59:58, a Wednesday (3): two seconds later it is the 29th, a leap day.
    EXPECT_EQ(d.Exchange({0x17, 0x30, 0x58, 0x59, 0x23, 0x03, 0x28, 0x02, 0x24}), Bytes({kOk}));
    // Before any time passes, the get returns exactly the seven bytes that were set.
    EXPECT_EQ(d.Exchange({0x18, 0x30}), Bytes({0x30, 0x58, 0x59, 0x23, 0x03, 0x28, 0x02, 0x24}));
    // 2.5 s carries 23:59:58 past midnight: time resets to 00:00:00, weekday goes 3 → 4 and day 28
    // → 29 because year 24 is a leap year.
    d.Advance(std::chrono::milliseconds(2500));
    EXPECT_EQ(d.Exchange({0x18, 0x30}), Bytes({0x30, 0x00, 0x00, 0x00, 0x04, 0x29, 0x02, 0x24}));
    // New Year's Eve of 2099 rolls over to the year 00.
    EXPECT_EQ(d.Exchange({0x17, 0x30, 0x59, 0x59, 0x23, 0x04, 0x31, 0x12, 0x99}), Bytes({kOk}));
    // One second from 23:59:59 on 31.12.99 wraps every field: weekday 4 → 5, date 01.01, year 99 →
    // 00.
    d.Advance(std::chrono::milliseconds(1000));
    EXPECT_EQ(d.Exchange({0x18, 0x30}), Bytes({0x30, 0x00, 0x00, 0x00, 0x05, 0x01, 0x01, 0x00}));
}

// Per-camera commands get no answer but land in State().cameras[2].picture; zero levels, zero
// quality and camera 6 leave it untouched.
TEST(CommandRoundTrips, CameraSettingsReachThePictureSettings) {
    UnitDriver d({"--synthetic"});
    // These bytes are read as signed: 0x9C = 156 − 256 = -100, and 0x80 below gives -128.
    d.Send(testing::FramedRequest({0x0C, 2, 0x9C}));                       // brightness -100
    d.Send(testing::FramedRequest({0x0D, 2, 0x20}));                       // contrast 32
    d.Send(testing::FramedRequest({0x0E, 2, 0x80}));                       // saturation -128
    // Quality comes high byte first: 0x0BB8 = 3000.
    d.Send(testing::FramedRequest({0x0F, 2, 0x0B, 0xB8}));                 // quality 3000
    d.Send(testing::FramedRequest(Cat({{0x10, 2}, {1, 2, 3, 4, 5, 6}})));  // block-skip mask
    d.Send(testing::FramedRequest({0x11, 2, 0x04, 0x00}));                 // scale level 4
    // That these three are ignored shows in the checks below, which still find the earlier level
    // and quality.
    d.Send(testing::FramedRequest({0x11, 2, 0x00, 0x00}));                 // level 0: not live, ignored
    d.Send(testing::FramedRequest({0x0F, 2, 0x00, 0x00}));                 // quality 0: ignored
    d.Send(testing::FramedRequest({0x0C, 6, 0x10}));                       // no camera 6: ignored
    // None of the nine requests is answered.
    EXPECT_TRUE(d.Take().empty());
    const PictureSettings& p = d.unit->State().cameras[2].picture;
    EXPECT_EQ(p.brightness, -100);
    EXPECT_EQ(p.contrast, 32);
    EXPECT_EQ(p.saturation, -128);
    EXPECT_EQ(p.quality, 3000);
    EXPECT_EQ(p.skip_mask, (std::array<uint8_t, 6>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(p.scale_level, 4);
    // Camera 1 keeps quality 500, the unit's starting value here, so a setting for one camera does
    // not reach another.
    EXPECT_EQ(d.unit->State().cameras[1].picture.quality, 500) << "another camera changed";
}

// A page is written, then command 0x29 with the 16-bit image checksum, high byte first, starts a
// restart lasting --reboot-ms.
TEST(CommandRoundTrips, MicrocodeReprogramRestartsTheUnit) {
    UnitDriver d({"--synthetic", "--reboot-ms", "1500"});
    ASSERT_EQ(d.Exchange(Page(0x00, 0x80)), Bytes({kOk}));
    // Relays are switched on now so the restart can be seen to clear them.
    ASSERT_EQ(d.Exchange({0x0A, 0x03}), Bytes({0x03}));
    const uint16_t sum = d.unit->State().MicrocodeChecksum();
    // Low byte off by one: no answer and no restart.
    EXPECT_EQ(d.Exchange({0x29, uint8_t(sum >> 8), uint8_t(sum + 1)}), std::nullopt);  // wrong: ignored
    EXPECT_FALSE(d.unit->Rebooting(d.now));
    // The right checksum gets no answer either, but the unit is now restarting.
    EXPECT_EQ(d.Exchange({0x29, uint8_t(sum >> 8), uint8_t(sum)}), std::nullopt);
    EXPECT_TRUE(d.unit->Rebooting(d.now));
    EXPECT_EQ(d.Exchange({0x0B}), std::nullopt) << "a restarting unit hears nothing";
    // 2000 ms is past the 1500 ms restart time, so the unit hears requests again.
    d.Advance(std::chrono::milliseconds(2000));
    EXPECT_EQ(d.Exchange({0x0B}), Bytes({0x00})) << "relays are off after a restart";
    // Page(0x00, 0x80) wrote 0x11 from address 0x80, and it outlasts the restart.
    EXPECT_EQ(d.unit->State().microcode[0x80], 0x11) << "the new image stays";
}

// The new microcode answers with the version its image carries; refused pages are not written.
TEST(CommandRoundTrips, ReprogrammedUnitReportsTheImagesVersion) {
    // --refuse-pages 1 makes the unit refuse the first page write; the restart lasts 100 ms.
    UnitDriver d({"--synthetic", "--reboot-ms", "100", "--refuse-pages", "1"});
    Bytes page{0x27, 0x00, 0x80};
    const char text[] = "MC3150\n\r";
    // The version text fills the first eight bytes of the page at 0x0080; the other 120 are 0xFF.
    for (int i = 0; i < 128; ++i) page.push_back(i < 8 ? uint8_t(text[i]) : uint8_t(0xFF));
    // Refused with 0x31, and the check after it shows nothing was written at 0x80.
    EXPECT_EQ(d.Exchange(page), Bytes({0x31})) << "the first write is refused";
    EXPECT_EQ(d.unit->State().microcode[0x80], 0xFF);
    // The same page sent a second time is taken.
    EXPECT_EQ(d.Exchange(page), Bytes({kOk}));
    const uint16_t sum = d.unit->State().MicrocodeChecksum();
    // Its answer is not checked; the restart itself is asserted next.
    d.Exchange({0x29, uint8_t(sum >> 8), uint8_t(sum)});
    ASSERT_TRUE(d.unit->Rebooting(d.now));
    // The version now comes from the text written at 0x80: "MC3150" reads as 3150.
    EXPECT_EQ(d.unit->State().version, 3150u);
}

// Microcode 3141 takes page writes as unframed 'r' records and restarts on a raw 0xD9 frame.
TEST(CommandRoundTrips, OldUnitTakesRawPageWritesAndTheRebootFrame) {
    UnitDriver d({"--synthetic", "--version", "3141"});
    // 'r', page address 0x0180, five more bytes, then 128 data bytes counting 0 to 127.
    Bytes page{'r', 0x01, 0x80, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5};
    for (int i = 0; i < 128; ++i) page.push_back(uint8_t(i));
    d.Send(page);
    const Bytes echo = d.Take();
    // The echo holds the two address bytes and the 128 data bytes, 130 in all; the five bytes
    // after the address are not echoed.
    ASSERT_EQ(echo.size(), 130u);
    EXPECT_EQ(echo[0], 0x01);
    EXPECT_EQ(echo[1], 0x80);
    EXPECT_EQ(Bytes(echo.begin() + 2, echo.end()), Bytes(page.begin() + 8, page.end()));
    // The raw restart frame is answered '1' and leaves the unit restarting.
    d.Send({0xD9, 0x01, 0x02, 0x03});
    EXPECT_EQ(d.Take(), Bytes({'1'}));
    EXPECT_TRUE(d.unit->Rebooting(d.now));
}

}  // namespace
}  // namespace quorvex::sim

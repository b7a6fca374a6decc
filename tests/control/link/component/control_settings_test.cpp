// The control's registry settings: defaults, the values it reads, the four it writes back.
#include <cstring>

#include "control/link/component/control_settings.h"
#include "tests/control/link/component/control_fixture.h"

namespace quorvex::control::testing {
namespace {

using namespace quorvex::win;

using ControlSettingsTest = ControlTest;

// Copies the bytes into an int32 only when exactly four came back; any other size, including none,
// gives 0 and nothing is read past the vector.
int32_t AsInt(const std::vector<uint8_t>& bytes) {
    int32_t value = 0;
    if (bytes.size() == sizeof value) std::memcpy(&value, bytes.data(), sizeof value);
    return value;
}

// One expected registry entry: the name, the registry type the control writes it with, and its
// 32-bit value.
struct WrittenValue {
    const char* name;
    DWORD type;
    int32_t value;
};

// For each entry, reads the setting back and checks that it exists, has the listed type, is four
// bytes long and holds the listed value; the entry name goes into every failure message.
void ExpectWrittenBack(const std::vector<WrittenValue>& expected) {
    for (const WrittenValue& w : expected) {
        // The type starts at 99, which none of the expected types has, so a read that leaves it
        // untouched cannot pass as REG_NONE.
        DWORD type = 99;
        std::vector<uint8_t> bytes;
        ASSERT_TRUE(ControlTest::ReadSetting(w.name, &type, &bytes)) << w.name;
        EXPECT_EQ(type, w.type) << w.name;
        // The size is checked on its own because AsInt gives 0 for a wrong size, which would
        // otherwise match the expected 0 of UPDATE.
        EXPECT_EQ(bytes.size(), 4u) << w.name;
        EXPECT_EQ(AsInt(bytes), w.value) << w.name;
    }
}

// With no key, the control writes nothing while it lives and writes the four defaults at release:
// UPDATE as REG_BINARY, the other three as REG_NONE.
TEST_F(ControlSettingsTest, NoKeyGivesDefaultsWrittenBackAtRelease) {
    ControlPtr control = CreateControl();
    ASSERT_TRUE(control);
    DWORD type = 0;
    std::vector<uint8_t> bytes;
    EXPECT_FALSE(ReadSetting("COMPORT", &type, &bytes)) << "nothing is written before the control goes";
    // Releasing the last reference triggers the write-back, so the reads below must come after it.
    control.Reset();
    ExpectWrittenBack({{"UPDATE", REG_BINARY, 0},
                       {"FMODEMCONNECT", REG_NONE, 1},
                       {"COMPORTSPEED", REG_NONE, 115200},
                       {"COMPORT", REG_NONE, 1}});
    // Only those four.
    EXPECT_FALSE(ReadSetting("PSW_CHECK", &type, &bytes));
    // TVS is read as the password (see the last test) but, like PSW_CHECK, nothing writes it when
    // the key started empty.
    EXPECT_FALSE(ReadSetting("TVS", &type, &bytes));
}

// Values stored before creation are loaded, kept by the control, written back at release and then
// read by a new control.
TEST_F(ControlSettingsTest, ValuesWrittenBackAreReadByTheNextControl) {
    WriteSettingInt("COMPORTSPEED", 57600);
    WriteSettingInt("FMODEMCONNECT", 0);
    WriteSettingInt("COMPORT", 3);
    WriteSettingInt("UPDATE", 1);
    ControlPtr first = CreateControl();
    ASSERT_TRUE(first);
    LONG rate = 0;
    EXPECT_EQ(first->QX_GetRateConnect(&rate), S_OK);
    EXPECT_EQ(rate, 57600);

    // The first control writes back what it holds, even into an emptied registry.
    DeleteSettingsKey();
    first.Reset();
    ExpectWrittenBack({{"UPDATE", REG_BINARY, 1},
                       {"FMODEMCONNECT", REG_NONE, 0},
                       {"COMPORTSPEED", REG_NONE, 57600},
                       {"COMPORT", REG_NONE, 3}});

    // The second control is created only after the first has gone, so its rate of 57600 comes from
    // what the first wrote back.
    ControlPtr second = CreateControl();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->QX_GetRateConnect(&rate), S_OK);
    EXPECT_EQ(rate, 57600);
}

// A modem flag of 0 reports the stored speed as the rate; a flag of 1 reports 0 whatever the
// speed, e.g. {1, 38400} gives 0.
TEST_F(ControlSettingsTest, RateFollowsTheModemFlag) {
    struct Case {
        int32_t modem;
        int32_t speed;
        LONG rate;
    };
    // No modem call is up without the dialler, so a modem link reports rate 0.
    for (const Case& c : {Case{0, 38400, 38400}, Case{1, 38400, 0}, Case{0, 9600, 9600}}) {
        WriteSettingInt("FMODEMCONNECT", c.modem);
        WriteSettingInt("COMPORTSPEED", c.speed);
        ControlPtr control = CreateControl();
        ASSERT_TRUE(control);
        // The rate starts at -5 so a call that returns S_OK without writing the out value fails
        // every case, the 0 case included.
        LONG rate = -5;
        EXPECT_EQ(control->QX_GetRateConnect(&rate), S_OK);
        EXPECT_EQ(rate, c.rate) << c.modem << " " << c.speed;
    }
}

// A two-byte COMPORTSPEED and an eight-byte COMPORT are both rejected by size, so the defaults
// 115200 and 1 are kept and written back over them as REG_NONE.
TEST_F(ControlSettingsTest, ValueOfTheWrongSizeKeepsItsDefault) {
    const uint16_t short_speed = 1200;
    WriteSetting("COMPORTSPEED", REG_BINARY, &short_speed, sizeof short_speed);
    const uint8_t long_port[8] = {5};
    WriteSetting("COMPORT", REG_BINARY, long_port, sizeof long_port);
    ControlPtr control = CreateControl();
    control.Reset();
    ExpectWrittenBack({{"COMPORTSPEED", REG_NONE, 115200}, {"COMPORT", REG_NONE, 1}});
}

// The values the control only reads, through the settings object itself.
TEST_F(ControlSettingsTest, ReadsEveryValueAndResetsTheQualityTable) {
    // Built without Load, this object holds the defaults and is the baseline for the loaded values
    // below.
    ControlSettings defaults;
    EXPECT_EQ(defaults.password, "lumpy");
    EXPECT_EQ(defaults.psw_check, 1);
    EXPECT_EQ(defaults.scale_level, (ControlSettings::CameraValues{2, 2, 2, 2, 2, 2}));
    EXPECT_EQ(defaults.motion_threshold, (ControlSettings::CameraValues{50, 50, 50, 50, 50, 50}));
    EXPECT_FALSE(defaults.path_jpg.empty());
    EXPECT_EQ(defaults.path_jpg.back(), '/');
    EXPECT_EQ(defaults.bl_sk_mask[9 * 6 + 3], 0xAB);
    EXPECT_EQ(defaults.p_bl_sk_mask[6], 6);

    // Twenty entries 7000 to 7019 are stored; after Load only entries 10 to 19 keep them, and the
    // first ten are reset to kQualityByLevel.
    int32_t quality[20];
    for (int i = 0; i < 20; ++i) quality[i] = 7000 + i;
    WriteSetting("IMAGE_QUALITY_ARR", REG_BINARY, quality, sizeof quality);
    const int32_t levels[6] = {0, 1, 2, 3, 4, 5};
    WriteSetting("SCALE_LEVEL", REG_BINARY, levels, sizeof levels);
    // sizeof path counts the embedded NUL and the junk after it, so the loader has to stop at the
    // first terminator.
    const char path[] = "/srv/pictures/\0junk";
    WriteSetting("PATH_JPG", REG_SZ, path, sizeof path);
    // Seven bytes: "secret" and its terminator.
    WriteSetting("TVS", REG_SZ, "secret", 7);
    WriteSettingInt("SAVESNAPSHOTSINAVI", 1);
    // This write replaces the short path, so the first Load sees 300 characters plus NUL and keeps
    // the default.
    std::string too_long(300, 'x');
    WriteSetting("PATH_JPG", REG_SZ, too_long.c_str(), DWORD(too_long.size() + 1));

    ControlSettings s;
    s.Load();
    for (int i = 0; i < 10; ++i) EXPECT_EQ(s.image_quality[size_t(i)], kQualityByLevel[size_t(i)]) << i;
    for (int i = 10; i < 20; ++i) EXPECT_EQ(s.image_quality[size_t(i)], 7000 + i) << i;
    EXPECT_EQ(s.scale_level, (ControlSettings::CameraValues{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(s.password, "secret");
    EXPECT_EQ(s.save_snapshots_in_avi, 1);
    EXPECT_EQ(s.path_jpg, defaults.path_jpg) << "a path longer than 260 characters is not taken";

    // Loading again into the same object shows that a path which fits replaces path_jpg, cut at
    // the embedded NUL.
    WriteSetting("PATH_JPG", REG_SZ, path, sizeof path);
    s.Load();
    EXPECT_EQ(s.path_jpg, "/srv/pictures/");
}

}  // namespace
}  // namespace quorvex::control::testing

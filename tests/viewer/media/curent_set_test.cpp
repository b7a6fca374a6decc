// The settings record against its registry values: defaults, round trips, and stored values
// that are damaged, hostile or of the wrong size or kind.
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>

#include "platform/debug/debug_output.h"
#include "tests/viewer/media/settings_fixture.h"

namespace quorvex::viewer::testing {
namespace {

// Twenty entries: the program's fixed first ten followed by the ten given values, each encoded by
// I32s.
std::string QualityTable(std::initializer_list<int32_t> last_ten) {
    std::string bytes = I32s({50, 150, 200, 500, 700, 1000, 1000, 1000, 1000, 3000});
    for (int32_t v : last_ten) bytes += I32s({v});
    return bytes;
}

// Six 308-byte records, one per camera: 0, the bytes 1 0 0 0, the name "Cam n" padded to 20 bytes,
// six values, 252 zero bytes and a final 0.
std::string DefaultCamRecords() {
    std::string bytes;
    for (int camera = 1; camera <= 6; ++camera) {
        bytes += I32s({0}) + Bytes({1, 0, 0, 0}) + Padded("Cam " + std::to_string(camera), 20) +
                 I32s({1, 0, 128, 128, 0, 1}) + std::string(200 + 40 + 10 + 2, '\0') + I32s({0});
    }
    return bytes;
}

// Eight names of 32 bytes each, 256 bytes in all, as the damaged SENSORSTR case below also
// assumes.
std::string DefaultSensorNames() {
    std::string bytes;
    for (int input = 0; input < 8; ++input) bytes += Padded("Sensor #" + std::to_string(input), 32);
    return bytes;
}

// The missing column is set only where a key that exists but lacks the value gives another default
// than a first run: DURATION and NUMCALLTRY.
struct DefaultRow {
    const char* name;
    DWORD type;
    std::string first_run;
    std::string missing;  // empty: as on the first run
};

// Every stored value as saving writes it after a start without values, from the table of values.
std::vector<DefaultRow> DefaultRows() {
    // Each row is the exact byte image that Save writes, including padding, so any change in a
    // default or in a field's size fails here.
    const std::string zeros6 = I32s({0, 0, 0, 0, 0, 0});
    const std::string ones6 = I32s({1, 1, 1, 1, 1, 1});
    return {
        {"BCS_SET", REG_BINARY, std::string(18, '\0'), ""},
        {"PASSIVE_CAMS", REG_BINARY, zeros6, ""},
        {"IMAGE_QUALITY_ARR", REG_BINARY, QualityTable({0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), ""},
        {"P_BL_SK_MASK_ARR", REG_BINARY, std::string(6, 0) + std::string(6, 6) + std::string(6, 3) + std::string(6, 1),
         ""},
        {"BL_SK_MASK_ARR", REG_BINARY,
         Bytes({0x00, 0x00, 0x00, 0xA8, 0x0A, 0xFC, 0x00, 0x00, 0xA8, 0xAA, 0x8A, 0xFD, 0x00, 0x00, 0xA8,
                0xAA, 0xAA, 0xFD, 0x80, 0xAA, 0xAA, 0xAA, 0xEA, 0xFD, 0x80, 0xAA, 0xAA, 0xAA, 0xFA, 0xFD,
                0x80, 0xAA, 0xAA, 0xAA, 0xFE, 0xFD, 0x80, 0xAA, 0xAA, 0xAA, 0xFF, 0xFD, 0x81, 0xAA, 0xAA,
                0xAA, 0xFF, 0xFD, 0x83, 0xAA, 0xAA, 0xAA, 0xFF, 0xFD, 0xFF, 0xFF, 0xFF, 0xAB, 0xFF, 0xFF}),
         ""},
        {"SCALE_LEVEL", REG_BINARY, I32s({2, 2, 2, 2, 2, 2}), ""},
        {"CYCLE_PRIORITY", REG_BINARY, std::string(6, '\0'), ""},
        {"SENSORS_MASK", REG_BINARY, std::string(6, '\0'), ""},
        {"WINDOW_TO_CAM", REG_BINARY, Bytes({0, 0, 1, 2, 3, 4, 5}), ""},
        {"NUM_OF_RAWS", REG_BINARY, Bytes({1}), ""},
        {"NUM_OF_COLUMNS", REG_BINARY, Bytes({2}), ""},
        {"PAL_NTSC_MASK", REG_BINARY, I32s({4, 4, 4, 4, 4, 4}), ""},
        {"VISIBLE_CAMERAS", REG_BINARY, I32s({6}), ""},
        {"CAMERA_MOTION_ACTIVE", REG_BINARY, ones6, ""},
        {"CAMERA_VIDEO_ACTIVE", REG_BINARY, ones6, ""},
        {"MOTION_THRESHOLD", REG_BINARY, I32s({50, 50, 50, 50, 50, 50}), ""},
        {"IM_RECT", REG_BINARY, std::string(112, '\0'), ""},
        {"FOTO_SCALE_LEVEL", REG_BINARY, I32s({1}), ""},
        {"FOTO_QUALITY", REG_BINARY, I32s({2000, 2000, 2000, 0}), ""},
        {"BEEP", REG_BINARY, I32s({0}), ""},
        {"TOGGLE", REG_BINARY, I32s({0}), ""},
        {"DURATION", REG_BINARY, I32s({5}), I32s({2})},
        {"NUMCALLTRY", REG_BINARY, I32s({2}), I32s({1})},
        {"CALLBACKPATH", REG_SZ, Padded(CurrentDirectory(), 260), ""},
        {"TELNUMBER", REG_SZ, std::string(200, '\0'), ""},
        {"SAVEJPGENABLE", REG_BINARY, zeros6, ""},
        {"SAVEAVIENABLE", REG_BINARY, zeros6, ""},
        {"PATH_JPG", REG_SZ, Padded(CurrentDirectory(), 260), ""},
        {"ALARMONSENSOR", REG_BINARY, std::string(32, '\0'), ""},
        {"TIMEOUTALARMSINDEX", REG_BINARY, std::string(16, '\0'), ""},
        {"CAMCHECK", REG_BINARY, std::string(32, '\0'), ""},
        {"DEFSTATESENSORS", REG_BINARY, I32s({0}), ""},
        {"SENSORSTR", REG_BINARY, DefaultSensorNames(), ""},
        {"ENABLESENSORS", REG_BINARY, I32s({255}), ""},
        {"RINGCOUNT", REG_BINARY, I32s({2}), ""},
        {"CAMERASHOWN", REG_BINARY, ones6, ""},
        {"PSW_CHECK", REG_BINARY, I32s({1}), ""},
        {"TVS", REG_BINARY, Padded("lumpy", 40), ""},
        {"ENABLE_AUTORESIZE", REG_BINARY, I32s({1}), ""},
        {"WND_RECT", REG_BINARY, I32s({0, 0, 640, 480}), ""},
        {"SENSOR_DELAY", REG_BINARY, Repeat(I32s({1}), 8), ""},
        {"SENSOR_NUMIMAGES", REG_BINARY, Repeat(I32s({1}), 8), ""},
        {"PSPAGE", REG_BINARY, I32s({0}), ""},
        {"ISZOOMED", REG_BINARY, I32s({0}), ""},
        {"DOWNLOADONBK", REG_BINARY, I32s({0}), ""},
        {"SAVESNAPSHOTSINAVI", REG_BINARY, I32s({0}), ""},
        {"CAM", REG_BINARY, DefaultCamRecords(), ""},
        {"PTZACTIVECAM", REG_BINARY, I32s({0}), ""},
        {"DEBUG", REG_BINARY, I32s({0}), ""},
        {"SKIN", REG_BINARY, I32s({1}), ""},
    };
}

// Runs twice: once with no key at all and once with an empty key; found reports whether the key
// existed. After saving, every value in the table is read back and compared with the default for
// that kind of start.
TEST_F(SettingsTest, DefaultsOfAFirstRunAndOfValuesMissingFromAnExistingKey) {
    for (const bool first_run : {true, false}) {
        SCOPED_TRACE(first_run ? "no key" : "key without values");
        // The cache is dropped, the files are removed and open handles are closed before the load,
        // so the load starts from an empty registry.
        registry_testing::DropCacheForTesting();
        std::filesystem::remove_all(RegistryDir());
        for (HKEY k : open_) RegCloseKey(k);
        open_.clear();
        if (!first_run) Create(kSettingsKey);
        bool found = true;
        CCurentSet set = Loaded(&found);
        EXPECT_EQ(found, !first_run);
        ASSERT_TRUE(set.Save());

        HKEY key = Open(kSettingsKey);
        // The cache is dropped again so that the values are read back from what Save stored.
        registry_testing::DropCacheForTesting();
        for (const DefaultRow& row : DefaultRows()) {
            DWORD type = 0;
            LONG rc = 0;
            const std::string stored = Get(key, row.name, &rc, &type);
            ASSERT_EQ(rc, ERROR_SUCCESS) << row.name;
            EXPECT_EQ(type, row.type) << row.name;
            // Where missing is empty, or on a first run, the first-run bytes are expected.
            const std::string& expected = first_run || row.missing.empty() ? row.first_run : row.missing;
            EXPECT_EQ(stored, expected) << row.name;
        }
        LONG rc = 0;
        Get(key, "UPDATE", &rc);
        EXPECT_EQ(rc, ERROR_FILE_NOT_FOUND) << "UPDATE belongs to the control";
    }
}

// Save creates the key with the class name CCurentSet, which RegQueryKeyClassA reads back.
TEST_F(SettingsTest, ASavedKeyIsCreatedWithTheRecordsClass) {
    ASSERT_TRUE(CCurentSet().Save());
    char class_name[32];
    DWORD size = sizeof class_name;
    registry_testing::DropCacheForTesting();
    ASSERT_EQ(RegQueryKeyClassA(Open(kSettingsKey), class_name, &size), ERROR_SUCCESS);
    EXPECT_STREQ(class_name, "CCurentSet");
}

// Every stored field, listed here independently of the record's own table.
struct Field {
    const char* name;
    size_t offset;
    size_t size;
};
// clang-format off
#define QV_FIELD(f) Field{#f, offsetof(CCurentSet, f), sizeof(CCurentSet::f)}
// clang-format on
const Field kFields[] = {
    QV_FIELD(BCS_SET),
    QV_FIELD(PASSIVE_CAMS),
    QV_FIELD(IMAGE_QUALITY_ARR),
    QV_FIELD(P_BL_SK_MASK_ARR),
    QV_FIELD(BL_SK_MASK_ARR),
    QV_FIELD(SCALE_LEVEL),
    QV_FIELD(CYCLE_PRIORITY),
    QV_FIELD(SENSORS_MASK),
    QV_FIELD(WINDOW_TO_CAM),
    QV_FIELD(NUM_OF_RAWS),
    QV_FIELD(NUM_OF_COLUMNS),
    QV_FIELD(PAL_NTSC_MASK),
    QV_FIELD(VISIBLE_CAMERAS),
    QV_FIELD(CAMERA_MOTION_ACTIVE),
    QV_FIELD(CAMERA_VIDEO_ACTIVE),
    QV_FIELD(MOTION_THRESHOLD),
    QV_FIELD(IM_RECT),
    QV_FIELD(FOTO_SCALE_LEVEL),
    QV_FIELD(FOTO_QUALITY),
    QV_FIELD(BEEP),
    QV_FIELD(TOGGLE),
    QV_FIELD(DURATION),
    QV_FIELD(NUMCALLTRY),
    QV_FIELD(CALLBACKPATH),
    QV_FIELD(TELNUMBER),
    QV_FIELD(SAVEJPGENABLE),
    QV_FIELD(SAVEAVIENABLE),
    QV_FIELD(PATH_JPG),
    QV_FIELD(ALARMONSENSOR),
    QV_FIELD(TIMEOUTALARMSINDEX),
    QV_FIELD(CAMCHECK),
    QV_FIELD(DEFSTATESENSORS),
    QV_FIELD(SENSORSTR),
    QV_FIELD(ENABLESENSORS),
    QV_FIELD(RINGCOUNT),
    QV_FIELD(CAMERASHOWN),
    QV_FIELD(PSW_CHECK),
    QV_FIELD(TVS),
    QV_FIELD(ENABLE_AUTORESIZE),
    QV_FIELD(WND_RECT),
    QV_FIELD(SENSOR_DELAY),
    QV_FIELD(SENSOR_NUMIMAGES),
    QV_FIELD(PSPAGE),
    QV_FIELD(ISZOOMED),
    QV_FIELD(DOWNLOADONBK),
    QV_FIELD(SAVESNAPSHOTSINAVI),
    QV_FIELD(CAM),
    QV_FIELD(PTZACTIVECAM),
    QV_FIELD(DEBUG),
    QV_FIELD(SKIN),
};
#undef QV_FIELD

// Valid values that differ from every default.
void SetDistinctValues(CCurentSet& s) {
    // Every value chosen lies within the range that loading accepts, so none of them is replaced
    // by a default on the way back.
    for (int c = 0; c < kCameraCount; ++c) {
        for (int j = 0; j < 3; ++j) s.BCS_SET[c][j] = int8_t(-60 + c * 10 + j);
        s.PASSIVE_CAMS[c] = 100 + c;
        // Levels 0 to 3: loading turns 4, 9 or -1 into 2 (see the damaged values below).
        s.SCALE_LEVEL[c] = c % 4;
        s.CYCLE_PRIORITY[c] = uint8_t(10 + c);
        s.SENSORS_MASK[c] = uint8_t(0xF0 + c);
        // Gives 0, 2, 4, 0, 2, 4, the only video standard values that loading keeps.
        s.PAL_NTSC_MASK[c] = (c % 3) * 2;
        s.CAMERA_MOTION_ACTIVE[c] = c % 2;
        s.CAMERA_VIDEO_ACTIVE[c] = (c + 1) % 2;
        s.MOTION_THRESHOLD[c] = 7 * c;
        s.SAVEJPGENABLE[c] = c % 2;
        s.SAVEAVIENABLE[c] = (c + 1) % 2;
        s.CAMERASHOWN[c] = c < 3;
        PtzCameraRecord cam;
        cam.model = 1 + c % 4;
        cam.address = uint8_t(6 - c);
        std::snprintf(cam.description, sizeof cam.description, "Gate %d", c);
        cam.pan = 10 * c;
        std::snprintf(cam.presetNames[9], sizeof cam.presetNames[9], "door");
        cam.presetPositions[9] = 0x0A0B0C;
        cam.presetNumbers[9] = 9;
        cam.reserved = -1;
        // The PTZ record is written into camera c's part of CAM.
        WriteCamRecord(s, c, cam);
    }
    // Only the last ten entries are set: loading replaces the first ten with the program's table,
    // and saved came from Loaded, so its first ten already match.
    for (int i = 10; i < 20; ++i) s.IMAGE_QUALITY_ARR[i] = 4000 + i;
    for (int l = 0; l < 4; ++l)
        for (int c = 0; c < kCameraCount; ++c) s.P_BL_SK_MASK_ARR[l][c] = uint8_t((l + c + 1) % 10);
    for (int q = 0; q < kQualityLevelCount; ++q)
        for (int b = 0; b < 6; ++b) s.BL_SK_MASK_ARR[q][b] = uint8_t(q * 16 + b);
    // Gives 1, 0, 5, 4, 3, 2, 1, all below 6, and differs from the default 0, 0, 1, 2, 3, 4, 5 in
    // every position.
    for (int p = 0; p < 7; ++p) s.WINDOW_TO_CAM[p] = uint8_t((7 - p) % 6);
    s.NUM_OF_RAWS = 3;
    s.NUM_OF_COLUMNS = 4;
    s.VISIBLE_CAMERAS = 3;
    for (int k = 0; k < 7; ++k) s.IM_RECT[k] = {k, 2 * k, 100 + k, 200 + k};
    s.FOTO_SCALE_LEVEL = 2;
    for (int k = 0; k < 4; ++k) s.FOTO_QUALITY[k] = k + 1;
    s.BEEP = 1;
    s.TOGGLE = 1;
    s.DURATION = 9;
    s.NUMCALLTRY = 3;
    std::snprintf(s.CALLBACKPATH, sizeof s.CALLBACKPATH, "/var/cb/");
    std::snprintf(s.TELNUMBER[0], sizeof s.TELNUMBER[0], "0049301234");
    std::snprintf(s.PATH_JPG, sizeof s.PATH_JPG, "/srv/pictures/");
    for (int i = 0; i < kSensorCount; ++i) {
        s.ALARMONSENSOR[i] = i;
        // Gives 1 to 6, then 0 and 1; 6 is still accepted, 7 is not.
        s.CAMCHECK[i] = (i + 1) % 7;
        s.SENSOR_DELAY[i] = 3 + i;
        s.SENSOR_NUMIMAGES[i] = 5 + i;
        std::snprintf(s.SENSORSTR[i], sizeof s.SENSORSTR[i], "Door %d", i);
    }
    for (int r = 0; r < kRelayCount; ++r) s.TIMEOUTALARMSINDEX[r] = r + 1;
    s.DEFSTATESENSORS = 0xA5;
    s.ENABLESENSORS = 0x0F;
    s.RINGCOUNT = 5;
    s.PSW_CHECK = 1;
    std::snprintf(s.TVS, sizeof s.TVS, "hunter2");
    s.ENABLE_AUTORESIZE = 0;
    s.WND_RECT = {10, 20, 900, 701};
    s.PSPAGE = 2;
    s.ISZOOMED = 1;
    s.DOWNLOADONBK = 1;
    s.SAVESNAPSHOTSINAVI = 1;
    // 4 is below 6, the first PTZ camera number that loading refuses.
    s.PTZACTIVECAM = 4;
    s.DEBUG = 1;
    s.SKIN = 0;
}

// Save then load must give back every field byte for byte, and each field must differ from a
// default-constructed record, so that an unstored field cannot pass by holding its default.
TEST_F(SettingsTest, EveryStoredValueRoundTrips) {
    CCurentSet saved = Loaded();
    SetDistinctValues(saved);
    ASSERT_TRUE(saved.Save());
    const CCurentSet loaded = Loaded();
    const CCurentSet defaults;
    for (const Field& f : kFields) {
        // The comparison is over the field's raw bytes, so the bytes after a string's terminator
        // must survive the round trip too.
        const auto* a = reinterpret_cast<const char*>(&saved) + f.offset;
        const auto* b = reinterpret_cast<const char*>(&loaded) + f.offset;
        const auto* d = reinterpret_cast<const char*>(&defaults) + f.offset;
        EXPECT_EQ(std::string(a, f.size), std::string(b, f.size)) << f.name;
        // PSW_CHECK stays 1 so that TVS is written.
        if (std::string(f.name) != "PSW_CHECK") {
            // Without this check, a field the record never stores would still match after loading
            // whenever its default was left in place.
            EXPECT_NE(std::string(a, f.size), std::string(d, f.size)) << f.name << " is not a test of it";
        }
    }
}

// Four 50-byte slots are stored as one 200-byte REG_SZ value with their zero padding, including
// the empty second number, and each slot loads back as its own string.
TEST_F(SettingsTest, TelephoneNumbersKeepTheirEmbeddedZeros) {
    CCurentSet set = Loaded();
    const char* numbers[4] = {"0049301234", "", "112", "x"};
    for (int i = 0; i < 4; ++i) std::snprintf(set.TELNUMBER[i], sizeof set.TELNUMBER[i], "%s", numbers[i]);
    ASSERT_TRUE(set.Save());

    DWORD type = 0;
    const std::string stored = Stored("TELNUMBER", &type);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(stored, Padded("0049301234", 50) + Padded("", 50) + Padded("112", 50) + Padded("x", 50));
    const CCurentSet loaded = Loaded();
    for (int i = 0; i < 4; ++i) EXPECT_STREQ(loaded.TELNUMBER[i], numbers[i]);
}

// With PSW_CHECK 0 the stored password stays while PSW_CHECK itself is saved as 0; once it is set
// back to 1, the typed password is written, padded to 40 bytes.
TEST_F(SettingsTest, PasswordIsWrittenOnlyWhileItIsToBeSaved) {
    ASSERT_EQ(Store("TVS", Padded("stored", 40)), ERROR_SUCCESS);
    CCurentSet set = Loaded();
    EXPECT_STREQ(set.TVS, "stored");
    set.PSW_CHECK = 0;
    std::snprintf(set.TVS, sizeof set.TVS, "typed");
    ASSERT_TRUE(set.Save());
    EXPECT_EQ(Stored("TVS"), Padded("stored", 40)) << "PSW_CHECK 0 must leave the stored password";
    EXPECT_EQ(Stored("PSW_CHECK"), I32s({0}));

    set.PSW_CHECK = 1;
    ASSERT_TRUE(set.Save());
    EXPECT_EQ(Stored("TVS"), Padded("typed", 40));
}

// Only a stored 1 loads as skin 1 with caption 0xFF6600; 0, 2, 3 and -1 all load as 0 with caption
// 0x666666, and saving then writes 0.
TEST_F(SettingsTest, SkinOtherThanOneIsTheSecondSkinAndIsSavedAsZero) {
    const struct {
        int32_t stored;
        int32_t loaded;
        COLORREF caption;
    } cases[] = {{1, 1, 0xFF6600}, {0, 0, 0x666666}, {2, 0, 0x666666}, {3, 0, 0x666666}, {-1, 0, 0x666666}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        ASSERT_EQ(Store("SKIN", I32s({c.stored})), ERROR_SUCCESS);
        CCurentSet set = Loaded();
        EXPECT_EQ(set.SKIN, c.loaded);
        EXPECT_EQ(set.skinColors.caption, c.caption);
        ASSERT_TRUE(set.Save());
        EXPECT_EQ(Stored("SKIN"), I32s({c.loaded}));
    }
}

// A new record starts at skin 1; SwitchSkin toggles between 1 and 0, replacing the colours and bar
// heights, and switching twice restores the first caption.
TEST_F(SettingsTest, SwitchingSkinsChangesTheMetrics) {
    CCurentSet set;
    ASSERT_EQ(set.SKIN, 1);
    const SkinPalette first = set.skinColors;
    EXPECT_EQ(first.highlight, 0xCCCCCCu);
    set.SwitchSkin();
    EXPECT_EQ(set.SKIN, 0);
    EXPECT_EQ(set.skinColors.caption, 0x666666u);
    EXPECT_EQ(set.skinColors.background, 0x474747u);
    EXPECT_EQ(set.skinColors.text, 0xCCCCCCu);
    EXPECT_EQ(set.captionBarHeight, 20);
    EXPECT_EQ(set.bottomBarHeight, 20);
    set.SwitchSkin();
    EXPECT_EQ(set.SKIN, 1);
    EXPECT_EQ(set.skinColors.caption, first.caption);
}

// Twenty stored values of 7777: the first ten are replaced by the program's table, the last ten
// are kept.
TEST_F(SettingsTest, QualityTableIsTheProgramsWhateverWasStored) {
    ASSERT_EQ(Store("IMAGE_QUALITY_ARR", Repeat(I32s({7777}), 20)), ERROR_SUCCESS);
    const CCurentSet set = Loaded();
    const int32_t table[10] = {50, 150, 200, 500, 700, 1000, 1000, 1000, 1000, 3000};
    for (int i = 0; i < 10; ++i) EXPECT_EQ(set.IMAGE_QUALITY_ARR[i], table[i]) << i;
    for (int i = 10; i < 20; ++i) EXPECT_EQ(set.IMAGE_QUALITY_ARR[i], 7777) << i;
}

// UPDATE is loaded, but a changed value is not saved: the stored 1 stays.
TEST_F(SettingsTest, UpdateIsReadButNeverWritten) {
    ASSERT_EQ(Store("UPDATE", I32s({1})), ERROR_SUCCESS);
    CCurentSet set = Loaded();
    EXPECT_EQ(set.UPDATE, 1);
    set.UPDATE = 0;
    ASSERT_TRUE(set.Save());
    EXPECT_EQ(Stored("UPDATE"), I32s({1}));
}

// Stored values of the wrong size, kind or range: the record takes defaults where the value
// cannot be used, and never indexes past a table or reads past a text's buffer.
TEST_F(SettingsTest, DamagedOrHostileValuesGiveDefaults) {
    // Each case starts from a fresh registry holding only its one value, so the other fields take
    // the defaults of an existing key and check looks at just the damaged field.
    struct Case {
        const char* what;
        const char* name;
        std::string bytes;
        DWORD type;
        std::function<void(const CCurentSet&)> check;
    };
    const std::string cwd = CurrentDirectory();
    // Values out of range take the default of their own position: WINDOW_TO_CAM's 6 becomes 0 in
    // position 1 and its 255 becomes 2 in position 3, as in 0, 0, 1, 2, 3, 4, 5. A value too long,
    // empty or of the wrong type leaves the whole field at its default, and a shorter value fills
    // only its leading part.
    const Case cases[] = {
        {"longer than the field", "DURATION", I32s({7, 7}), REG_BINARY,
         [](const CCurentSet& s) { EXPECT_EQ(s.DURATION, 2); }},
        {"shorter: the rest as it was", "SCALE_LEVEL", I32s({1}), REG_BINARY,
         [](const CCurentSet& s) { EXPECT_THAT(s.SCALE_LEVEL, ::testing::ElementsAre(1, 2, 2, 2, 2, 2)); }},
        {"empty", "RINGCOUNT", "", REG_BINARY, [](const CCurentSet& s) { EXPECT_EQ(s.RINGCOUNT, 2); }},
        {"scale levels beyond the tables", "SCALE_LEVEL", I32s({9, 1, -1, 3, 4, 0}), REG_BINARY,
         [](const CCurentSet& s) { EXPECT_THAT(s.SCALE_LEVEL, ::testing::ElementsAre(2, 1, 2, 3, 2, 0)); }},
        {"no such video standard", "PAL_NTSC_MASK", I32s({3, 2, 6, 0, -2, 4}), REG_BINARY,
         [](const CCurentSet& s) { EXPECT_THAT(s.PAL_NTSC_MASK, ::testing::ElementsAre(4, 2, 4, 0, 4, 4)); }},
        {"quality level past the masks", "P_BL_SK_MASK_ARR", Bytes({200, 9}) + std::string(22, 1), REG_BINARY,
         [](const CCurentSet& s) {
             // 200 is past the masks and becomes 0, while 9 is kept.
             EXPECT_EQ(s.P_BL_SK_MASK_ARR[0][0], 0);
             EXPECT_EQ(s.P_BL_SK_MASK_ARR[0][1], 9);
         }},
        {"camera position past the cameras", "WINDOW_TO_CAM", Bytes({0, 6, 1, 255, 3, 4, 5}), REG_BINARY,
         [](const CCurentSet& s) { EXPECT_THAT(s.WINDOW_TO_CAM, ::testing::ElementsAre(0, 0, 1, 2, 3, 4, 5)); }},
        {"sensor camera past camera 6", "CAMCHECK", I32s({7, 6, -1, 0, 1, 2, 3, 4}), REG_BINARY,
         [](const CCurentSet& s) { EXPECT_THAT(s.CAMCHECK, ::testing::ElementsAre(0, 6, 0, 0, 1, 2, 3, 4)); }},
        {"PTZ camera past camera 6", "PTZACTIVECAM", I32s({6}), REG_BINARY,
         [](const CCurentSet& s) { EXPECT_EQ(s.PTZACTIVECAM, 0); }},
        {"snapshot size past the quality entries", "FOTO_SCALE_LEVEL", I32s({3}), REG_BINARY,
         [](const CCurentSet& s) { EXPECT_EQ(s.FOTO_SCALE_LEVEL, 1); }},
        {"window far outside any screen", "IM_RECT", I32s({0, 0, 2147483647, -2147483647 - 1}) + std::string(96, 0),
         REG_BINARY,
         [](const CCurentSet& s) {
             // An extent this large is not kept: right and bottom become 0.
             EXPECT_EQ(s.IM_RECT[0].right, 0);
             EXPECT_EQ(s.IM_RECT[0].bottom, 0);
         }},
        {"window rectangle longer than a RECT: kept as it was", "IM_RECT", std::string(113, 1), REG_BINARY,
         [](const CCurentSet& s) { EXPECT_EQ(s.IM_RECT[6].bottom, 0); }},
        {"path without a terminating zero", "PATH_JPG", std::string(260, 'A'), REG_SZ,
         [](const CCurentSet& s) { EXPECT_EQ(std::string(s.PATH_JPG), std::string(259, 'A')); }},
        {"password without a terminating zero", "TVS", std::string(40, 'x'), REG_BINARY,
         [](const CCurentSet& s) { EXPECT_EQ(std::string(s.TVS), std::string(39, 'x')); }},
        {"sensor names without terminating zeros", "SENSORSTR", std::string(256, 'n'), REG_BINARY,
         [](const CCurentSet& s) { EXPECT_EQ(std::string(s.SENSORSTR[7]), std::string(31, 'n')); }},
        {"password stored as a string", "TVS", Padded("abc", 40), REG_SZ,
         [](const CCurentSet& s) { EXPECT_STREQ(s.TVS, "lumpy"); }},
        {"numbers stored as a string", "BCS_SET", std::string(18, 'z'), REG_SZ,
         [](const CCurentSet& s) { EXPECT_EQ(s.BCS_SET[5][2], 0); }},
        {"path stored as bytes", "PATH_JPG", Padded("/x/", 260), REG_BINARY,
         [cwd](const CCurentSet& s) { EXPECT_EQ(s.PATH_JPG, cwd); }},
        {"PTZ model, name and preset names out of bounds", "CAM",
         I32s({77}) + Bytes({1, 0, 0, 0}) + std::string(20 + 24 + 200 + 40 + 10 + 2 + 4, 'q') + std::string(5 * 308, 0),
         REG_BINARY,
         [](const CCurentSet& s) {
             // Model 77 is out of range and becomes 0; the unterminated texts are cut to 19
             // characters plus a terminator in their 20-byte fields; camera 5's zeroed record
             // loads with model 0.
             const PtzCameraRecord cam = ReadCamRecord(s, 0);
             EXPECT_EQ(cam.model, 0);
             EXPECT_EQ(std::string(cam.description), std::string(19, 'q'));
             EXPECT_EQ(std::string(cam.presetNames[9]), std::string(19, 'q'));
             EXPECT_EQ(ReadCamRecord(s, 5).model, 0);
         }},
    };
    // Each case clears the cache, files and handles before writing its value, so no value from the
    // previous case remains.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        registry_testing::DropCacheForTesting();
        std::filesystem::remove_all(RegistryDir());
        for (HKEY k : open_) RegCloseKey(k);
        open_.clear();
        HKEY key = Create(kSettingsKey);
        ASSERT_EQ(Set(key, c.name, c.type, c.bytes), ERROR_SUCCESS);
        bool found = false;
        const CCurentSet set = Loaded(&found);
        EXPECT_TRUE(found);
        c.check(set);
    }
}

// A settings file that cannot be parsed is treated as a first run (found false, DURATION 5,
// NUMCALLTRY 2), and the file is kept under a name starting HKEY_CURRENT_USER.reg.corrupt- with
// its bytes unchanged.
TEST_F(SettingsTest, UnreadableSettingsFileGivesFirstRunDefaultsAndIsKept) {
    const std::string garbage = "QUORVEX-REGISTRY 1\n[software\\Brennic\\Quorvex]\n\"DURATION\"=hex:zz\n";
    WriteFile(RootFile(), garbage);
    debug::Capture capture;
    bool found = true;
    const CCurentSet set = Loaded(&found);
    EXPECT_FALSE(found);
    EXPECT_EQ(set.DURATION, 5);
    EXPECT_EQ(set.NUMCALLTRY, 2);
    const auto aside = FilesStartingWith("HKEY_CURRENT_USER.reg.corrupt-");
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(ReadFile(aside[0]), garbage);
}

// A directory at the root file's .tmp path makes the second save fail; Save returns false and the
// file from the first save stays byte for byte.
TEST_F(SettingsTest, SaveThatCannotBeStoredSaysSoAndKeepsTheFile) {
    CCurentSet set = Loaded();
    ASSERT_TRUE(set.Save());
    const std::string before = ReadFile(RootFile());
    std::filesystem::create_directories(RootFile().string() + ".tmp");
    set.RINGCOUNT = 9;
    debug::Capture capture;
    EXPECT_FALSE(set.Save());
    EXPECT_EQ(ReadFile(RootFile()), before);
}

}  // namespace
}  // namespace quorvex::viewer::testing

#include "viewer/media/curent_set.h"

#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "platform/registry/registry.h"
#include "viewer/resources/string_table.h"

namespace quorvex::viewer {
namespace {

using namespace quorvex::win;

// How a stored value is read, written and checked.
enum ValueFlags : uint8_t {
    kNoFallback = 1,        // a failed read leaves the field as it was
    kReadOnly = 2,          // never written by the viewer
    kOnlyWithPassword = 4,  // written only while PSW_CHECK is set
    kText = 8,              // zero-terminated strings of `element` bytes each
    kEven = 16,             // besides lo..hi, only even numbers
};

// One registry value: where it lives in the record, how big it is, how it is stored, and the
// range each element (of `element` bytes) must lie in to be used (lo > hi: any value).
struct StoredValue {
    const char* name;
    size_t offset;
    DWORD size;
    DWORD type;
    uint8_t flags;
    uint16_t element;
    int32_t lo;
    int32_t hi;
};

// The declared size of a value is its field's size, or the build fails.
consteval DWORD Bytes(size_t field_size, size_t declared) {
    if (field_size != declared) throw "a stored field does not have the size of its value";
    return static_cast<DWORD>(declared);
}

// clang-format off
#define QV_VALUE(field, bytes, type, flags, element, lo, hi)                                          \
    StoredValue{#field, offsetof(CCurentSet, field), Bytes(sizeof(CCurentSet::field), bytes), type, flags, \
                element, lo, hi}
// clang-format on
#define QV_ANY(field, bytes) QV_VALUE(field, bytes, REG_BINARY, 0, 1, 1, 0)

// Coordinates beyond this are not a window position; arithmetic on them must not overflow.
constexpr int32_t kMaxCoordinate = 32767;

// Every stored value in the order saving writes them.
constexpr StoredValue kStoredValues[] = {
    QV_ANY(BCS_SET, 18),
    QV_ANY(PASSIVE_CAMS, 24),
    QV_ANY(IMAGE_QUALITY_ARR, 80),
    QV_VALUE(P_BL_SK_MASK_ARR, 24, REG_BINARY, 0, 1, 0, kQualityLevelCount - 1),
    QV_ANY(BL_SK_MASK_ARR, 60),
    // Levels 0..3 have quality rows and camera-window sizes; smaller ones are never shown live.
    QV_VALUE(SCALE_LEVEL, 24, REG_BINARY, 0, 4, 0, 3),
    QV_ANY(CYCLE_PRIORITY, 6),
    QV_ANY(SENSORS_MASK, 6),
    QV_VALUE(WINDOW_TO_CAM, 7, REG_BINARY, 0, 1, 0, kCameraCount - 1),
    QV_ANY(NUM_OF_RAWS, 1),
    QV_ANY(NUM_OF_COLUMNS, 1),
    QV_VALUE(PAL_NTSC_MASK, 24, REG_BINARY, kEven, 4, kNoCamera, kNtsc),
    QV_VALUE(VISIBLE_CAMERAS, 4, REG_BINARY, 0, 4, 0, kCameraCount),
    QV_ANY(CAMERA_MOTION_ACTIVE, 24),
    QV_ANY(CAMERA_VIDEO_ACTIVE, 24),
    QV_ANY(MOTION_THRESHOLD, 24),
    QV_VALUE(IM_RECT, 112, REG_BINARY, kNoFallback, 4, -kMaxCoordinate, kMaxCoordinate),
    QV_VALUE(FOTO_SCALE_LEVEL, 4, REG_BINARY, 0, 4, 0, 2),
    QV_ANY(FOTO_QUALITY, 16),
    QV_ANY(BEEP, 4),
    QV_ANY(TOGGLE, 4),
    QV_ANY(DURATION, 4),
    QV_ANY(NUMCALLTRY, 4),
    QV_VALUE(CALLBACKPATH, 260, REG_SZ, kText, 260, 1, 0),
    QV_VALUE(TELNUMBER, 200, REG_SZ, kText, 50, 1, 0),
    QV_ANY(SAVEJPGENABLE, 24),
    QV_ANY(SAVEAVIENABLE, 24),
    QV_VALUE(PATH_JPG, 260, REG_SZ, kText, 260, 1, 0),
    QV_ANY(ALARMONSENSOR, 32),
    QV_ANY(TIMEOUTALARMSINDEX, 16),
    QV_VALUE(CAMCHECK, 32, REG_BINARY, 0, 4, 0, kCameraCount),  // 0 none, else camera number
    QV_ANY(DEFSTATESENSORS, 4),
    QV_VALUE(SENSORSTR, 256, REG_BINARY, kText, 32, 1, 0),
    QV_ANY(ENABLESENSORS, 4),
    QV_ANY(RINGCOUNT, 4),
    QV_ANY(CAMERASHOWN, 24),
    QV_ANY(PSW_CHECK, 4),
    QV_VALUE(TVS, 40, REG_BINARY, kOnlyWithPassword | kText, 40, 1, 0),
    QV_ANY(ENABLE_AUTORESIZE, 4),
    QV_VALUE(WND_RECT, 16, REG_BINARY, 0, 4, -kMaxCoordinate, kMaxCoordinate),
    QV_ANY(SENSOR_DELAY, 32),
    QV_ANY(SENSOR_NUMIMAGES, 32),
    QV_ANY(PSPAGE, 4),
    QV_ANY(ISZOOMED, 4),
    QV_ANY(DOWNLOADONBK, 4),
    QV_ANY(SAVESNAPSHOTSINAVI, 4),
    QV_ANY(CAM, 1848),  // records checked field by field (RepairCamRecords)
    QV_VALUE(PTZACTIVECAM, 4, REG_BINARY, 0, 4, 0, kCameraCount - 1),
    QV_ANY(DEBUG, 4),
    QV_ANY(SKIN, 4),
    QV_VALUE(UPDATE, 4, REG_BINARY, kReadOnly, 1, 1, 0),
};

#undef QV_ANY
#undef QV_VALUE

constexpr DWORD kLargestValue = 1848;

BYTE* FieldOf(CCurentSet& set, const StoredValue& v) { return reinterpret_cast<BYTE*>(&set) + v.offset; }
const BYTE* FieldOf(const CCurentSet& set, const StoredValue& v) {
    return reinterpret_cast<const BYTE*>(&set) + v.offset;
}

void CopyValue(CCurentSet& to, const CCurentSet& from, const StoredValue& v) {
    std::memcpy(FieldOf(to, v), FieldOf(from, v), v.size);
}

bool IsStringType(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ; }

// A value stored as text where numbers belong (or the other way round) is not ours.
bool TypeFits(const StoredValue& v, DWORD stored_type) { return IsStringType(stored_type) == IsStringType(v.type); }

// Reads one value into its field; false when it is absent, longer than the field or of the
// wrong kind, and then the field is untouched. A shorter value fills the front of the field.
bool QueryValue(HKEY key, const StoredValue& v, BYTE* field) {
    BYTE buffer[kLargestValue];
    std::memcpy(buffer, field, v.size);
    DWORD size = v.size;
    DWORD type = REG_NONE;
    if (RegQueryValueExA(key, v.name, nullptr, &type, buffer, &size) != ERROR_SUCCESS) return false;
    if (!TypeFits(v, type)) return false;
    std::memcpy(field, buffer, v.size);
    return true;
}

int32_t ElementAt(const BYTE* field, const StoredValue& v, size_t i) {
    if (v.element == 1) return field[i];
    int32_t value;
    std::memcpy(&value, field + i * 4, 4);
    return value;
}

// Values that would index past a table or run past their buffer take their defaults (element
// by element), so a damaged or hand-edited settings file cannot take the viewer out of bounds.
void RepairValue(CCurentSet& set, const CCurentSet& defaults, const StoredValue& v) {
    BYTE* field = FieldOf(set, v);
    const size_t count = v.size / v.element;
    for (size_t i = 0; i < count; ++i) {
        if (v.flags & kText) {
            field[(i + 1) * v.element - 1] = '\0';
            continue;
        }
        if (v.lo > v.hi) continue;
        const int32_t value = ElementAt(field, v, i);
        if (value < v.lo || value > v.hi || ((v.flags & kEven) && value % 2 != 0)) {
            std::memcpy(field + i * v.element, FieldOf(defaults, v) + i * v.element, v.element);
        }
    }
}

template <size_t N>
void Terminate(char (&text)[N]) {
    text[N - 1] = '\0';
}

void RepairCamRecords(CCurentSet& set) {
    for (int camera = 0; camera < kCameraCount; ++camera) {
        PtzCameraRecord record = ReadCamRecord(set, camera);
        if (record.model < 0 || record.model >= kPtzModelCount) record.model = 0;
        Terminate(record.description);
        for (auto& name : record.presetNames) Terminate(name);
        WriteCamRecord(set, camera, record);
    }
}

// The current directory with a separator after it, where pictures go until a folder is chosen.
void SetToCurrentDirectory(char (&path)[260]) {
    char dir[sizeof path];
    const char* base = ::getcwd(dir, sizeof dir - 1) != nullptr ? dir : ".";
    std::snprintf(path, sizeof path, "%s%s", base, base[std::strlen(base) - 1] == '/' ? "" : "/");
}

// The settings record's key path, from the string table.
const char* KeyPath() { return ViewerString(kStrRegistryPath); }

constexpr SkinMetrics kSkins[2] = {
    {kSkin1Palette, 640, 480, 20, 20},
    {kSkin2Palette, 640, 480, 20, 20},
};

constexpr int32_t kFrameWidth[kScaleLevelCount] = {720, 360, 180, 90, 45, 23};
constexpr int32_t kNtscHeight[kScaleLevelCount] = {486, 243, 122, 61, 31, 16};
constexpr int32_t kPalHeight[kScaleLevelCount] = {576, 288, 144, 72, 36, 18};
constexpr int32_t kQualityByLevel[kQualityLevelCount] = {50, 150, 200, 500, 700, 1000, 1000, 1000, 1000, 3000};
constexpr const char* kPtzModelNames[kPtzModelCount] = {"NOT SPECIFIED", "SONY EVI-G20", "SONY EVI-D30", "KALATEL",
                                                        "PHILIPS TC700"};

constexpr uint8_t kBlockSkipMasks[kQualityLevelCount][6] = {
    {0x00, 0x00, 0x00, 0xA8, 0x0A, 0xFC}, {0x00, 0x00, 0xA8, 0xAA, 0x8A, 0xFD}, {0x00, 0x00, 0xA8, 0xAA, 0xAA, 0xFD},
    {0x80, 0xAA, 0xAA, 0xAA, 0xEA, 0xFD}, {0x80, 0xAA, 0xAA, 0xAA, 0xFA, 0xFD}, {0x80, 0xAA, 0xAA, 0xAA, 0xFE, 0xFD},
    {0x80, 0xAA, 0xAA, 0xAA, 0xFF, 0xFD}, {0x81, 0xAA, 0xAA, 0xAA, 0xFF, 0xFD}, {0x83, 0xAA, 0xAA, 0xAA, 0xFF, 0xFD},
    {0xFF, 0xFF, 0xFF, 0xAB, 0xFF, 0xFF},
};
constexpr uint8_t kQualityLevelByScale[4] = {0, 6, 3, 1};  // per scale level, every camera

template <typename T, size_t N>
void Fill(T (&array)[N], T value) {
    std::fill(std::begin(array), std::end(array), value);
}

// The first-run value of every stored field (zero where the table gives none).
void SetFirstRunDefaults(CCurentSet& s) {
    for (int level = 0; level < 4; ++level) Fill(s.P_BL_SK_MASK_ARR[level], kQualityLevelByScale[level]);
    std::memcpy(s.BL_SK_MASK_ARR, kBlockSkipMasks, sizeof s.BL_SK_MASK_ARR);
    Fill(s.SCALE_LEVEL, 2);
    for (int position = 1; position <= kCameraCount; ++position) s.WINDOW_TO_CAM[position] = uint8_t(position - 1);
    s.NUM_OF_RAWS = 1;
    s.NUM_OF_COLUMNS = 2;
    Fill(s.PAL_NTSC_MASK, kNtsc);
    s.VISIBLE_CAMERAS = kCameraCount;
    Fill(s.CAMERA_MOTION_ACTIVE, 1);
    Fill(s.CAMERA_VIDEO_ACTIVE, 1);
    Fill(s.MOTION_THRESHOLD, 50);
    s.FOTO_SCALE_LEVEL = 1;
    for (int level = 0; level < 3; ++level) s.FOTO_QUALITY[level] = 2000;
    s.DURATION = 5;
    s.NUMCALLTRY = 2;
    SetToCurrentDirectory(s.CALLBACKPATH);
    SetToCurrentDirectory(s.PATH_JPG);
    for (int input = 0; input < kSensorCount; ++input) {
        std::snprintf(s.SENSORSTR[input], sizeof s.SENSORSTR[input], "Sensor #%d", input);
    }
    s.ENABLESENSORS = 255;
    s.RINGCOUNT = 2;
    Fill(s.CAMERASHOWN, 1);
    s.PSW_CHECK = 1;
    std::snprintf(s.TVS, sizeof s.TVS, "%s", "lumpy");
    s.ENABLE_AUTORESIZE = 1;
    s.WND_RECT = {0, 0, 640, 480};
    Fill(s.SENSOR_DELAY, 1);
    Fill(s.SENSOR_NUMIMAGES, 1);
    for (int camera = 0; camera < kCameraCount; ++camera) {
        PtzCameraRecord record;
        std::snprintf(record.description, sizeof record.description, "Cam %d", camera + 1);
        WriteCamRecord(s, camera, record);
    }
    s.SKIN = 1;
}

// Defaults for values missing from an existing key differ from the first run's in two places.
void SetMissingDefaults(CCurentSet& s) {
    s.DURATION = 2;
    s.NUMCALLTRY = 1;
}

}  // namespace

const SkinMetrics& SkinMetricsFor(int32_t skin) { return kSkins[skin == 1 ? 0 : 1]; }

PtzCameraRecord ReadCamRecord(const CCurentSet& set, int camera) {
    PtzCameraRecord record;
    std::memcpy(&record, set.CAM[camera], sizeof record);
    return record;
}

void WriteCamRecord(CCurentSet& set, int camera, const PtzCameraRecord& record) {
    std::memcpy(set.CAM[camera], &record, sizeof record);
}

CCurentSet::CCurentSet() {
    std::memcpy(frameWidth, kFrameWidth, sizeof frameWidth);
    std::memcpy(ntscHeight, kNtscHeight, sizeof ntscHeight);
    std::memcpy(palHeight, kPalHeight, sizeof palHeight);
    expectedVersion = 3148;
    std::snprintf(expectedVersionText, sizeof expectedVersionText, "%s", "MC3148\n\r");
    std::copy(std::begin(kPtzModelNames), std::end(kPtzModelNames), ptzModelNames);
    dateTimeCaption = "Date and Time";
    minWidth = 640;
    SetFirstRunDefaults(*this);
    std::copy(std::begin(kQualityByLevel), std::end(kQualityByLevel), IMAGE_QUALITY_ARR);
    Fill(appliedLevel, 2);
    std::copy(std::begin(SCALE_LEVEL), std::end(SCALE_LEVEL), loadedScaleLevel);
    ApplySkin();
}

bool CCurentSet::Load() {
    CCurentSet missing;
    SetMissingDefaults(missing);

    HKEY key = nullptr;
    const bool found = RegOpenKeyExA(HKEY_CURRENT_USER, KeyPath(), 0, KEY_ALL_ACCESS, &key) == ERROR_SUCCESS;
    const CCurentSet first_run;
    for (const StoredValue& v : kStoredValues) {
        if (!found) {
            if (!(v.flags & kNoFallback)) CopyValue(*this, first_run, v);
        } else if (!QueryValue(key, v, FieldOf(*this, v)) && !(v.flags & kNoFallback)) {
            CopyValue(*this, missing, v);
        }
        RepairValue(*this, missing, v);
    }
    if (found) RegCloseKey(key);
    RepairCamRecords(*this);

    // The quality table is the program's, whatever was stored.
    std::copy(std::begin(kQualityByLevel), std::end(kQualityByLevel), IMAGE_QUALITY_ARR);
    if (SKIN != 1) SKIN = 0;
    ApplySkin();
    Fill(detectedStandard, kNoCamera);
    std::copy(std::begin(SCALE_LEVEL), std::end(SCALE_LEVEL), loadedScaleLevel);
    Fill(appliedLevel, 2);
    return found;
}

bool CCurentSet::Save() const {
    RegistryBatch batch(HKEY_CURRENT_USER);
    HKEY key = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, KeyPath(), 0, "CCurentSet", REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                        &key, nullptr) != ERROR_SUCCESS) {
        return false;
    }
    for (const StoredValue& v : kStoredValues) {
        if ((v.flags & kReadOnly) || ((v.flags & kOnlyWithPassword) && PSW_CHECK == 0)) continue;
        // A single value's result says nothing yet; the batch's write below is what counts.
        RegSetValueExA(key, v.name, 0, v.type, FieldOf(*this, v), v.size);
    }
    RegCloseKey(key);
    return batch.Commit() == ERROR_SUCCESS;
}

void CCurentSet::SwitchSkin() {
    SKIN = SKIN == 1 ? 0 : 1;
    ApplySkin();
}

void CCurentSet::ApplySkin() {
    const SkinMetrics& m = SkinMetricsFor(SKIN);
    skinColors = m.colors;
    minWidth = m.minWidth;
    minHeight = m.minHeight;
    captionBarHeight = m.captionBarHeight;
    bottomBarHeight = m.bottomBarHeight;
}

}  // namespace quorvex::viewer

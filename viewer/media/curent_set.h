#pragma once
// The viewer's settings record. Field names are the registry value names, so a value is
// found in the code by the name an installer sees in the settings file. Stored fields keep
// the exact byte layout of their registry values; the run-time members below them are never
// stored.
//
// Construction does no I/O: it fills the fixed tables, the first-run defaults and the skin
// metrics, so a record made in a test or a tool is complete. The program calls Load once at
// start and Save at exit, and after every change the user applies (see SettingsSaver). The
// rest of the program reads and writes the fields directly. One thread (the GUI's) owns the
// record; Load and Save allocate only inside the registry layer.
#include <cstdint>

#include "platform/win_types.h"
#include "viewer/widgets/skin_palette.h"

namespace quorvex::viewer {

constexpr int kCameraCount = 6;
constexpr int kSensorCount = 8;
constexpr int kRelayCount = 4;
constexpr int kScaleLevelCount = 6;
constexpr int kQualityLevelCount = 10;
constexpr int kCamRecordBytes = 308;

// Video standard codes per camera.
constexpr int32_t kNoCamera = 0;
constexpr int32_t kPal = 2;
constexpr int32_t kNtsc = 4;

// Window metrics and colours of one skin.
struct SkinMetrics {
    SkinPalette colors;            // the skin art paints with these
    int32_t minWidth = 0;  // main-window client, pixels
    int32_t minHeight = 0;
    int32_t captionBarHeight = 0;  // camera window bars
    int32_t bottomBarHeight = 0;
};

// The metrics of a SKIN value: 1 is the first skin, anything else the second.
const SkinMetrics& SkinMetricsFor(int32_t skin);

// One PTZ camera record of CAM, little-endian, 308 bytes (copy it in and out with memcpy).
struct PtzCameraRecord {
    int32_t model = 0;         // index into ptzModelNames
    uint8_t address = 1;       // VISCA and PHILIPS camera address, 1..6
    uint8_t kalatelUnits = 0;  // KALATEL identifier digits
    uint8_t kalatelTens = 0;
    uint8_t kalatelHundreds = 0;
    char description[20]{};  // camera name, zero-terminated
    int32_t autoFocus = 1;
    int32_t focus = 0;
    int32_t pan = 128;
    int32_t tilt = 128;
    int32_t zoom = 0;
    int32_t holdToMove = 1;
    char presetNames[10][20]{};     // "" = free
    int32_t presetPositions[10]{};  // pan * 65536 + tilt * 256 + zoom
    uint8_t presetNumbers[10]{};    // camera-side preset numbers
    uint8_t padding[2]{};
    int32_t reserved = 0;
};
static_assert(sizeof(PtzCameraRecord) == kCamRecordBytes);

constexpr int kPtzModelCount = 5;

struct CCurentSet {
    CCurentSet();

    // Start-up load: reads every stored value (first-run defaults when the key is missing,
    // per-value defaults for values that are absent, longer than their field or of the wrong
    // kind), then repairs values that would index past a table or run past their buffer, resets
    // the quality table, settles the skin, keeps the loaded scale levels and marks every
    // applied level 2. Returns false when the key did not exist (first run).
    bool Load();

    // Writes every stored value but UPDATE (TVS only while PSW_CHECK is set) in one atomic
    // registry write. Returns false when it could not be stored; the stored file is then as
    // it was.
    bool Save() const;

    // Alt+S: the other skin, and its metrics.
    void SwitchSkin();
    // Sets the skin metrics of the current SKIN.
    void ApplySkin();

    // ---- stored values, in the order saving writes them ----
    int8_t BCS_SET[kCameraCount][3]{};            // brightness, contrast, saturation
    int32_t PASSIVE_CAMS[kCameraCount]{};
    int32_t IMAGE_QUALITY_ARR[20]{};
    uint8_t P_BL_SK_MASK_ARR[4][kCameraCount]{};  // [level][camera] = quality level 0..9
    uint8_t BL_SK_MASK_ARR[kQualityLevelCount][6]{};
    int32_t SCALE_LEVEL[kCameraCount]{};
    uint8_t CYCLE_PRIORITY[kCameraCount]{};
    uint8_t SENSORS_MASK[kCameraCount]{};
    uint8_t WINDOW_TO_CAM[7]{};
    uint8_t NUM_OF_RAWS = 0;
    uint8_t NUM_OF_COLUMNS = 0;
    int32_t PAL_NTSC_MASK[kCameraCount]{};
    int32_t VISIBLE_CAMERAS = 0;
    int32_t CAMERA_MOTION_ACTIVE[kCameraCount]{};
    int32_t CAMERA_VIDEO_ACTIVE[kCameraCount]{};
    int32_t MOTION_THRESHOLD[kCameraCount]{};
    win::RECT IM_RECT[7]{};
    int32_t FOTO_SCALE_LEVEL = 0;
    int32_t FOTO_QUALITY[4]{};
    int32_t BEEP = 0;
    int32_t TOGGLE = 0;
    int32_t DURATION = 0;
    int32_t NUMCALLTRY = 0;
    char CALLBACKPATH[260]{};
    char TELNUMBER[4][50]{};
    int32_t SAVEJPGENABLE[kCameraCount]{};
    int32_t SAVEAVIENABLE[kCameraCount]{};
    char PATH_JPG[260]{};
    int32_t ALARMONSENSOR[kSensorCount]{};
    int32_t TIMEOUTALARMSINDEX[kRelayCount]{};
    int32_t CAMCHECK[kSensorCount]{};
    int32_t DEFSTATESENSORS = 0;
    char SENSORSTR[kSensorCount][32]{};
    int32_t ENABLESENSORS = 0;
    int32_t RINGCOUNT = 0;
    int32_t CAMERASHOWN[kCameraCount]{};
    int32_t PSW_CHECK = 0;
    char TVS[40]{};
    int32_t ENABLE_AUTORESIZE = 0;
    win::RECT WND_RECT{};
    int32_t SENSOR_DELAY[kSensorCount]{};
    int32_t SENSOR_NUMIMAGES[kSensorCount]{};
    int32_t PSPAGE = 0;
    int32_t ISZOOMED = 0;
    int32_t DOWNLOADONBK = 0;
    int32_t SAVESNAPSHOTSINAVI = 0;
    uint8_t CAM[kCameraCount][kCamRecordBytes]{};  // PTZ camera records
    int32_t PTZACTIVECAM = 0;
    int32_t DEBUG = 0;
    int32_t SKIN = 0;
    int32_t UPDATE = 0;  // written by the control library; read only here

    // ---- run-time members (never stored) ----
    int32_t detectedStandard[kCameraCount]{};  // from the camera search: kNoCamera, kPal, kNtsc
    int32_t appliedLevel[kCameraCount]{};      // scale level last sent to the unit
    int32_t displayedLevel[kCameraCount]{};    // scale level of the picture being shown
    int32_t loadedScaleLevel[kCameraCount]{};  // SCALE_LEVEL as loaded at start

    // Fixed tables.
    int32_t frameWidth[kScaleLevelCount]{};
    int32_t ntscHeight[kScaleLevelCount]{};
    int32_t palHeight[kScaleLevelCount]{};
    int32_t expectedVersion = 0;           // 3148
    char expectedVersionText[16]{};        // "MC3148\n\r"
    const char* ptzModelNames[5]{};
    const char* dateTimeCaption = nullptr;  // "Date and Time"
    int32_t minWidth = 0;                   // minimum main-window client width, 640

    // Skin metrics of the current SKIN (ApplySkin).
    SkinPalette skinColors;
    int32_t minHeight = 0;
    int32_t captionBarHeight = 0;
    int32_t bottomBarHeight = 0;
};

// Copies of one camera's CAM record.
PtzCameraRecord ReadCamRecord(const CCurentSet& set, int camera);
void WriteCamRecord(CCurentSet& set, int camera, const PtzCameraRecord& record);

}  // namespace quorvex::viewer

#pragma once
// The viewer's settings record. Field names are the registry value names, so a value is
// found in the code by the name an installer sees in the settings file. Stored fields keep
// the exact byte layout of their registry values; the run-time members below them are never
// stored.
#include <cstdint>

#include "platform/win_types.h"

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

struct CCurentSet {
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
};

}  // namespace quorvex::viewer

#pragma once
// The control's persistent settings under HKEY_CURRENT_USER\software\Brennic\Quorvex (the
// viewer keeps its own values under the same key). Load() reads every value, a missing key or
// value (or one of the wrong size) keeps its default; Save() writes back the four values the
// control owns: UPDATE, FMODEMCONNECT, COMPORTSPEED and COMPORT.
#include <array>
#include <cstdint>
#include <string>

namespace quorvex::control {

constexpr const char* kSettingsKey = "software\\Brennic\\Quorvex";
constexpr int kSettingsCameras = 6;
constexpr size_t kPathJpgChars = 260;
constexpr size_t kPasswordChars = 40;

// The microcode version this release expects, and its text.
constexpr int32_t kExpectedMicrocodeVersion = 3148;
constexpr const char* kExpectedMicrocodeText = "MC3148\n\r";

struct ControlSettings {
    using CameraValues = std::array<int32_t, kSettingsCameras>;

    std::array<uint8_t, 18> bcs_set{};                 // BCS_SET: brightness, contrast, saturation x 6
    std::array<int32_t, 20> image_quality{};           // IMAGE_QUALITY_ARR
    std::array<uint8_t, 24> p_bl_sk_mask{};            // P_BL_SK_MASK_ARR
    std::array<uint8_t, 60> bl_sk_mask{};              // BL_SK_MASK_ARR
    CameraValues scale_level{2, 2, 2, 2, 2, 2};        // SCALE_LEVEL
    int32_t com_port = 1;                              // COMPORT
    CameraValues camera_motion_active{1, 1, 1, 1, 1, 1};  // CAMERA_MOTION_ACTIVE
    CameraValues camera_video_active{1, 1, 1, 1, 1, 1};   // CAMERA_VIDEO_ACTIVE
    CameraValues motion_threshold{50, 50, 50, 50, 50, 50};  // MOTION_THRESHOLD
    std::string path_jpg;                              // PATH_JPG
    CameraValues save_avi_enable{};                    // SAVEAVIENABLE
    CameraValues save_jpg_enable{};                    // SAVEJPGENABLE
    int32_t com_port_speed = 115200;                   // COMPORTSPEED
    int32_t update = 0;                                // UPDATE
    int32_t psw_check = 1;                             // PSW_CHECK
    std::string password = "lumpy";                    // TVS
    int32_t save_snapshots_in_avi = 0;                 // SAVESNAPSHOTSINAVI
    int32_t modem_connect = 1;                         // FMODEMCONNECT

    ControlSettings();  // the defaults (PATH_JPG: the current directory and a separator)

    void Load();
    // False when the key cannot be created or a value cannot be written.
    bool Save() const;
};

// The first ten entries of IMAGE_QUALITY_ARR, set after every load.
constexpr std::array<int32_t, 10> kQualityByLevel{50, 150, 200, 500, 700, 1000, 1000, 1000, 1000, 3000};

}  // namespace quorvex::control

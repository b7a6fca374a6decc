#pragma once
// Everything the simulated unit remembers between requests. The command handlers change it;
// the unit's stream and its timed events read it.
#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tools/quorvex-sim/camera_frame_source.h"
#include "tools/quorvex-sim/ptz_camera.h"
#include "tools/quorvex-sim/sensor_bank.h"
#include "tools/quorvex-sim/snapshot_memory.h"
#include "tools/quorvex-sim/unit_clock.h"

namespace quorvex::sim {

constexpr int kCameraCount = 6;
// The first microcode version that checks the password with the framed request; older units
// take the raw exchange (and the raw microcode page writes).
constexpr uint32_t kFirstFramedPasswordVersion = 3142;
// A cycle priority that leaves the camera out of the tour.
constexpr uint8_t kNotInCycle = 255;

// I2C devices on the unit's bus.
constexpr uint8_t kEepromAddress = 0xA0;
constexpr uint8_t kKs0127Address = 0xD8;
constexpr uint8_t kSaa7113Address = 0x4A;
constexpr size_t kUserMemoryBytes = 96;  // DS1306 user memory
constexpr size_t kMicrocodeBytes = 65536;
constexpr size_t kMicrocodePageBytes = 128;

struct CameraState {
    PictureSettings picture;            // standard 0 when no camera is connected
    uint8_t cycle_priority = 0;         // kNotInCycle: not toured
    uint8_t motion_threshold = 50;
};

struct ModemSettings {
    bool stored = false;
    uint8_t settings = 0x33;  // speed code in the high nibble, bit 0 CR, bit 1 LF
    std::string init;         // 1 to 40 characters
};

struct CallbackSettings {
    uint8_t attempts = 1;
    uint8_t pause = 5;
    bool stored = false;      // a number was set
    std::string dial;         // "ATD", T or P, the number
};

struct UnitState {
    using Clock = std::chrono::steady_clock;

    uint32_t version = 3148;  // microcode version, four digits
    std::string version_text;  // answered to the version probe instead of "MC<version>\n\r"
    std::string password = "lumpy";
    uint32_t baud = 115200;

    uint8_t relays = 0;  // bits 0..3
    std::array<Clock::time_point, kRelayCount> relay_off_at{};  // zero: no time-out running
    SensorBank sensors;

    std::array<CameraState, kCameraCount> cameras{};
    bool touring = true;     // the cameras take turns; else only fixed_camera streams
    int fixed_camera = 0;
    bool suspended = false;  // video mode stays on, no pictures go out
    bool motion_detection = false;

    UnitClock clock;
    ModemSettings modem;
    CallbackSettings callback;
    uint8_t ring_count = 2;

    SnapshotMemory memory;
    uint32_t downloads = 0;      // snapshot download requests accepted so far
    uint32_t lose_download = 0;  // the one (1-based) whose picture is lost; 0: none
    uint32_t refuse_pages = 0;   // microcode page writes still to refuse

    std::map<uint8_t, std::array<uint8_t, 256>> i2c;  // by device address
    std::array<uint8_t, kUserMemoryBytes> user_memory{};
    std::vector<uint8_t> microcode = std::vector<uint8_t>(kMicrocodeBytes, 0xFF);
    // VISCA cameras chained on the PTZ line, answering the address-set broadcast; -1: the
    // line only echoes. A late line delivers answers one byte late.
    int ptz_visca_cameras = -1;
    bool ptz_answer_late = false;
    // Pan/tilt/zoom cameras on the inputs that have one; they listen to the PTZ line.
    std::array<std::optional<PtzCamera>, kCameraCount> ptz_cameras;

    bool HasCamera(int camera) const {
        return camera >= 0 && camera < kCameraCount && cameras[size_t(camera)].picture.standard != kNoCamera;
    }
    // Each pan/tilt/zoom camera's picture shows where it looks at now.
    void FollowPtzCameras(Clock::time_point now);
    // Low 16 bits of the sum of the microcode image.
    uint16_t MicrocodeChecksum() const;
    // The version the microcode image carries as its text "MC" and four digits; 0 when none.
    uint32_t MicrocodeVersion() const;
};

// The I2C devices with their power-on contents.
std::map<uint8_t, std::array<uint8_t, 256>> InitialI2cCells();

}  // namespace quorvex::sim

#pragma once
// A pan/tilt/zoom camera on the unit's PTZ line (--ptz-camera). It reads every byte the
// pass-through carries, picks out the packets of its own protocol addressed to it (through the
// same packet rows the viewer builds them from) and moves: a VISCA camera goes straight to the
// absolute positions sent, read back through its model's scaling; a KALATEL or PHILIPS camera
// turns, zooms and focuses at a fixed speed from a start until its stop (a PHILIPS packet says
// everything the camera does, so each one replaces what ran before). Presets are kept in the
// camera under their camera-side numbers. Time comes in with every call; no I/O, no threads.
#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "tools/quorvex-sim/encoder/scene.h"
#include "viewer/widgets/ptz/ptz_layouts.h"

namespace quorvex::sim {

struct PtzCameraSetup {
    int camera = 0;  // the unit's input, 0..5
    viewer::ptz::Model model = viewer::ptz::Model::kEviD30;
    viewer::ptz::CameraAddress address;  // the address, or the KALATEL identifier's digits
};

class PtzCamera {
public:
    using Clock = std::chrono::steady_clock;
    // Positions per second of a held move, zoom or focus: the whole range in four seconds.
    static constexpr double kSpeed = 64;

    explicit PtzCamera(const PtzCameraSetup& setup);

    // Bytes from the line: any number of packets, parts of them, or other cameras' bytes.
    // Returns how many packets for this camera were acted on.
    int Receive(std::span<const uint8_t> bytes, Clock::time_point now);
    // Where the camera looks at now; held moves run on until their stop or the end of the range.
    encoder::CameraView ViewAt(Clock::time_point now);
    bool Moving() const;
    const PtzCameraSetup& Setup() const { return setup_; }
    // "KALATEL 123", "SONY EVI-D30 at 1": for the log.
    std::string Name() const;

private:
    enum Axis { kPan, kTilt, kZoom, kFocus, kAxes };

    void Act(const viewer::ptz::ParsedPacket& p);
    bool ForMe(const viewer::ptz::CameraAddress& to) const;
    void Advance(Clock::time_point now);
    encoder::CameraView View() const;
    void Jump(const encoder::CameraView& view);

    PtzCameraSetup setup_;
    viewer::ptz::Protocol protocol_;
    std::array<double, kAxes> position_{128, 128, 0, 0};
    std::array<int, kAxes> rate_{};  // -1, 0 or +1 times kSpeed
    bool auto_focus_ = true;
    Clock::time_point moved_at_{};
    std::vector<uint8_t> pending_;   // bytes that may still begin one of its packets
    std::map<int, encoder::CameraView> presets_;
};

}  // namespace quorvex::sim

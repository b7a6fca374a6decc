#pragma once
// Press-and-hold control of the hold-to-move models: pressing a region starts its motion,
// releasing stops it, and dragging the pressed pointer into another arrow region stops the
// old direction before starting the new one. Every start is paired with exactly one stop.
#include <optional>

#include "viewer/widgets/ptz/ptz_protocols.h"

namespace quorvex::viewer::ptz {

// What is under the pointer: one of the eight arrow regions or one of the four buttons.
struct Region {
    enum Kind { kArrow, kZoomIn, kZoomOut, kFocusPlus, kFocusMinus } kind = kArrow;
    Direction direction = Direction::kLeft;  // for kArrow

    static Region Arrow(Direction d) { return {kArrow, d}; }
    bool operator==(const Region&) const = default;
};

class HoldToMove {
public:
    // Pointer pressed on a region (nullopt: outside every region). A press while another is
    // still held first stops the held one.
    Packets Press(const PtzCameraRecord& record, std::optional<Region> region);
    // The pressed pointer moved. Only a move into another arrow region while an arrow is held
    // changes anything; outside the regions the motion goes on until the release.
    Packets Drag(const PtzCameraRecord& record, std::optional<Region> region);
    // Pointer released: stops whatever was started.
    Packets Release(const PtzCameraRecord& record);

    std::optional<Region> Held() const { return held_; }

private:
    static Packets Command(const PtzCameraRecord& record, const Region& region, bool start);
    std::optional<Region> held_;
};

}  // namespace quorvex::viewer::ptz

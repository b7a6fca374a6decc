/*
 * Turns pointer presses, drags and releases on the pad into start and stop packets. Command maps a
 * region to a move, zoom or focus step, and held_ remembers the started region so Release can send
 * its stop. Press and Drag both send the held region's stop before the new start.
 */
#include "viewer/widgets/ptz/ptz_hold.h"

namespace quorvex::viewer::ptz {

namespace {

void Append(Packets& to, Packets from) {
    for (Packet& p : from) to.push_back(std::move(p));
}

}  // namespace

Packets HoldToMove::Command(const PtzCameraRecord& record, const Region& region, bool start) {
    switch (region.kind) {
        case Region::kArrow: return Move(record, region.direction, start);
        case Region::kZoomIn: return ZoomStep(record, start ? Step::kPlusStart : Step::kPlusStop);
        case Region::kZoomOut: return ZoomStep(record, start ? Step::kMinusStart : Step::kMinusStop);
        case Region::kFocusPlus: return FocusStep(record, start ? Step::kPlusStart : Step::kPlusStop);
        case Region::kFocusMinus: return FocusStep(record, start ? Step::kMinusStart : Step::kMinusStop);
    }
    return {};
}

// Releasing first means a press with no release before it still sends the old stop ahead of the
// new start. A press outside every region sends only that stop.
Packets HoldToMove::Press(const PtzCameraRecord& record, std::optional<Region> region) {
    Packets out = Release(record);
    if (!region) return out;
    held_ = region;
    Append(out, Command(record, *region, true));
    return out;
}

Packets HoldToMove::Drag(const PtzCameraRecord& record, std::optional<Region> region) {
    if (!held_ || held_->kind != Region::kArrow || !region || region->kind != Region::kArrow || *region == *held_)
        return {};
    Packets out = Release(record);
    held_ = region;
    Append(out, Command(record, *region, true));
    return out;
}

// held_ is cleared here, so a second Release returns no packets and each start is stopped once.
Packets HoldToMove::Release(const PtzCameraRecord& record) {
    if (!held_) return {};
    const Region was = *held_;
    held_.reset();
    return Command(record, was, false);
}

}  // namespace quorvex::viewer::ptz

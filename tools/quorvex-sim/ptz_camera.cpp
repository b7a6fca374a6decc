/*
 * Simulates a pan/tilt/zoom camera from the bytes on its line. Receive advances the camera to the
 * time given, buffers the bytes, finds packets of its protocol with FindPacket, and passes each
 * packet addressed to it to Act. State is a position per axis, clamped to 0..255, and a rate of
 * -1, 0 or +1. Advance integrates rate × kSpeed over the time since moved_at_, so every call that
 * reads or changes motion first advances to its own time. Presets hold a rounded view, and Jump
 * restores one and stops all motion.
 */
#include "tools/quorvex-sim/ptz_camera.h"

#include <algorithm>
#include <cmath>

namespace quorvex::sim {

namespace ptz = viewer::ptz;
using ptz::Op;

namespace {

// Pan and tilt rates of each direction (a higher tilt looks up).
constexpr int kDirectionRates[ptz::kDirectionCount][2] = {{-1, 0}, {1, 0},  {0, 1},   {0, -1},
                                                          {-1, 1}, {1, 1}, {-1, -1}, {1, -1}};

// Steps: argument 0 is zoom in and focus plus, 1 zoom out and focus minus.
int StepRate(int argument) { return argument == 0 ? 1 : -1; }

// Indexed by the model's value; Name clamps the index to 0..4.
constexpr const char* kModelNames[] = {"none", "SONY EVI-G20", "SONY EVI-D30", "KALATEL", "PHILIPS TC700"};

}  // namespace

// A model with no known protocol is treated as VISCA.
PtzCamera::PtzCamera(const PtzCameraSetup& setup)
    : setup_(setup), protocol_(ptz::ProtocolOf(setup.model).value_or(ptz::Protocol::kVisca)) {}

std::string PtzCamera::Name() const {
    const ptz::CameraAddress& a = setup_.address;
    std::string name = kModelNames[std::clamp(int(setup_.model), 0, 4)];
    if (protocol_ == ptz::Protocol::kKalatel)
        return name + " " + char('0' + a.hundreds) + char('0' + a.tens) + char('0' + a.units);
    return name + " at " + std::to_string(a.address);
}

// KALATEL cameras match on all three identifier digits; the other protocols match on the single
// address.
bool PtzCamera::ForMe(const ptz::CameraAddress& to) const {
    if (protocol_ == ptz::Protocol::kKalatel)
        return to.hundreds == setup_.address.hundreds && to.tens == setup_.address.tens &&
               to.units == setup_.address.units;
    return to.address == setup_.address.address;
}

int PtzCamera::Receive(std::span<const uint8_t> bytes, Clock::time_point now) {
    // Held moves are counted up to the arrival of these bytes before any new packet can change the
    // rates.
    Advance(now);
    pending_.insert(pending_.end(), bytes.begin(), bytes.end());
    int acted = 0;
    while (const auto found = ptz::FindPacket(protocol_, pending_)) {
        // The packet is removed together with any bytes FindPacket skipped before it.
        pending_.erase(pending_.begin(), pending_.begin() + ptrdiff_t(found->offset + found->size));
        // The broadcast is for every camera on the chain; it only numbers them.
        if (found->packet.op == Op::kAddressSet || !ForMe(found->packet.to)) continue;
        Act(found->packet);
        ++acted;
    }
    // What is left can only matter as the beginning of a packet still on its way.
    const size_t keep = ptz::LongestPacket(protocol_) - 1;
    // Keeps at most the longest packet's length minus one; for a 7-byte longest packet, 6 bytes
    // stay. More than that could never be the start of a packet that is not yet complete.
    if (pending_.size() > keep) pending_.erase(pending_.begin(), pending_.end() - ptrdiff_t(keep));
    return acted;
}

void PtzCamera::Act(const ptz::ParsedPacket& p) {
    const ptz::ViscaScaling& scaling = ptz::ViscaScalingOf(setup_.model);
    const bool philips = protocol_ == ptz::Protocol::kTc700;
    // A PHILIPS packet says all the camera should do: what it does not name stops.
    if (philips && p.op != Op::kPresetSave) rate_.fill(0);
    switch (p.op) {
        case Op::kPanTilt:
            position_[kPan] = scaling.pan.Position(p.values[0]);
            position_[kTilt] = scaling.tilt.Position(p.values[1]);
            break;
        case Op::kZoomDirect: position_[kZoom] = scaling.zoom.Position(p.values[0]); break;
        case Op::kFocusDirect: position_[kFocus] = scaling.focus.Position(p.values[0]); break;
        case Op::kFocusAuto:
        case Op::kAutoFocus: auto_focus_ = true; break;
        case Op::kFocusManual: auto_focus_ = false; break;
        case Op::kMoveStart: {
            // The direction is clamped into the table, so an out-of-range argument takes the first
            // or last direction.
            const int* rates = kDirectionRates[std::clamp(p.argument, 0, ptz::kDirectionCount - 1)];
            // KALATEL moves one axis per packet; a diagonal is two packets.
            if (rates[0] != 0 || philips) rate_[kPan] = rates[0];
            if (rates[1] != 0 || philips) rate_[kTilt] = rates[1];
            break;
        }
        // A stop names a direction: one with a pan component stops pan, and a purely up or down
        // direction stops tilt.
        case Op::kMoveStop: rate_[kDirectionRates[p.argument][0] != 0 ? kPan : kTilt] = 0; break;
        case Op::kZoomStart: rate_[kZoom] = StepRate(p.argument); break;
        case Op::kZoomStop: rate_[kZoom] = 0; break;
        case Op::kFocusStart:
            rate_[kFocus] = StepRate(p.argument);
            auto_focus_ = false;
            break;
        case Op::kFocusStop: rate_[kFocus] = 0; break;
        case Op::kStop: break;
        // Stores the current rounded view under the packet's number, replacing any earlier preset
        // with that number.
        case Op::kPresetSave: presets_[p.values[0]] = View(); break;
        case Op::kPresetGo:
            // A preset that was never saved is ignored.
            if (const auto it = presets_.find(p.values[0]); it != presets_.end()) Jump(it->second);
            break;
        case Op::kAddressSet: break;
    }
}

// Moves instantly and stops every held move, so nothing keeps running after a preset is recalled.
void PtzCamera::Jump(const encoder::CameraView& view) {
    rate_.fill(0);
    position_ = {double(view.pan), double(view.tilt), double(view.zoom), double(view.focus)};
    auto_focus_ = view.auto_focus;
}

void PtzCamera::Advance(Clock::time_point now) {
    // A default moved_at_ means the camera has never advanced, so the first call only sets the
    // time. A time earlier than moved_at_ is ignored, so positions never run backwards. Example: a
    // rate of +1 held for 0.5 s moves 64 × 0.5 = 32 positions.
    if (moved_at_ != Clock::time_point{} && now > moved_at_) {
        const double seconds = std::chrono::duration<double>(now - moved_at_).count();
        for (int a = 0; a < kAxes; ++a) position_[a] = std::clamp(position_[a] + rate_[a] * kSpeed * seconds, 0.0, 255.0);
    }
    if (now > moved_at_) moved_at_ = now;
}

bool PtzCamera::Moving() const {
    return std::ranges::any_of(rate_, [](int r) { return r != 0; });
}

encoder::CameraView PtzCamera::View() const {
    // lround rounds halves away from zero.
    const auto round = [](double v) { return int(std::lround(v)); };
    return {round(position_[kPan]), round(position_[kTilt]), round(position_[kZoom]), round(position_[kFocus]), auto_focus_};
}

encoder::CameraView PtzCamera::ViewAt(Clock::time_point now) {
    Advance(now);
    return View();
}

}  // namespace quorvex::sim

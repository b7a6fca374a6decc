/*
 * Maps the spatial field's pixels to pan and tilt positions 0..255, with tilt growing upward. It
 * draws the camera's view back as a rectangle that narrows as zoom rises. TurnTo and Wheel turn
 * clicks and wheel notches into GoTo or ZoomTo packets, but only for a usable model and a real
 * change. Text helpers format the position and the addressee.
 */
#include "viewer/widgets/ptz/ptz_pages.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace quorvex::viewer::ptz {

namespace {

// Position 0..255 of a pixel along an edge of extent pixels.
int Along(int pixel, int extent) { return int(std::lround(std::clamp(pixel, 0, extent - 1) * 255.0 / (extent - 1))); }

}  // namespace

// A minimum of 2 keeps extent - 1 in Along and ViewRect from being zero.
SpatialField::SpatialField(int width, int height) : width_(std::max(width, 2)), height_(std::max(height, 2)) {}

int SpatialField::PanAt(int x) const { return Along(x, width_); }
// The top row (y = 0) is tilt 255.
int SpatialField::TiltAt(int y) const { return 255 - Along(y, height_); }

FieldRect SpatialField::ViewRect(const PtzCameraRecord& r) const {
    // Magnification rises linearly from 1 at zoom 0 to kMostMagnified at zoom 255. The rectangle's
    // width and height are the widest spans divided by it, converted to pixels.
    const double magnified = 1 + (kMostMagnified - 1) * std::clamp(r.zoom, 0, 255) / 255.0;
    const double per_pan = (width_ - 1) / 255.0, per_tilt = (height_ - 1) / 255.0;
    const double w = kWidestSpanPan / magnified * per_pan, h = kWidestSpanTilt / magnified * per_tilt;
    const double cx = std::clamp(r.pan, 0, 255) * per_pan, cy = (255 - std::clamp(r.tilt, 0, 255)) * per_tilt;
    return {cx - w / 2, cy - h / 2, w, h};
}

Packets SpatialField::TurnTo(PtzCameraRecord& record, int pan, int tilt) {
    if (!Usable(ModelOf(record)) || (pan == record.pan && tilt == record.tilt)) return {};
    return GoTo(record, pan, tilt);
}

Packets SpatialField::Wheel(PtzCameraRecord& record, int notches) {
    // The clamp runs before the comparison, so scrolling further at zoom 0 or 255 sends nothing.
    const int zoom = std::clamp(record.zoom + notches * kZoomPerNotch, 0, 255);
    if (!Usable(ModelOf(record)) || zoom == record.zoom) return {};
    return ZoomTo(record, zoom);
}

std::string PositionText(const PtzCameraRecord& r) {
    char text[32];
    std::snprintf(text, sizeof text, "P%d T%d Z%d", int(r.pan), int(r.tilt), int(r.zoom));
    return text;
}

bool HeldControlsUsable(Model model) { return HoldsToMove(model); }
bool HasAutoFocus(Model model) { return IsVisca(model) || model == Model::kKalatel; }

// A KALATEL camera shows its three digits, for example "ID 012". Every model other than kNone and
// KALATEL shows "Address n".
std::string IdentifierText(const PtzCameraRecord& r) {
    switch (ModelOf(r)) {
        case Model::kNone: return {};
        case Model::kKalatel: {
            const char id[] = {char('0' + r.kalatelHundreds), char('0' + r.kalatelTens), char('0' + r.kalatelUnits), 0};
            return std::string("ID ") + id;
        }
        default: return "Address " + std::to_string(r.address);
    }
}

}  // namespace quorvex::viewer::ptz

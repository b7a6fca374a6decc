#pragma once
// The rules behind the PTZ panel's second and fourth pages, without widgets.
//
// Spatial window: a picture of the whole reachable field of a VISCA camera, pan 0..255 from
// left to right and tilt 0..255 from bottom to top (as on the pad), with the current view as a
// rectangle that shrinks as the camera zooms in. A press or drag at a point turns the camera
// there, the wheel zooms, "default state" centres it. Cameras without absolute positions
// cannot use it.
//
// Held controls: the zoom, focus and auto focus controls of the cameras that move while a
// button is held, and how their identifier reads.
//
// Plain values and functions; the packets come from the protocol core.
#include <string>

#include "viewer/media/curent_set.h"
#include "viewer/widgets/ptz/ptz_protocols.h"

namespace quorvex::viewer::ptz {

struct FieldRect {
    double x = 0, y = 0, width = 0, height = 0;
    bool operator==(const FieldRect&) const = default;
};

class SpatialField {
public:
    // Positions the view spans across and down at zoom 0; zoom 255 magnifies 4 times.
    static constexpr double kWidestSpanPan = 64, kWidestSpanTilt = 48, kMostMagnified = 4;
    // Zoom positions per wheel notch.
    static constexpr int kZoomPerNotch = 16;

    // A field drawn width x height pixels (at least 2 x 2).
    SpatialField(int width, int height);

    static bool Usable(Model model) { return IsVisca(model); }

    // The pan and tilt a point of the field stands for (points outside are clamped).
    int PanAt(int x) const;
    int TiltAt(int y) const;
    // Where the camera's view lies in the field, in pixels (it may reach past the edges).
    FieldRect ViewRect(const PtzCameraRecord& record) const;

    // A press or drag at a point: the go-to for it, or nothing when the camera already looks
    // there or cannot take positions.
    static Packets TurnTo(PtzCameraRecord& record, int pan, int tilt);
    Packets PressAt(PtzCameraRecord& record, int x, int y) const { return TurnTo(record, PanAt(x), TiltAt(y)); }
    // Wheel notches (positive: away from the user, zoom in).
    static Packets Wheel(PtzCameraRecord& record, int notches);
    // "Set Pan/Tilt to default state".
    static Packets Centre(PtzCameraRecord& record) { return TurnTo(record, 128, 128); }

private:
    int width_, height_;
};

// The camera's position as the page shows it: "P128 T128 Z0".
std::string PositionText(const PtzCameraRecord& record);

// Held controls: usable for the cameras that move while held; auto focus only where the
// camera has a command for it.
bool HeldControlsUsable(Model model);
bool HasAutoFocus(Model model);
// "ID 123" for KALATEL, "Address 1" for PHILIPS and VISCA, "" for no model.
std::string IdentifierText(const PtzCameraRecord& record);

}  // namespace quorvex::viewer::ptz

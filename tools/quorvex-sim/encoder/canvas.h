#pragma once
// A small painter for the synthetic scenes: shapes in a fixed virtual frame (the full camera
// frame, 720 pixels wide), rasterised at any output size with supersampling for small ones.
// A view (a turned or zoomed camera) maps the shapes' world coordinates onto that frame.
#include <cstdint>
#include <string_view>
#include <vector>

#include "tools/quorvex-sim/encoder/rgb_picture.h"

namespace quorvex::encoder {

struct Colour {
    uint8_t r, g, b;
};

class Canvas {
public:
    Canvas(int width, int height, double virtual_width, double virtual_height);

    // From now on, world point (centre_x, centre_y) lands in the middle of the frame and world
    // lengths are multiplied by scale. ClearView returns to world = frame.
    void SetView(double centre_x, double centre_y, double scale);
    void ClearView() { view_ = false; }

    void FillRect(double x0, double y0, double x1, double y1, Colour c);
    void FillCircle(double cx, double cy, double radius, Colour c);
    // A line of the given thickness with round ends.
    void FillCapsule(double x0, double y0, double x1, double y1, double thickness, Colour c);
    // Rows y0..y1, colours blended from top to bottom.
    void VerticalGradient(double y0, double y1, Colour top, Colour bottom);
    // Seven-segment characters: digits, space, ':' and the letters A C E F L n P S T t Z.
    // Returns the x where the next character would start.
    double DrawText(std::string_view text, double x, double y, double height, Colour c);

    RgbPicture Resolve() const;

private:
    double DrawChar(char ch, double x, double y, double height, Colour c);
    // Sample bounds of a virtual rectangle, clipped.
    void SampleSpan(double v0, double v1, double scale, int limit, int& first, int& last) const;
    double X(double x) const { return view_ ? (x - view_x_) * view_scale_ + virtual_width_ / 2 : x; }
    double Y(double y) const { return view_ ? (y - view_y_) * view_scale_ + virtual_height_ / 2 : y; }
    double Length(double l) const { return view_ ? l * view_scale_ : l; }

    int width_, height_, ss_;
    int sw_, sh_;            // sample grid
    double sx_, sy_;         // samples per virtual unit
    std::vector<Colour> samples_;
    double virtual_width_, virtual_height_;
    bool view_ = false;  // without one, coordinates pass untouched (bit-exact unturned scenes)
    double view_x_ = 0, view_y_ = 0, view_scale_ = 1;
};

}  // namespace quorvex::encoder

#pragma once
// A small painter for the synthetic scenes: shapes in a fixed virtual frame (the full camera
// frame, 720 pixels wide), rasterised at any output size with supersampling for small ones.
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

    void FillRect(double x0, double y0, double x1, double y1, Colour c);
    void FillCircle(double cx, double cy, double radius, Colour c);
    // A line of the given thickness with round ends.
    void FillCapsule(double x0, double y0, double x1, double y1, double thickness, Colour c);
    // Rows y0..y1, colours blended from top to bottom.
    void VerticalGradient(double y0, double y1, Colour top, Colour bottom);
    // Seven-segment characters: digits, space, ':' and the letters A C E L n P S t.
    // Returns the x where the next character would start.
    double DrawText(std::string_view text, double x, double y, double height, Colour c);

    RgbPicture Resolve() const;

private:
    double DrawChar(char ch, double x, double y, double height, Colour c);
    // Sample bounds of a virtual rectangle, clipped.
    void SampleSpan(double v0, double v1, double scale, int limit, int& first, int& last) const;

    int width_, height_, ss_;
    int sw_, sh_;            // sample grid
    double sx_, sy_;         // samples per virtual unit
    std::vector<Colour> samples_;
};

}  // namespace quorvex::encoder

/*
 * Rasterises filled shapes into a supersampled grid of colour samples, then averages each ss_ by
 * ss_ block into one output pixel. Every drawing call first maps its coordinates through the
 * optional view, then uses SampleSpan to find the clipped range of samples whose centres fall
 * inside the shape's bounding box, and overwrites those samples. Text is built from rectangles and
 * capsules: seven-segment glyphs from a bitmask table, with ':', 'T' and 'Z' drawn by hand. Later
 * calls paint over earlier ones, so drawing order sets what shows on top.
 */
#include "tools/quorvex-sim/encoder/canvas.h"

#include <algorithm>
#include <cmath>

namespace quorvex::encoder {
namespace {

// Segment bits: a top, b top right, c bottom right, d bottom, e bottom left, f top left, g middle.
enum : uint8_t { A = 1, B = 2, C = 4, D = 8, E = 16, F = 32, G = 64 };

// Characters not listed, space included, give 0, so DrawChar paints nothing for them but still
// advances the pen.
uint8_t Segments(char ch) {
    switch (ch) {
        case '0': return A | B | C | D | E | F;
        case '1': return B | C;
        case '2': return A | B | D | E | G;
        case '3': return A | B | C | D | G;
        case '4': return B | C | F | G;
        case '5': case 'S': return A | C | D | F | G;
        case '6': return A | C | D | E | F | G;
        case '7': return A | B | C;
        case '8': return A | B | C | D | E | F | G;
        case '9': return A | B | C | D | F | G;
        case 'A': return A | B | C | E | F | G;
        case 'C': return A | D | E | F;
        case 'E': return A | D | E | F | G;
        case 'F': return A | E | F | G;
        case 'L': return D | E | F;
        case 'n': return C | E | G;
        case 'P': return A | B | E | F | G;
        case 't': return D | E | F | G;
        default: return 0;
    }
}

}  // namespace

// The supersampling factor is 1 from 360 pixels wide, 2 from 90, else 4.
Canvas::Canvas(int width, int height, double virtual_width, double virtual_height)
    : width_(width),
      height_(height),
      ss_(width >= 360 ? 1 : width >= 90 ? 2 : 4),
      virtual_width_(virtual_width),
      virtual_height_(virtual_height) {
    // For example, width 180 gives ss_ 2 and 360 samples per row, so with a virtual width of 720
    // sx_ is 0.5 samples per unit.
    sw_ = width_ * ss_;
    sh_ = height_ * ss_;
    sx_ = sw_ / virtual_width;
    sy_ = sh_ / virtual_height;
    // Mid-grey is the colour of any area no call paints.
    samples_.assign(size_t(sw_) * size_t(sh_), Colour{128, 128, 128});
}

// Only stores the view; it applies to shapes drawn after this call.
void Canvas::SetView(double centre_x, double centre_y, double scale) {
    view_ = true;
    view_x_ = centre_x;
    view_y_ = centre_y;
    view_scale_ = scale;
}

void Canvas::SampleSpan(double v0, double v1, double scale, int limit, int& first, int& last) const {
    // Samples whose centre lies inside [v0, v1).
    first = std::max(0, static_cast<int>(std::ceil(v0 * scale - 0.5)));
    // Sample i has its centre at (i + 0.5) / scale. For example, v0 10, v1 12 and scale 0.5 give
    // first ceil(4.5) = 5 and last ceil(5.5) - 1 = 5, the sample centred at 11. An empty or
    // reversed interval gives last < first, so callers' loops do nothing.
    last = std::min(limit - 1, static_cast<int>(std::ceil(v1 * scale - 0.5)) - 1);
}

void Canvas::FillRect(double x0, double y0, double x1, double y1, Colour c) {
    // Reversed corners give an empty span and draw nothing.
    x0 = X(x0), x1 = X(x1), y0 = Y(y0), y1 = Y(y1);
    int i0, i1, j0, j1;
    SampleSpan(x0, x1, sx_, sw_, i0, i1);
    SampleSpan(y0, y1, sy_, sh_, j0, j1);
    for (int j = j0; j <= j1; ++j)
        for (int i = i0; i <= i1; ++i) samples_[size_t(j) * sw_ + i] = c;
}

// A circle is a zero-length capsule whose thickness is the diameter.
void Canvas::FillCircle(double cx, double cy, double radius, Colour c) { FillCapsule(cx, cy, cx, cy, 2 * radius, c); }

void Canvas::FillCapsule(double x0, double y0, double x1, double y1, double thickness, Colour c) {
    x0 = X(x0), x1 = X(x1), y0 = Y(y0), y1 = Y(y1), thickness = Length(thickness);
    const double r = thickness / 2;
    int i0, i1, j0, j1;
    SampleSpan(std::min(x0, x1) - r, std::max(x0, x1) + r, sx_, sw_, i0, i1);
    SampleSpan(std::min(y0, y1) - r, std::max(y0, y1) + r, sy_, sh_, j0, j1);
    const double dx = x1 - x0, dy = y1 - y0;
    const double len2 = dx * dx + dy * dy;
    for (int j = j0; j <= j1; ++j) {
        const double py = (j + 0.5) / sy_;
        for (int i = i0; i <= i1; ++i) {
            const double px = (i + 0.5) / sx_;
            // Projects the sample centre onto the segment, clamped to its ends, and fills the
            // sample when it lies within r of that nearest point. With zero length the nearest
            // point is (x0, y0).
            double t = len2 > 0 ? ((px - x0) * dx + (py - y0) * dy) / len2 : 0.0;
            t = std::clamp(t, 0.0, 1.0);
            const double ex = px - (x0 + t * dx), ey = py - (y0 + t * dy);
            if (ex * ex + ey * ey <= r * r) samples_[size_t(j) * sw_ + i] = c;
        }
    }
}

void Canvas::VerticalGradient(double y0, double y1, Colour top, Colour bottom) {
    y0 = Y(y0), y1 = Y(y1);
    int j0, j1, i0, i1;
    SampleSpan(y0, y1, sy_, sh_, j0, j1);
    // The span is unmapped and runs from 0 to the virtual width, so each row is painted across the
    // whole frame whatever the view.
    SampleSpan(0, sw_ / sx_, sx_, sw_, i0, i1);
    for (int j = j0; j <= j1; ++j) {
        // Here y1 > y0, since equal bounds give an empty span and this line is never reached. For
        // example, y0 0, y1 100 and sy_ 1 give t 0.495 for row 49, and mixing 0 with 200 gives
        // lround(99) = 99.
        const double t = std::clamp(((j + 0.5) / sy_ - y0) / (y1 - y0), 0.0, 1.0);
        const auto mix = [t](uint8_t a, uint8_t b) { return static_cast<uint8_t>(std::lround(a + (b - a) * t)); };
        const Colour c{mix(top.r, bottom.r), mix(top.g, bottom.g), mix(top.b, bottom.b)};
        for (int i = i0; i <= i1; ++i) samples_[size_t(j) * sw_ + i] = c;
    }
}

double Canvas::DrawChar(char ch, double x, double y, double h, Colour c) {
    // For example, h 20 gives a glyph 11 wide with strokes 2.6 thick, and the next character
    // starts 14.85 further on.
    const double w = 0.55 * h;
    const double t = 0.13 * h;
    if (ch == ':') {
        FillRect(x + 0.1 * w, y + 0.25 * h, x + 0.1 * w + t, y + 0.25 * h + t, c);
        FillRect(x + 0.1 * w, y + 0.7 * h, x + 0.1 * w + t, y + 0.7 * h + t, c);
        return x + 0.45 * w;
    }
    // T and Z do not fit seven segments: a bar with a stem, and two bars joined across.
    if (ch == 'T' || ch == 'Z') {
        FillRect(x, y, x + w, y + t, c);
        if (ch == 'T') {
            FillRect(x + (w - t) / 2, y, x + (w + t) / 2, y + h, c);
        } else {
            FillRect(x, y + h - t, x + w, y + h, c);
            // The diagonal runs from under the top bar at the right to above the bottom bar at the
            // left.
            FillCapsule(x + w - t / 2, y + t, x + t / 2, y + h - t, t, c);
        }
        return x + w * 1.35;
    }
    const uint8_t s = Segments(ch);
    // The vertical strokes run to mid + t, so they overlap the middle bar and the corners join
    // without gaps.
    const double mid = y + (h - t) / 2;
    if (s & A) FillRect(x, y, x + w, y + t, c);
    if (s & G) FillRect(x, mid, x + w, mid + t, c);
    if (s & D) FillRect(x, y + h - t, x + w, y + h, c);
    if (s & F) FillRect(x, y, x + t, mid + t, c);
    if (s & B) FillRect(x + w - t, y, x + w, mid + t, c);
    if (s & E) FillRect(x, mid, x + t, y + h, c);
    if (s & C) FillRect(x + w - t, mid, x + w, y + h, c);
    return x + w * 1.35;
}

double Canvas::DrawText(std::string_view text, double x, double y, double height, Colour c) {
    for (char ch : text) x = DrawChar(ch, x, y, height, c);
    return x;
}

RgbPicture Canvas::Resolve() const {
    RgbPicture out(width_, height_);
    const int n = ss_ * ss_;
    for (int y = 0; y < height_; ++y) {
        for (int x = 0; x < width_; ++x) {
            int r = 0, g = 0, b = 0;
            for (int j = 0; j < ss_; ++j)
                for (int i = 0; i < ss_; ++i) {
                    const Colour& c = samples_[size_t(y * ss_ + j) * sw_ + size_t(x * ss_ + i)];
                    r += c.r;
                    g += c.g;
                    b += c.b;
                }
            uint8_t* p = out.Pixel(x, y);
            // Rounds to nearest. For example, with ss_ 2 the samples 10, 10, 11 and 11 sum to 42,
            // and (42 + 2) / 4 = 11.
            p[0] = static_cast<uint8_t>((r + n / 2) / n);
            p[1] = static_cast<uint8_t>((g + n / 2) / n);
            p[2] = static_cast<uint8_t>((b + n / 2) / n);
        }
    }
    return out;
}

}  // namespace quorvex::encoder

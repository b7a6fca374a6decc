/*
 * Paints every picture of a skin in code, from its palette alone. Buttons become strips with their
 * looks side by side, plus a separate greyed copy; bars and the program emblem become single
 * images. Build runs each entry of the button and bar tables once. It derives Colours from the
 * palette, turns each button look into plate colours and ink, and draws the look's icon on a
 * 24-unit grid scaled into its plate. The results are stored in pictures_ by id. Bitmap, Pixmap
 * and Image read them back, with Image cutting one look out of a strip; Icon paints the emblem
 * again at several pixel sizes instead.
 */
#include "viewer/widgets/skin_art.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

namespace quorvex::viewer {
namespace {

QColor ToQColor(COLORREF c) { return QColor(RedOf(c), GreenOf(c), BlueOf(c)); }

// Relative luminance from 0 (black) to 1 (white). Each channel is linearised with the sRGB curve,
// then weighted, so green counts for most of the brightness.
double Luminance(const QColor& c) {
    auto lin = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
}

// Contrast ratio from 1 (the same brightness) to 21: black on white gives (1 + 0.05) / (0 + 0.05)
// = 21. The order of the arguments does not matter.
double Contrast(const QColor& a, const QColor& b) {
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Straight blend per channel: t = 0 gives a, t = 1 gives b, and t = 0.45 keeps 55% of a. The
// result is opaque, since no alpha is passed.
QColor Mix(const QColor& a, const QColor& b, double t) {
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t);
}

// The first of the wished colours that reads on `back`; else black or white, whichever reads best.
QColor Legible(const QColor& back, std::initializer_list<QColor> wished) {
    // The threshold is a ratio of 3. The list is tried in order, so the first wished colour that
    // passes wins even when a later one reads better.
    for (const QColor& c : wished) {
        if (Contrast(c, back) >= 3.0) return c;
    }
    // On a tie black is chosen.
    return Contrast(Qt::black, back) >= Contrast(Qt::white, back) ? QColor(Qt::black) : QColor(Qt::white);
}

// Lighter or darker by `amount` (0..1) towards white or black, whichever way the colour has room.
QColor Shade(const QColor& c, double amount) {
    // The sign of amount picks the direction: Shade(c, -0.30) keeps 70% of each channel, and
    // Shade(c, 0.30) moves each channel 30% of the way to white.
    return amount >= 0 ? Mix(c, Qt::white, amount) : Mix(c, Qt::black, -amount);
}

// The palette's colours, converted once per Build or Icon call and shared by every painter.
struct Colours {
    explicit Colours(const SkinPalette& p)
        : caption(ToQColor(p.caption)),
          highlight(ToQColor(p.highlight)),
          frame(ToQColor(p.frame)),
          face(ToQColor(p.face)),
          background(ToQColor(p.background)),
          text(ToQColor(p.text)),
          line(Mix(frame, face, 0.45)) {}
    QColor caption, highlight, frame, face, background, text;
    QColor line;  // the frame colour toned towards the face, for the long edges of bars
};

// How one look of a button is painted: its plate and the ink its icon is drawn in.
struct LookColours {
    QColor top, bottom, border, ink;
    QPointF shift;  // pressed icons sit a pixel lower right, as if pushed in
};

// Hover tints the face a quarter of the way towards highlight and gives it whichever border,
// highlight or caption, stands out more. Pressed uses the caption colour with the darker end at
// the top, so the plate looks sunken. Every other look value, normal included, gets the face with
// a lighter top. Ink is tested for legibility against the top colour, except in the pressed look,
// where it is tested against the lighter bottom.
LookColours LookOf(const Colours& c, int look) {
    switch (look) {
        case SkinButton::kLookHover: {
            const QColor plate = Mix(c.face, c.highlight, 0.25);
            const QColor top = Shade(plate, 0.12);
            const QColor border = Contrast(c.highlight, plate) >= Contrast(c.caption, plate) ? c.highlight : c.caption;
            return {top, Shade(plate, -0.06), border, Legible(top, {c.highlight, c.text}), {}};
        }
        case SkinButton::kLookPressed: {
            const QColor plate = c.caption;
            return {Shade(plate, -0.30),
                    Shade(plate, -0.10),
                    Shade(plate, -0.45),
                    Legible(Shade(plate, -0.10), {c.highlight, c.text}),
                    {1, 1}};
        }
        default: return {Shade(c.face, 0.12), Shade(c.face, -0.10), c.line, Legible(Shade(c.face, 0.12), {c.text}), {}};
    }
}

// ---- icons, drawn on a 24 x 24 grid scaled to their box ----

struct Ink {
    // Icons keep no painter state of their own: each helper below sets pen and brush and leaves
    // them set. For example, Dot leaves the pen off, so a following stroke must set its pen again.
    QColor colour;  // strokes and fills
    QColor plate;   // the colour under the icon, to cut shapes out of it
};

using IconPainter = void (*)(QPainter&, const Ink&);

// Widths are in grid units. Because the grid is scaled into the box, a width of 2 is 2/24 of the
// icon's side.
QPen Stroke(const Ink& ink, qreal width = 2.0) {
    return QPen(ink.colour, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

void Line(QPainter& p, const Ink& ink, QPointF a, QPointF b, qreal width = 2.0) {
    p.setPen(Stroke(ink, width));
    p.drawLine(a, b);
}

void Dot(QPainter& p, const Ink& ink, QPointF c, qreal r) {
    p.setPen(Qt::NoPen);
    p.setBrush(ink.colour);
    p.drawEllipse(c, r, r);
}

// Draws a filled triangle with its point at tip, facing away from from. Only the direction of from
// matters, not its distance. The base is size units behind the tip, and its half-width is 0.6 ×
// size.
void ArrowHead(QPainter& p, const Ink& ink, QPointF tip, QPointF from, qreal size = 5.0) {
    const QPointF d = tip - from;
    const qreal len = std::hypot(d.x(), d.y());
    const QPointF u = d / len, n(-u.y(), u.x());
    const QPointF base = tip - u * size;
    p.setPen(Stroke(ink, 1.0));
    p.setBrush(ink.colour);
    p.drawPolygon(QPolygonF{tip, base + n * size * 0.6, base - n * size * 0.6});
}

// The shifts move the plug and the socket along the cable's line, while the outer cable ends stay
// at x = 1 and x = 23. With both shifts at 0 the prongs end at 13.5, just inside the cup, which
// opens at 13.
void PaintPlug(QPainter& p, const Ink& ink, qreal plugShift, qreal socketShift) {
    p.setPen(Stroke(ink));
    p.setBrush(ink.colour);
    // Plug: cable, body, two prongs.
    p.drawLine(QPointF(1, 12), QPointF(5 + plugShift, 12));
    p.drawRoundedRect(QRectF(5 + plugShift, 7, 5, 10), 1.5, 1.5);
    p.drawLine(QPointF(10 + plugShift, 9.5), QPointF(13.5 + plugShift, 9.5));
    p.drawLine(QPointF(10 + plugShift, 14.5), QPointF(13.5 + plugShift, 14.5));
    // Socket: a cup the prongs go into, and its cable.
    p.setBrush(Qt::NoBrush);
    QPainterPath cup;
    cup.moveTo(13 + socketShift, 6.5);
    cup.lineTo(17 + socketShift, 6.5);
    cup.quadTo(20 + socketShift, 6.5, 20 + socketShift, 12);
    cup.quadTo(20 + socketShift, 17.5, 17 + socketShift, 17.5);
    cup.lineTo(13 + socketShift, 17.5);
    p.drawPath(cup);
    p.drawLine(QPointF(20 + socketShift, 12), QPointF(23, 12));
}

void PaintConnect(QPainter& p, const Ink& ink) { PaintPlug(p, ink, 0, 0); }

void PaintDisconnect(QPainter& p, const Ink& ink) {
    // Prongs now end at 9.5 and the cup opens at 15.5, which leaves a 6-unit gap for the sparks
    // drawn between x 10.5 and 14.5.
    PaintPlug(p, ink, -4, 2.5);
    // Pulled apart, sparks across the gap.
    Line(p, ink, QPointF(10.5, 4), QPointF(12, 7.5), 1.6);
    Line(p, ink, QPointF(14.5, 3.5), QPointF(13.5, 7.5), 1.6);
    Line(p, ink, QPointF(10.5, 20), QPointF(12, 16.5), 1.6);
    Line(p, ink, QPointF(14.5, 20.5), QPointF(13.5, 16.5), 1.6);
}

void PaintGear(QPainter& p, const Ink& ink) {
    QPainterPath gear;
    constexpr int kTeeth = 8;
    constexpr qreal kOuter = 10.5, kInner = 7.8;
    // 32 points at steps of 11.25°, starting straight up. Within each group of four, i % 4 values
    // 1 and 2 sit on the outer radius and 0 and 3 on the inner, so each tooth's flat top spans one
    // step.
    for (int i = 0; i < kTeeth * 4; ++i) {
        // Each tooth: rise, top, fall, root, in quarter steps of a tooth's angle.
        const qreal a = (i * 2 * M_PI) / (kTeeth * 4) - M_PI / 2;
        const qreal r = (i % 4 == 1 || i % 4 == 2) ? kOuter : kInner;
        const QPointF pt(12 + r * std::cos(a), 12 + r * std::sin(a));
        i == 0 ? gear.moveTo(pt) : gear.lineTo(pt);
    }
    gear.closeSubpath();
    gear.addEllipse(QPointF(12, 12), 3.2, 3.2);
    // With odd-even filling, the centre circle added to the same path is punched out as a hole,
    // not filled over.
    gear.setFillRule(Qt::OddEvenFill);
    p.setPen(QPen(ink.colour, 1.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(ink.colour);
    p.drawPath(gear);
}

void PaintRunner(QPainter& p, const Ink& ink) {
    // Dot switches the pen off, so the stroke pen is set after it and not before.
    Dot(p, ink, QPointF(15, 4.2), 2.4);
    p.setPen(Stroke(ink, 2.4));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF{{13.8, 8.0}, {11.8, 14.0}});                 // torso
    p.drawPolyline(QPolygonF{{18.5, 10.5}, {16.0, 11.5}, {13.5, 8.5}});   // front arm
    p.drawPolyline(QPolygonF{{13.5, 8.5}, {10.0, 9.5}, {8.5, 12.0}});     // back arm
    p.drawPolyline(QPolygonF{{11.8, 14.0}, {15.0, 17.0}, {14.0, 21.5}});  // front leg
    p.drawPolyline(QPolygonF{{11.8, 14.0}, {9.0, 18.0}, {4.5, 18.5}});    // back leg
    // Speed lines behind.
    Line(p, ink, QPointF(1, 8.5), QPointF(6, 8.5), 1.6);
    Line(p, ink, QPointF(0.5, 12.5), QPointF(5, 12.5), 1.6);
    Line(p, ink, QPointF(1.5, 16), QPointF(5, 16), 1.6);
}

void PaintBell(QPainter& p, const Ink& ink) {
    QPainterPath bell;
    bell.moveTo(4, 17.5);
    bell.cubicTo(6, 16, 6.5, 14, 6.5, 10.5);
    bell.cubicTo(6.5, 6.5, 9, 4.2, 12, 4.2);
    bell.cubicTo(15, 4.2, 17.5, 6.5, 17.5, 10.5);
    bell.cubicTo(17.5, 14, 18, 16, 20, 17.5);
    bell.closeSubpath();
    p.setPen(Stroke(ink, 1.5));
    p.setBrush(ink.colour);
    p.drawPath(bell);
    Dot(p, ink, QPointF(12, 19.8), 2.2);
    Dot(p, ink, QPointF(12, 3.2), 1.4);
    // Ringing.
    p.setPen(Stroke(ink, 1.5));
    p.setBrush(Qt::NoBrush);
    // Qt arcs take angles in sixteenths of a degree, counted anticlockwise from three o'clock.
    // 120° to 240° is the left side of its ellipse; -60° to 60° is the right side. Both ellipses
    // reach one unit past the 24-unit grid.
    p.drawArc(QRectF(-1, 4, 6, 12), 120 * 16, 120 * 16);
    p.drawArc(QRectF(19, 4, 6, 12), -60 * 16, 120 * 16);
}

void PaintPhotoStack(QPainter& p, const Ink& ink) {
    // Each photo is filled with the plate colour, so the later (nearer) one hides the lines of the
    // one behind. Drawing order is back to front.
    auto photo = [&](QRectF r) {
        p.setPen(Stroke(ink));
        p.setBrush(ink.plate);
        p.drawRect(r);
    };
    photo(QRectF(8, 2.5, 14, 11));
    photo(QRectF(5, 5.5, 14, 11));
    photo(QRectF(2, 8.5, 14, 11));
    // A mountain and the sun in the front one.
    p.setPen(Qt::NoPen);
    p.setBrush(ink.colour);
    p.drawPolygon(QPolygonF{{3.5, 18}, {7.5, 13}, {10, 15.5}, {11.5, 14}, {14.5, 18}});
    p.drawEllipse(QPointF(12, 11.8), 1.4, 1.4);
}

void PaintPanTilt(QPainter& p, const Ink& ink) {
    p.setPen(Stroke(ink, 1.0));
    p.setBrush(ink.colour);
    p.drawPolygon(QPolygonF{{12, 0.5}, {8, 5.5}, {16, 5.5}});
    p.drawPolygon(QPolygonF{{12, 23.5}, {8, 18.5}, {16, 18.5}});
    p.drawPolygon(QPolygonF{{0.5, 12}, {5.5, 8}, {5.5, 16}});
    p.drawPolygon(QPolygonF{{23.5, 12}, {18.5, 8}, {18.5, 16}});
    p.setPen(Stroke(ink));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(12, 12), 4.5, 4.5);
    Dot(p, ink, QPointF(12, 12), 1.8);
}

// Snapshot sizes: a frame with the part a snapshot of that size fills.
void PaintFrameFill(QPainter& p, const Ink& ink, qreal fraction) {
    // QRectF's bottom is top + height, so the frame's bottom edge is at y 20.
    const QRectF frame(2, 4, 20, 16);
    p.setPen(Qt::NoPen);
    p.setBrush(ink.colour);
    // The fill keeps the frame's bottom-left corner and scales both sides by fraction, so it
    // covers fraction² of the area. For 0.25 that is a 5 × 4 rectangle from (2, 16). The outline
    // is drawn afterwards, over the fill's edges.
    p.drawRect(QRectF(frame.left(), frame.bottom() - frame.height() * fraction, frame.width() * fraction,
                      frame.height() * fraction));
    p.setPen(QPen(ink.colour, 2.4, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    p.setBrush(Qt::NoBrush);
    p.drawRect(frame);
}
void PaintSnapshotLarge(QPainter& p, const Ink& ink) { PaintFrameFill(p, ink, 1.0); }
void PaintSnapshotMedium(QPainter& p, const Ink& ink) { PaintFrameFill(p, ink, 0.5); }
void PaintSnapshotSmall(QPainter& p, const Ink& ink) { PaintFrameFill(p, ink, 0.25); }

void PaintQuestion(QPainter& p, const Ink& ink) {
    QPainterPath q;
    q.moveTo(7.5, 8.5);
    // The arc runs on a circle of radius 4.5 about (12, 8). It starts at its left point and sweeps
    // 225° clockwise over the top, ending at the lower right near (15.2, 11.2); the curve then
    // bends back to the stem at (12, 15.5).
    q.arcTo(QRectF(7.5, 3.5, 9, 9), 180, -225);
    q.quadTo(12, 12.5, 12, 15.5);
    p.setPen(Stroke(ink, 3.0));
    p.setBrush(Qt::NoBrush);
    p.drawPath(q);
    Dot(p, ink, QPointF(12, 20.5), 2.0);
}

void PaintInfo(QPainter& p, const Ink& ink) {
    p.setPen(Stroke(ink, 2.2));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(12, 12), 10, 10);
    Dot(p, ink, QPointF(12, 6.8), 1.9);
    Line(p, ink, QPointF(12, 10.5), QPointF(12, 17.5), 3.0);
}

void PaintMinimise(QPainter& p, const Ink& ink) { Line(p, ink, QPointF(5, 17), QPointF(19, 17), 4.0); }

void PaintWindowBox(QPainter& p, const Ink& ink, const QRectF& r) {
    p.setPen(QPen(ink.colour, 2.0, Qt::SolidLine, Qt::SquareCap, Qt::MiterJoin));
    // Filled with the plate colour, so in the restore icon the box drawn second covers the first
    // one's lower left.
    p.setBrush(ink.plate);
    p.drawRect(r);
    p.setPen(Qt::NoPen);
    p.setBrush(ink.colour);
    p.drawRect(QRectF(r.left(), r.top(), r.width(), 3.5));  // its title bar
}

void PaintMaximise(QPainter& p, const Ink& ink) { PaintWindowBox(p, ink, QRectF(4, 4, 16, 16)); }

void PaintRestore(QPainter& p, const Ink& ink) {
    PaintWindowBox(p, ink, QRectF(8, 3, 13, 12));
    PaintWindowBox(p, ink, QRectF(3, 9, 13, 12));
}

void PaintClose(QPainter& p, const Ink& ink) {
    Line(p, ink, QPointF(5, 5), QPointF(19, 19), 3.0);
    Line(p, ink, QPointF(19, 5), QPointF(5, 19), 3.0);
}

void PaintCycleArrows(QPainter& p, const Ink& ink) {
    const QRectF circle(4, 4, 16, 16);
    p.setPen(Stroke(ink, 2.4));
    p.setBrush(Qt::NoBrush);
    // Two arcs of 140° each, 20°–160° and 200°–340°, leaving gaps at left and right for the heads.
    p.drawArc(circle, 20 * 16, 140 * 16);
    p.drawArc(circle, 200 * 16, 140 * 16);
    auto at = [&](qreal deg) {
        const qreal a = deg * M_PI / 180;
        // y is subtracted because screen y grows downwards; this keeps the angles anticlockwise,
        // like drawArc's.
        return QPointF(12 + 8 * std::cos(a), 12 - 8 * std::sin(a));
    };
    // Each head's tip lies 3.5 units beyond its arc's end, and its direction is taken from a point
    // 10° earlier on the arc. Both heads therefore point the same way round the circle.
    ArrowHead(p, ink, at(160) + QPointF(0, 3.5), at(150), 6);
    ArrowHead(p, ink, at(340) - QPointF(0, 3.5), at(330), 6);
}

void PaintCycleOn(QPainter& p, const Ink& ink) { PaintCycleArrows(p, ink); }

// Left out of the update cycle: paused.
void PaintCycleOff(QPainter& p, const Ink& ink) {
    p.setPen(Qt::NoPen);
    p.setBrush(ink.colour);
    p.drawRoundedRect(QRectF(5, 4, 5, 16), 1, 1);
    p.drawRoundedRect(QRectF(14, 4, 5, 16), 1, 1);
}

void PaintSizeIncrease(QPainter& p, const Ink& ink) {
    // The line stops at (18, 6), inside the head whose base lies near (15.3, 8.7), so the head
    // covers its end. Both heads point outwards.
    Line(p, ink, QPointF(6, 18), QPointF(18, 6), 2.4);
    ArrowHead(p, ink, QPointF(21, 3), QPointF(15, 9), 8);
    ArrowHead(p, ink, QPointF(3, 21), QPointF(9, 15), 8);
}

void PaintSizeDecrease(QPainter& p, const Ink& ink) {
    Line(p, ink, QPointF(2.5, 21.5), QPointF(7, 17), 2.4);
    Line(p, ink, QPointF(21.5, 2.5), QPointF(17, 7), 2.4);
    // Here the heads point inwards: their tips meet near the centre, and the short lines are the
    // tails at the corners.
    ArrowHead(p, ink, QPointF(11, 13), QPointF(5, 19), 8);
    ArrowHead(p, ink, QPointF(13, 11), QPointF(19, 5), 8);
}

void PaintRecord(QPainter& p, const Ink& ink) {
    // Recording is red on every skin: an operator looks for the red dot. Its ring in the ink
    // keeps it apart from a plate of the same brightness (grey or blue).
    p.setPen(QPen(ink.colour, 2.5));
    p.setBrush(QColor(0xE0, 0x20, 0x20));
    p.drawEllipse(QPointF(12, 12), 8, 8);
}

void PaintStop(QPainter& p, const Ink& ink) {
    p.setPen(Qt::NoPen);
    p.setBrush(ink.colour);
    p.drawRoundedRect(QRectF(5, 5, 14, 14), 1.5, 1.5);
}

// The body is filled with ink. A plate-coloured disc of radius 5.2 and an ink dot of radius 3
// leave a plate-coloured ring as the lens. Dot leaves the pen off, so the flash window is drawn
// without an outline.
void PaintCamera(QPainter& p, const Ink& ink) {
    p.setPen(Stroke(ink));
    p.setBrush(ink.colour);
    p.drawRoundedRect(QRectF(1.5, 7, 21, 14), 2, 2);
    p.drawRect(QRectF(8, 4, 8, 3));
    p.setBrush(ink.plate);
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPointF(12, 14), 5.2, 5.2);
    Dot(p, ink, QPointF(12, 14), 3.0);
    p.setBrush(ink.plate);
    p.drawRect(QRectF(17.5, 9, 3, 2));  // flash window
}

// Image-memory panel: a download arrow into a tray, a waste bin; the "all" buttons show them
// before a stack of pictures.
void PaintDownloadArrow(QPainter& p, const Ink& ink, qreal x) {
    // x is the centre of both the arrow and the 14-unit-wide tray below it. The shaft ends at 12,
    // inside the head, whose point is at 16.
    Line(p, ink, QPointF(x, 2.5), QPointF(x, 12), 2.6);
    ArrowHead(p, ink, QPointF(x, 16), QPointF(x, 10), 8);
    p.setPen(QPen(ink.colour, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF{{x - 7, 15}, {x - 7, 20.5}, {x + 7, 20.5}, {x + 7, 15}});
}

// x is the bin's centre. The body is filled with plate so it hides anything drawn before it, such
// as the stack in DeleteAll.
void PaintBin(QPainter& p, const Ink& ink, qreal x) {
    p.setPen(QPen(ink.colour, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(ink.plate);
    p.drawPolygon(QPolygonF{{x - 6, 7}, {x + 6, 7}, {x + 5, 21.5}, {x - 5, 21.5}});
    Line(p, ink, QPointF(x - 8, 5), QPointF(x + 8, 5), 2.2);
    Line(p, ink, QPointF(x - 2, 2.5), QPointF(x + 2, 2.5), 2.0);
    Line(p, ink, QPointF(x - 2, 10), QPointF(x - 2, 18.5), 1.6);
    Line(p, ink, QPointF(x + 2, 10), QPointF(x + 2, 18.5), 1.6);
}

void PaintStackBehind(QPainter& p, const Ink& ink) {
    p.setPen(Stroke(ink, 1.6));
    p.setBrush(ink.plate);
    p.drawRect(QRectF(12, 1.5, 11, 9));
    p.drawRect(QRectF(9, 4.5, 11, 9));
}

void PaintDownloadMode(QPainter& p, const Ink& ink) { PaintDownloadArrow(p, ink, 12); }
// The stack is drawn first, at the upper right, so the arrow moved left to x 8 is painted over it.
void PaintDownloadAll(QPainter& p, const Ink& ink) {
    PaintStackBehind(p, ink);
    PaintDownloadArrow(p, ink, 8);
}
void PaintDeleteMode(QPainter& p, const Ink& ink) { PaintBin(p, ink, 12); }
void PaintDeleteAll(QPainter& p, const Ink& ink) {
    PaintStackBehind(p, ink);
    PaintBin(p, ink, 8.5);
}

// direction is -1 or 1. The point of the chevron is at x 12 + 5 × direction, so -1 points left and
// 1 points right.
void PaintChevron(QPainter& p, const Ink& ink, qreal direction) {
    p.setPen(QPen(ink.colour, 3.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.setBrush(Qt::NoBrush);
    p.drawPolyline(QPolygonF{{12 - 4 * direction, 3}, {12 + 5 * direction, 12}, {12 - 4 * direction, 21}});
}
void PaintScrollBack(QPainter& p, const Ink& ink) { PaintChevron(p, ink, -1); }
void PaintScrollForward(QPainter& p, const Ink& ink) { PaintChevron(p, ink, 1); }

// width and height are the size of one look. The painted strip is kButtonLooks times as wide.
struct ButtonDesign {
    int id;
    int width, height;  // device-independent pixels
    IconPainter icon;
};

// Sizes as the windows place them: the right panel column (96 wide) holds the connect button,
// five panel buttons, the three snapshot sizes side by side and help and about; the title
// strip's window buttons and the camera windows' buttons fit their 20-pixel bars.
constexpr ButtonDesign kButtons[] = {
    {kPicConnect, 80, 48, PaintConnect},
    {kPicDisconnect, 80, 48, PaintDisconnect},
    {kPicProperties, 80, 28, PaintGear},
    {kPicMotion, 80, 28, PaintRunner},
    {kPicSensors, 80, 28, PaintBell},
    {kPicImageMemory, 80, 28, PaintPhotoStack},
    {kPicPtz, 80, 28, PaintPanTilt},
    {kPicSnapshotLarge, 25, 28, PaintSnapshotLarge},
    {kPicSnapshotMedium, 25, 28, PaintSnapshotMedium},
    {kPicSnapshotSmall, 25, 28, PaintSnapshotSmall},
    {kPicHelp, 38, 28, PaintQuestion},
    {kPicAbout, 38, 28, PaintInfo},
    {kPicMinimise, 20, 16, PaintMinimise},
    {kPicMaximise, 20, 16, PaintMaximise},
    {kPicRestore, 20, 16, PaintRestore},
    {kPicClose, 20, 16, PaintClose},
    {kPicCycleOn, 20, 18, PaintCycleOn},
    {kPicCycleOff, 20, 18, PaintCycleOff},
    {kPicSizeIncrease, 20, 18, PaintSizeIncrease},
    {kPicSizeDecrease, 20, 18, PaintSizeDecrease},
    {kPicAviRecord, 20, 18, PaintRecord},
    {kPicAviStop, 20, 18, PaintStop},
    {kPicJpeg, 20, 18, PaintCamera},
    {kPicDownloadMode, 36, 28, PaintDownloadMode},
    {kPicDownloadAll, 36, 28, PaintDownloadAll},
    {kPicDeleteMode, 36, 28, PaintDeleteMode},
    {kPicDeleteAll, 36, 28, PaintDeleteAll},
    {kPicScrollBack, 20, 28, PaintScrollBack},
    {kPicScrollForward, 20, 28, PaintScrollForward},
};

// Linear search; with two entries for one id, the first one wins. Returns null for ids that are
// not in the table.
template <typename Design, size_t N>
const Design* Find(const Design (&table)[N], int id) {
    for (const Design& d : table) {
        if (d.id == id) return &d;
    }
    return nullptr;
}

// ---- bars ----

using BarPainter = void (*)(QPainter&, const QRectF&, const Colours&);

void VerticalGradient(QPainter& p, const QRectF& r, const QColor& top, const QColor& bottom) {
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, top);
    g.setColorAt(1, bottom);
    p.fillRect(r, g);
}

// Always one device-independent pixel high. Callers pass bottom() - 1 because QRectF's bottom is
// top + height.
void HLine(QPainter& p, qreal y, qreal x0, qreal x1, const QColor& c) { p.fillRect(QRectF(x0, y, x1 - x0, 1), c); }

void PaintTitle(QPainter& p, const QRectF& r, const Colours& c) {
    VerticalGradient(p, r, Shade(c.caption, 0.30), Shade(c.caption, -0.20));
    HLine(p, r.top(), r.left(), r.right(), Shade(c.caption, 0.55));
    HLine(p, r.bottom() - 1, r.left(), r.right(), c.line);
}

// The gradient runs left to right. The left edge is a dark line followed by a light one, giving a
// raised bevel; the right edge has only the dark line.
void PaintRightPanel(QPainter& p, const QRectF& r, const Colours& c) {
    QLinearGradient g(r.topLeft(), r.topRight());
    g.setColorAt(0, Shade(c.face, 0.10));
    g.setColorAt(1, Shade(c.face, -0.12));
    p.fillRect(r, g);
    p.fillRect(QRectF(r.left(), r.top(), 1, r.height()), c.line);
    p.fillRect(QRectF(r.left() + 1, r.top(), 1, r.height()), Shade(c.face, 0.35));
    p.fillRect(QRectF(r.right() - 1, r.top(), 1, r.height()), c.line);
}

void PaintBottom(QPainter& p, const QRectF& r, const Colours& c) {
    VerticalGradient(p, r, Shade(c.face, 0.08), Shade(c.face, -0.15));
    HLine(p, r.top(), r.left(), r.right(), c.line);
    HLine(p, r.top() + 1, r.left(), r.right(), Shade(c.face, 0.35));
    HLine(p, r.bottom() - 1, r.left(), r.right(), c.line);
}

void PaintStatus(QPainter& p, const QRectF& r, const Colours& c) {
    VerticalGradient(p, r, Shade(c.background, 0.06), c.background);
    // Sunken: shadow above and left, light below and right.
    const QColor dark = Shade(c.face, -0.45), light = Shade(c.face, 0.45);
    p.fillRect(QRectF(r.left(), r.top(), r.width(), 1), dark);
    p.fillRect(QRectF(r.left(), r.top(), 1, r.height()), dark);
    p.fillRect(QRectF(r.left(), r.bottom() - 1, r.width(), 1), light);
    p.fillRect(QRectF(r.right() - 1, r.top(), 1, r.height()), light);
}

void PaintCameraCaption(QPainter& p, const QRectF& r, const Colours& c) {
    VerticalGradient(p, r, Shade(c.caption, 0.18), Shade(c.caption, -0.28));
    HLine(p, r.top(), r.left(), r.right(), Shade(c.caption, 0.45));
    HLine(p, r.bottom() - 1, r.left(), r.right(), c.line);
}

void PaintCameraBottom(QPainter& p, const QRectF& r, const Colours& c) {
    VerticalGradient(p, r, Shade(c.face, 0.05), Shade(c.face, -0.18));
    HLine(p, r.top(), r.left(), r.right(), c.line);
    HLine(p, r.bottom() - 1, r.left(), r.right(), c.line);
}

// The program's emblem: a camera lens on the caption colour; the tray's adds a crescent moon
// (the unit is watched while the viewer waits).
void PaintEmblem(QPainter& p, const QRectF& r, const Colours& c, bool waiting) {
    // Every size is a fraction of the width, which assumes a square rectangle, as every caller
    // passes. At 32 the outline is max(1, 32/24) ≈ 1.33 wide and the lens ring has a radius of
    // 9.3.
    const qreal s = r.width();
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, Shade(c.caption, 0.25));
    g.setColorAt(1, Shade(c.caption, -0.30));
    p.setPen(QPen(Shade(c.caption, -0.55), std::max<qreal>(1.0, s / 24)));
    p.setBrush(g);
    p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), s * 0.2, s * 0.2);
    const QColor lens = Legible(c.caption, {c.highlight, Qt::white});
    const QPointF centre = r.center();
    p.setPen(QPen(lens, s * 0.09));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(centre, s * 0.29, s * 0.29);
    p.setPen(Qt::NoPen);
    p.setBrush(lens);
    p.drawEllipse(centre, s * 0.13, s * 0.13);
    if (waiting) {
        const QRectF moon(r.right() - s * 0.45, r.top(), s * 0.45, s * 0.45);
        QPainterPath crescent;
        crescent.addEllipse(moon);
        QPainterPath bite;
        // The bite is the moon's circle moved 0.14 × s right and 0.08 × s up. Subtracting it
        // leaves a crescent whose horns point to the upper right.
        bite.addEllipse(moon.translated(s * 0.14, -s * 0.08));
        p.setBrush(QColor(0xFF, 0xD8, 0x40));
        p.setPen(QPen(Shade(c.caption, -0.55), std::max<qreal>(1.0, s / 32)));
        p.drawPath(crescent.subtracted(bite));
    }
}

void PaintProgramIcon(QPainter& p, const QRectF& r, const Colours& c) { PaintEmblem(p, r, c, false); }
void PaintTrayIcon(QPainter& p, const QRectF& r, const Colours& c) { PaintEmblem(p, r, c, true); }

struct BarDesign {
    int id;
    int width, height;
    BarPainter paint;
};

constexpr BarDesign kBars[] = {
    {kPicTitleTile, 50, 20, PaintTitle},
    {kPicRightPanel, 96, 480, PaintRightPanel},
    {kPicBottomTile, 4, 40, PaintBottom},
    {kPicStatusBar, 300, 30, PaintStatus},
    {kPicCameraCaption, 40, 20, PaintCameraCaption},
    {kPicCameraBottom, 40, 20, PaintCameraBottom},
    {kPicProgramIcon, 32, 32, PaintProgramIcon},
    {kPicTrayIcon, 32, 32, PaintTrayIcon},
};

// The pixel size is the logical size times dpr, rounded: 80 × 48 at 1.5 gives 120 × 72. Setting
// the ratio lets painters work in logical units. The image is cleared to transparent because a new
// QImage holds undefined pixels.
QImage Canvas(QSize logical, qreal dpr) {
    QImage image(QSize(qRound(logical.width() * dpr), qRound(logical.height() * dpr)),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    return image;
}

void PaintButtonLook(QPainter& p, const ButtonDesign& d, const Colours& c, int look) {
    const LookColours lc = LookOf(c, look);
    // Look n occupies the cell starting at n × width. The half-pixel inset puts the 1-pixel border
    // on pixel centres, so it is drawn crisp and stays inside the cell.
    const QRectF plate(look * d.width + 0.5, 0.5, d.width - 1.0, d.height - 1.0);
    QLinearGradient g(plate.topLeft(), plate.bottomLeft());
    g.setColorAt(0, lc.top);
    g.setColorAt(1, lc.bottom);
    p.setPen(QPen(lc.border, 1.0));
    p.setBrush(g);
    const qreal radius = d.height >= 20 ? 4 : 2.5;
    p.drawRoundedRect(plate, radius, radius);

    // The icon's box: square, centred, kept off the edge; no larger than reads as one glyph.
    const qreal side = d.height >= 24 ? std::min(32, d.height - 8) : d.height - 4;
    const QRectF box(
        QPointF(plate.left() + (plate.width() - side) / 2, plate.top() + (plate.height() - side) / 2) + lc.shift,
        QSizeF(side, side));
    // The plate colour used for cut-outs is the gradient's midpoint, which approximates what lies
    // behind the icon's centre.
    const Ink ink{lc.ink, Mix(lc.top, lc.bottom, 0.5)};
    // The transform is saved and restored so that the next look starts from the image's own
    // coordinates and not from this one's box.
    p.save();
    p.translate(box.topLeft());
    p.scale(side / 24.0, side / 24.0);
    d.icon(p, ink);
    p.restore();
}

// A disabled button: the normal look in grey, washed towards the face colour.
QImage Greyed(const QImage& normal, const QColor& face) {
    // Converting to the non-premultiplied format keeps the colour channels independent of alpha,
    // so the blend below does not darken translucent edges.
    QImage out = normal.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < out.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < out.width(); ++x) {
            const QRgb px = row[x];
            // 45% grey plus 55% face, truncated by integer division. White over a face red of 200
            // gives (255 × 45 + 200 × 55) / 100 = 224. Alpha is kept as it was.
            const int grey = qGray(px) * 45;
            row[x] = qRgba((grey + face.red() * 55) / 100, (grey + face.green() * 55) / 100,
                           (grey + face.blue() * 55) / 100, qAlpha(px));
        }
    }
    out.setDevicePixelRatio(normal.devicePixelRatio());
    return out;
}

std::shared_ptr<SkinStrip> PaintButton(const ButtonDesign& d, const Colours& c, qreal dpr) {
    QImage image = Canvas(QSize(d.width * kButtonLooks, d.height), dpr);
    {
        // The painter lives in its own scope so that it has finished with the image before the
        // image is copied or converted.
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        for (int look = 0; look < kButtonLooks; ++look) PaintButtonLook(p, d, c, look);
    }
    auto strip = std::make_shared<SkinStrip>();
    // Only the first look's cell is greyed; it is cut in physical pixels, hence the width × dpr.
    const QImage normal = image.copy(0, 0, qRound(d.width * dpr), image.height());
    strip->greyed = QPixmap::fromImage(Greyed(normal, c.face));
    strip->greyed.setDevicePixelRatio(dpr);
    strip->strip = QPixmap::fromImage(image);
    // imageSize is one look's logical size, not the strip's.
    strip->imageSize = QSize(d.width, d.height);
    return strip;
}

std::shared_ptr<SkinStrip> PaintBar(const BarDesign& d, const Colours& c, qreal dpr) {
    QImage image = Canvas(QSize(d.width, d.height), dpr);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        d.paint(p, QRectF(0, 0, d.width, d.height), c);
    }
    auto strip = std::make_shared<SkinStrip>();
    strip->strip = QPixmap::fromImage(image);
    strip->imageSize = QSize(d.width, d.height);
    return strip;
}

}  // namespace

std::shared_ptr<const SkinArt> SkinArt::Build(int skin, const SkinPalette& palette, qreal dpr) {
    // The negated test also catches NaN, which a plain dpr <= 0 would let through.
    if (!(dpr > 0)) dpr = 1;
    // Skin 1 stays 1; any other value becomes 2.
    std::shared_ptr<SkinArt> art(new SkinArt(skin == 1 ? 1 : 2, palette, dpr));
    const Colours colours(palette);
    // Slots are indexed by picture id. An id that is in neither table keeps an empty slot.
    for (const ButtonDesign& d : kButtons) art->pictures_[static_cast<size_t>(d.id)] = PaintButton(d, colours, dpr);
    for (const BarDesign& d : kBars) art->pictures_[static_cast<size_t>(d.id)] = PaintBar(d, colours, dpr);
    return art;
}

// Static: it reads only the tables, so it needs no built art. An unknown id gives an invalid
// QSize.
QSize SkinArt::ImageSize(int id) {
    if (const ButtonDesign* d = Find(kButtons, id)) return {d->width, d->height};
    if (const BarDesign* d = Find(kBars, id)) return {d->width, d->height};
    return {};
}

SkinBitmap SkinArt::Bitmap(int id) const {
    // An id outside the range gives null; an id in range but never painted gives whatever its slot
    // holds.
    if (id < 0 || id >= kPicEnd) return nullptr;
    return pictures_[static_cast<size_t>(id)];
}

const QPixmap& SkinArt::Pixmap(int id) const {
    // A static empty pixmap lets the function return a reference even when there is nothing to
    // return.
    static const QPixmap kNone;
    if (id < 0 || id >= kPicEnd || !pictures_[static_cast<size_t>(id)]) return kNone;
    return pictures_[static_cast<size_t>(id)]->strip;
}

QPixmap SkinArt::Image(int id, int look) const {
    const QPixmap& all = Pixmap(id);
    if (all.isNull()) return {};
    // The greyed copy is not part of the strip; it is returned whole and only for button ids.
    if (IsButton(id) && look == kLookGreyed) return pictures_[static_cast<size_t>(id)]->greyed;
    const QSize size = ImageSize(id);
    const int index = IsButton(id) ? std::clamp(look, 0, kButtonLooks - 1) : 0;
    // The cell is cut in physical pixels. At a width of 20 and a dpr of 1.25, look 2 starts at x
    // 50 and is 25 pixels wide. For bars index 0 gives the whole image.
    QPixmap one = all.copy(QRect(qRound(index * size.width() * dpr_), 0, qRound(size.width() * dpr_), all.height()));
    one.setDevicePixelRatio(dpr_);
    return one;
}

QIcon SkinArt::Icon(int id) const {
    const BarDesign* d = Find(kBars, id);
    // Only the two emblem entries can become icons, even though Find accepts any bar.
    if (d == nullptr || (id != kPicProgramIcon && id != kPicTrayIcon)) return {};
    const Colours colours(palette_);
    QIcon icon;
    // Each size is painted at its own pixel size with a ratio of 1, instead of one image being
    // scaled, so line widths stay fitted to small sizes.
    for (int side : {16, 22, 24, 32, 48, 64, 128}) {
        QImage image = Canvas(QSize(side, side), 1);
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        d->paint(p, QRectF(0, 0, side, side), colours);
        // The painter must be ended before the image is turned into a pixmap.
        p.end();
        icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

}  // namespace quorvex::viewer

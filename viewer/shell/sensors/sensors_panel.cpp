/*
 * Draws the sensors panel: a row of sensor lamps and, after a gap, a row of relay switches, each
 * in a fixed cell worked out from the constants below. Painting, clicks and tool tips all locate
 * cells through SensorRect and RelayRect, so the hit areas always match what is drawn. SetSensor
 * and SetRelay store a state and repaint only that cell, while SetColors repaints everything. A
 * click is turned into a command number and passed to the callback given at construction.
 */
#include "viewer/shell/sensors/sensors_panel.h"

#include <QMouseEvent>
#include <QPainter>
#include <QRadialGradient>
#include <cstring>

#include "viewer/widgets/area_tool_tip.h"

namespace quorvex::viewer {
namespace {

constexpr int kMargin = 8;
constexpr int kHeadingHeight = 16;
constexpr int kSensorWidth = 44, kRelayWidth = 52, kCellHeight = 56;
constexpr int kLampDiameter = 24;
constexpr int kGroupGap = 18;

QColor Lit(bool alarm) { return alarm ? QColor(0xE8, 0x24, 0x1C) : QColor(0x2E, 0xB8, 0x4A); }

}  // namespace

// The pixmap is sized in device pixels and tagged with the ratio, so it paints at the logical
// diameter: diameter 24 at ratio 2 gives a 48 x 48 bitmap drawn as 24 x 24.
QPixmap SensorLamp(bool alarm, int diameter, qreal dpr) {
    QPixmap pixmap(QSize(diameter, diameter) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // Inset by one pixel so the 1.2-pixel outline is not clipped at the pixmap's edge.
    const QRectF r(1, 1, diameter - 2, diameter - 2);
    // The gradient's centre is moved up and left by a sixth of the diameter (4 for 24) with radius
    // diameter/1.6 (15), so the light face sits top-left and the dark edge bottom-right.
    QRadialGradient glow(r.center() - QPointF(diameter / 6.0, diameter / 6.0), diameter / 1.6);
    glow.setColorAt(0, Lit(alarm).lighter(160));
    glow.setColorAt(1, Lit(alarm).darker(130));
    p.setPen(QPen(QColor(0x30, 0x30, 0x30), 1.2));
    p.setBrush(glow);
    p.drawEllipse(r);
    return pixmap;
}

SensorsPanel::SensorsPanel(QWidget* parent, const CCurentSet& set, std::function<void(int)> command)
    : QWidget(parent), set_(set), command_(std::move(command)) {
    setObjectName(QStringLiteral("PANEL1"));
    // Allowed because paintEvent fills the whole rectangle before drawing anything else.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(false);
}

void SensorsPanel::SetColors(const QColor& face, const QColor& frame, const QColor& text) {
    face_ = face;
    frame_ = frame;
    text_ = text;
    update();
}

void SensorsPanel::SetSensor(int input, bool alarm) {
    // Out-of-range inputs are ignored, and an unchanged state skips the repaint.
    if (input < 0 || input >= kSensorCount || alarms_[static_cast<size_t>(input)] == alarm) return;
    alarms_[static_cast<size_t>(input)] = alarm;
    update(SensorRect(input));
}

void SensorsPanel::SetRelay(int relay, bool on) {
    if (relay < 0 || relay >= kRelayCount || relays_[static_cast<size_t>(relay)] == on) return;
    relays_[static_cast<size_t>(relay)] = on;
    update(RelayRect(relay));
}

QRect SensorsPanel::SensorRect(int input) const {
    // Cells are kSensorWidth apart but 4 pixels narrower, leaving a gap. Input 2 gives x 96, y 24,
    // 40 x 56.
    return QRect(kMargin + input * kSensorWidth, kMargin + kHeadingHeight, kSensorWidth - 4, kCellHeight);
}

QRect SensorsPanel::RelayRect(int relay) const {
    // Relays start after every sensor column plus kGroupGap; relay r sits r * 52 further right, 46
    // wide.
    const int left = kMargin + kSensorCount * kSensorWidth + kGroupGap;
    return QRect(left + relay * kRelayWidth, kMargin + kHeadingHeight, kRelayWidth - 6, kCellHeight);
}

QString SensorsPanel::SensorName(int input) const {
    const char* name = set_.SENSORSTR[input];
    // strnlen is bounded by the field's size, so a name that fills the field without a terminator
    // is still read only within it; an empty field falls back to a numbered default.
    const size_t length = strnlen(name, sizeof set_.SENSORSTR[input]);
    return length ? QString::fromLatin1(name, static_cast<qsizetype>(length))
                  : QStringLiteral("Digital In %1").arg(input);
}

void SensorsPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), face_);
    p.setPen(frame_);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    p.setRenderHint(QPainter::Antialiasing);
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    p.setFont(small);
    p.setPen(text_);
    const QRect firstRelay = RelayRect(0);
    p.drawText(QRect(kMargin, 2, kSensorCount * kSensorWidth, kHeadingHeight), Qt::AlignLeft | Qt::AlignVCenter,
               QStringLiteral("Sensors"));
    p.drawText(QRect(firstRelay.left(), 2, kRelayCount * kRelayWidth, kHeadingHeight),
               Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Relays"));
    const qreal dpr = devicePixelRatioF();
    for (int i = 0; i < kSensorCount; ++i) {
        const QRect cell = SensorRect(i);
        const QPixmap lamp = SensorLamp(alarms_[static_cast<size_t>(i)], kLampDiameter, dpr);
        // The lamp is centred horizontally 4 pixels below the cell top; the label goes below it at
        // top + 32, 18 high.
        p.drawPixmap(cell.center().x() - kLampDiameter / 2, cell.top() + 4, lamp);
        p.setPen(text_);
        p.drawText(QRect(cell.left(), cell.top() + kLampDiameter + 8, cell.width(), 18), Qt::AlignCenter,
                   QStringLiteral("In %1").arg(i));
    }
    for (int r = 0; r < kRelayCount; ++r) {
        const QRect cell = RelayRect(r);
        const bool on = relays_[static_cast<size_t>(r)];
        const QRectF plate(cell.left() + 4, cell.top() + 4, cell.width() - 8, kLampDiameter);
        // A switch: the plate lit while the relay is on, the knob on the side it was thrown to.
        p.setPen(QPen(frame_.darker(130), 1.2));
        p.setBrush(on ? QColor(0xF0, 0xB0, 0x20) : face_.darker(115));
        p.drawRoundedRect(plate, kLampDiameter / 2.0, kLampDiameter / 2.0);
        const qreal knob = kLampDiameter - 6;
        // The knob is 18 across and sits 3 pixels in from the right end when on, from the left end
        // when off.
        const qreal x = on ? plate.right() - knob - 3 : plate.left() + 3;
        p.setBrush(QColor(0xF4, 0xF4, 0xF4));
        p.drawEllipse(QRectF(x, plate.top() + 3, knob, knob));
        p.setPen(text_);
        p.drawText(QRect(cell.left(), cell.top() + kLampDiameter + 8, cell.width(), 18), Qt::AlignCenter,
                   QStringLiteral("Out %1").arg(r));
    }
}

void SensorsPanel::mouseReleaseEvent(QMouseEvent* event) {
    // Acts on release, left button only, and nothing happens without a callback.
    if (event->button() != Qt::LeftButton || !command_) return;
    const QPoint at = event->position().toPoint();
    for (int i = 0; i < kSensorCount; ++i)
        if (SensorRect(i).contains(at)) return command_(kCmdFirstSensor + i);
    for (int r = 0; r < kRelayCount; ++r)
        if (RelayRect(r).contains(at)) return command_(kCmdFirstRelay + r);
}

bool SensorsPanel::event(QEvent* event) {
    // Only tool-tip events are handled here; every other event goes to QWidget unchanged.
    if (event->type() != QEvent::ToolTip) return QWidget::event(event);
    return ShowAreaToolTip(this, event, [this](QPoint at) -> TipArea {
        for (int i = 0; i < kSensorCount; ++i)
            if (SensorRect(i).contains(at)) return {SensorRect(i), SensorName(i)};
        for (int r = 0; r < kRelayCount; ++r)
            if (RelayRect(r).contains(at)) return {RelayRect(r), QStringLiteral("Relay Out #%1").arg(r)};
        // An empty area is returned for points outside every cell.
        return {};
    });
}

}  // namespace quorvex::viewer

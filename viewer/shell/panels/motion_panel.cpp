/*
 * Draws the motion panel: one column per shown camera with a motion lamp, a label, a threshold
 * slider that also marks the last reported level, and a Monitoring toggle, plus a close cross.
 * MotionPanelCore holds the rows loaded from the settings record. The widget draws those rows and
 * turns user actions into Host calls: a released slider sends its threshold, a toggle click
 * restarts monitoring, and the cross sends kCmdBreakToWaiting. Reload re-reads the record and runs
 * on every show. Column geometry is computed again from the shown rows on each paint and hit test.
 */
#include "viewer/shell/panels/motion_panel.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionSlider>
#include <algorithm>

#include "viewer/resources/string_table.h"
#include "viewer/widgets/area_tool_tip.h"

namespace quorvex::viewer {
namespace {

constexpr int kMargin = 8;
constexpr int kCloseSize = 14;
constexpr int kIndicatorSize = 14;
constexpr int kToggleHeight = 20;
constexpr int kMaxColumnWidth = 160;
const QColor kPlate(0x2B, 0x33, 0x3B);
// The tool tip string for camera i's toggle is kFirstToggleTip + i.
constexpr int kFirstToggleTip = 3147;
const QColor kLabelColour(0x99, 0xCC, 0x99);  // 0x99CC99 as 0x00BBGGRR

}  // namespace

void LevelSlider::SetLevel(int level) {
    // The level is kept within the slider's range; an unchanged level skips the repaint.
    level = std::clamp(level, minimum(), maximum());
    if (level == level_) return;
    level_ = level;
    update();
}

void LevelSlider::paintEvent(QPaintEvent* event) {
    // The stock slider is drawn first, then the level marker over it.
    QSlider::paintEvent(event);
    QStyleOptionSlider option;
    initStyleOption(&option);
    const QRect groove = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderGroove, this);
    const QRect handle = style()->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, this);
    // Uses the same mapping the style uses for the handle: a position across the groove minus one
    // handle width, shifted by half a handle, so the line sits where the handle's centre would be
    // at that value. The span is at least 1 so a tiny slider still maps.
    const int span = std::max(1, groove.width() - handle.width());
    const int x = groove.left() + handle.width() / 2 +
                  QStyle::sliderPositionFromValue(minimum(), maximum(), level_, span);
    QPainter p(this);
    // A red bar runs along the bottom from the lowest value's position to the marker; at the
    // minimum level its width is 0.
    p.fillRect(QRect(groove.left() + handle.width() / 2, height() - 4, x - groove.left() - handle.width() / 2, 3),
               QColor(0xE8, 0x24, 0x1C));
    p.setPen(QPen(QColor(0xE8, 0x24, 0x1C), 2));
    p.drawLine(x, 1, x, height() - 2);
}

MotionPanel::MotionPanel(QWidget* parent, CCurentSet& set, Host host)
    : QWidget(parent), core_(set), host_(std::move(host)) {
    setObjectName(QStringLiteral("PANEL2"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    for (int i = 0; i < kCameraCount; ++i) {
        auto* slider = new LevelSlider(this);
        slider->setObjectName(QString::number(kMotionFirstSlider + i));
        slider->setRange(0, kMotionLevelMax);
        // Placeholder geometry; the Relayout inside Reload sets the real one.
        slider->setGeometry(15, 40, 100, 22);
        sliders_[size_t(i)] = slider;
        // Only the end of a change goes on; the main window stores and sends the threshold.
        connect(slider, &QSlider::sliderReleased, this, [this, i] {
            // A release is forwarded only when the core accepts this slider id with
            // kScrollEndTrack; dragging alone sends nothing.
            if (MotionPanelCore::ForwardsSlider(kMotionFirstSlider + i, kScrollEndTrack) && host_.threshold)
                host_.threshold(i, sliders_[size_t(i)]->value());
        });
    }
    // Called last so that every slider exists when the rows are applied.
    Reload();
}

void MotionPanel::SetColors(const QColor& face, const QColor& frame, const QColor& text) {
    face_ = face;
    frame_ = frame;
    text_ = text;
    update();
}

void MotionPanel::Reload() {
    core_.Load();
    for (int i = 0; i < kCameraCount; ++i) {
        const MotionRow& row = core_.Row(i);
        LevelSlider* slider = sliders_[size_t(i)];
        // Quiet, so that setting the stored threshold is not taken for a user change.
        const QSignalBlocker quiet(slider);
        slider->setValue(row.threshold);
        // The level marker starts at 0 until a report arrives.
        slider->SetLevel(0);
        slider->setVisible(row.shown);
    }
    // The shown rows decide the columns, so the sliders are moved after visibility changes.
    Relayout();
    update();
}

void MotionPanel::MotionReport(uint32_t level, uint32_t param) {
    // The core turns the report into a camera index, negative when it concerns none; only that
    // camera's marker and lamp are refreshed.
    const int camera = core_.Report(level, param);
    if (camera < 0) return;
    sliders_[size_t(camera)]->SetLevel(core_.Row(camera).level);
    update(IndicatorRect(camera));
}

QRect MotionPanel::CloseRect() const { return QRect(width() - kMargin - kCloseSize, kMargin, kCloseSize, kCloseSize); }

// Shown rows side by side, in camera order; a hidden row has no place.
QRect MotionPanel::Column(int camera) const {
    int place = 0, shown = 0;
    for (int i = 0; i < kCameraCount; ++i) {
        if (!core_.Row(i).shown) continue;
        // The place counts shown rows before this camera; a hidden camera gets the place of the
        // next shown one, but it is neither drawn nor hit-tested.
        if (i < camera) ++place;
        ++shown;
    }
    // With width 600 the cross starts at 578, so usable is 562; three shown rows give 187 each,
    // capped to 160, and the second shown column starts at 168 and is 146 wide, leaving 14 between
    // columns. With no shown row the division is by 1.
    const int usable = std::max(0, CloseRect().left() - kMargin - kMargin);
    const int w = std::min(kMaxColumnWidth, usable / std::max(1, shown));
    return QRect(kMargin + place * w, kMargin, w - 14, height() - 2 * kMargin);
}

QRect MotionPanel::IndicatorRect(int camera) const {
    const QRect c = Column(camera);
    return QRect(c.left(), c.top() + 2, kIndicatorSize, kIndicatorSize);
}

QRect MotionPanel::ToggleRect(int camera) const {
    const QRect c = Column(camera);
    // Sits at the bottom of the column, at most 90 wide.
    return QRect(c.left(), c.bottom() - kToggleHeight + 1, std::min(c.width(), 90), kToggleHeight);
}

void MotionPanel::Relayout() {
    for (int i = 0; i < kCameraCount; ++i) {
        const QRect c = Column(i);
        // Hidden sliders are placed too; setVisible in Reload decides whether they show.
        sliders_[size_t(i)]->setGeometry(c.left(), c.top() + kIndicatorSize + 8, c.width(), 22);
    }
}

void MotionPanel::showEvent(QShowEvent* event) {
    // Reloading on every show makes record changes made since the last show appear.
    Reload();
    QWidget::showEvent(event);
}

void MotionPanel::resizeEvent(QResizeEvent* event) {
    // Column widths follow the panel width.
    Relayout();
    QWidget::resizeEvent(event);
}

void MotionPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), face_);
    p.setPen(frame_);
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < kCameraCount; ++i) {
        const MotionRow& row = core_.Row(i);
        if (!row.shown) continue;
        p.setPen(Qt::NoPen);
        p.setBrush(kPlate);
        // The plate reaches 4 pixels beyond the column on each side.
        p.drawRoundedRect(QRectF(Column(i)).adjusted(-4, -4, 4, 4), 5, 5);
        const QRect lamp = IndicatorRect(i);
        p.setPen(QPen(QColor(0x30, 0x30, 0x30), 1));
        p.setBrush(row.motion ? QColor(0xE8, 0x24, 0x1C) : QColor(0x40, 0x50, 0x40));
        p.drawEllipse(lamp.adjusted(1, 1, -1, -1));
        p.setPen(kLabelColour);
        p.drawText(QRect(lamp.right() + 6, lamp.top() - 2, Column(i).width() - kIndicatorSize - 6, kIndicatorSize + 4),
                   Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Camera %1").arg(i + 1));
        // The toggle: pressed look while monitoring is on.
        const QRect toggle = ToggleRect(i);
        // Pressed look while monitoring is on or while the mouse is held on this toggle; the text
        // then shifts by one pixel.
        const bool down = row.monitoring || pressedToggle_ == i;
        p.setPen(frame_.darker(130));
        p.setBrush(down ? QColor(0x4C, 0x8C, 0x4C) : face_.lighter(115));
        p.drawRoundedRect(QRectF(toggle).adjusted(0.5, 0.5, -0.5, -0.5), 4, 4);
        p.setPen(down ? QColor(0xF0, 0xF0, 0xF0) : text_);
        p.drawText(toggle.translated(down ? 1 : 0, down ? 1 : 0), Qt::AlignCenter,
                   row.monitoring ? QStringLiteral("Monitoring") : QStringLiteral("Off"));
    }
    const QRect close = CloseRect();
    p.setPen(QPen(closePressed_ ? text_.lighter(150) : text_, 2));
    p.drawLine(close.topLeft() + QPoint(3, 3), close.bottomRight() - QPoint(3, 3));
    p.drawLine(close.topRight() + QPoint(-3, 3), close.bottomLeft() + QPoint(3, -3));
}

void MotionPanel::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const QPoint at = event->position().toPoint();
    // A press only records its target; the release decides what happens.
    closePressed_ = CloseRect().contains(at);
    for (int i = 0; i < kCameraCount; ++i)
        if (core_.Row(i).shown && ToggleRect(i).contains(at)) pressedToggle_ = i;
    update();
}

void MotionPanel::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    const QPoint at = event->position().toPoint();
    const int pressed = pressedToggle_;
    const bool close = closePressed_;
    // Press state is cleared before acting, so the next paint shows every toggle released unless
    // monitoring keeps it down.
    pressedToggle_ = -1;
    closePressed_ = false;
    update();
    // A click counts only when the release lands on the same target that was pressed.
    if (close && CloseRect().contains(at)) {
        if (host_.command) host_.command(kCmdBreakToWaiting);
        return;
    }
    if (pressed < 0 || !ToggleRect(pressed).contains(at)) return;
    // When the core refuses the toggle, the marker is not updated and monitoring is not restarted.
    if (!core_.Toggle(pressed)) return;
    sliders_[size_t(pressed)]->SetLevel(core_.Row(pressed).level);
    if (host_.restartMonitoring) host_.restartMonitoring();
}

bool MotionPanel::event(QEvent* event) {
    // Only tool tip events are handled here.
    if (event->type() != QEvent::ToolTip) return QWidget::event(event);
    return ShowAreaToolTip(this, event, [this](QPoint at) -> TipArea {
        for (int i = 0; i < kCameraCount; ++i)
            if (core_.Row(i).shown && ToggleRect(i).contains(at))
                return {ToggleRect(i), QString::fromLatin1(ViewerString(kFirstToggleTip + i))};
        return {};
    });
}

}  // namespace quorvex::viewer

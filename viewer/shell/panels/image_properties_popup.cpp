/*
 * Shows one camera's brightness, contrast and saturation sliders in a pop-up. ShowFor places it,
 * fills the sliders without signals and unfolds it step by step on a single-shot timer. Slider
 * drags and releases pass through SliderNotify, where the DragForwarder decides what reaches the
 * forward callback; the pop-up itself never stores or sends values. Moving the mouse out of it
 * hides it until the next ShowFor.
 */
#include "viewer/shell/panels/image_properties_popup.h"

#include <QCursor>
#include <QPainter>
#include <QPainterPath>

namespace quorvex::viewer {
namespace {

// Same order as ImagePropertyIndex, so sliders_[i] is property i.
constexpr int kSliderIds[3] = {kSliderBrightness, kSliderContrast, kSliderSaturation};
constexpr int kSliderTops[3] = {20, 45, 70};
constexpr int kSliderLeft = 15;
constexpr int kSliderWidth = 110;
constexpr int kUnfoldTickMs = 1;

// The shared timer starts on the first call, so every copy of the returned function reads one
// clock, and times count from the first notification.
std::function<int64_t()> SteadyClock() {
    return [clock = std::make_shared<QElapsedTimer>()]() mutable -> int64_t {
        if (!clock->isValid()) clock->start();
        return clock->elapsed();
    };
}

}  // namespace

ImagePropertiesPopup::ImagePropertiesPopup(QWidget* parent, std::function<void(int, int)> forward,
                                           std::function<int64_t()> nowMs)
    : QWidget(parent), forward_(std::move(forward)), forwarder_(nowMs ? std::move(nowMs) : SteadyClock()) {
    setObjectName(QStringLiteral("IMPROPWND"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::ArrowCursor);
    for (int i = 0; i < 3; ++i) {
        auto* slider = new QSlider(Qt::Horizontal, this);
        slider->setObjectName(QString::number(kSliderIds[i]));
        slider->setAccessibleName(QStringLiteral("Trackbar Control"));
        // Same range as ApplyImageProperty's clamp, so a slider value always fits the stored byte.
        slider->setRange(kImagePropertyMin, kImagePropertyMax);
        slider->setGeometry(kSliderLeft, kSliderTops[i], kSliderWidth, 20);
        sliders_[size_t(i)] = slider;
        const int id = kSliderIds[i];
        // sliderMoved fires only while the user drags and sliderReleased at the end; setValue and
        // keyboard or wheel changes reach only valueChanged, which just repaints the number.
        connect(slider, &QSlider::sliderMoved, this, [this, id](int value) { SliderNotify(id, kScrollThumbTrack, value); });
        connect(slider, &QSlider::sliderReleased, this,
                [this, id, slider] { SliderNotify(id, kScrollEndTrack, slider->value()); });
        connect(slider, &QSlider::valueChanged, this, [this] { update(); });
    }
    unfoldTimer_.setSingleShot(true);
    connect(&unfoldTimer_, &QTimer::timeout, this, [this] { UnfoldStep(); });
    // Stays hidden until ShowFor.
    hide();
}

QSlider* ImagePropertiesPopup::Slider(int sliderId) const {
    const int index = ImagePropertyIndex(sliderId);
    return index < 0 ? nullptr : sliders_[size_t(index)];
}

void ImagePropertiesPopup::ShowFor(int camera, const int8_t values[3], QPoint at, int rightLimit, int bottomLimit) {
    camera_ = camera;
    placed_ = PlacePopup(at.x(), at.y(), kWidth, kHeight, rightLimit, bottomLimit);
    for (int i = 0; i < 3; ++i) {
        // Blocked so that loading the camera's values emits nothing.
        const QSignalBlocker quiet(sliders_[size_t(i)]);
        sliders_[size_t(i)]->setValue(values[i]);
    }
    steps_ = UnfoldSteps(placed_);
    step_ = 0;
    // First shown as the 5×5 start square; the first unfold step comes after 50 ms, the rest every
    // 1 ms. A new ShowFor replaces the steps and restarts the timer.
    setGeometry(placed_.left - kUnfoldStartSize, placed_.top - kUnfoldStartSize, kUnfoldStartSize, kUnfoldStartSize);
    show();
    raise();
    activateWindow();
    unfoldTimer_.start(kUnfoldDelayMs);
}

// One step per tick instead of a blocking loop: the GUI keeps running while it unfolds.
void ImagePropertiesPopup::UnfoldStep() {
    if (step_ >= steps_.size()) return;
    const PopupRect& r = steps_[step_++];
    setGeometry(r.left, r.top, r.width, r.height);
    // No further tick after the last step, so Unfolding() becomes false.
    if (step_ < steps_.size()) unfoldTimer_.start(kUnfoldTickMs);
}

void ImagePropertiesPopup::SliderNotify(int sliderId, int code, int value) {
    if (forwarder_.Forward(sliderId, code) && forward_) forward_(sliderId, static_cast<int8_t>(value));
}

void ImagePropertiesPopup::leaveEvent(QEvent* event) {
    // A leave event also arrives when the mouse moves onto a child slider, so the pop-up hides
    // only when the cursor is really outside its rectangle.
    if (!rect().contains(mapFromGlobal(QCursor::pos()))) hide();
    QWidget::leaveEvent(event);
}

void ImagePropertiesPopup::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor(0x2B, 0x33, 0x3B));
    p.setPen(QPen(QColor(0x99, 0xCC, 0x99), 1.5));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 6, 6);
    static const char* const kNames[3] = {"Brightness", "Contrast", "Saturation"};
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 0.8);
    p.setFont(small);
    for (int i = 0; i < 3; ++i) {
        const QRect s = sliders_[size_t(i)]->geometry();
        // Text goes to the right of each slider: with the slider ending at x 124 it runs from 132
        // over 71 pixels, the name at the left and the current value at the right.
        const QRect text(s.right() + 8, s.top(), kWidth - s.right() - 20, s.height());
        p.setPen(QColor(0xD0, 0xD8, 0xD0));
        p.drawText(text, Qt::AlignLeft | Qt::AlignVCenter, QString::fromLatin1(kNames[i]));
        p.setPen(QColor(0x99, 0xCC, 0x99));
        p.drawText(text, Qt::AlignRight | Qt::AlignVCenter, QString::number(sliders_[size_t(i)]->value()));
    }
}

}  // namespace quorvex::viewer

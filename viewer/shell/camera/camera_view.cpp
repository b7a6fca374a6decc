#include "viewer/shell/camera/camera_view.h"

#include <QEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>
#include <algorithm>

#include "viewer/shell/events/viewer_events.h"

namespace quorvex::viewer {

namespace {

constexpr int kButtonGap = 2;
constexpr int kButtonInset = 2;  // from the bar's top and bottom

// Tool-tip texts by button and face (face 2: the button's other state).
struct ButtonTexts {
    const char* face1;
    const char* face2;
};
constexpr ButtonTexts kButtonTexts[CameraView::kButtonCount] = {
    {"Take camera into the update cycle", "Leave camera out of the update cycle"},
    {"Increase window size", "Decrease window size"},
    {"Start save as  AVI file", "Stop writing AVI file"},
    {"Save picture as JPEG file (double click: save every picture)",
     "Stop saving every picture as JPEG file"},
};

}  // namespace

CameraView::CameraView(int camera, CCurentSet& set, const ViewerState& state, QWidget* parent)
    : QWidget(parent), camera_(camera), set_(set), state_(state) {
    setObjectName(QString::number(ControlId()));
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent);
    motion_timer_.setSingleShot(true);
    motion_timer_.setInterval(kMotionMarkMs);
    connect(&motion_timer_, &QTimer::timeout, this, [this] { SetMotionMark(false); });
    if (camera_ >= 0 && camera_ < kCameraCount) {
        jpeg_look_ = set_.SAVEJPGENABLE[camera_] != 0 ? JpegButtonLook::kPressed : JpegButtonLook::kNormal;
        const int level = set_.SCALE_LEVEL[camera_];
        if (level >= 0 && level < kScaleLevelCount) quality_steps_ = kQualitySteps[static_cast<size_t>(level)];
        size_face_ = SizeFaceFor(level);
    }
}

// ---- geometry ----

QRect CameraView::WindowRectFor(const QRect& image_rect) {
    return image_rect.adjusted(0, -kCaptionHeight, 0, kBottomBarHeight);
}

void CameraView::SetImageRect(const QRect& image_rect) { setGeometry(WindowRectFor(image_rect)); }

QRect CameraView::ImageRect() const { return LocalImageRect().translated(pos()); }

QRect CameraView::LocalImageRect() const {
    return QRect(0, kCaptionHeight, width(), std::max(0, height() - kCaptionHeight - kBottomBarHeight));
}

QRect CameraView::ButtonRect(Button button) const {
    const int top = height() - kBottomBarHeight + kButtonInset;
    return QRect(kButtonGap + button * (kButtonWidth + kButtonGap), top, kButtonWidth,
                 kBottomBarHeight - 2 * kButtonInset);
}

QRect CameraView::ProgressRect() const {
    // Right half of the caption bar, at most 80 pixels.
    const int w = std::min(80, width() / 2 - 4);
    return QRect(width() - w - 4, 7, std::max(0, w), kCaptionHeight - 14);
}

QRect CameraView::GripRect() const {
    return QRect(width() - kGripSize, height() - kGripSize, kGripSize, kGripSize);
}

int CameraView::ButtonAt(const QPoint& p) const {
    for (int b = 0; b < kButtonCount; ++b) {
        if (ButtonRect(static_cast<Button>(b)).contains(p)) return b;
    }
    return -1;
}

// ---- pictures ----

bool CameraView::ShowPicture(const uint8_t* bits, size_t source_bytes, int32_t standard, int level) {
    const QRect target = LocalImageRect();
    const PictureGeometry geometry = GeometryFor(set_, standard, level);
    if (!copier_.Prepare(geometry, target.width(), target.height())) return false;
    if (picture_.size() != target.size()) picture_ = QImage(target.size(), QImage::Format_RGB32);
    if (picture_.isNull()) return false;
    if (!copier_.Copy(bits, source_bytes, reinterpret_cast<uint32_t*>(picture_.bits()),
                      static_cast<int>(picture_.bytesPerLine() / 4))) {
        return false;
    }
    has_picture_ = true;
    update(target);
    return true;
}

bool CameraView::ShowHeldPicture(const HeldPicture& picture) {
    if (picture.pixels == nullptr) {
        ClearPicture();
        return false;
    }
    return ShowPicture(picture.pixels, picture.stride * static_cast<size_t>(picture.height), picture.standard,
                       picture.level);
}

void CameraView::ClearPicture() {
    if (!has_picture_) return;
    has_picture_ = false;
    update(LocalImageRect());
}

// ---- marks and looks ----

void CameraView::SetProgress(int data, int maxdata) {
    int permille = 0;
    if (maxdata > 0) permille = static_cast<int>(std::clamp<int64_t>(int64_t{data} * 1000 / maxdata, 0, 1000));
    if (permille == progress_permille_) return;
    progress_permille_ = permille;
    update(ProgressRect());
}

void CameraView::SetAlarmMark(int input) {
    if (input < -1 || input >= kSensorCount) input = -1;
    if (input == alarm_input_) return;
    alarm_input_ = input;
    update(LocalImageRect());
}

void CameraView::SetMotionMark(bool on) {
    if (on) motion_timer_.start();
    if (on == motion_mark_) return;
    motion_mark_ = on;
    update(LocalImageRect());
}

void CameraView::SetSizeFace(SizeFace face) {
    if (face != size_face_) {
        size_face_ = face;
        update(ButtonRect(kSizeButton));
    }
}

void CameraView::SetJpegLook(JpegButtonLook look) {
    if (look == jpeg_look_) return;
    jpeg_look_ = look;
    update(ButtonRect(kJpegButton));
}

void CameraView::SetRecording(bool recording) {
    if (recording == recording_) return;
    recording_ = recording;
    update(ButtonRect(kAviButton));
}

void CameraView::SetColours(const QColor& background, const QColor& bar, const QColor& text) {
    background_ = background;
    bar_ = bar;
    text_ = text;
    update();
}

QString CameraView::ToolTipText(Button button) const {
    bool second = false;
    switch (button) {
        case kCycleButton: second = set_.CAMERA_VIDEO_ACTIVE[camera_] != 0; break;
        case kSizeButton: second = size_face_ == SizeFace::kDecrease; break;
        case kAviButton: second = recording_; break;
        case kJpegButton: second = jpeg_look_ == JpegButtonLook::kPressed; break;
        default: return {};
    }
    return QString::fromLatin1(second ? kButtonTexts[button].face2 : kButtonTexts[button].face1);
}

void CameraView::SetLook(int button, int look) {
    if (button < 0 || looks_[button] == look) return;
    looks_[button] = look;
    update(ButtonRect(static_cast<Button>(button)));
}

// ---- mouse ----

bool CameraView::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(e);
        const int b = ButtonAt(help->pos());
        if (b >= 0) {
            QToolTip::showText(help->globalPos(), ToolTipText(static_cast<Button>(b)), this,
                               ButtonRect(static_cast<Button>(b)));
        } else {
            QToolTip::hideText();
        }
        return true;
    }
    return QWidget::event(e);
}

void CameraView::mousePressEvent(QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    if (e->button() == Qt::RightButton) {
        emit propertiesRequested(camera_, mapToParent(p));
        return;
    }
    if (e->button() != Qt::LeftButton) return;
    swallow_release_ = false;
    const int b = ButtonAt(p);
    if (b >= 0) {
        pressed_button_ = b;
        SetLook(b, 2);
        return;
    }
    if (!movable_ || parentWidget() == nullptr) return;
    if (GripRect().contains(p)) {
        drag_ = Drag::kSize;
    } else if (p.y() < kCaptionHeight) {
        drag_ = Drag::kMove;
    } else {
        return;
    }
    drag_origin_ = mapToParent(p);
    drag_start_ = geometry();
}

void CameraView::mouseMoveEvent(QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    if (drag_ != Drag::kNone) {
        const QPoint delta = mapToParent(p) - drag_origin_;
        if (drag_ == Drag::kMove) {
            move(drag_start_.topLeft() + delta);
            emit notify(ControlId(), kCameraMoving);
        } else {
            // The image keeps at least the smallest picture size.
            const int w = std::max(set_.frameWidth[kScaleLevelCount - 1], drag_start_.width() + delta.x());
            const int h = std::max(set_.ntscHeight[kScaleLevelCount - 1] + kCaptionHeight + kBottomBarHeight,
                                   drag_start_.height() + delta.y());
            resize(std::max(w, 1), h);
            emit notify(ControlId(), kCameraResizing);
        }
        return;
    }
    const int b = ButtonAt(p);
    for (int k = 0; k < kButtonCount; ++k) {
        if (k == pressed_button_) continue;
        SetLook(k, k == b && pressed_button_ < 0 ? 1 : 0);
    }
    if (pressed_button_ >= 0) SetLook(pressed_button_, b == pressed_button_ ? 2 : 0);
    UpdateImageHover(LocalImageRect().contains(p));
}

void CameraView::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    const QPoint p = e->position().toPoint();
    if (swallow_release_) {
        swallow_release_ = false;
        return;
    }
    if (drag_ != Drag::kNone) {
        drag_ = Drag::kNone;
        emit notify(ControlId(), kCameraMoveSizeEnded);
        return;
    }
    if (pressed_button_ >= 0) {
        const int b = pressed_button_;
        pressed_button_ = -1;
        const bool over = ButtonAt(p) == b;
        SetLook(b, over ? 1 : 0);
        if (over) ButtonReleased(b);
        return;
    }
    if (LocalImageRect().contains(p)) emit command(ControlId(), kCameraImageClicked);
}

void CameraView::mouseDoubleClickEvent(QMouseEvent* e) {
    // The first click of the pair was handled as a click; only the JPEG button has a meaning
    // for the second, and the release that follows it does nothing.
    if (e->button() != Qt::LeftButton) return;
    const int b = ButtonAt(e->position().toPoint());
    if (b < 0) return;
    // Whether the second press came before this event or not, its release is no click.
    if (pressed_button_ >= 0) SetLook(pressed_button_, 1);
    pressed_button_ = -1;
    swallow_release_ = true;
    if (b == kJpegButton) emit notify(ControlId(), kCameraJpegDoubleClick);
}

void CameraView::leaveEvent(QEvent* e) {
    for (int k = 0; k < kButtonCount; ++k) {
        if (k != pressed_button_) SetLook(k, 0);
    }
    UpdateImageHover(false);
    QWidget::leaveEvent(e);
}

void CameraView::UpdateImageHover(bool inside) {
    if (inside == image_hover_) return;
    image_hover_ = inside;
    emit command(ControlId(), inside ? kCameraImageEntered : kCameraImageLeft);
}

void CameraView::ButtonReleased(int button) {
    switch (button) {
        case kCycleButton:
            if (state_.waitingMode.load() != 0) return;
            set_.CAMERA_VIDEO_ACTIVE[camera_] = set_.CAMERA_VIDEO_ACTIVE[camera_] != 0 ? 0 : 1;
            update(ButtonRect(kCycleButton));
            emit cycleChanged(camera_);
            return;
        case kSizeButton: emit notify(ControlId(), kCameraSizeReleased); return;
        case kAviButton: emit recordToggled(camera_); return;
        case kJpegButton: emit notify(ControlId(), kCameraJpegReleased); return;
        default: return;
    }
}

// ---- painting ----

void CameraView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect image = LocalImageRect();

    painter.fillRect(QRect(0, 0, width(), kCaptionHeight), bar_);
    painter.fillRect(QRect(0, height() - kBottomBarHeight, width(), kBottomBarHeight), bar_);
    painter.setPen(text_);
    QFont font = painter.font();
    font.setPixelSize(11);
    painter.setFont(font);
    const QRect progress = ProgressRect();
    painter.drawText(QRect(4, 0, std::max(0, progress.left() - 8), kCaptionHeight),
                     Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Camera %1").arg(camera_ + 1));
    if (progress.width() > 0) {
        painter.fillRect(progress, bar_.darker(150));
        painter.fillRect(QRect(progress.topLeft(), QSize(progress.width() * progress_permille_ / 1000,
                                                          progress.height())),
                         text_);
    }

    if (has_picture_ && picture_.size() == image.size()) {
        painter.drawImage(image.topLeft(), picture_);
    } else if (has_picture_) {
        painter.drawImage(image, picture_);  // sized since the last picture: until the next one
    } else {
        painter.fillRect(image, background_);
    }

    if (alarm_input_ >= 0) {
        const QRect mark(image.left() + 3, image.top() + 3, 20, 14);
        painter.fillRect(mark, QColor(0xD0, 0x10, 0x10));
        painter.setPen(Qt::white);
        painter.drawText(mark, Qt::AlignCenter, QString::number(alarm_input_));
    }
    if (motion_mark_) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0xFF, 0xC0, 0x00));
        painter.drawEllipse(QRect(image.right() - 14, image.top() + 4, 10, 10));
        painter.setRenderHint(QPainter::Antialiasing, false);
    }

    for (int b = 0; b < kButtonCount; ++b) PaintButton(painter, b);
    if (movable_) {
        painter.setPen(text_);
        const QRect g = GripRect();
        for (int k = 3; k < kGripSize; k += 3) painter.drawLine(g.right() - k, g.bottom(), g.right(), g.bottom() - k);
    }
}

void CameraView::PaintButton(QPainter& painter, int button) const {
    const QRect r = ButtonRect(static_cast<Button>(button));
    const int look = looks_[button];
    QColor face = look == 2 ? bar_.darker(140) : look == 1 ? bar_.lighter(130) : bar_.lighter(110);
    const bool latched = (button == kJpegButton && jpeg_look_ == JpegButtonLook::kPressed) ||
                         (button == kAviButton && recording_);
    if (latched) face = bar_.darker(160);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(text_, 1));
    painter.setBrush(face);
    painter.drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
    const QPointF c = QRectF(r).center();
    switch (button) {
        case kCycleButton: {
            const bool active = set_.CAMERA_VIDEO_ACTIVE[camera_] != 0;
            painter.setBrush(Qt::NoBrush);
            painter.drawArc(QRectF(c.x() - 5, c.y() - 5, 10, 10), 30 * 16, 300 * 16);
            painter.setBrush(active ? QColor(0x40, 0xE0, 0x40) : QColor(0x80, 0x80, 0x80));
            painter.setPen(Qt::NoPen);
            painter.drawEllipse(c, 2.5, 2.5);
            break;
        }
        case kSizeButton:
            painter.drawLine(QPointF(c.x() - 5, c.y()), QPointF(c.x() + 5, c.y()));
            if (size_face_ == SizeFace::kIncrease) painter.drawLine(QPointF(c.x(), c.y() - 5), QPointF(c.x(), c.y() + 5));
            break;
        case kAviButton:
            painter.setPen(Qt::NoPen);
            painter.setBrush(QColor(0xE0, 0x20, 0x20));
            if (recording_) {
                painter.drawRect(QRectF(c.x() - 4, c.y() - 4, 8, 8));
            } else {
                painter.drawEllipse(c, 4.5, 4.5);
            }
            break;
        case kJpegButton:
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(QRectF(c.x() - 6, c.y() - 4, 12, 9));
            painter.drawEllipse(c + QPointF(0, 0.5), 2.5, 2.5);
            break;
        default: break;
    }
    painter.restore();
}

}  // namespace quorvex::viewer

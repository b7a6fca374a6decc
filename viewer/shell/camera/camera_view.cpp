/*
 * Draws and drives one camera window: a caption bar with the camera's name and a receive-progress
 * bar, the image area with the last copied picture and the alarm and motion marks, and a bottom
 * bar with four skin buttons, a quality step bar and a size grip. Every rectangle is derived from
 * the current width and height, so resizeEvent re-places the buttons and the quality tool tip.
 * Button clicks arrive through the callbacks AddButtons gives the SkinButtonHost, while the mouse
 * handlers here cover quality steps, caption dragging, grip sizing and image hover. Changes leave
 * as signals; set_ is written only by the update-cycle button and by quality clicks.
 */
#include "viewer/shell/camera/camera_view.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cstdlib>

#include "viewer/resources/string_table.h"
#include "viewer/shell/events/viewer_events.h"
#include "viewer/widgets/skin_palette.h"

namespace quorvex::viewer {

namespace {

// Pixels before the first button and between neighbouring buttons; QualityRect leaves three of
// them after the JPEG button.
constexpr int kButtonGap = 2;
// Pixels each quality step would take if the bottom bar had room; QualityRect caps the total at
// the room left before the grip.
constexpr int kQualityStepWidth = 6;

// Tool-tip texts of the camera window's buttons that the string table has no id for; ids in
// a range of their own, the rest from the string table.
enum CameraTipId : int {
    // The following ids count up by one from this one, and CameraString finds all of them in
    // kCameraTips.
    kTipCycleOff = 58001,  // out of the update cycle
    kTipCycleOn,
    kTipSizeIncrease,
    kTipSizeDecrease,
    kTipJpeg,
    kTipQuality,
};
// The two AVI ids are not in kCameraTips, so CameraString hands them on to ViewerString.
constexpr int kTipAviStart = 3102;
constexpr int kTipAviStop = 3106;

struct CameraTip {
    int id;
    const char* text;
};
constexpr CameraTip kCameraTips[] = {
    {kTipCycleOff, "Take camera into the update cycle"},
    {kTipCycleOn, "Leave camera out of the update cycle"},
    {kTipSizeIncrease, "Increase window size"},
    {kTipSizeDecrease, "Decrease window size"},
    {kTipJpeg, "Save picture as JPEG file (double click: save every picture)"},
    {kTipQuality, "Picture quality"},
};

// Searches the local table one entry at a time and falls back to the string table for any id it
// does not hold.
const char* CameraString(int id) {
    for (const CameraTip& tip : kCameraTips) {
        if (tip.id == id) return tip.text;
    }
    return ViewerString(id);
}

// Builds an opaque QColor from the three channels RedOf, GreenOf and BlueOf pull out of the packed
// value.
QColor FromColourRef(uint32_t c) { return QColor(RedOf(c), GreenOf(c), BlueOf(c)); }

}  // namespace

// Each button gets CameraString to turn its tool-tip ids into texts, so the ids in this file and
// the string table's ids both resolve.
CameraView::CameraView(int camera, CCurentSet& set, const ViewerState& state, QWidget* parent)
    : QWidget(parent),
      camera_(camera),
      set_(set),
      state_(state),
      buttons_{SkinButton(CameraString), SkinButton(CameraString), SkinButton(CameraString), SkinButton(CameraString)},
      host_(this) {
    // The object name is the control id as decimal text, so the window can be looked up by that
    // id.
    setObjectName(QString::number(ControlId()));
    // Mouse tracking makes mouseMoveEvent fire without a pressed button, which image-hover
    // reporting needs.
    setMouseTracking(true);
    // paintEvent fills the caption, the image area and the bottom bar, so Qt need not clear the
    // widget first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // A single-shot timer that every SetMotionMark(true) restarts; its timeout clears the mark, so
    // the mark stays kMotionMarkMs after the last report.
    motion_timer_.setSingleShot(true);
    motion_timer_.setInterval(kMotionMarkMs);
    connect(&motion_timer_, &QTimer::timeout, this, [this] { SetMotionMark(false); });
    // An index outside 0..kCameraCount-1 keeps the defaults: normal JPEG look, no quality steps,
    // the increase face.
    if (camera_ >= 0 && camera_ < kCameraCount) {
        jpeg_look_ = set_.SAVEJPGENABLE[camera_] != 0 ? JpegButtonLook::kPressed : JpegButtonLook::kNormal;
        const int level = set_.SCALE_LEVEL[camera_];
        // A level outside the table leaves quality_steps_ at 0, which hides the quality bar.
        if (level >= 0 && level < kScaleLevelCount) quality_steps_ = kQualitySteps[static_cast<size_t>(level)];
        size_face_ = SizeFaceFor(level);
    }
    AddButtons();
    // Runs after quality_steps_ is set, because the tip's rectangle is the quality bar's, which
    // depends on the step count.
    PlaceQualityTip();
}

void CameraView::AddButtons() {
    buttons_[kCycleButton].SetToolTipTexts(kTipCycleOff, kTipCycleOn);
    buttons_[kSizeButton].SetToolTipTexts(kTipSizeIncrease, kTipSizeDecrease);
    buttons_[kAviButton].SetToolTipTexts(kTipAviStart, kTipAviStop);
    // The same text for both faces: the JPEG tip does not change with the button's look.
    buttons_[kJpegButton].SetToolTipTexts(kTipJpeg, kTipJpeg);
    PlaceButtons();
    host_.Add(buttons_[kCycleButton], kPicCycleOff, kPicCycleOn, [this] { CycleReleased(); });
    host_.Add(buttons_[kSizeButton], kPicSizeIncrease, kPicSizeDecrease,
              [this] { emit notify(ControlId(), kCameraSizeReleased); });
    host_.Add(buttons_[kAviButton], kPicAviRecord, kPicAviStop, [this] { emit recordToggled(camera_); });
    // The JPEG button has no second picture (0); its pressed look comes from the predicate, which
    // reads jpeg_look_.
    host_.Add(
        buttons_[kJpegButton], kPicJpeg, 0, [this] { emit notify(ControlId(), kCameraJpegReleased); },
        [this] { return jpeg_look_ == JpegButtonLook::kPressed; });
    host_.SetDoubleClickAction(buttons_[kJpegButton], [this] { emit notify(ControlId(), kCameraJpegDoubleClick); });
    // Brings the faces in line with the settings record right after the buttons are registered.
    RefreshFaces();
}

void CameraView::RefreshFaces() {
    const bool camera = camera_ >= 0 && camera_ < kCameraCount;
    ShowFace(kCycleButton, camera && set_.CAMERA_VIDEO_ACTIVE[camera_] != 0);
    ShowFace(kSizeButton, size_face_ == SizeFace::kDecrease);
    ShowFace(kAviButton, recording_);
    // SetJpegLook returns early when the look is unchanged, so this repaints only on a real
    // change.
    SetJpegLook(camera && set_.SAVEJPGENABLE[camera_] != 0 ? JpegButtonLook::kPressed : JpegButtonLook::kNormal);
}

void CameraView::PlaceButtons() {
    // Button rectangles hang from the bottom edge, so every resize places them again and registers
    // their tool tips for the new rectangles.
    for (int b = 0; b < kButtonCount; ++b) {
        SkinButton& button = buttons_[static_cast<size_t>(b)];
        button.SetRect(ToRect(ButtonRect(static_cast<Button>(b))));
        button.RegisterToolTip();
    }
}

// Faces are numbered from 1: face 1 for the first state, face 2 for the second.
void CameraView::ShowFace(Button button, bool second) { buttons_[button].SetFace(second ? 2 : 1); }

QColor CameraView::BackgroundColour() const { return FromColourRef(set_.skinColors.background); }

void CameraView::SetArt(std::shared_ptr<const SkinArt> art) {
    art_ = std::move(art);
    host_.SetArt(art_);
    // After the new art is loaded the faces and looks are applied again from the window's own
    // state.
    host_.Reload();
    RefreshFaces();
    host_.RestoreLooks();
    if (art_) {
        const SkinPalette& palette = art_->palette();
        bar_ = FromColourRef(palette.caption);
        text_ = FromColourRef(palette.text);
        // Keeps the caption text readable: when text and bar lightness differ by less than 96 the
        // text becomes white on a dark bar (lightness below 128) and black otherwise; e.g. bar 100
        // and text 150 differ by 50, so the text turns white. Without art, bar_ and text_ keep
        // their previous values.
        if (std::abs(text_.lightness() - bar_.lightness()) < 96) text_ = bar_.lightness() < 128 ? Qt::white : Qt::black;
    }
    update();
}

// ---- geometry ----

QRect CameraView::WindowRectFor(const QRect& image_rect) {
    // Grows the image rectangle by the caption height above and the bottom bar below; an image at
    // (10,30) of 320x240 gives a window at (10,10) of 320x280.
    return image_rect.adjusted(0, -kCaptionHeight, 0, kBottomBarHeight);
}

void CameraView::SetImageRect(const QRect& image_rect) { setGeometry(WindowRectFor(image_rect)); }

// The local image rectangle shifted by the window's position gives the image in the parent's
// coordinates.
QRect CameraView::ImageRect() const { return LocalImageRect().translated(pos()); }

QRect CameraView::LocalImageRect() const {
    // A window shorter than both bars together gets an image height of 0 rather than a negative
    // one.
    return QRect(0, kCaptionHeight, width(), std::max(0, height() - kCaptionHeight - kBottomBarHeight));
}

QRect CameraView::ButtonRect(Button button) const {
    // All four buttons use the size of the cycle-on picture, centred vertically in the bottom bar;
    // with a 16x16 picture and a window 200 high, top is 182 and button 2 starts at x = 2 + 2*18 =
    // 38.
    const QSize size = SkinArt::ImageSize(kPicCycleOn);
    const int top = height() - kBottomBarHeight + (kBottomBarHeight - size.height()) / 2;
    return QRect(kButtonGap + button * (size.width() + kButtonGap), top, size.width(), size.height());
}

QRect CameraView::ProgressRect() const {
    // Right part of the caption bar: a third of a narrow window, at most 80 pixels.
    const int w = std::min(80, width() / 3);
    // Sits 4 pixels from the right edge and 7 pixels inside the caption's top and bottom; a window
    // 300 wide gets 80 pixels from x 216, one 120 wide gets 40.
    return QRect(width() - w - 4, 7, std::max(0, w), kCaptionHeight - 14);
}

QRect CameraView::GripRect() const {
    const QRect grip(width() - kGripSize, height() - kGripSize, kGripSize, kGripSize);
    // A window too narrow for it beside the buttons has none: the buttons come first.
    return grip.left() > ButtonRect(kJpegButton).right() ? grip : QRect();
}

QRect CameraView::QualityRect() const {
    // The quality bar starts three gaps after the JPEG button; with 16-pixel buttons that button
    // ends at x 71, so the bar starts at 78.
    const int left = ButtonRect(kJpegButton).right() + 1 + 3 * kButtonGap;
    const int room = width() - kGripSize - 2 - left;
    // Example: width 200 leaves room 200-10-2-78 = 110, and 5 steps want 30, so the bar is 30
    // wide; at width 100 the room is 10, below 5*3, so no bar.
    const int w = std::min(room, quality_steps_ * kQualityStepWidth);
    // A bar too narrow to tell its steps apart is left out.
    if (quality_steps_ <= 0 || w < quality_steps_ * 3) return {};
    return QRect(left, height() - kBottomBarHeight + 5, w, kBottomBarHeight - 10);
}

QRect CameraView::QualityStepRect(int step) const {
    const QRect bar = QualityRect();
    if (bar.isEmpty() || step < 0 || step >= quality_steps_) return {};
    // Integer division spreads the remainder so the steps cover the bar without gaps; 4 steps on
    // 30 pixels start at 0, 7, 15 and 22, widths 7, 8, 7, 8.
    const int x0 = bar.left() + bar.width() * step / quality_steps_;
    const int x1 = bar.left() + bar.width() * (step + 1) / quality_steps_;
    return QRect(x0, bar.top(), x1 - x0, bar.height());
}

int CameraView::QualityIndex() const {
    const int level = camera_ >= 0 && camera_ < kCameraCount ? set_.SCALE_LEVEL[camera_] : -1;
    // Only levels below kLevelsWithQuality have a quality index; other levels and invalid cameras
    // give -1, which lights no step.
    return level >= 0 && level < kLevelsWithQuality ? QualityIndexOf(set_, camera_) : -1;
}

void CameraView::SetQualitySteps(int steps) {
    // A negative count is taken as 0, which hides the bar; only the bottom bar is repainted.
    steps = std::max(0, steps);
    if (steps == quality_steps_) return;
    quality_steps_ = steps;
    PlaceQualityTip();
    update(QRect(0, height() - kBottomBarHeight, width(), kBottomBarHeight));
}

void CameraView::PlaceQualityTip() {
    // The old tip is removed first so the tip follows the bar's new rectangle, or disappears when
    // the bar no longer fits.
    host_.DeleteTool(kTipQuality);
    const QRect bar = QualityRect();
    if (!bar.isEmpty()) host_.AddTool(kTipQuality, CameraString(kTipQuality), ToRect(bar));
}

void CameraView::resizeEvent(QResizeEvent* e) {
    PlaceButtons();
    PlaceQualityTip();
    QWidget::resizeEvent(e);
}

// ---- pictures ----

bool CameraView::ShowPicture(const uint8_t* bits, size_t source_bytes, int32_t standard, int level) {
    const QRect target = LocalImageRect();
    const PictureGeometry geometry = GeometryFor(set_, standard, level);
    // When the copier cannot prepare for this geometry and target size, nothing changes: the old
    // picture and has_picture_ stay.
    if (!copier_.Prepare(geometry, target.width(), target.height())) return false;
    // The image is allocated again only when the image area changed size, not for each picture.
    if (picture_.size() != target.size()) picture_ = QImage(target.size(), QImage::Format_RGB32);
    if (picture_.isNull()) return false;
    // The destination stride is given in 32-bit pixels, hence bytesPerLine divided by 4.
    if (!copier_.Copy(bits, source_bytes, reinterpret_cast<uint32_t*>(picture_.bits()),
                      static_cast<int>(picture_.bytesPerLine() / 4))) {
        return false;
    }
    has_picture_ = true;
    update(target);
    return true;
}

bool CameraView::ShowHeldPicture(const HeldPicture& picture) {
    // A hand-over without pixels clears the window back to the background colour and reports
    // false.
    if (picture.pixels == nullptr) {
        ClearPicture();
        return false;
    }
    // The source size is the stride times the height, so the copier can refuse a buffer too small
    // for the geometry.
    return ShowPicture(picture.pixels, picture.stride * static_cast<size_t>(picture.height), picture.standard,
                       picture.level);
}

void CameraView::ClearPicture() {
    // Nothing to repaint when no picture is shown.
    if (!has_picture_) return;
    has_picture_ = false;
    update(LocalImageRect());
}

// ---- marks and looks ----

void CameraView::SetProgress(int data, int maxdata) {
    int permille = 0;
    // Computed in 64 bits so data*1000 cannot overflow, then clamped to 0..1000; data 3000 of
    // 12000 gives 250, data beyond maxdata gives 1000, and maxdata 0 or below gives 0.
    if (maxdata > 0) permille = static_cast<int>(std::clamp<int64_t>(int64_t{data} * 1000 / maxdata, 0, 1000));
    if (permille == progress_permille_) return;
    progress_permille_ = permille;
    update(ProgressRect());
}

void CameraView::SetAlarmMark(int input) {
    // Any input outside -1..kSensorCount-1 is treated as -1, which clears the mark.
    if (input < -1 || input >= kSensorCount) input = -1;
    if (input == alarm_input_) return;
    alarm_input_ = input;
    update(LocalImageRect());
}

void CameraView::SetMotionMark(bool on) {
    // The timer restarts before the equality check, so a report while the mark is already on still
    // extends it.
    if (on) motion_timer_.start();
    if (on == motion_mark_) return;
    motion_mark_ = on;
    update(LocalImageRect());
}

void CameraView::SetSizeFace(SizeFace face) {
    if (face == size_face_) return;
    size_face_ = face;
    ShowFace(kSizeButton, face == SizeFace::kDecrease);
}

void CameraView::SetJpegLook(JpegButtonLook look) {
    if (look == jpeg_look_) return;
    jpeg_look_ = look;
    // After the host re-applies the looks, only the JPEG button's rectangle is repainted.
    host_.RestoreLooks();
    update(ButtonRect(kJpegButton));
}

void CameraView::SetRecording(bool recording) {
    if (recording == recording_) return;
    recording_ = recording;
    ShowFace(kAviButton, recording);
}

// ---- mouse ----
// The buttons take their presses and releases through the host's event filter; what reaches
// these handlers is the caption bar, the grip and the image.

void CameraView::mousePressEvent(QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    // A right click anywhere asks for properties, with the point mapped to the parent's
    // coordinates.
    if (e->button() == Qt::RightButton) {
        emit propertiesRequested(camera_, mapToParent(p));
        return;
    }
    if (e->button() != Qt::LeftButton) return;
    // Quality steps are tested before dragging, so a click on a step never starts a move or size.
    for (int step = 0; step < quality_steps_; ++step) {
        if (!QualityStepRect(step).contains(p)) continue;
        const int level = set_.SCALE_LEVEL[camera_];
        // A level without an index of its own takes none; a damaged index is mended.
        if (QualityIndex() < 0 || set_.P_BL_SK_MASK_ARR[level][camera_] == step) return;
        // Stores the clicked step as the index for the camera's current scale level, then repaints
        // the bar and tells the owner.
        set_.P_BL_SK_MASK_ARR[level][camera_] = static_cast<uint8_t>(step);
        update(QualityRect());
        emit qualityChanged(camera_);
        return;
    }
    // Dragging needs free layout and a parent, since the geometry it changes is in the parent's
    // coordinates.
    if (!movable_ || parentWidget() == nullptr) return;
    // The grip is tested before the caption; a press elsewhere in the window starts no drag.
    if (GripRect().contains(p)) {
        drag_ = Drag::kSize;
    } else if (p.y() < kCaptionHeight) {
        drag_ = Drag::kMove;
    } else {
        return;
    }
    // The origin is kept in parent coordinates because the window moves under the cursor while
    // dragging, which would shift local coordinates.
    drag_origin_ = mapToParent(p);
    drag_start_ = geometry();
}

void CameraView::mouseMoveEvent(QMouseEvent* e) {
    const QPoint p = e->position().toPoint();
    if (drag_ == Drag::kNone) {
        // Without a drag a move only updates the image hover state.
        UpdateImageHover(LocalImageRect().contains(p));
        return;
    }
    // The offset is measured from the press in parent coordinates and applied to the geometry
    // saved then, so rounding does not build up across moves.
    const QPoint delta = mapToParent(p) - drag_origin_;
    if (drag_ == Drag::kMove) {
        move(drag_start_.topLeft() + delta);
        emit notify(ControlId(), kCameraMoving);
        return;
    }
    // The image keeps at least the smallest picture size.
    const int w = std::max(set_.frameWidth[kScaleLevelCount - 1], drag_start_.width() + delta.x());
    const int h = std::max(set_.ntscHeight[kScaleLevelCount - 1] + kCaptionHeight + kBottomBarHeight,
                           drag_start_.height() + delta.y());
    // Width is kept at least 1 pixel in case the smallest frame width is 0.
    resize(std::max(w, 1), h);
    emit notify(ControlId(), kCameraResizing);
}

void CameraView::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    // The end of a drag reports the end of moving or sizing and is never taken as an image click.
    if (drag_ != Drag::kNone) {
        drag_ = Drag::kNone;
        emit notify(ControlId(), kCameraMoveSizeEnded);
        return;
    }
    // A left release over the image, without a drag, is the snapshot click.
    if (LocalImageRect().contains(e->position().toPoint())) emit command(ControlId(), kCameraImageClicked);
}

void CameraView::leaveEvent(QEvent* e) {
    // Leaving the window counts as leaving the image, so a pending hover is reported as left.
    UpdateImageHover(false);
    QWidget::leaveEvent(e);
}

void CameraView::UpdateImageHover(bool inside) {
    // Emits only on a change, so each enter has exactly one matching leave.
    if (inside == image_hover_) return;
    image_hover_ = inside;
    emit command(ControlId(), inside ? kCameraImageEntered : kCameraImageLeft);
}

void CameraView::CycleReleased() {
    // Ignored while waiting for the unit's call and for a camera index outside the range.
    if (state_.waitingMode.load() != 0 || camera_ < 0 || camera_ >= kCameraCount) return;
    // Toggles the flag between 0 and 1; any non-zero value counts as on.
    set_.CAMERA_VIDEO_ACTIVE[camera_] = set_.CAMERA_VIDEO_ACTIVE[camera_] != 0 ? 0 : 1;
    ShowFace(kCycleButton, set_.CAMERA_VIDEO_ACTIVE[camera_] != 0);
    emit cycleChanged(camera_);
}

// ---- painting ----

void CameraView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect image = LocalImageRect();

    const QRect caption(0, 0, width(), kCaptionHeight);
    const QRect bottom(0, height() - kBottomBarHeight, width(), kBottomBarHeight);
    // With art the bar pictures are stretched into the bar rectangles; without it both bars are
    // filled with bar_.
    if (art_) {
        painter.drawPixmap(caption, art_->Pixmap(kPicCameraCaption));
        painter.drawPixmap(bottom, art_->Pixmap(kPicCameraBottom));
    } else {
        painter.fillRect(caption, bar_);
        painter.fillRect(bottom, bar_);
    }
    painter.setPen(text_);
    QFont font = painter.font();
    font.setPixelSize(11);
    painter.setFont(font);
    const QRect progress = ProgressRect();
    // The title ends 8 pixels before the progress bar, so the name never overlaps it.
    const QRect title(4, 0, std::max(0, progress.left() - 8), kCaptionHeight);
    QString name = QStringLiteral("Camera %1").arg(camera_ + 1);
    // Falls back to the short name when the full one is wider than the title area.
    if (painter.fontMetrics().horizontalAdvance(name) > title.width()) name = QStringLiteral("Cam %1").arg(camera_ + 1);
    painter.drawText(title, Qt::AlignLeft | Qt::AlignVCenter, name);
    if (progress.width() > 0) {
        painter.fillRect(progress, bar_.darker(150));
        // The filled part is the bar width times permille over 1000; an 80-pixel bar at 250 fills
        // 20 pixels.
        painter.fillRect(
            QRect(progress.topLeft(), QSize(progress.width() * progress_permille_ / 1000, progress.height())), text_);
    }

    if (has_picture_ && picture_.size() == image.size()) {
        painter.drawImage(image.topLeft(), picture_);
    } else if (has_picture_) {
        painter.drawImage(image, picture_);  // sized since the last picture: until the next one
    } else {
        painter.fillRect(image, BackgroundColour());
    }

    // The alarm mark is a red box at the image's top-left corner showing the input number.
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
        // The motion mark is an anti-aliased amber circle at the image's top-right corner;
        // anti-aliasing is switched off again for the rectangles drawn after it.
        painter.drawEllipse(QRect(image.right() - 14, image.top() + 4, 10, 10));
        painter.setRenderHint(QPainter::Antialiasing, false);
    }

    // Buttons are painted after the image and the marks, over the bottom bar.
    host_.Paint(painter);
    const int quality = QualityIndex();
    for (int step = 0; step < quality_steps_; ++step) {
        // Each step loses its last pixel column, leaving a one-pixel gap between steps; an empty
        // step ends the loop because the bar no longer fits.
        const QRect r = QualityStepRect(step).adjusted(0, 0, -1, 0);
        if (r.isEmpty()) break;
        QColor unlit = text_;
        unlit.setAlpha(70);
        // Steps up to the current index are drawn solid and the rest at alpha 70; index -1 leaves
        // all of them dim.
        painter.fillRect(r, step <= quality ? text_ : unlit);
    }
    if (movable_ && !GripRect().isEmpty()) {
        painter.setPen(text_);
        const QRect g = GripRect();
        for (int k = 3; k < kGripSize; k += 3) painter.drawLine(g.right() - k, g.bottom(), g.right(), g.bottom() - k);
    }
}

}  // namespace quorvex::viewer

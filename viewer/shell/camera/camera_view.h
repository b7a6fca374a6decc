#pragma once
// One camera window (child id 58 + camera): a caption bar with the camera's name and the
// progress of the frame being received, the image rectangle with the camera's latest picture
// (or the settings record's background colour while there is none) and the alarm and motion marks over
// it, and a bottom bar with the four skin buttons (update cycle, size, AVI, JPEG) and the
// quality bar. It tells its owner what the user did through signals carrying the window's
// notification and command codes (camera_rules.h); it calls nothing on the control itself.
// The owner gives it the skin (SetArt) before showing it, and again on a skin switch.
//
// Pictures: ShowHeldPicture copies the hand-over's picture at once into the window's own
// image, with the crops and scaled to the image rectangle; the image is allocated once per
// size, never per picture, and the window keeps no pointer into anybody else's buffer.
// GUI thread only.
#include <QColor>
#include <QImage>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <array>
#include <memory>

#include "viewer/media/curent_set.h"
#include "viewer/shell/camera/camera_rules.h"
#include "viewer/shell/events/picture_hand_over.h"
#include "viewer/shell/viewer_state.h"
#include "viewer/widgets/skin_art.h"
#include "viewer/widgets/skin_button.h"
#include "viewer/widgets/skin_button_host.h"

namespace quorvex::viewer {

class CameraView : public QWidget {
    Q_OBJECT

public:
    enum Button : int { kCycleButton = 0, kSizeButton, kAviButton, kJpegButton, kButtonCount };

    static constexpr int kCaptionHeight = 20;
    static constexpr int kBottomBarHeight = 20;
    static constexpr int kGripSize = 10;
    // How long the motion mark stays after the last motion report.
    static constexpr int kMotionMarkMs = 1500;

    // set and state outlive the window; the window reads the camera's flags from them and
    // toggles CAMERA_VIDEO_ACTIVE on the update-cycle button.
    CameraView(int camera, CCurentSet& set, const ViewerState& state, QWidget* parent = nullptr);

    int Camera() const { return camera_; }
    int ControlId() const { return kCameraControlIdBase + camera_; }

    // Image rectangle in the parent's coordinates; the window holds the caption bar above it
    // and the bottom bar below it.
    void SetImageRect(const QRect& image_rect);
    QRect ImageRect() const;
    static QRect WindowRectFor(const QRect& image_rect);
    // The image rectangle inside the window.
    QRect LocalImageRect() const;

    // Copies the shown part of a bottom-up BGR picture of the given standard and level (its
    // buffer holds source_bytes bytes) into the window's image and schedules a repaint. False
    // when the level or the buffer does not fit: the window keeps what it showed.
    bool ShowPicture(const uint8_t* bits, size_t source_bytes, int32_t standard, int level);
    // The same from the picture the hand-over collected (none: the background colour).
    bool ShowHeldPicture(const HeldPicture& picture);
    // Back to the background colour (level changed, camera gone).
    void ClearPicture();
    bool HasPicture() const { return has_picture_; }
    // The window's own copy (for tests and the AVI writer).
    const QImage& Picture() const { return picture_; }

    // Progress of the frame being received; maxdata 0 clears the bar.
    void SetProgress(int data, int maxdata);
    int ProgressPermille() const { return progress_permille_; }

    // Alarm mark with the input number (0..7); -1 clears it.
    void SetAlarmMark(int input);
    int AlarmMark() const { return alarm_input_; }
    // Motion mark: on for kMotionMarkMs after the last report.
    void SetMotionMark(bool on);
    bool MotionMark() const { return motion_mark_; }

    // The quality bar: as many steps as the camera's level offers (none hides it); a click on
    // step k makes k the camera's quality index at its requested level.
    void SetQualitySteps(int steps);
    int QualitySteps() const { return quality_steps_; }
    QRect QualityRect() const;
    QRect QualityStepRect(int step) const;
    // The size button's face; it follows the level last applied.
    void SetSizeFace(SizeFace face);
    SizeFace SizeButtonFace() const { return size_face_; }
    void SetJpegLook(JpegButtonLook look);
    JpegButtonLook JpegLook() const { return jpeg_look_; }
    void SetRecording(bool recording);
    bool Recording() const { return recording_; }

    // Faces and looks again from the settings record (CAMERA_VIDEO_ACTIVE changed elsewhere).
    void RefreshFaces();

    // Free layout: the caption bar drags the window and the corner grip sizes it.
    void SetMovable(bool movable) { movable_ = movable; }
    bool Movable() const { return movable_; }

    // The skin's pictures for the bars and buttons.
    void SetArt(std::shared_ptr<const SkinArt> art);
    // The image area without a picture: the settings record's colour of the current skin.
    QColor BackgroundColour() const;

    QRect ButtonRect(Button button) const;
    const SkinButton& ButtonOf(Button button) const { return buttons_[button]; }
    // The tool tip shown at a point of the window ("" for none).
    QString ToolTipAt(const QPoint& p) const { return host_.ToolTipAt(p); }

signals:
    // 0x800A: wParam ControlId(), lParam code.
    void notify(int control_id, int code);
    // WM_COMMAND: snapshot click, mouse entered / left the image.
    void command(int control_id, int code);
    // 0x800F with lParam 0: the update-cycle button changed CAMERA_VIDEO_ACTIVE.
    void cycleChanged(int camera);
    // The AVI button: start or stop recording.
    void recordToggled(int camera);
    // The quality index of the camera's level changed (P_BL_SK_MASK_ARR); while streaming the
    // owner sends it (ApplyCameraQuality).
    void qualityChanged(int camera);
    // 0x800C: right click on the window, the point in the parent's coordinates.
    void propertiesRequested(int camera, QPoint point);

protected:
    void paintEvent(QPaintEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void leaveEvent(QEvent* e) override;

private:
    enum class Drag { kNone, kMove, kSize };

    void AddButtons();
    void PlaceButtons();
    void ShowFace(Button button, bool second);
    void CycleReleased();
    void UpdateImageHover(bool inside);
    QRect ProgressRect() const;
    QRect GripRect() const;
    int QualityIndex() const;  // -1 when the camera's level has no quality index
    void PlaceQualityTip();

    int camera_;
    CCurentSet& set_;
    const ViewerState& state_;

    QImage picture_;
    CroppedPictureCopier copier_;
    bool has_picture_ = false;

    std::shared_ptr<const SkinArt> art_;
    QColor bar_{0x66, 0x66, 0x66};
    QColor text_{0xCC, 0xCC, 0xCC};
    std::array<SkinButton, kButtonCount> buttons_;
    SkinButtonHost host_;

    int progress_permille_ = 0;
    int alarm_input_ = -1;
    bool motion_mark_ = false;
    QTimer motion_timer_;

    int quality_steps_ = 0;
    SizeFace size_face_ = SizeFace::kIncrease;
    JpegButtonLook jpeg_look_ = JpegButtonLook::kNormal;
    bool recording_ = false;

    bool image_hover_ = false;

    bool movable_ = false;
    Drag drag_ = Drag::kNone;
    QPoint drag_origin_;  // cursor in the parent at the press
    QRect drag_start_;    // window geometry at the press
};

}  // namespace quorvex::viewer

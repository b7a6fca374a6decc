#pragma once
// The image properties pop-up ("IMPROPWND"): brightness, contrast and saturation sliders for
// one camera. It opens inside the image area, unfolds, forwards slider changes to the main
// window (DragForwarder decides which) and hides itself when the mouse leaves it. It does not
// talk to the unit. GUI thread only.
#include <QElapsedTimer>
#include <QSlider>
#include <QTimer>
#include <QWidget>
#include <array>
#include <functional>

#include "viewer/shell/panels/image_properties_core.h"

namespace quorvex::viewer {

class ImagePropertiesPopup : public QWidget {
public:
    static constexpr int kWidth = 215, kHeight = 100;

    // forward(sliderId, value): a change for the main window.
    ImagePropertiesPopup(QWidget* parent, std::function<void(int sliderId, int value)> forward,
                         std::function<int64_t()> nowMs = nullptr);

    // Opens for a camera at a point of the parent, kept inside (rightLimit, bottomLimit).
    void ShowFor(int camera, const int8_t values[3], QPoint at, int rightLimit, int bottomLimit);
    int Camera() const { return camera_; }
    bool Unfolding() const { return step_ < steps_.size(); }
    PopupRect Placed() const { return placed_; }
    QSlider* Slider(int sliderId) const;
    // A slider notification as the slider sends it (tests drive drags through it).
    void SliderNotify(int sliderId, int code, int value);

protected:
    void paintEvent(QPaintEvent*) override;
    void leaveEvent(QEvent* event) override;

private:
    void UnfoldStep();

    std::function<void(int, int)> forward_;
    DragForwarder forwarder_;
    std::array<QSlider*, 3> sliders_{};
    int camera_ = -1;
    PopupRect placed_;
    std::vector<PopupRect> steps_;
    size_t step_ = 0;
    QTimer unfoldTimer_;
};

}  // namespace quorvex::viewer

#pragma once
// The motion-detection panel (bottom panel 2) over MotionPanelCore: a column per camera with
// its toggle, the label, the motion indicator and the threshold slider that also shows the
// last reported level; a close button. GUI thread only.
#include <QColor>
#include <QSlider>
#include <QWidget>
#include <array>
#include <functional>

#include "viewer/shell/panels/motion_panel_core.h"

namespace quorvex::viewer {

// A threshold slider that also marks the last reported motion level.
class LevelSlider : public QSlider {
public:
    explicit LevelSlider(QWidget* parent) : QSlider(Qt::Horizontal, parent) {}
    void SetLevel(int level);
    int Level() const { return level_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int level_ = 0;
};

class MotionPanel : public QWidget {
public:
    struct Host {
        std::function<void()> restartMonitoring;          // 0x800F with 1
        std::function<void(int camera, int value)> threshold;  // end of a threshold change
        std::function<void(int command)> command;         // the close button: 265
    };
    MotionPanel(QWidget* parent, CCurentSet& set, Host host);

    void SetColors(const QColor& face, const QColor& frame, const QColor& text);
    // Rows from the settings record (on every showing of the panel).
    void Reload();
    // 0x800E.
    void MotionReport(uint32_t level, uint32_t param);

    const MotionPanelCore& Core() const { return core_; }
    LevelSlider* Slider(int camera) const { return sliders_[size_t(camera)]; }
    QRect ToggleRect(int camera) const;
    QRect IndicatorRect(int camera) const;
    QRect CloseRect() const;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    bool event(QEvent* event) override;  // tool tips of the toggles

private:
    QRect Column(int camera) const;
    void Relayout();

    MotionPanelCore core_;
    Host host_;
    std::array<LevelSlider*, kCameraCount> sliders_{};
    int pressedToggle_ = -1;
    bool closePressed_ = false;
    QColor face_{0x99, 0x99, 0x99}, frame_{0x66, 0x66, 0x66}, text_{Qt::black};
};

}  // namespace quorvex::viewer

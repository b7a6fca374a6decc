#pragma once
// The main window ("WIN32QUORVEX"): a frameless skinned window. It draws its skin (title strip
// tiled in 50-pixel steps, the right panel column, the bottom strip in 4-pixel steps, the skin
// buttons), drags itself by the title strip and sizes itself only by its right edge, bottom
// edge and bottom-right corner (the frame rules of the layout module), keeps the minimum-size
// rules its host gives, and hands every decision to its host (the viewer controller).
// The skin buttons' looks, clicks and tool tips are the SkinButtonHost's. GUI thread only.
#include <QWidget>
#include <array>
#include <memory>

#include "viewer/shell/window/main_buttons.h"
#include "viewer/widgets/skin_art.h"
#include "viewer/widgets/skin_button.h"

namespace quorvex::viewer {

class InfoLine;
class SkinButtonHost;

// What the main window asks of the controller.
class MainWindowHost {
public:
    virtual ~MainWindowHost() = default;
    // A skin button was clicked (released over the button it was pressed on).
    virtual void OnMainButton(MainButton id) = 0;
    // Close asked for (close button, window manager, session end, stop signal): false refuses.
    virtual bool OnCloseRequested() = 0;
    // Alt+S, Alt+I, Alt+P ('S', 'I', 'P').
    virtual void OnAltKey(char key) = 0;
    // The user moved or sized the window, or it was maximised or restored.
    virtual void OnGeometryChanged() = 0;
    // The client area's size changed: reposition the camera area and the panels.
    virtual void OnClientResized() = 0;
    // The minimum-size rules applied to a size the user proposes.
    virtual QSize ConstrainedSize(const QSize& proposed) = 0;
};

class MainWindow : public QWidget {
public:
    explicit MainWindow(MainWindowHost* host);
    ~MainWindow() override;

    // Draws with art from now on: loads every button's faces again and repaints everything.
    void ApplySkin(std::shared_ptr<const SkinArt> art);
    const std::shared_ptr<const SkinArt>& Art() const;

    SkinButton& Button(MainButton id) { return buttons_[static_cast<size_t>(id)]; }
    SkinButtonHost& Buttons() { return *buttonHost_; }
    InfoLine* StatusLine() const { return statusLine_; }
    // Radio group: the snapshot-size button of level shows pressed, the others normal.
    void SetSnapshotLevelLooks(int level);
    int SnapshotLevel() const { return snapshotLevel_; }
    // Hover looks from the cursor position (the periodic refresh).
    void RefreshHoverLooks();
    // The client area left of the right panel column, between the title and bottom strips.
    QRect CameraAreaRect() const;
    // Which frame rule a point falls under (layout::HitTest: caption, bottom-right, border,
    // right, bottom, client).
    int FrameHitAt(const QPoint& point) const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void PlaceChildren();

    MainWindowHost* host_;
    InfoLine* statusLine_ = nullptr;
    std::array<SkinButton, kMainButtonCount> buttons_;
    std::unique_ptr<SkinButtonHost> buttonHost_;
    int snapshotLevel_ = 1;
    bool shownOnce_ = false;
    // Our own drag/size tracking, where the platform cannot move the window itself.
    int trackingHit_ = 0;
    QPoint trackingStart_;
    QRect trackingGeometry_;
};

}  // namespace quorvex::viewer

/*
 * Draws a frameless skinned main window and turns its mouse, key, close and window-state events
 * into calls on a MainWindowHost. The constructor wires every skin button into the SkinButtonHost,
 * which then paints them and takes their clicks, and ApplySkin reloads their faces along with the
 * window's own art. Moving and sizing go to the platform first (startSystemMove,
 * startSystemResize). When the platform declines, the window tracks the drag itself from press
 * through move to release. Every size the user proposes passes through the host's ConstrainedSize
 * before PlaceChildren lays out the buttons and the status line again.
 */
#include "viewer/shell/window/main_window.h"

#include <QCloseEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include "platform/debug/debug_output.h"
#include "viewer/resources/string_table.h"
#include "viewer/shell/layout/window_frame.h"
#include "viewer/shell/window/info_line.h"
#include "viewer/widgets/skin_button_host.h"

namespace quorvex::viewer {

namespace {

// The sizing frame a window without a system frame reports along its edges.
constexpr int kSizingFrame = 6;

// The two pictures a button can show. The connect button switches to its second face while
// connected and the maximise button while maximised; 0 marks a button with no second picture.
struct ButtonPictures {
    int face1;
    int face2;
};

// Picture of each face, in the order of MainButton.
constexpr std::array<ButtonPictures, kMainButtonCount> kButtonPictures{{
    {kPicConnect, kPicDisconnect},
    {kPicProperties, 0},
    {kPicMotion, 0},
    {kPicSensors, 0},
    {kPicImageMemory, 0},
    {kPicPtz, 0},
    {kPicSnapshotLarge, 0},
    {kPicSnapshotMedium, 0},
    {kPicSnapshotSmall, 0},
    {kPicHelp, 0},
    {kPicAbout, 0},
    {kPicMinimise, 0},
    {kPicMaximise, kPicRestore},
    {kPicClose, 0},
}};

}  // namespace

// Mouse tracking makes mouseMoveEvent arrive with no button held, which the edge-cursor switch
// needs. Strong focus lets the window receive the Alt shortcuts in keyPressEvent.
MainWindow::MainWindow(MainWindowHost* host) : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint), host_(host) {
    setObjectName("WIN32QUORVEX");
    setWindowTitle(QString::fromLatin1(ViewerString(kStrTitle)));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    buttonHost_ = std::make_unique<SkinButtonHost>(this);
    for (size_t i = 0; i < buttons_.size(); ++i) {
        SkinButton& button = buttons_[i];
        const MainButton id = MainButton(i);
        button.SetToolTipTexts(kMainButtonRows[i].tipText1, kMainButtonRows[i].tipText2);
        std::function<bool()> latched;
        // Only the snapshot-size buttons get a latched test. Each reports itself pressed while
        // snapshotLevel_ equals its own level, so the three act as one radio group; every other
        // button keeps an empty function.
        if (SnapshotLevelOf(id) >= 0) latched = [this, id] { return SnapshotLevelOf(id) == snapshotLevel_; };
        buttonHost_->Add(
            button, kButtonPictures[i].face1, kButtonPictures[i].face2,
            [this, id] {
                // The level changes before the host hears of the click, so any looks drawn during
                // or after OnMainButton already show the new choice.
                if (SnapshotLevelOf(id) >= 0) snapshotLevel_ = SnapshotLevelOf(id);
                if (host_) host_->OnMainButton(id);
            },
            std::move(latched));
    }
    statusLine_ = new InfoLine(this);
    // A first size, so that PlaceChildren gives every button and the status line a rectangle
    // before the window is ever shown.
    resize(100, 100);
    PlaceChildren();
}

MainWindow::~MainWindow() {
    // The buttons go with the window: forget the tool-tip window in every tool first.
    for (SkinButton& button : buttons_) button.SetToolTipWindow(nullptr);
}

// Order matters here. The faces are reloaded with the new art before the tool tips are registered
// and before RestoreLooks redraws the buttons' current looks. A null art leaves the status bar
// background and the window icon empty.
void MainWindow::ApplySkin(std::shared_ptr<const SkinArt> art) {
    buttonHost_->SetArt(art);
    buttonHost_->Reload();
    for (SkinButton& button : buttons_) button.RegisterToolTip();
    buttonHost_->RestoreLooks();
    statusLine_->SetBackground(art ? art->Image(kPicStatusBar) : QPixmap());
    setWindowIcon(art ? art->Icon(kPicProgramIcon) : QIcon());
    update();
}

const std::shared_ptr<const SkinArt>& MainWindow::Art() const { return buttonHost_->art(); }

void MainWindow::SetSnapshotLevelLooks(int level) {
    snapshotLevel_ = level;
    buttonHost_->RestoreLooks();
}

// With the window hidden or the cursor outside it, the host is told the mouse left, so no button
// keeps a hover look after the cursor went away without a leave event.
void MainWindow::RefreshHoverLooks() {
    const QPoint point = mapFromGlobal(QCursor::pos());
    if (isVisible() && rect().contains(point)) buttonHost_->MouseMove(point);
    else buttonHost_->MouseLeave();
}

// The rectangle starts at x 0 just below the title strip. It is kRightPanelWidth narrower than the
// window and as tall as the title and bottom strips leave, so an 800 by 600 window gives 800 minus
// the panel width across.
QRect MainWindow::CameraAreaRect() const {
    return QRect(0, kTitleStripHeight, width() - kRightPanelWidth, height() - kTitleStripHeight - kBottomStripHeight);
}

// The window rectangle is taken in its own coordinates from 0,0. DefaultFrameHit picks a hit from
// the 6-pixel sizing border, and FrameHitTest applies the layout module's rules on top of that
// default.
int MainWindow::FrameHitAt(const QPoint& p) const {
    const win::RECT window{0, 0, width(), height()};
    return layout::FrameHitTest(window, p.x(), p.y(), layout::DefaultFrameHit(window, p.x(), p.y(), kSizingFrame));
}

void MainWindow::PlaceChildren() {
    // Button rectangles depend on the window size. Each button's tool tip is registered again with
    // its new rectangle.
    const auto rects = MainButtonRects(width(), height());
    for (size_t i = 0; i < buttons_.size(); ++i) {
        buttons_[i].SetRect(rects[i]);
        buttons_[i].RegisterToolTip();
    }
    statusLine_->SetGeometry(ToQRect(StatusLineRect(width(), height())));
}

void MainWindow::paintEvent(QPaintEvent*) {
    // The debug line is written on the first paint only.
    if (!shownOnce_) {
        // For whoever measures or watches the start-up.
        shownOnce_ = true;
        debug::Output("quorview: main window shown\n");
    }
    QPainter painter(this);
    const SkinArt* art = buttonHost_->art().get();
    const int w = width();
    const int h = height();
    // Palette colours are COLORREF values split into red, green and blue. Without art the camera
    // area is filled with a dark grey.
    const QColor background = art ? QColor(RedOf(art->palette().background), GreenOf(art->palette().background),
                                           BlueOf(art->palette().background))
                                  : QColor(0x30, 0x30, 0x30);
    // The window is marked as painting itself opaquely, so Qt does not erase the background first
    // and this fill is what the camera area shows.
    painter.fillRect(CameraAreaRect(), background);
    if (art) {
        const QPixmap title = art->Image(kPicTitleTile);
        // The title tile repeats every kTitleTileWidth pixels across the full width; the last tile
        // runs past the right edge and is clipped.
        for (int x = 0; x < w; x += kTitleTileWidth)
            painter.drawPixmap(QRect(x, 0, kTitleTileWidth, kTitleStripHeight), title);
        // The right panel picture is scaled into the column that runs from below the title strip
        // to the bottom edge.
        painter.drawPixmap(QRect(w - kRightPanelWidth, kTitleStripHeight, kRightPanelWidth, h - kTitleStripHeight),
                           art->Image(kPicRightPanel));
        const QPixmap bottom = art->Image(kPicBottomTile);
        const int top = h - kBottomStripHeight;
        // Bottom tiles stop at the right panel column, which already covers that corner.
        for (int x = 0; x < w - kRightPanelWidth; x += kBottomTileWidth)
            painter.drawPixmap(QRect(x, top, kBottomTileWidth, kBottomStripHeight), bottom);
        // The title, on the strip, left of the buttons.
        const COLORREF text = art->palette().text;
        painter.setPen(QColor(RedOf(text), GreenOf(text), BlueOf(text)));
        QFont font = painter.font();
        font.setPixelSize(12);
        font.setBold(true);
        painter.setFont(font);
        // The title box starts 8 pixels in and ends 88 pixels before the right edge.
        painter.drawText(QRect(8, 0, w - 96, kTitleStripHeight), Qt::AlignLeft | Qt::AlignVCenter, windowTitle());
    }
    // Buttons are painted last, on top of the skin.
    buttonHost_->Paint(painter);
}

void MainWindow::resizeEvent(QResizeEvent*) {
    // Maximised and full-screen sizes are left as the platform sets them. When the host wants a
    // different size, the window resizes again and this pass ends without placing anything; the
    // placing follows the size that the next resize event reports.
    if (host_ && !isMaximized() && !isFullScreen()) {
        const QSize wanted = host_->ConstrainedSize(size());
        if (wanted != size()) {
            resize(wanted);
            return;
        }
    }
    PlaceChildren();
    // Once the children are placed, the host repositions its own camera area and panels for the
    // new client size.
    if (host_) host_->OnClientResized();
    update();
}

void MainWindow::moveEvent(QMoveEvent*) {
    // Moves of a hidden window are not reported, so only moves the user can see reach the host.
    if (host_ && isVisible()) host_->OnGeometryChanged();
}

void MainWindow::mouseMoveEvent(QMouseEvent* event) {
    // This branch is the window's own tracking, used only after a press the platform declined.
    // Offsets are measured from the press point against the geometry taken at the press, so they
    // never accumulate. Example: trackingHit_ is kHtRight, the press was at 500,400 on an 800 by
    // 600 window, and the cursor is now at 530,390. The width becomes 830 and the height stays
    // 600.
    if (trackingHit_ != 0 && (event->buttons() & Qt::LeftButton)) {
        const QPoint delta = event->globalPosition().toPoint() - trackingStart_;
        QRect g = trackingGeometry_;
        if (trackingHit_ == layout::kHtCaption) {
            move(g.topLeft() + delta);
            return;
        }
        if (trackingHit_ != layout::kHtBottom) g.setWidth(g.width() + delta.x());
        if (trackingHit_ != layout::kHtRight) g.setHeight(g.height() + delta.y());
        resize(host_ ? host_->ConstrainedSize(g.size()) : g.size());
        return;
    }
    // Without a drag, the cursor shape follows the frame rule under it; caption and client areas
    // show the arrow.
    switch (FrameHitAt(event->position().toPoint())) {
        case layout::kHtBottomRight: setCursor(Qt::SizeFDiagCursor); break;
        case layout::kHtRight: setCursor(Qt::SizeHorCursor); break;
        case layout::kHtBottom: setCursor(Qt::SizeVerCursor); break;
        default: setCursor(Qt::ArrowCursor); break;
    }
}

void MainWindow::mousePressEvent(QMouseEvent* event) {
    // Presses on a skin button never get here: the button host takes them.
    if (event->button() != Qt::LeftButton) return;
    const int hit = FrameHitAt(event->position().toPoint());
    // A caption hit keeps the edges empty for a move. Only the right edge, the bottom edge and the
    // bottom-right corner size the window.
    Qt::Edges edges;
    switch (hit) {
        case layout::kHtCaption: break;
        case layout::kHtRight: edges = Qt::RightEdge; break;
        case layout::kHtBottom: edges = Qt::BottomEdge; break;
        case layout::kHtBottomRight: edges = Qt::RightEdge | Qt::BottomEdge; break;
        default: return;  // client area and plain border: nothing moves
    }
    // The platform move or resize is tried first, and its move and resize events then arrive as
    // usual. When there is no native window or the platform declines, the hit, the global press
    // point and the current geometry are kept for mouseMoveEvent.
    QWindow* window = windowHandle();
    const bool systemDone =
        window && (hit == layout::kHtCaption ? window->startSystemMove() : window->startSystemResize(edges));
    if (!systemDone) {
        trackingHit_ = hit;
        trackingStart_ = event->globalPosition().toPoint();
        trackingGeometry_ = geometry();
    }
}

void MainWindow::mouseReleaseEvent(QMouseEvent* event) {
    // Only the end of the window's own tracking reports a geometry change here. Platform moves
    // reach the host through moveEvent instead.
    if (event->button() != Qt::LeftButton || trackingHit_ == 0) return;
    trackingHit_ = 0;
    if (host_) host_->OnGeometryChanged();
}

void MainWindow::keyPressEvent(QKeyEvent* event) {
    if ((event->modifiers() & Qt::AltModifier) && host_) {
        switch (event->key()) {
            case Qt::Key_S: host_->OnAltKey('S'); return;
            case Qt::Key_I: host_->OnAltKey('I'); return;
            case Qt::Key_P: host_->OnAltKey('P'); return;
            default: break;
        }
    }
    QWidget::keyPressEvent(event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
    // With no host every close is accepted. The host can refuse a close, which the controller does
    // while a disconnection is still pending.
    if (!host_ || host_->OnCloseRequested()) event->accept();
    else event->ignore();
}

void MainWindow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::WindowStateChange) {
        // Face 2 shows the restore picture while maximised and face 1 the maximise picture
        // otherwise. The host also learns of the new state so it can store it.
        Button(MainButton::kMaximise).SetFace(isMaximized() ? 2 : 1);
        if (host_) host_->OnGeometryChanged();
    }
    QWidget::changeEvent(event);
}

}  // namespace quorvex::viewer

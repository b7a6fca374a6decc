// The main window offscreen with the real control and no unit: start-up, the skin buttons,
// the frame, the tray and the start-up entry, Alt+S, Alt+P and Alt+I, the connection dialog,
// and closing while a disconnection runs.
#include <QAbstractButton>
#include <QApplication>
#include <QMouseEvent>
#include <QSystemTrayIcon>
#include <QTimer>

#include "viewer/shell/camera/camera_view.h"
#include "viewer/shell/layout/window_frame.h"
#include "viewer/shell/window/info_line.h"
#include "viewer/shell/viewer_timers.h"
#include "viewer/widgets/skin_button_host.h"
#include "viewer_fixture.h"

namespace quorvex::viewer {
namespace {

namespace fs = std::filesystem;

class MainWindowTest : public ViewerFixture {
protected:
    void SetUp() override {
        ViewerFixture::SetUp();
        ASSERT_TRUE(StartViewer());
        window_ = controller_->Window();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window_));
    }
    QPoint Centre(MainButton id) { return ToQRect(window_->Button(id).rect()).center(); }
    void Click(MainButton id) { QTest::mouseClick(window_, Qt::LeftButton, Qt::NoModifier, Centre(id)); }
    // A drag with the left button from `from` by `by`, in window coordinates.
    void Drag(QPoint from, QPoint by) {
        const QPoint global = window_->mapToGlobal(from);
        auto send = [&](QEvent::Type type, QPoint local, QPoint globalPos, Qt::MouseButtons buttons) {
            QMouseEvent e(type, local, globalPos, Qt::LeftButton, buttons, Qt::NoModifier);
            QApplication::sendEvent(window_, &e);
        };
        send(QEvent::MouseButtonPress, from, global, Qt::LeftButton);
        send(QEvent::MouseMove, from + by, global + by, Qt::LeftButton);
        send(QEvent::MouseButtonRelease, from + by, global + by, Qt::NoButton);
    }
    MainWindow* window_ = nullptr;
};

TEST_F(MainWindowTest, StartUpShowsTheSkinnedWindowAtItsMinimumSize) {
    EXPECT_EQ(window_->objectName(), "WIN32QUORVEX");
    EXPECT_EQ(window_->windowTitle(), "Quorvex");
    EXPECT_TRUE(window_->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_TRUE(window_->isVisible());
    EXPECT_GE(window_->width(), 640);
    EXPECT_EQ(window_->width() % 2, 0);
    EXPECT_EQ(window_->height() % 4, 1);
    EXPECT_TRUE(controller_->TimerActive(timers::kRefreshLooks));
    for (int t : {3087, 3088, 3089, 3091, 3093, 3094}) EXPECT_FALSE(controller_->TimerActive(t)) << t;
    // No unit yet: no camera window has a picture; the connect button offers to connect.
    for (int i = 0; i < kCameraCount; ++i) EXPECT_FALSE(controller_->Camera(i)->HasPicture()) << i;
    EXPECT_EQ(window_->Button(MainButton::kConnect).face(), 1);
    EXPECT_EQ(window_->Buttons().ToolTipAt(Centre(MainButton::kConnect)), "Connect to Quorvex");
    EXPECT_EQ(window_->Buttons().ToolTipAt(Centre(MainButton::kSnapshotLarge)), "720x576 PAL 720x486 NTSC");
    // The skin is painted: the title strip is not the camera area's colour.
    const QImage shot = window_->grab().toImage();
    EXPECT_NE(shot.pixelColor(40, 3), shot.pixelColor(window_->CameraAreaRect().center()));
    EXPECT_TRUE(boxes_->Requests().empty());
}

TEST_F(MainWindowTest, SkinButtonsReactAndTheSnapshotSizesAreARadioGroup) {
    QTest::mouseMove(window_, Centre(MainButton::kHelp));
    EXPECT_EQ(window_->Button(MainButton::kHelp).look(), SkinButton::kLookHover);
    EXPECT_EQ(window_->Button(MainButton::kAbout).look(), SkinButton::kLookNormal);

    Click(MainButton::kSnapshotSmall);
    EXPECT_EQ(set_->FOTO_SCALE_LEVEL, 2);
    EXPECT_EQ(window_->Button(MainButton::kSnapshotSmall).look(), SkinButton::kLookPressed);
    EXPECT_EQ(window_->Button(MainButton::kSnapshotMedium).look(), SkinButton::kLookNormal);
    EXPECT_EQ(window_->Button(MainButton::kSnapshotLarge).look(), SkinButton::kLookNormal);
    Click(MainButton::kSnapshotLarge);
    EXPECT_EQ(set_->FOTO_SCALE_LEVEL, 0);
    EXPECT_EQ(window_->Button(MainButton::kSnapshotSmall).look(), SkinButton::kLookNormal);
    // A press on one size and a release elsewhere chooses nothing.
    QTest::mousePress(window_, Qt::LeftButton, Qt::NoModifier, Centre(MainButton::kSnapshotMedium));
    QTest::mouseRelease(window_, Qt::LeftButton, Qt::NoModifier, Centre(MainButton::kHelp));
    EXPECT_EQ(set_->FOTO_SCALE_LEVEL, 0);
    EXPECT_EQ(window_->Button(MainButton::kSnapshotLarge).look(), SkinButton::kLookPressed);

    // Panels open only while streaming; a second click closes; the window grows for them.
    Click(MainButton::kSensors);
    EXPECT_EQ(controller_->State().activePanel.load(), kPanelNone);
    controller_->State().streaming.store(1);
    const int height = window_->height();
    Click(MainButton::kSensors);
    EXPECT_EQ(controller_->State().activePanel.load(), kPanelSensors);
    EXPECT_TRUE(controller_->Panel(kPanelSensors)->isVisible());
    EXPECT_GT(window_->height(), height);
    EXPECT_EQ(window_->height() % 4, 1);
    Click(MainButton::kImageMemory);
    EXPECT_EQ(controller_->State().activePanel.load(), kPanelImageMemory);
    EXPECT_FALSE(controller_->Panel(kPanelSensors)->isVisible());
    Click(MainButton::kImageMemory);
    EXPECT_EQ(controller_->State().activePanel.load(), kPanelNone);
    EXPECT_EQ(window_->height(), height);
    // A running snapshot download keeps the panels as they are.
    controller_->State().snapshotDownloadRunning.store(1);
    Click(MainButton::kPtz);
    EXPECT_EQ(controller_->State().activePanel.load(), kPanelNone);
    controller_->State().snapshotDownloadRunning.store(0);
    controller_->State().streaming.store(0);

    // Without a port given the connect button opens the control's connection dialog; cancelled,
    // the window stays unconnected, without a box.
    QString dialogTitle;
    QTimer::singleShot(0, [&dialogTitle] {
        QWidget* dialog = QApplication::activeModalWidget();
        ASSERT_NE(dialog, nullptr);
        dialogTitle = dialog->windowTitle();
        QTest::mouseClick(dialog->findChild<QAbstractButton*>(QStringLiteral("2")), Qt::LeftButton);
    });
    Click(MainButton::kConnect);
    EXPECT_EQ(dialogTitle, "Establishing connection");
    EXPECT_EQ(window_->Button(MainButton::kConnect).face(), 1);
    EXPECT_TRUE(boxes_->Requests().empty());

    Click(MainButton::kMaximise);
    EXPECT_TRUE(window_->isMaximized());
    EXPECT_EQ(set_->ISZOOMED, 1);
    EXPECT_EQ(window_->Button(MainButton::kMaximise).face(), 2);
    Click(MainButton::kMaximise);
    EXPECT_FALSE(window_->isMaximized());
    EXPECT_EQ(set_->ISZOOMED, 0);
}

TEST_F(MainWindowTest, CaptionDragsAndOnlyTheRightAndBottomSize) {
    struct Case {
        QPoint from;
        int hit;
    };
    const int w = window_->width();
    const int h = window_->height();
    const Case cases[] =
        {
            {{100, 5}, layout::kHtCaption},
            {{w - 79, 10}, layout::kHtClient},  // the title buttons' 80 pixels do not drag
            {{w - 3, 200}, layout::kHtRight},
            {{200, h - 3}, layout::kHtBottom},
            {{w - 10, h - 10}, layout::kHtBottomRight},
            {{2, 200}, layout::kHtBorder},
            {{200, 2}, layout::kHtCaption},  // the top edge under the strip drags rather than sizes
            {{2, h - 3}, layout::kHtBorder},
        };
    for (const Case& c : cases) EXPECT_EQ(window_->FrameHitAt(c.from), c.hit) << c.from.x() << "," << c.from.y();

    const QPoint start = window_->pos();
    const QSize size = window_->size();
    Drag({100, 8}, {37, 21});
    EXPECT_EQ(window_->pos(), start + QPoint(37, 21));
    EXPECT_EQ(window_->size(), size);

    Drag({2, 200}, {-40, 0});  // the left border does not size
    EXPECT_EQ(window_->size(), size);

    Drag({window_->width() - 5, window_->height() - 5}, {61, 43});  // the corner sizes, by the rules
    EXPECT_EQ(window_->width(), size.width() + 62);                 // odd widths made even
    EXPECT_EQ(window_->height() % 4, 1);
    EXPECT_GE(window_->height(), size.height() + 40);
    Drag({window_->width() - 5, window_->height() - 5}, {-900, -900});  // never below the minimum
    EXPECT_EQ(window_->size(), controller_->ConstrainedSize(QSize(1, 1)));
    EXPECT_GE(window_->width(), 640);
    EXPECT_LE(window_->width(), size.width());
}

TEST_F(MainWindowTest, TrayIsEnteredWithTheStartupEntryAndLeftByAClick) {
    controller_->EnterTray();
    EXPECT_EQ(controller_->State().inTray.load(), 1);
    EXPECT_FALSE(window_->isVisible());
    ASSERT_NE(controller_->Tray(), nullptr);
    EXPECT_TRUE(controller_->Tray()->isVisible());
    EXPECT_EQ(controller_->Tray()->toolTip(), "Quorvex in waiting mode");
    const std::string entry = ReadText(AutostartFile());
    EXPECT_NE(entry.find("\nExec=/opt/quorvex/bin/quorview /w\n"), std::string::npos) << entry;

    emit controller_->Tray()->activated(QSystemTrayIcon::Context);  // not a click: stays
    EXPECT_EQ(controller_->State().inTray.load(), 1);
    emit controller_->Tray()->activated(QSystemTrayIcon::Trigger);
    EXPECT_EQ(controller_->State().inTray.load(), 0);
    EXPECT_TRUE(window_->isVisible());
    EXPECT_FALSE(controller_->Tray()->isVisible());
    // The entry stays until a link comes up or the viewer closes.
    EXPECT_TRUE(fs::exists(AutostartFile()));
    window_->close();
    EXPECT_FALSE(fs::exists(AutostartFile()));
}

TEST_F(MainWindowTest, WithoutATrayTheWindowStaysAndTheEntryIsStillWritten) {
    controller_.reset();
    set_.reset();
    set_ = std::make_unique<CCurentSet>();
    set_->Load();
    ViewerController::Options options;
    options.program = "/opt/quorvex/bin/quorview";
    options.trayAvailable = [] { return false; };
    controller_ = std::make_unique<ViewerController>(*set_, std::move(options));
    ASSERT_TRUE(controller_->Start());
    controller_->EnterTray();
    EXPECT_EQ(controller_->State().inTray.load(), 0);
    EXPECT_TRUE(controller_->Window()->isVisible());
    EXPECT_TRUE(fs::exists(AutostartFile()));
}

TEST_F(MainWindowTest, StoredZoomShowsTheWindowMaximisedAndAboutIsDialog418) {
    controller_.reset();
    ASSERT_TRUE(StartViewer({}, [](CCurentSet& set) { set.ISZOOMED = 1; }));
    window_ = controller_->Window();
    EXPECT_TRUE(window_->isMaximized());
    EXPECT_EQ(window_->Button(MainButton::kMaximise).face(), 2);

    QString title;
    QString name;
    QTimer::singleShot(0, [&] {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal) return;
        title = modal->windowTitle();
        name = modal->objectName();
        modal->close();
    });
    Click(MainButton::kAbout);
    EXPECT_EQ(name, "ABOUT418");
    EXPECT_EQ(title, "About Quorvex");
}

// "/w" with a control that has no dialler: there is no call to wait for, so the window stays.
TEST_F(MainWindowTest, WaitingModeSwitchWithoutADiallerKeepsTheWindow) {
    controller_.reset();
    ASSERT_TRUE(StartViewer({"/w"}));
    EXPECT_EQ(controller_->State().startInWaitingMode.load(), 1);
    EXPECT_EQ(controller_->State().waitingMode.load(), 0);
    EXPECT_EQ(controller_->State().inTray.load(), 0);
    EXPECT_TRUE(controller_->Window()->isVisible());
    EXPECT_FALSE(fs::exists(AutostartFile()));
}

TEST_F(MainWindowTest, AltSSwitchesTheSkinAndRedrawsEverything) {
    const int skin = set_->SKIN;
    const QColor before = window_->grab().toImage().pixelColor(40, 3);
    QTest::keyClick(window_, Qt::Key_S, Qt::AltModifier);
    EXPECT_NE(set_->SKIN, skin);
    EXPECT_EQ(window_->Art()->skin() == 1, set_->SKIN == 1);
    EXPECT_NE(window_->grab().toImage().pixelColor(40, 3), before);
    QTest::keyClick(window_, Qt::Key_S);  // without Alt: nothing
    EXPECT_NE(set_->SKIN, skin);
    QTest::keyClick(window_, Qt::Key_S, Qt::AltModifier);
    EXPECT_EQ(set_->SKIN == 1, skin == 1);
    EXPECT_EQ(window_->grab().toImage().pixelColor(40, 3), before);
}

// The diagnostics windows of the control open on Alt+P and Alt+I only while DEBUG is set.
TEST_F(MainWindowTest, AltPAndAltIOpenTheDiagnosticsWindowsWhileDebugIsSet) {
    auto open = [](const char* title) {
        int n = 0;
        for (QWidget* w : QApplication::topLevelWidgets()) n += w->isVisible() && w->windowTitle() == title;
        return n;
    };
    QTest::keyClick(window_, Qt::Key_P, Qt::AltModifier);
    QTest::keyClick(window_, Qt::Key_I, Qt::AltModifier);
    EXPECT_EQ(open("Debug"), 0);
    EXPECT_EQ(open("I2C debug window"), 0);

    set_->DEBUG = 1;
    QTest::keyClick(window_, Qt::Key_P, Qt::AltModifier);
    QTest::keyClick(window_, Qt::Key_I, Qt::AltModifier);
    QTest::keyClick(window_, Qt::Key_P, Qt::AltModifier);  // the open one again, not a second
    EXPECT_EQ(open("Debug"), 1);
    EXPECT_EQ(open("I2C debug window"), 1);
}

TEST_F(MainWindowTest, CloseIsRefusedWhileDisconnectingAndHappensOnceItEnds) {
    controller_->State().disconnectPending.store(1);
    Click(MainButton::kClose);
    EXPECT_TRUE(window_->isVisible());
    window_->close();  // the window manager's close
    EXPECT_TRUE(window_->isVisible());
    controller_->RequestClose();  // a stop signal: waits for the disconnection
    QTest::qWait(300);
    EXPECT_TRUE(window_->isVisible());
    controller_->State().disconnectPending.store(0);
    EXPECT_TRUE(WaitFor([&] { return !window_->isVisible(); }, 2000));
    // Closed in order: the settings record is in the registry.
    EXPECT_NE(ReadText(RegistryFile()).find("\"SKIN\""), std::string::npos);
}

}  // namespace
}  // namespace quorvex::viewer

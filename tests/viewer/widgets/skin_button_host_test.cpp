// Skin buttons in a real widget on the offscreen platform: the mouse as an operator uses it,
// what the widget draws, tool tips, and the painted skins themselves.
#include "viewer/widgets/skin_button_host.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTest>
#include <QToolTip>
#include <QWidget>
#include <cmath>
#include <memory>

#include "viewer/widgets/skin_art.h"

namespace quorvex::viewer {
namespace {

// A small owner: a connect button whose action flips it to its "Break connection" face, a
// JPEG-like button with a double-click action, and three snapshot sizes as a radio group.
class Owner : public QWidget {
public:
    // Constructed on the offscreen platform at a fixed 200 x 120, so points such as (150, 60) and
    // (195, 60) are empty background. The buttons sit at (10, 10), (100, 10) and along y = 80,
    // each at its picture's own size.
    Owner() : host(this) {
        setFixedSize(200, 120);
        host.SetArt(SkinArt::Build(1, kSkin1Palette, 1.0));
        // For example, the JPEG picture is 20 x 18, so at(100, 10, kPicJpeg) gives {100, 10, 120,
        // 28}.
        auto at = [](int left, int top, int picture) {
            const QSize size = SkinArt::ImageSize(picture);
            return win::RECT{left, top, left + size.width(), top + size.height()};
        };
        connect.SetRect(at(10, 10, kPicConnect));
        // Text ids for face 1 and face 2. The tool-tip test expects them to read "Connect to
        // Quorvex" and "Break connection".
        connect.SetToolTipTexts(3096, 3107);
        // Face 1 shows kPicConnect and face 2 shows kPicDisconnect. Each click swaps the face, so
        // one click from the start leaves face 2.
        host.Add(connect, kPicConnect, kPicDisconnect, [this] {
            ++connectClicks;
            connect.SetFace(connect.face() == 1 ? 2 : 1);
        });
        jpeg.SetRect(at(100, 10, kPicJpeg));
        // The JPEG button passes 0 as its second picture and sets no tip texts.
        host.Add(jpeg, kPicJpeg, 0, [this] { ++jpegClicks; });
        host.SetDoubleClickAction(jpeg, [this] { ++jpegDoubleClicks; });
        // The snapshot pictures are taken as kPicSnapshotLarge + i. The last argument reports
        // whether this button is the chosen one, which the radio-group test sees as the pressed
        // look.
        for (int i = 0; i < 3; ++i) {
            sizes[i].SetRect(at(10 + i * 30, 80, kPicSnapshotLarge + i));
            host.Add(
                sizes[i], kPicSnapshotLarge + i, 0, [this, i] { chosenSize = i; },
                [this, i] { return chosenSize == i; });
        }
    }
    // These handlers only count. The tests use the counts to check that a press or release over a
    // button, enabled or greyed, never reaches the owner.
    void mousePressEvent(QMouseEvent*) override { ++ownPresses; }
    void mouseReleaseEvent(QMouseEvent*) override { ++ownReleases; }
    // The dark green fill is what Shows and the rectangle test compare against to tell background
    // from drawn pixels.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Qt::darkGreen);
        host.Paint(p);
    }

    SkinButton connect, jpeg;
    SkinButton sizes[3];
    // Members are destroyed in reverse order, so the host goes before the buttons declared above
    // it.
    SkinButtonHost host;  // after its buttons: it unhooks them when it goes
    int connectClicks = 0, jpegClicks = 0, jpegDoubleClicks = 0;
    // Starts at 1, so the medium snapshot button shows pressed before any click.
    int chosenSize = 1;
    int ownPresses = 0, ownReleases = 0;  // what the buttons left to the owner
};

class SkinButtonHostTest : public ::testing::Test {
protected:
    // Each test gets its own QApplication, created before any widget. Waiting for the window to be
    // exposed lets mouse events and grab() act on a painted widget.
    void SetUp() override {
        app_ = std::make_unique<QApplication>(argc_, argv_);
        owner = std::make_unique<Owner>();
        owner->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(owner.get()));
    }
    // The widget is deleted before the QApplication it depends on.
    void TearDown() override {
        owner.reset();
        app_.reset();
    }
    static QPoint Centre(const SkinButton& b) { return ToQRect(b.rect()).center(); }
    void Move(QPoint p) { QTest::mouseMove(owner.get(), p); }
    void Press(QPoint p) { QTest::mousePress(owner.get(), Qt::LeftButton, {}, p); }
    void Release(QPoint p) { QTest::mouseRelease(owner.get(), Qt::LeftButton, {}, p); }

    std::unique_ptr<Owner> owner;

private:
    // QApplication keeps a reference to argc and the argv pointers, so they live in the fixture
    // for as long as app_.
    int argc_ = 1;
    char name_[8] = "test";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> app_;
};

TEST_F(SkinButtonHostTest, ClickOverTheButtonActsOnceOnRelease) {
    // The order of checks is hover on move, pressed on press, and the action on release only.
    const QPoint over = Centre(owner->connect), away(150, 60);
    Move(over);
    EXPECT_EQ(owner->connect.look(), SkinButton::kLookHover);
    Press(over);
    EXPECT_EQ(owner->connect.look(), SkinButton::kLookPressed);
    EXPECT_EQ(owner->connectClicks, 0) << "acted on release, not on press";
    Release(over);
    EXPECT_EQ(owner->connectClicks, 1);
    EXPECT_EQ(owner->ownPresses + owner->ownReleases, 0) << "the button's click is not the owner's";
    EXPECT_EQ(owner->connect.face(), 2);
    // Right after its face changed the button does not hover until the pointer has left it.
    Move(over + QPoint(1, 0));
    // The face change on release locks the button against hover, so a move within it keeps the
    // normal look.
    EXPECT_EQ(owner->connect.look(), SkinButton::kLookNormal);
    Move(away);
    Move(over);
    EXPECT_EQ(owner->connect.look(), SkinButton::kLookHover);
    Move(away);
    EXPECT_EQ(owner->connect.look(), SkinButton::kLookNormal);
}

// A click counts only when the press and the release are both on the same button.
TEST_F(SkinButtonHostTest, ReleaseElsewhereDoesNothing) {
    const QPoint over = Centre(owner->connect);
    struct Case {
        const char* name;
        QPoint press, release;
    };
    const Case cases[] = {
        {"dragged off into empty space", over, QPoint(150, 60)},
        {"dragged onto another button", over, Centre(owner->jpeg)},
        {"pressed elsewhere, released over it", QPoint(150, 60), over},
        {"pressed on another button, released over it", Centre(owner->jpeg), over},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Move(c.press);
        Press(c.press);
        Move(c.release);
        Release(c.release);
        EXPECT_EQ(owner->connectClicks, 0);
        EXPECT_EQ(owner->jpegClicks, 0);
        // Whichever way the drag went, no button is left holding its pressed state.
        EXPECT_FALSE(owner->connect.pressed());
        EXPECT_FALSE(owner->jpeg.pressed());
    }
    // Dragged off and back before the release still counts: the press was on this button.
    Move(over);
    Press(over);
    Move(QPoint(150, 60));
    // While the button is held with the pointer away, it draws normal. Coming back shows it
    // pressed again.
    EXPECT_EQ(owner->connect.look(), SkinButton::kLookNormal);
    Move(over);
    EXPECT_EQ(owner->connect.look(), SkinButton::kLookPressed);
    Release(over);
    EXPECT_EQ(owner->connectClicks, 1);
}

TEST_F(SkinButtonHostTest, DisabledButtonIgnoresTheMouse) {
    owner->connect.Disable();
    const QPoint over = Centre(owner->connect);
    Move(over);
    Press(over);
    Release(over);
    EXPECT_EQ(owner->connectClicks, 0);
    EXPECT_EQ(owner->connect.look(), SkinButton::kLookNormal);
    EXPECT_EQ(owner->ownPresses + owner->ownReleases, 0) << "a click on a greyed button is no click behind it";
    // A click in empty space does reach the owner, once for the press and once for the release.
    QTest::mouseClick(owner.get(), Qt::LeftButton, {}, QPoint(150, 60));
    EXPECT_EQ(owner->ownPresses, 1);
    EXPECT_EQ(owner->ownReleases, 1);
}

TEST_F(SkinButtonHostTest, DoubleClickRunsTheSecondAction) {
    const QPoint over = Centre(owner->jpeg);
    // As a window gets a double click: press, release, double click, release.
    QTest::mouseClick(owner.get(), Qt::LeftButton, {}, over);
    EXPECT_EQ(owner->jpegClicks, 1);
    EXPECT_EQ(owner->jpegDoubleClicks, 0);
    // The double-click action waits for the release that follows.
    QTest::mouseDClick(owner.get(), Qt::LeftButton, {}, over);
    EXPECT_EQ(owner->jpegDoubleClicks, 0) << "acted on release";
    Release(over);
    // The release after the double click runs only the double-click action, so jpegClicks stays at
    // 1.
    EXPECT_EQ(owner->jpegClicks, 1);
    EXPECT_EQ(owner->jpegDoubleClicks, 1);
    QTest::mouseClick(owner.get(), Qt::LeftButton, {}, over);
    EXPECT_EQ(owner->jpegClicks, 2) << "the next click is a single one again";
}

// chosenSize starts at 1, so sizes[1] is pressed before anything happens.
TEST_F(SkinButtonHostTest, RadioGroupKeepsTheChosenOnePressed) {
    EXPECT_EQ(owner->sizes[1].look(), SkinButton::kLookPressed) << "the stored choice shows at start";
    const QPoint large = Centre(owner->sizes[0]);
    Move(large);
    Press(large);
    Release(large);
    EXPECT_EQ(owner->chosenSize, 0);
    // The pointer moves to empty space so that no button keeps a hover look. What is left is the
    // pressed look that follows the choice.
    Move(QPoint(195, 60));
    EXPECT_EQ(owner->sizes[0].look(), SkinButton::kLookPressed);
    EXPECT_EQ(owner->sizes[1].look(), SkinButton::kLookNormal);
    EXPECT_EQ(owner->sizes[2].look(), SkinButton::kLookNormal);
}

TEST_F(SkinButtonHostTest, LeavingTheWidgetLeavesTheButton) {
    Move(Centre(owner->jpeg));
    EXPECT_EQ(owner->jpeg.look(), SkinButton::kLookHover);
    // A Leave event is sent straight to the widget, as the window gets one when the pointer leaves
    // it.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(owner.get(), &leave);
    EXPECT_EQ(owner->jpeg.look(), SkinButton::kLookNormal);
}

TEST_F(SkinButtonHostTest, ToolTipFollowsFaceAndEnabledState) {
    const QPoint over = Centre(owner->connect);
    // The lambda sends a real tool-tip help event and reads what QToolTip shows. It returns an
    // empty string when no tip is visible.
    auto shown = [&] {
        QHelpEvent help(QEvent::ToolTip, over, owner->mapToGlobal(over));
        QApplication::sendEvent(owner.get(), &help);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    EXPECT_EQ(shown(), "Connect to Quorvex");
    owner->connect.SetFace(2);
    // ToolTipAt asks the host for the text without showing anything.
    EXPECT_EQ(owner->host.ToolTipAt(over), "Break connection");
    owner->connect.Disable();
    EXPECT_EQ(owner->host.ToolTipAt(over), "");
    owner->connect.Enable();
    // Enabling again brings back the tip of the face the button holds now, which is face 2.
    EXPECT_EQ(shown(), "Break connection");
    EXPECT_EQ(owner->host.ToolTipAt(Centre(owner->jpeg)), "") << "a tip id of 0: no tool tip";
}

// What the widget shows inside a button's rectangle, against the art's own picture.
bool Shows(QWidget& w, const SkinButton& b, const QPixmap& expected) {
    // The grab is converted to RGB32 so that alpha plays no part in the comparison with want.
    const QImage shown = w.grab(ToQRect(b.rect())).toImage().convertToFormat(QImage::Format_RGB32);
    QImage want(shown.size(), QImage::Format_RGB32);
    want.fill(Qt::darkGreen);  // the owner's background under the plate's rounded corners
    QPainter(&want).drawPixmap(0, 0, expected);
    return shown == want;
}

TEST_F(SkinButtonHostTest, DrawsTheLookFromItsStripAndGreysWhenDisabled) {
    // The art the host was given in the Owner constructor, skin 1 at 1x.
    const SkinArt& art = *owner->host.art();
    EXPECT_TRUE(Shows(*owner, owner->connect, art.Image(kPicConnect, 0)));
    Move(Centre(owner->connect));
    EXPECT_TRUE(Shows(*owner, owner->connect, art.Image(kPicConnect, 1)));
    owner->connect.Disable();
    // A disabled button draws the greyed look whatever the pointer does.
    EXPECT_TRUE(Shows(*owner, owner->connect, art.Image(kPicConnect, kLookGreyed)));
    owner->connect.SetFace(2);
    owner->connect.Enable();
    // The face was changed while disabled, so enabling shows face 2's picture in its normal look.
    EXPECT_TRUE(Shows(*owner, owner->connect, art.Image(kPicDisconnect, 0)));

    // Alt+S: the other skin, every face loaded again.
    owner->host.SetArt(SkinArt::Build(2, kSkin2Palette, 1.0));
    // After SetArt, Reload loads every face again from the new art. The chosen snapshot button
    // keeps its pressed look, look 2.
    owner->host.Reload();
    EXPECT_TRUE(Shows(*owner, owner->connect, owner->host.art()->Image(kPicDisconnect, 0)));
    EXPECT_TRUE(Shows(*owner, owner->sizes[1], owner->host.art()->Image(kPicSnapshotMedium, 2)));
}

// Worked example for the 20 x 18 picture: in 40 x 30 it lands at (100 + 10, 10 + 6). In 40 x 9 it
// is scaled by 9/18 to 10 x 9, and x becomes 100 + (40 - 10)/2 = 115.
TEST_F(SkinButtonHostTest, OtherRectanglesGetThePictureUndistorted) {
    struct Case {  // the JPEG button's picture is 20 x 18
        const char* name;
        QRect rect;
        QRect expected;  // where the picture lands
    };
    const Case cases[] = {
        {"its own size", QRect(100, 10, 20, 18), QRect(100, 10, 20, 18)},
        {"larger: centred at its size", QRect(100, 10, 40, 30), QRect(110, 16, 20, 18)},
        {"flatter: shrunk to the height, centred", QRect(100, 10, 40, 9), QRect(115, 10, 10, 9)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        owner->jpeg.SetRect(ToRect(c.rect));
        owner->update();
        // The box of everything drawn over the owner's background around the rectangle.
        const QRect around = c.rect.adjusted(-4, -4, 4, 4);
        const QImage shown = owner->grab(around).toImage().convertToFormat(QImage::Format_RGB32);
        QRect drawn;
        // Every pixel that is not background grows the bounding box of what was drawn.
        for (int y = 0; y < shown.height(); ++y) {
            for (int x = 0; x < shown.width(); ++x) {
                if (shown.pixel(x, y) != QColor(Qt::darkGreen).rgb()) drawn |= QRect(x, y, 1, 1);
            }
        }
        // The box is measured inside the grab, so it is moved back to widget coordinates.
        EXPECT_EQ(drawn.translated(around.topLeft()), c.expected);
    }
}

// ---- the pictures ----

double Luminance(QColor c) {
    // Relative luminance of an sRGB colour: each channel is linearised, then weighted 0.2126,
    // 0.7152 and 0.0722.
    auto lin = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
}

// The strongest contrast between the inside of a button and its plate at the same row: an
// icon an operator can make out has one.
double IconContrast(const QImage& look, qreal dpr) {
    // Both offsets scale with the ratio, so at 2x the icon area starts 8 pixels in and the plate
    // sample sits at x = 2.
    const int inset = int(4 * dpr), plateX = int(dpr);  // inside the plate's 1-pixel border
    // 1 is the ratio of two equal colours, the lowest a contrast can be.
    double best = 1;
    for (int y = inset; y < look.height() - inset; ++y) {
        const double b = Luminance(look.pixelColor(plateX, y));
        for (int x = inset; x < look.width() - inset; ++x) {
            const double a = Luminance(look.pixelColor(x, y));
            // The contrast ratio runs from 1 to 21. White on black gives 1.05 / 0.05 = 21. The
            // test asks for at least 3.
            best = std::max(best, (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05));
        }
    }
    return best;
}

TEST_F(SkinButtonHostTest, EveryPictureOfBothSkinsAtBothScales) {
    for (int skin : {1, 2}) {
        const SkinPalette& palette = skin == 1 ? kSkin1Palette : kSkin2Palette;
        for (qreal dpr : {1.0, 2.0}) {
            auto art = SkinArt::Build(skin, palette, dpr);
            for (int id = kFirstButtonPicture; id < kPicEnd; ++id) {
                SCOPED_TRACE(testing::Message() << "skin " << skin << " dpr " << dpr << " picture " << id);
                const QSize size = SkinArt::ImageSize(id);
                ASSERT_FALSE(size.isEmpty());
                const QPixmap& all = art->Pixmap(id);
                // A button's strip holds kButtonLooks looks side by side, while bars and icons
                // hold one.
                const int looks = SkinArt::IsButton(id) ? kButtonLooks : 1;
                // Painted at the ratio asked, not scaled up from 1x.
                EXPECT_EQ(all.size(), QSize(size.width() * looks, size.height()) * dpr);
                EXPECT_EQ(all.devicePixelRatio(), dpr);
                // The look and contrast checks apply only to buttons.
                if (!SkinArt::IsButton(id)) continue;
                const QImage normal = art->Image(id, 0).toImage(), hover = art->Image(id, 1).toImage(),
                             pressed = art->Image(id, 2).toImage(), greyed = art->Image(id, kLookGreyed).toImage();
                EXPECT_NE(normal, hover);
                EXPECT_NE(normal, pressed);
                EXPECT_NE(hover, pressed);
                EXPECT_NE(normal, greyed);
                // The contrast check runs on each look below kButtonLooks, so the greyed look is
                // included as well.
                for (int look = 0; look < kButtonLooks; ++look) {
                    EXPECT_GE(IconContrast(art->Image(id, look).toImage(), dpr), 3.0) << "look " << look;
                }
            }
        }
    }
}

TEST_F(SkinButtonHostTest, FacesSkinsAndIconsAreTellApart) {
    auto one = SkinArt::Build(1, kSkin1Palette, 1.0), two = SkinArt::Build(2, kSkin2Palette, 1.0);
    for (int id = kFirstButtonPicture; id < kPicEnd; ++id) {
        // Every picture differs between the two skins.
        EXPECT_NE(one->Image(id).toImage(), two->Image(id).toImage()) << "picture " << id;
    }
    const std::pair<int, int> faces[] = {{kPicConnect, kPicDisconnect}, {kPicMaximise, kPicRestore},
                                         {kPicCycleOn, kPicCycleOff},   {kPicSizeIncrease, kPicSizeDecrease},
                                         {kPicAviRecord, kPicAviStop},  {kPicProgramIcon, kPicTrayIcon}};
    // Each pair of faces, such as connect and disconnect, must differ within one skin.
    for (auto [a, b] : faces) EXPECT_NE(one->Image(a).toImage(), one->Image(b).toImage()) << a << " vs " << b;
    // The tray icon must offer at least four sizes, while a button picture gives a null icon.
    EXPECT_GE(one->Icon(kPicTrayIcon).availableSizes().size(), 4);
    EXPECT_TRUE(one->Icon(kPicConnect).isNull());
    // kPicEnd, past the last picture, and 0 both give no bitmap.
    EXPECT_EQ(one->Bitmap(kPicEnd), nullptr);
    EXPECT_EQ(one->Bitmap(0), nullptr);
}

}  // namespace
}  // namespace quorvex::viewer

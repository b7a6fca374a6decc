// The PTZ panel on the offscreen platform: the pad under a real mouse (press, cross into
// another arrow, release), the VISCA strips and pad, presets with their refusals, the held
// controls page, the spatial window under the mouse and its wheel, and the camera switch
// stopping a held move. QUORVEX_SCREENSHOT_DIR set: pictures of the panel's pages.
#include "viewer/widgets/ptz/ptz_panel.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QLabel>
#include <algorithm>
#include <cstring>
#include <QLineEdit>
#include <QPushButton>
#include <QListWidget>
#include <QSlider>
#include <QSpinBox>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>
#include <string>
#include <vector>

#include "tests/qt_test_environment.h"
#include "tests/viewer/widgets/ptz_cameras.h"
#include "tests/viewer/widgets/ptz_hex.h"
#include "viewer/resources/string_table.h"

namespace quorvex::viewer {
namespace {

using ptz::testing::HexText;

// Drives the real panel through mouse events and its exposed accessors, recording every packet it
// would send as hex text and every message it shows. The fixture loads default settings and puts
// the test cameras in the set: as the tests rely on it, slot 0 is a KALATEL with identifier 123,
// slot 1 a D30 and slot 2 has no model. It then builds the panel with a send callback that records
// the packet and answers 0, shows it, and waits for exposure so that synthetic mouse events land
// on a mapped widget. Tests choose a camera by setting PTZACTIVECAM and calling ShowActiveCamera,
// and read back what the panel stored with ReadCamRecord.
class PtzPanelTest : public ::testing::Test {
protected:
    PtzPanelTest() {
        set.LoadDefaults();
        ptz::testing::SetKalatelAndD30(set);
        panel = std::make_unique<PtzPanel>(
            nullptr, set,
            [this](const ptz::Packet& p, int, uint8_t*) {
                sent.push_back(HexText(p));
                return 0L;
            },
            [this](const char* text) { messages.push_back(text); });
        panel->resize(520, 150);
        panel->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(panel.get()));
    }

    CCurentSet set;
    std::unique_ptr<PtzPanel> panel;
    std::vector<std::string> sent;
    std::vector<std::string> messages;
};

TEST_F(PtzPanelTest, HeldArrowsStartCrossAndStop) {
    PtzPad* pad = panel->Pad();
    // The expected order, up start, up stop, right start and right stop, shows that crossing into
    // another arrow stops the old direction before starting the new one.
    QTest::mousePress(pad, Qt::LeftButton, {}, pad->CentreOf(ptz::Direction::kUp));
    // The event's own button is NoButton while the button state says LeftButton is held, which
    // makes this a drag rather than a new click.
    QMouseEvent move(QEvent::MouseMove, pad->CentreOf(ptz::Direction::kRight), pad->mapToGlobal(pad->CentreOf(ptz::Direction::kRight)),
                     Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(pad, &move);
    QTest::mouseRelease(pad, Qt::LeftButton, {}, pad->CentreOf(ptz::Direction::kRight));
    EXPECT_EQ(sent, (std::vector<std::string>{"32 35 55 31 32 33 7E", "32 35 75 31 32 33 7E", "32 35 52 31 32 33 7E",
                                              "32 35 72 31 32 33 7E"}));
    // Using the pad on the KALATEL leaves holdToMove set to 1 in its stored record, while the D30
    // in a later test reads 0.
    EXPECT_EQ(ReadCamRecord(set, 0).holdToMove, 1);

    sent.clear();
    // Pressing and releasing zoom-in sends exactly two packets: the KALATEL zoom start, then its
    // stop.
    QTest::mousePress(panel->ZoomInButton(), Qt::LeftButton);
    QTest::mouseRelease(panel->ZoomInButton(), Qt::LeftButton);
    EXPECT_EQ(sent, (std::vector<std::string>{"30 30 49 31 32 33 7E", "30 30 69 31 32 33 7E"}));

    if (const char* dir = std::getenv("QUORVEX_SCREENSHOT_DIR"))
        panel->grab().save(QDir(QString::fromLocal8Bit(dir)).filePath(QStringLiteral("ptz_panel.png")));
}

// The panel sits in the bottom panel area of the main window, 100 pixels high, with any
// camera's controls on any page.
TEST_F(PtzPanelTest, FitsTheBottomPanelArea) {
    EXPECT_LE(panel->minimumSizeHint().height(), 100);
    // Every camera is tried on every one of the four pages, because the controls shown depend on
    // both, and each combination must stay within 100 pixels.
    for (int camera : {0, 1, 2}) {
        set.PTZACTIVECAM = camera;
        panel->ShowActiveCamera();
        for (int page = 0; page < 4; ++page) {
            panel->findChild<QTabWidget*>()->setCurrentIndex(page);
            EXPECT_LE(panel->minimumSizeHint().height(), 100) << camera << " " << page;
        }
    }
}

TEST_F(PtzPanelTest, ViscaStripsAndPadSendPositions) {
    set.PTZACTIVECAM = 1;
    panel->ShowActiveCamera();
    EXPECT_EQ(ReadCamRecord(set, 1).holdToMove, 0);
    // Setting the zoom strip sends one absolute zoom at once, before any pad input.
    panel->ZoomStrip()->setValue(255);
    PtzPad* pad = panel->Pad();
    QTest::mousePress(pad, Qt::LeftButton, {}, QPoint(0, pad->height() - 1));  // bottom left: pan 0, tilt 0
    QTest::mouseRelease(pad, Qt::LeftButton, {}, QPoint(0, pad->height() - 1));
    // One press and release on the pad yields a single absolute pan/tilt packet, not a start and
    // stop pair, since the D30 takes positions rather than held moves.
    EXPECT_EQ(sent, (std::vector<std::string>{"81 01 04 47 00 03 0F 0C FF", "81 01 06 02 64 64 0F 0C 09 00 0F 0E 0D 04 FF"}));
    const PtzCameraRecord r = ReadCamRecord(set, 1);
    EXPECT_EQ(r.zoom, 255);
    EXPECT_EQ(r.pan, 0);
    EXPECT_EQ(r.tilt, 0);
}

TEST_F(PtzPanelTest, PresetsSaveGoAndRefuse) {
    // Camera 0, the KALATEL, is active. With an empty name the save is refused, shown through the
    // message callback and sends no packet. After the name Gate is set, the save sends a store
    // packet and going to row 0 sends a recall packet, both for camera-side number 0 and
    // identifier 123.
    panel->SavePresetClicked();
    EXPECT_EQ(messages, std::vector<std::string>{"Can't save preset. First specify preset's name."});
    panel->PresetNameEdit()->setText(QStringLiteral("Gate"));
    panel->SavePresetClicked();
    panel->PresetList()->setCurrentRow(0);
    panel->GoToPresetClicked();
    EXPECT_EQ(sent, (std::vector<std::string>{"30 30 51 31 32 33 7E", "30 30 45 31 32 33 7E"}));
    // The list numbers its rows from 1 and puts the name after the colon; clearing keeps the row
    // and blanks only the name.
    EXPECT_EQ(panel->PresetList()->item(0)->text().toStdString(), "1: Gate");
    panel->ClearPresetClicked();
    EXPECT_EQ(panel->PresetList()->item(0)->text().toStdString(), "1: ");
}

TEST_F(PtzPanelTest, NoModelSendsNothing) {
    // Camera 2 has no model, so neither the pad nor a named preset save produces any packet.
    set.PTZACTIVECAM = 2;
    panel->ShowActiveCamera();
    PtzPad* pad = panel->Pad();
    QTest::mousePress(pad, Qt::LeftButton, {}, pad->CentreOf(ptz::Direction::kLeft));
    QTest::mouseRelease(pad, Qt::LeftButton, {}, pad->CentreOf(ptz::Direction::kLeft));
    panel->PresetNameEdit()->setText(QStringLiteral("x"));
    panel->SavePresetClicked();
    EXPECT_TRUE(sent.empty());
}

// Save the panel as it stands when QUORVEX_SCREENSHOT_DIR is set.
void Shoot(PtzPanel& panel, const char* name) {
    // Nothing is written when the variable is unset, so ordinary runs leave no files.
    if (const char* dir = std::getenv("QUORVEX_SCREENSHOT_DIR"))
        panel.grab().save(QDir(QString::fromLocal8Bit(dir)).filePath(QString::fromLatin1(name)));
}

TEST_F(PtzPanelTest, HeldControlsStartOnPressAndStopOnRelease) {
    // Page 1 holds the held zoom and focus buttons. Each is found by object name, must be enabled
    // for the KALATEL, carries its string-table tip, and sends one start on press and one stop on
    // release.
    panel->Pages()->setCurrentIndex(1);
    const struct {
        const char* button;
        int tip;
        const char* start;
        const char* stop;
    } cases[] = {
        {"PTZHELDZOOMIN", 3154, "30 30 49 31 32 33 7E", "30 30 69 31 32 33 7E"},
        {"PTZHELDZOOMOUT", 3155, "30 30 4F 31 32 33 7E", "30 30 6F 31 32 33 7E"},
        {"PTZHELDFOCUSMINUS", 3158, "30 30 46 31 32 33 7E", "30 30 66 31 32 33 7E"},
        {"PTZHELDFOCUSPLUS", 3159, "30 30 4E 31 32 33 7E", "30 30 6E 31 32 33 7E"},
    };
    for (const auto& c : cases) {
        auto* b = panel->findChild<QToolButton*>(QString::fromLatin1(c.button));
        ASSERT_NE(b, nullptr) << c.button;
        EXPECT_TRUE(b->isEnabled()) << c.button;
        EXPECT_EQ(b->toolTip().toStdString(), ViewerString(c.tip)) << c.button;
        sent.clear();
        QTest::mousePress(b, Qt::LeftButton);
        EXPECT_EQ(sent, std::vector<std::string>{c.start}) << c.button;
        QTest::mouseRelease(b, Qt::LeftButton);
        EXPECT_EQ(sent, (std::vector<std::string>{c.start, c.stop})) << c.button;
    }
    // Auto focus: the KALATEL command goes out when it is turned on, nothing when off.
    auto* af = panel->Pages()->widget(1)->findChild<QCheckBox*>();
    ASSERT_NE(af, nullptr);
    EXPECT_EQ(af->toolTip().toStdString(), ViewerString(3160));
    sent.clear();
    // The two clicks leave the box as it started and only one of them sends. The stored autoFocus
    // of 1 afterwards shows that the sending click was the one that turned auto focus on.
    af->click();
    af->click();
    EXPECT_EQ(sent, std::vector<std::string>{"30 30 2A 31 32 33 7E"});
    EXPECT_EQ(ReadCamRecord(set, 0).autoFocus, 1);
    const auto labels = panel->Pages()->widget(1)->findChildren<QLabel*>();
    // The page shows the KALATEL identifier made from its digits 1, 2 and 3.
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](QLabel* l) { return l->text() == "ID 123"; }));
    Shoot(*panel, "ptz_panel_held.png");

    // A VISCA camera has none of them.
    set.PTZACTIVECAM = 1;
    panel->ShowActiveCamera();
    // After the switch to the D30 the same buttons still exist but are disabled.
    EXPECT_FALSE(panel->findChild<QToolButton*>(QStringLiteral("PTZHELDZOOMIN"))->isEnabled());
}

TEST_F(PtzPanelTest, SpatialWindowTurnsZoomsAndCentres) {
    set.PTZACTIVECAM = 1;  // the D30
    panel->ShowActiveCamera();
    panel->Pages()->setCurrentIndex(3);
    PtzSpatialView* field = panel->Spatial();
    ASSERT_TRUE(field->isEnabled());
    // The far corners map to the ends of both ranges: top left is pan 0 with tilt 255, and bottom
    // right is pan 255 with tilt 0.
    const QPoint top_left(0, 0), bottom_right(field->width() - 1, field->height() - 1);
    // Sent as events: QTest takes the point (0, 0) for the widget's centre.
    const auto mouse = [&](QEvent::Type type, QPoint at, Qt::MouseButton button) {
        QMouseEvent e(type, QPointF(at), QPointF(field->mapToGlobal(at)), button, Qt::LeftButton, {});
        QApplication::sendEvent(field, &e);
    };
    // The drag from one corner to the other produces two absolute moves in all: one for the press,
    // and one for the move and release together.
    mouse(QEvent::MouseButtonPress, top_left, Qt::LeftButton);
    mouse(QEvent::MouseMove, bottom_right, Qt::NoButton);
    mouse(QEvent::MouseButtonRelease, bottom_right, Qt::LeftButton);
    // An angle delta of 240 is two standard 120-unit notches, which at 16 zoom per notch takes
    // zoom from 0 to 32.
    QWheelEvent wheel(QPointF(10, 10), QPointF(field->mapToGlobal(QPoint(10, 10))), {}, {0, 240}, Qt::NoButton, {},
                      Qt::NoScrollPhase, false);
    QApplication::sendEvent(field, &wheel);
    EXPECT_EQ(sent, (std::vector<std::string>{"81 01 06 02 64 64 0F 0C 09 00 00 00 0D 02 FF",  // pan 0, tilt 255
                                              "81 01 06 02 64 64 00 02 08 0A 0F 0E 0D 04 FF",  // pan 255, tilt 0
                                              "81 01 04 47 00 00 08 00 FF"}));                   // zoom 32
    PtzCameraRecord r = ReadCamRecord(set, 1);
    EXPECT_EQ(r.pan, 255);
    EXPECT_EQ(r.tilt, 0);
    EXPECT_EQ(r.zoom, 32);
    EXPECT_EQ(panel->ZoomStrip()->value(), 32);  // the first page follows
    Shoot(*panel, "ptz_panel_spatial.png");

    sent.clear();
    auto* centre = panel->findChild<QPushButton*>(QStringLiteral("PTZSPATIALCENTRE"));
    EXPECT_EQ(centre->toolTip().toStdString(), ViewerString(3161));
    // The button sends the same single packet as SpatialField::Centre for a D30 and stores pan and
    // tilt as 128.
    centre->click();
    EXPECT_EQ(sent, std::vector<std::string>{"81 01 06 02 64 64 0F 0F 09 00 0F 0F 0D 04 FF"});
    r = ReadCamRecord(set, 1);
    EXPECT_EQ(r.pan, 128);
    EXPECT_EQ(r.tilt, 128);

    // KALATEL has no positions to go to: the page says so and takes nothing.
    set.PTZACTIVECAM = 0;
    panel->ShowActiveCamera();
    // For the KALATEL the field is disabled, so a press sent to it produces nothing, and a label
    // on the page that mentions VISCA becomes visible.
    EXPECT_FALSE(field->isEnabled());
    sent.clear();
    mouse(QEvent::MouseButtonPress, top_left, Qt::LeftButton);
    EXPECT_TRUE(sent.empty());
    const auto labels = panel->Pages()->widget(3)->findChildren<QLabel*>();
    EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [](QLabel* l) { return l->isVisibleTo(l->window()) && l->text().contains("VISCA"); }));
    Shoot(*panel, "ptz_panel_spatial_kalatel.png");
}

TEST(PtzIdDialog, ViscaSearchesOnOpenAndOkStoresTheAddress) {
    // Model 1 takes the VISCA path. Building the dialog sends one search packet at once and asks
    // for a 4-byte answer, and the answer, shifted by one byte, is still read as four cameras.
    PtzCameraRecord r;
    r.model = 1;
    std::vector<std::string> sent;
    PtzIdDialog dialog(nullptr, r, [&](const ptz::Packet& p, int answer_bytes, uint8_t* answer) {
        sent.push_back(HexText(p));
        EXPECT_EQ(answer_bytes, 4);
        const uint8_t late[4] = {0x00, 0x88, 0x30, 0x05};  // one byte late: four cameras
        std::memcpy(answer, late, 4);
        return 0L;
    });
    EXPECT_EQ(sent, std::vector<std::string>{"88 30 01 FF"});
    EXPECT_EQ(dialog.Detected().toStdString(), "4");
    dialog.Spin(0)->setValue(9);  // beyond the range: 6
    dialog.reject();  // Cancel: nothing stored
    EXPECT_EQ(r.address, 1);
    // Pressing Ok on the same dialog after the reject copies the clamped spin value into the
    // record, so the address becomes 6.
    dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    EXPECT_EQ(r.address, 6);
}

TEST(PtzIdDialog, KalatelDigitsWithinTheirRanges) {
    // Model 3 takes the KALATEL path. No search is sent and the detected text stays empty, while
    // each digit spin box clamps on its own, so 7 hundreds becomes 5 and the 4 and 2 pass
    // unchanged.
    PtzCameraRecord r;
    r.model = 3;
    PtzIdDialog dialog(nullptr, r, [](const ptz::Packet&, int, uint8_t*) -> long {
        ADD_FAILURE() << "no search for KALATEL";
        return 0;
    });
    dialog.Spin(0)->setValue(7);
    dialog.Spin(1)->setValue(4);
    dialog.Spin(2)->setValue(2);
    dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    EXPECT_EQ(r.kalatelHundreds, 5);
    EXPECT_EQ(r.kalatelTens, 4);
    EXPECT_EQ(r.kalatelUnits, 2);
    EXPECT_EQ(dialog.Detected().toStdString(), "");
}

}  // namespace
}  // namespace quorvex::viewer

// The PTZ panel on the offscreen platform: the pad under a real mouse (press, cross into
// another arrow, release), the VISCA strips and pad, presets with their refusals, and the
// camera switch stopping a held move. QUORVEX_SCREENSHOT_DIR set: a picture of the panel.
#include "viewer/widgets/ptz/ptz_panel.h"

#include <gtest/gtest.h>

#include <QDialogButtonBox>
#include <QDir>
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

namespace quorvex::viewer {
namespace {

std::string Hex(const ptz::Packet& p) {
    std::string s;
    char b[4];
    for (size_t i = 0; i < p.size(); ++i) {
        std::snprintf(b, sizeof b, i ? " %02X" : "%02X", p[i]);
        s += b;
    }
    return s;
}

class PtzPanelTest : public ::testing::Test {
protected:
    PtzPanelTest() {
        set.LoadDefaults();
        PtzCameraRecord r = ReadCamRecord(set, 0);
        r.model = 3;  // KALATEL 123
        r.kalatelHundreds = 1, r.kalatelTens = 2, r.kalatelUnits = 3;
        WriteCamRecord(set, 0, r);
        r = ReadCamRecord(set, 1);
        r.model = 2;  // D30 at address 1
        WriteCamRecord(set, 1, r);
        panel = std::make_unique<PtzPanel>(
            nullptr, set,
            [this](const ptz::Packet& p, int, uint8_t*) {
                sent.push_back(Hex(p));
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
    QTest::mousePress(pad, Qt::LeftButton, {}, pad->CentreOf(ptz::Direction::kUp));
    QMouseEvent move(QEvent::MouseMove, pad->CentreOf(ptz::Direction::kRight), pad->mapToGlobal(pad->CentreOf(ptz::Direction::kRight)),
                     Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(pad, &move);
    QTest::mouseRelease(pad, Qt::LeftButton, {}, pad->CentreOf(ptz::Direction::kRight));
    EXPECT_EQ(sent, (std::vector<std::string>{"32 35 55 31 32 33 7E", "32 35 75 31 32 33 7E", "32 35 52 31 32 33 7E",
                                              "32 35 72 31 32 33 7E"}));
    EXPECT_EQ(ReadCamRecord(set, 0).holdToMove, 1);

    sent.clear();
    QTest::mousePress(panel->ZoomInButton(), Qt::LeftButton);
    QTest::mouseRelease(panel->ZoomInButton(), Qt::LeftButton);
    EXPECT_EQ(sent, (std::vector<std::string>{"30 30 49 31 32 33 7E", "30 30 69 31 32 33 7E"}));

    if (const char* dir = std::getenv("QUORVEX_SCREENSHOT_DIR"))
        panel->grab().save(QDir(QString::fromLocal8Bit(dir)).filePath(QStringLiteral("ptz_panel.png")));
}

// The panel sits in the bottom panel area of the main window, 100 pixels high.
TEST_F(PtzPanelTest, FitsTheBottomPanelArea) {
    EXPECT_LE(panel->minimumSizeHint().height(), 100);
    for (int page = 0; page < 4; ++page) {
        panel->findChild<QTabWidget*>()->setCurrentIndex(page);
        EXPECT_LE(panel->minimumSizeHint().height(), 100) << page;
    }
}

TEST_F(PtzPanelTest, ViscaStripsAndPadSendPositions) {
    set.PTZACTIVECAM = 1;
    panel->ShowActiveCamera();
    EXPECT_EQ(ReadCamRecord(set, 1).holdToMove, 0);
    panel->ZoomStrip()->setValue(255);
    PtzPad* pad = panel->Pad();
    QTest::mousePress(pad, Qt::LeftButton, {}, QPoint(0, pad->height() - 1));  // bottom left: pan 0, tilt 0
    QTest::mouseRelease(pad, Qt::LeftButton, {}, QPoint(0, pad->height() - 1));
    EXPECT_EQ(sent, (std::vector<std::string>{"81 01 04 47 00 03 0F 0C FF", "81 01 06 02 64 64 0F 0C 09 00 0F 0E 0D 04 FF"}));
    const PtzCameraRecord r = ReadCamRecord(set, 1);
    EXPECT_EQ(r.zoom, 255);
    EXPECT_EQ(r.pan, 0);
    EXPECT_EQ(r.tilt, 0);
}

TEST_F(PtzPanelTest, PresetsSaveGoAndRefuse) {
    panel->SavePresetClicked();
    EXPECT_EQ(messages, std::vector<std::string>{"Can't save preset. First specify preset's name."});
    panel->PresetNameEdit()->setText(QStringLiteral("Gate"));
    panel->SavePresetClicked();
    panel->PresetList()->setCurrentRow(0);
    panel->GoToPresetClicked();
    EXPECT_EQ(sent, (std::vector<std::string>{"30 30 51 31 32 33 7E", "30 30 45 31 32 33 7E"}));
    EXPECT_EQ(panel->PresetList()->item(0)->text().toStdString(), "1: Gate");
    panel->ClearPresetClicked();
    EXPECT_EQ(panel->PresetList()->item(0)->text().toStdString(), "1: ");
}

TEST_F(PtzPanelTest, NoModelSendsNothing) {
    set.PTZACTIVECAM = 2;
    panel->ShowActiveCamera();
    PtzPad* pad = panel->Pad();
    QTest::mousePress(pad, Qt::LeftButton, {}, pad->CentreOf(ptz::Direction::kLeft));
    QTest::mouseRelease(pad, Qt::LeftButton, {}, pad->CentreOf(ptz::Direction::kLeft));
    panel->PresetNameEdit()->setText(QStringLiteral("x"));
    panel->SavePresetClicked();
    EXPECT_TRUE(sent.empty());
}

TEST(PtzIdDialog, ViscaSearchesOnOpenAndOkStoresTheAddress) {
    PtzCameraRecord r;
    r.model = 1;
    std::vector<std::string> sent;
    PtzIdDialog dialog(nullptr, r, [&](const ptz::Packet& p, int answer_bytes, uint8_t* answer) {
        sent.push_back(Hex(p));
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
    dialog.findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
    EXPECT_EQ(r.address, 6);
}

TEST(PtzIdDialog, KalatelDigitsWithinTheirRanges) {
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

// The two diagnostics windows on the offscreen platform over their real cores and a scripted
// unit: what each control starts with, what clicking and typing sends, the traffic arriving
// from another thread, and closing. QUORVEX_SCREENSHOT_DIR, when set, receives a picture of each.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

#include <chrono>
#include <cstdlib>
#include <thread>

#include "control/link/diagnostics/i2c_debug_core.h"
#include "control/link/diagnostics/ptz_debug_core.h"
#include "control/link/diagnostics/qt/diagnostics_windows.h"
#include "tests/control/link/diagnostics/diagnostics_fixture.h"
#include "tests/control/link/frame_builder.h"

namespace quorvex::diagnostics::testing {
namespace {

// QApplication keeps references to argc and argv for as long as it exists, so both live at
// namespace scope rather than on a stack that would unwind after SetUpTestSuite returns.
int argc_ = 1;
char arg0_[] = "diagnostics-windows-test";
char* argv_[] = {arg0_, nullptr};

template <class Pred>
bool Eventually(Pred pred) {
    for (int i = 0; i < 500; ++i) {
        QApplication::processEvents();
        if (pred()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

class WindowsTest : public DiagnosticsTest {
protected:
    // Only one QApplication may exist per process, so the suite makes one before its first test
    // and deletes it after its last.
    static void SetUpTestSuite() { app_ = new QApplication(argc_, argv_); }
    static void TearDownTestSuite() {
        delete app_;
        app_ = nullptr;
    }
    // Only visible windows count, so a window that was hidden or closed but not yet deleted is not
    // returned. Returns nullptr when no window has that object name.
    static QWidget* TopLevel(const char* name) {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == name && w->isVisible()) return w;
        return nullptr;
    }
    // The window just opened, checked for its title.
    static QWidget* Shown(const char* name, const char* title) {
        QWidget* window = TopLevel(name);
        // A missing window is only a non-fatal failure here, so each test follows with its own
        // ASSERT_NE before using the result.
        EXPECT_NE(window, nullptr) << name;
        if (window) {
            EXPECT_EQ(window->windowTitle(), title);
        }
        return window;
    }
    template <class T>
    static T* Child(QWidget* window, const QString& name) {
        // findChild searches all descendants by object name. A missing child records a failure and
        // yields nullptr.
        T* child = window->findChild<T*>(name);
        EXPECT_NE(child, nullptr) << name.toStdString();
        return child;
    }
    template <class T>
    static T* Labelled(QWidget* window, const QString& text) {
        // Returns the first descendant of type T whose text equals the label exactly. If none
        // matches, it records a failure and returns nullptr.
        for (T* b : window->findChildren<T*>())
            if (b->text() == text) return b;
        ADD_FAILURE() << "no control \"" << text.toStdString() << '"';
        return nullptr;
    }
    // At the indicator: a stretched button's middle may lie beyond its label.
    static void Click(QAbstractButton* button) {
        ASSERT_NE(button, nullptr);
        // The point is 8 pixels in from the left edge and halfway down, for example (8, 10) on a
        // 20-pixel-high box. The ASSERT above ends only this helper, not the calling test.
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(8, button->height() / 2));
    }
    static void Screenshot(QWidget* window, const char* file) {
        const char* dir = std::getenv("QUORVEX_SCREENSHOT_DIR");
        if (dir == nullptr) return;
        // Processing events first lets pending layout and paint work finish before the grab.
        // Without the variable, nothing is written.
        QApplication::processEvents();
        EXPECT_TRUE(window->grab().save(QString(dir) + "/" + file));
    }
    static void Close(QWidget* window) {
        // The QPointer becomes null when the widget is destroyed. Cancel is expected to schedule a
        // deferred delete, and sending the DeferredDelete events now performs it before the check,
        // without waiting for an event loop.
        QPointer<QWidget> alive(window);
        QTest::mouseClick(Labelled<QPushButton>(window, "Cancel"), Qt::LeftButton);
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(alive.isNull()) << "a closed window frees itself";
    }

    // An inline static member needs no separate definition outside the class.
    static inline QApplication* app_ = nullptr;
};

TEST_F(WindowsTest, DebugWindow) {
    PtzDebugCore core(*link, kKey);
    // The window has no parent and is handed to the core, which keeps it, clears it on close and
    // destroys it with itself, as the tests below check.
    core.AttachWindow(OpenPtzDebugWindow(nullptr, &core));
    QWidget* window = Shown("PtzDebugWindow", "Debug");
    ASSERT_NE(window, nullptr);

    // At creation only "Audio", "Normal video", no file copy to the home's audio.shk.
    for (const char* name : {"All data", "Video", "Commands", "Data xchg"})
        EXPECT_FALSE(Labelled<QCheckBox>(window, name)->isChecked()) << name;
    EXPECT_TRUE(Labelled<QCheckBox>(window, "Audio")->isChecked());
    EXPECT_TRUE(Labelled<QRadioButton>(window, "Normal video")->isChecked());
    EXPECT_FALSE(Labelled<QCheckBox>(window, "Save in file")->isChecked());
    EXPECT_EQ(Child<QLineEdit>(window, "filePath")->text().toStdString(), PtzDebugCore::DefaultFilePath());

    // "Video" after "All data" leaves only "Video".
    Click(Labelled<QCheckBox>(window, "All data"));
    // "All data" clears "Audio", the one switch that starts on.
    EXPECT_FALSE(Labelled<QCheckBox>(window, "Audio")->isChecked());
    Click(Labelled<QCheckBox>(window, "Video"));
    EXPECT_FALSE(Labelled<QCheckBox>(window, "All data")->isChecked());
    EXPECT_TRUE(Labelled<QCheckBox>(window, "Video")->isChecked());
    // The click reaches the core's switch as well as the box.
    EXPECT_TRUE(core.Switch(kSwitchVideo));
    Click(Labelled<QCheckBox>(window, "Data xchg"));

    // Typed boxes and count go out as one request.
    const char* typed[] = {"2", "a", "FF"};
    for (int i = 0; i < 3; ++i) {
        // Boxes are named byte1, byte2 and so on, starting at 1. Each is cleared first so the
        // typed text replaces its old value.
        QLineEdit* box = Child<QLineEdit>(window, QString("byte%1").arg(i + 1));
        box->clear();
        QTest::keyClicks(box, typed[i]);
    }
    QTest::keyClicks(Child<QLineEdit>(window, "byte4"), "xyz");  // only hex gets in
    // CommandBox is zero-based, so index 3 is the byte4 box; it keeps "00" because "xyz" has no
    // hex digit.
    EXPECT_EQ(core.CommandBox(3), "00");
    // With a count of 3 only the first three boxes go out. "2" and "a" become 0x02 and 0x0A. The
    // length field 04 00 is little-endian 4, covering the 17 byte and the three sent bytes. The
    // last two bytes, 76 01, are the sum of the nine bytes before them, 374 = 0x0176, low byte
    // first.
    Child<QSpinBox>(window, "bytesToSend")->setValue(3);
    Silence();
    QTest::mouseClick(Child<QPushButton>(window, "send"), Qt::LeftButton);
    // The whole request must go out in a single write.
    ASSERT_EQ(Sent().size(), 1u);
    EXPECT_EQ(Sent()[0], (Bytes{0x02, 0x4B, 0x04, 0x00, 0x17, 0x02, 0x0A, 0xFF, 0x03, 0x76, 0x01}));

    // Traffic from another thread shows up once the window's turn comes.
    std::thread reader([&] {
        // The thread stands in for a port reader. Per the expectations below, category 1 bytes
        // appear under "VIDEO:" and category 3 bytes under "ANSW FROM:".
        const uint8_t video[] = {0x05, 0x80};
        core.Tap(1, video, sizeof video);
        const uint8_t answer[] = {0x02, 0x4B, 0x02, 0x00, 0x17, 0x2C, 0x30, 0x03};
        core.Tap(3, answer, sizeof answer);
    });
    // Both taps are finished after the join, but their text only reaches the widget once events
    // are processed, so it is polled for.
    reader.join();
    auto* traffic = Child<QPlainTextEdit>(window, "traffic");
    // The end is checked because the answer was tapped last; the video line only has to appear
    // somewhere earlier.
    EXPECT_TRUE(Eventually([&] { return traffic->toPlainText().endsWith("ANSW FROM: 02 4B 02 00 17 2C 30 03"); }))
        << traffic->toPlainText().toStdString();
    EXPECT_TRUE(traffic->toPlainText().contains("VIDEO: 05 80"));
    Screenshot(window, "debug-window.png");

    QTest::mouseClick(Child<QPushButton>(window, "clear"), Qt::LeftButton);
    // The cleared text is polled for, like the incoming traffic, rather than checked at once.
    EXPECT_TRUE(Eventually([&] { return traffic->toPlainText().isEmpty(); }));

    Close(window);
    // Closing detaches the window from the core, and a tap mask of 0 means no category is tapped
    // any more.
    EXPECT_EQ(core.Window(), nullptr);
    EXPECT_EQ(core.TapMask(), 0u);
}

TEST_F(WindowsTest, DebugWindowGoesWithItsCore) {
    // The QPointer outlives the core's scope, so it shows whether the window was destroyed along
    // with the core.
    QPointer<QWidget> window;
    {
        PtzDebugCore core(*link, kKey);
        core.AttachWindow(OpenPtzDebugWindow(nullptr, &core));
        window = TopLevel("PtzDebugWindow");
        ASSERT_FALSE(window.isNull());
        // Tapping just before the core goes leaves a refresh pending for the window.
        core.Tap(4, reinterpret_cast<const uint8_t*>("a"), 1);  // a refresh still queued
    }
    EXPECT_TRUE(window.isNull());
    QApplication::processEvents();  // the queued refresh is dropped with its window
}

TEST_F(WindowsTest, I2CDebugWindow) {
    I2CDebugCore core(*commands, kKey);
    core.AttachWindow(OpenI2CDebugWindow(nullptr, &core));
    QWidget* window = Shown("I2CDebugWindow", "I2C debug window");
    ASSERT_NE(window, nullptr);
    // On opening, the SAA7113 device and the lower half are chosen.
    EXPECT_TRUE(Labelled<QRadioButton>(window, "SAA7113")->isChecked());
    EXPECT_TRUE(Labelled<QRadioButton>(window, "00 - 7F")->isChecked());
    // Switches the cell boxes to hex display.
    QTest::mouseClick(Labelled<QPushButton>(window, "Hex"), Qt::LeftButton);

    // The upper EEPROM half: one block read, shown in hex.
    Click(Labelled<QRadioButton>(window, "80 - FF"));
    // The queued reply holds 128 bytes, 0x80 through 0xFF, one for each cell of the upper half.
    Reply([] {
        Bytes b(128);
        for (size_t i = 0; i < b.size(); ++i) b[i] = uint8_t(0x80 + i);
        return b;
    }());
    // Choosing the device starts the read, so exactly one request is expected.
    Click(Labelled<QRadioButton>(window, "EEPROM"));
    ASSERT_EQ(Sent().size(), 1u);
    EXPECT_EQ(Sent()[0], (Bytes{0xD0, 0x01, 0x02, 0x03, 0x80, 0x80, 0xA0, 0x00}));
    // cell5 holds the reply's sixth byte, 0x80 + 5 = 0x85, shown as "85".
    EXPECT_TRUE(Eventually([&] { return Child<QLineEdit>(window, "cell5")->text() == "85"; }));

    // SAA7113 cell 0x10: click into its box, type, write.
    Click(Labelled<QRadioButton>(window, "00 - 7F"));
    // 128 one-byte replies, 0 through 127, are queued because the SAA7113 read below takes one
    // request per cell.
    for (int i = 0; i < 128; ++i) script->replies.emplace_back(Bytes{uint8_t(i)});
    Click(Labelled<QRadioButton>(window, "SAA7113"));
    QLineEdit* cell = Child<QLineEdit>(window, "cell16");
    // cell16 is cell 0x10, which the queued replies fill with 0x10, shown as "10".
    EXPECT_TRUE(Eventually([&] { return cell->text() == "10"; }));
    QTest::mouseClick(cell, Qt::LeftButton);
    EXPECT_EQ(core.SelectedCell(), 0x10);
    // Selecting all makes the typed "3C" replace "10" instead of being added to it.
    cell->selectAll();
    QTest::keyClicks(cell, "3C");
    Reply({0x31});
    QTest::mouseClick(Labelled<QPushButton>(window, "Write"), Qt::LeftButton);
    // The write request ends with the new value 0x3C, and the core's copy of the cell follows it.
    EXPECT_EQ(Sent().back(), (Bytes{0xD0, 0x01, 0x02, 0x03, 0x10, 0x01, 0x4A, 0x01, 0x3C}));
    EXPECT_EQ(core.Cell(0x10), 0x3C);
    // The write raises no message box.
    EXPECT_TRUE(Boxes().empty());
    Screenshot(window, "i2c-debug-window.png");

    // DS1306: Read and the halves are off.
    Reply(link::testing::AnswerPacket(0x2C, Bytes(96, 0x41)));
    Click(Labelled<QRadioButton>(window, "DS1306"));
    EXPECT_TRUE(Eventually([&] { return !Labelled<QPushButton>(window, "Read")->isEnabled(); }));
    EXPECT_FALSE(Labelled<QRadioButton>(window, "80 - FF")->isEnabled());
    QTest::mouseClick(Labelled<QPushButton>(window, "Symbol"), Qt::LeftButton);
    // In symbol display, 0x41 shows as "A". cell95 is the last of the 96 cells, numbered 0 through
    // 95.
    EXPECT_TRUE(Eventually([&] { return Child<QLineEdit>(window, "cell95")->text() == "A"; }));
    EXPECT_FALSE(Child<QLineEdit>(window, "cell96")->isEnabled()) << "no memory behind it";
    EXPECT_EQ(Child<QLineEdit>(window, "cell96")->text(), "");
    Screenshot(window, "i2c-debug-window-ds1306.png");

    Close(window);
    EXPECT_EQ(core.Window(), nullptr);
}

}  // namespace
}  // namespace quorvex::diagnostics::testing

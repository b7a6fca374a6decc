// QMessageBox presenter under the offscreen platform: what the dialog shows, which answer
// comes back, and the hand-over from worker threads to the GUI thread.
#include "platform/ui/qt_message_box_presenter.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "tests/platform/ui/stderr_capture.h"

namespace quorvex::ui::testing {
namespace {

using namespace quorvex::win;

// What the dialog looked like when it was answered.
struct Seen {
    // Once shown is set, Poll ignores any further box, so only the first visible box is recorded
    // and answered.
    bool shown = false;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    // Only buttons created as standard ones appear here; text-only buttons show up in
    // all_button_texts alone.
    QMessageBox::StandardButtons standard;
    QStringList all_button_texts;
    QString default_text;
    // True only when both the polling code and the box belong to the application's thread.
    bool on_gui_thread = false;
    QWidget* parent = nullptr;
    bool stays_on_top = false;
};

// Watches for a message box and answers it with `act`, recording what it saw.
class BoxAnswerer {
public:
    // The 5 ms timer belongs to the constructing thread and fires only while an event loop runs
    // there, so the box is found from inside whatever loop is running while MessageBoxA waits.
    explicit BoxAnswerer(std::function<void(QMessageBox*)> act) : act_(std::move(act)) {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
        timer_.start();
    }
    const Seen& seen() const { return seen_; }

private:
    // Everything is recorded before act_ runs, because act_ answers and closes the box. The timer
    // is stopped first so that no later tick polls again.
    void Poll() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (box == nullptr || !box->isVisible() || seen_.shown) continue;
            seen_.shown = true;
            seen_.title = box->windowTitle();
            seen_.text = box->text();
            seen_.icon = box->icon();
            seen_.standard = box->standardButtons();
            for (QAbstractButton* b : box->buttons()) seen_.all_button_texts << b->text();
            // A box without a default button leaves default_text empty.
            seen_.default_text = box->defaultButton() ? box->defaultButton()->text() : QString();
            seen_.on_gui_thread = QThread::currentThread() == qApp->thread() && box->thread() == qApp->thread();
            seen_.parent = box->parentWidget();
            seen_.stays_on_top = box->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
            timer_.stop();
            act_(box);
            return;
        }
    }

    std::function<void(QMessageBox*)> act_;
    QTimer timer_;
    Seen seen_;
};

// Clicks the standard button of that kind; every case pairs it with a button that its type puts on
// the box.
std::function<void(QMessageBox*)> Click(QMessageBox::StandardButton which) {
    return [which](QMessageBox* box) { box->button(which)->click(); };
}

// Matches buttons by their visible text, which is needed for buttons with no standard role such as
// Try Again and Continue; every match is clicked.
std::function<void(QMessageBox*)> ClickText(const QString& text) {
    return [text](QMessageBox* box) {
        for (QAbstractButton* b : box->buttons()) {
            if (b->text() == text) b->click();
        }
    };
}

// Escape is sent straight to the box as a key press; the cases show it yields IDCANCEL when Cancel
// is present and IDOK on a lone OK box.
std::function<void(QMessageBox*)> PressEscape() {
    return [](QMessageBox* box) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QCoreApplication::sendEvent(box, &press);
    };
}

// Each test builds its own QApplication in SetUp and destroys it in TearDown. scope_ is
// initialized with the fixture, before SetUp runs, so MakeQtMessageBoxPresenter is called while no
// application exists yet.
class QtMessageBoxTest : public ::testing::Test {
protected:
    void SetUp() override { app_ = std::make_unique<QApplication>(argc_, argv_); }
    void TearDown() override { app_.reset(); }

    int argc_ = 1;
    char arg0_[16] = "qt_message_box";
    char* argv_[2] = {arg0_, nullptr};
    std::unique_ptr<QApplication> app_;
    ScopedMessageBoxPresenter scope_{MakeQtMessageBoxPresenter()};
};

TEST_F(QtMessageBoxTest, ShowsTheBoxAndReturnsTheButtonPressed) {
    struct Case {
        const char* name;
        UINT type;
        std::function<void(QMessageBox*)> act;
        int answer;
        QMessageBox::Icon icon;
        QMessageBox::StandardButtons standard;
        QMessageBox::StandardButton default_button;
    };
    // In the last case Cancel is the only standard button; Try Again and Continue are text
    // buttons. Its expected default, Continue, has no standard button, so NoButton skips the
    // default check.
    const Case cases[] = {
        {"ok", MB_OK | MB_ICONERROR, Click(QMessageBox::Ok), IDOK, QMessageBox::Critical,
         QMessageBox::Ok, QMessageBox::Ok},
        {"yes/no answered no", MB_YESNO | MB_ICONQUESTION, Click(QMessageBox::No), IDNO,
         QMessageBox::Question, QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes},
        {"yes/no/cancel, third default", MB_YESNOCANCEL | MB_ICONWARNING | MB_DEFBUTTON3,
         Click(QMessageBox::Yes), IDYES, QMessageBox::Warning,
         QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Cancel},
        {"abort/retry/ignore", MB_ABORTRETRYIGNORE | MB_ICONINFORMATION | MB_DEFBUTTON2,
         Click(QMessageBox::Ignore), IDIGNORE, QMessageBox::Information,
         QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore, QMessageBox::Retry},
        {"retry/cancel", MB_RETRYCANCEL | MB_ICONEXCLAMATION, Click(QMessageBox::Retry), IDRETRY,
         QMessageBox::Warning, QMessageBox::Retry | QMessageBox::Cancel, QMessageBox::Retry},
        {"escape on ok/cancel", MB_OKCANCEL, PressEscape(), IDCANCEL, QMessageBox::NoIcon,
         QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok},
        {"escape on ok", MB_OK | MB_ICONWARNING, PressEscape(), IDOK, QMessageBox::Warning,
         QMessageBox::Ok, QMessageBox::Ok},
        {"cancel/try again/continue", MB_CANCELTRYCONTINUE | MB_DEFBUTTON3, ClickText("Continue"),
         IDCONTINUE, QMessageBox::NoIcon, QMessageBox::Cancel, QMessageBox::NoButton},
    };
    // A two-line text checks that the newline reaches the dialog unchanged after Latin-1
    // conversion.
    const char* text = "The selected line is already in use by another application\nsecond line";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BoxAnswerer answerer(c.act);
        EXPECT_EQ(MessageBoxA(nullptr, text, "Warning", c.type), c.answer);
        const Seen& seen = answerer.seen();
        ASSERT_TRUE(seen.shown);
        EXPECT_EQ(seen.title, "Warning");
        EXPECT_EQ(seen.text, QString::fromLatin1(text));
        EXPECT_EQ(seen.icon, c.icon);
        EXPECT_EQ(seen.standard, c.standard);
        // The default is compared by label: a throwaway box supplies the text Qt gives to that
        // standard button.
        if (c.default_button != QMessageBox::NoButton) {
            QMessageBox probe;
            EXPECT_EQ(seen.default_text, probe.addButton(c.default_button)->text());
        }
        // This holds because MessageBoxA is called on the test thread, which owns the
        // QApplication.
        EXPECT_TRUE(seen.on_gui_thread);
        EXPECT_FALSE(seen.stays_on_top);
    }
}

TEST_F(QtMessageBoxTest, TextButtonsForAnswersWithoutAStandardButton) {
    BoxAnswerer answerer(ClickText("Try Again"));
    // MB_DEFBUTTON2 makes the text button Try Again the default; the three texts show that all of
    // Cancel, Try Again and Continue were added.
    EXPECT_EQ(MessageBoxA(nullptr, "t", "c", MB_CANCELTRYCONTINUE | MB_DEFBUTTON2), IDTRYAGAIN);
    EXPECT_EQ(answerer.seen().all_button_texts.size(), 3);
    EXPECT_TRUE(answerer.seen().all_button_texts.contains("Continue"));
    EXPECT_EQ(answerer.seen().default_text, "Try Again");
}

// An owner that is a QWidget becomes the box's parent; any other pointer gives a parentless box.
// MB_TOPMOST sets Qt::WindowStaysOnTopHint.
TEST_F(QtMessageBoxTest, OwnerWidgetBecomesTheParentOnlyWhenItIsAWidget) {
    QWidget owner;
    {
        BoxAnswerer answerer(Click(QMessageBox::Ok));
        EXPECT_EQ(MessageBoxA(&owner, "t", "c", MB_OK | MB_TOPMOST), IDOK);
        EXPECT_EQ(answerer.seen().parent, &owner);
        EXPECT_TRUE(answerer.seen().stays_on_top);
    }
    int not_a_widget = 0;
    BoxAnswerer answerer(Click(QMessageBox::Ok));
    EXPECT_EQ(MessageBoxA(&not_a_widget, "t", "c", MB_OK), IDOK);
    EXPECT_EQ(answerer.seen().parent, nullptr);
}

// The worker blocks in MessageBoxA while the test thread runs events. The box is shown on the GUI
// thread, the answerer clicks No there, and the answer is handed back to the blocked worker.
TEST_F(QtMessageBoxTest, WorkerThreadBoxIsShownByTheGuiThread) {
    BoxAnswerer answerer(Click(QMessageBox::No));
    std::atomic<int> answer{-1};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        answer = MessageBoxA(nullptr, "Motion detected on camera 2", "Warning", MB_YESNO);
        done = true;
    });
    // Events run in 10 ms slices, so done is rechecked often; the 20 s deadline bounds the wait.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done && std::chrono::steady_clock::now() < deadline) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    worker.join();  // the hand-over answers even if the deadline passed, once events run
    EXPECT_EQ(answer.load(), IDNO);
    EXPECT_TRUE(answerer.seen().shown);
    EXPECT_TRUE(answerer.seen().on_gui_thread);
    EXPECT_EQ(answerer.seen().text, "Motion detected on camera 2");
}

// With no QCoreApplication instance, the Qt presenter writes the stderr format instead; the
// assertion checks that no earlier test left an application alive.
TEST(QtMessageBoxWithoutApplication, FallsBackToStderr) {
    ASSERT_EQ(QCoreApplication::instance(), nullptr);
    ScopedMessageBoxPresenter scope(MakeQtMessageBoxPresenter());
    {
        StderrCapture capture;
        EXPECT_EQ(MessageBoxA(nullptr, "No GUI here", "Error", MB_YESNO | MB_DEFBUTTON2), IDNO);
        EXPECT_EQ(capture.Text(), "[Error] No GUI here\n        (buttons: Yes No*; answered No)\n");
    }
    // A QCoreApplication cannot show widgets either.
    int argc = 1;
    char arg0[] = "core";
    char* argv[] = {arg0, nullptr};
    // A QCoreApplication is present but has no widget support, so the presenter still falls back;
    // only the text is checked.
    QCoreApplication core(argc, argv);
    StderrCapture capture;
    EXPECT_EQ(MessageBoxA(nullptr, "Still no GUI", "Error", MB_OK), IDOK);
    EXPECT_NE(capture.Text().find("Still no GUI"), std::string::npos);
}

}  // namespace
}  // namespace quorvex::ui::testing

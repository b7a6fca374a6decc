/*
 * Gives each test its own temporary folder, used as QUORVEX_HOME and XDG_CONFIG_HOME, plus a
 * QApplication and a recording message-box presenter held for the test's whole life. A test calls
 * StartViewer to load a fresh CCurentSet, optionally adjust it, and build and start a
 * ViewerController from it. WaitFor then pumps Qt events until a condition holds. TearDown frees
 * these in reverse order of dependence and deletes the folder.
 */
#pragma once
// A viewer in a private $QUORVEX_HOME and $XDG_CONFIG_HOME, with the offscreen Qt platform and
// message boxes answered by a recorder.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>

#include "platform/ui/recording_presenter.h"
#include "viewer/media/curent_set.h"
#include "viewer/shell/window/viewer_controller.h"

namespace quorvex::viewer {

// A file's whole text ("" when it cannot be read).
inline std::string ReadText(const std::string& path) {
    // A file that cannot be opened gives no characters, so the result is empty rather than an
    // error.
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class ViewerFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp fills in the XXXXXX in place, so the pattern must be a writable array and is
        // read only after the call.
        char pattern[] = "/tmp/quorview-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        // Set before the application and viewer exist, so every path derived from these variables
        // falls under dir_; RegistryFile and AutostartFile rely on this.
        setenv("QUORVEX_HOME", (dir_ + "/home").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (dir_ + "/config").c_str(), 1);
        std::filesystem::create_directories(dir_ + "/home");
        // QApplication keeps argc by reference and argv by pointer, which is why both are static
        // members that outlive every test.
        app_ = std::make_unique<QApplication>(argc_, argv_);
        boxes_ = std::make_shared<ui::RecordingMessageBoxPresenter>();
        scopedBoxes_ = std::make_unique<ui::ScopedMessageBoxPresenter>(boxes_);
    }
    void TearDown() override {
        // The controller goes first because it was built from *set_, and the presenter holder goes
        // before the application it served.
        controller_.reset();
        set_.reset();
        scopedBoxes_.reset();
        app_.reset();
        std::filesystem::remove_all(dir_);
    }

    // Builds and starts the viewer with a loaded settings record.
    bool StartViewer(std::vector<std::string> args = {}, std::function<void(CCurentSet&)> adjust = nullptr) {
        set_ = std::make_unique<CCurentSet>();
        set_->Load();
        // Runs after Load, so a test's changes override whatever the loaded record held.
        if (adjust) adjust(*set_);
        ViewerController::Options options;
        options.startup = ParseStartupOptions(args);
        // The controller sees a fixed installed program path and a tray that is always available,
        // whatever binary runs the tests.
        options.program = "/opt/quorvex/bin/quorview";
        options.trayAvailable = [] { return true; };
        controller_ = std::make_unique<ViewerController>(*set_, std::move(options));
        return controller_->Start();
    }

    // Runs the event loop until done() or timeout_ms.
    static bool WaitFor(const std::function<bool()>& done, int timeout_ms) {
        QElapsedTimer clock;
        clock.start();
        // done() is checked before any waiting, so an already true condition returns at once. The
        // limit is checked only between rounds of about 25 ms, so a wait can run one round past
        // timeout_ms.
        while (!done()) {
            if (clock.elapsed() > timeout_ms) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QTest::qWait(5);
        }
        return true;
    }

    std::string AutostartFile() const { return dir_ + "/config/autostart/quorview.desktop"; }
    std::string RegistryFile() const { return dir_ + "/home/registry/HKEY_CURRENT_USER.reg"; }

    static inline int argc_ = 1;
    static inline char arg0_[] = "viewer-test";
    static inline char* argv_[] = {arg0_, nullptr};

    std::string dir_;
    std::unique_ptr<QApplication> app_;
    std::shared_ptr<ui::RecordingMessageBoxPresenter> boxes_;
    std::unique_ptr<ui::ScopedMessageBoxPresenter> scopedBoxes_;
    std::unique_ptr<CCurentSet> set_;
    std::unique_ptr<ViewerController> controller_;
};

}  // namespace quorvex::viewer

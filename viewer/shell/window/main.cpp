// quorview: the viewer program.
#include <unistd.h>

#include <QApplication>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/ui/qt_message_box_presenter.h"
#include "viewer/media/curent_set.h"
#include "viewer/shell/window/startup_options.h"
#include "viewer/shell/window/viewer_controller.h"

namespace {

// /proc/self/exe names the running binary however it was started. The fallback resolves argv[0]
// against the current folder and gives an empty path if that fails too.
std::string ProgramPath(const char* argv0) {
    std::error_code error;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) return self.string();
    return std::filesystem::absolute(argv0, error).string();
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    // Options are parsed before QApplication exists, so help and errors print without a display.
    // Help exits 0, a bad option exits 2.
    const quorvex::viewer::StartupOptions options = quorvex::viewer::ParseStartupOptions(args);
    if (options.help) {
        std::fputs(quorvex::viewer::StartupUsage(), stdout);
        return 0;
    }
    if (!options.error.empty()) {
        std::fprintf(stderr, "quorview: %s\n%s", options.error.c_str(), quorvex::viewer::StartupUsage());
        return 2;
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName("quorview");
    QApplication::setApplicationVersion("0.1");
    QApplication::setQuitOnLastWindowClosed(true);
    quorvex::ui::InstallQtMessageBoxPresenter();

    // The settings record is read before any window exists and written back at the end (and
    // whenever the user applies a change).
    quorvex::viewer::CCurentSet set;
    // The settings record is loaded before the controller is built with it.
    set.Load();
    quorvex::viewer::ViewerController::Options controllerOptions;
    controllerOptions.startup = options;
    controllerOptions.program = ProgramPath(argv[0]);
    quorvex::viewer::ViewerController controller(set, std::move(controllerOptions));
    // A false Start ends the program with 0 without entering the event loop.
    if (!controller.Start()) return 0;
    return app.exec();
}

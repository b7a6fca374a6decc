// Screenshots of the image-memory panel and the snapshot window with a unit's snapshots (give
// --port N of a running quorvex-sim):
//   snapshot-screenshot --port N --out DIR
// Takes three snapshots (large, medium, small) with previews, grabs the main window in both
// skins, then downloads them all and grabs the snapshot window. Run it under Xvfb.
#include <QApplication>
#include <QPixmap>
#include <QScreen>
#include <QTimer>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/ui/qt_message_box_presenter.h"
#include "viewer/media/curent_set.h"
#include "viewer/media/image_memory_panel.h"
#include "viewer/shell/window/startup_options.h"
#include "viewer/shell/window/viewer_controller.h"

using namespace quorvex::viewer;

int main(int argc, char** argv) {
    std::vector<std::string> args;
    std::string out = ".";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--out" && i + 1 < argc) out = argv[++i];
        else args.push_back(arg);
    }
    QApplication app(argc, argv);
    quorvex::ui::InstallQtMessageBoxPresenter();
    CCurentSet set;
    set.Load();
    ViewerController::Options options;
    options.startup = ParseStartupOptions(args);
    options.program = argv[0];
    ViewerController controller(set, std::move(options));
    if (!controller.Start()) return 1;

    int status = 0;
    auto grab = [&](QWidget* window, const std::string& name) {
        const std::string path = out + "/" + name;
        const QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0);
        if (!screen.copy(window->frameGeometry().adjusted(-4, -4, 4, 4)).save(QString::fromStdString(path))) status = 1;
        std::printf("%s\n", path.c_str());
    };
    auto skinName = [&] { return set.SKIN == 1 ? std::string("skin1") : std::string("skin2"); };
    QTimer poll;
    poll.setInterval(200);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (controller.State().streaming.load() == 0 || controller.Flow() == nullptr) return;
        poll.stop();
        QObject::disconnect(&poll, nullptr, nullptr, nullptr);
        for (int camera = 0; camera < 3; ++camera) {
            set.FOTO_SCALE_LEVEL = camera;
            controller.Flow()->CaptureSnapshot(camera);
        }
        QTimer::singleShot(5000, [&] {
            grab(controller.Window(), "memory-panel-" + skinName() + ".png");
            controller.SwitchSkin();
            QTimer::singleShot(1500, [&] {
                grab(controller.Window(), "memory-panel-" + skinName() + ".png");
                controller.SwitchSkin();
                controller.SnapshotSequence()->OnCommand(kCmdDownloadAll);
                // The first snapshot on screen (the large one takes a few seconds on the line).
                QObject::connect(&poll, &QTimer::timeout, [&] {
                    if (controller.Snapshots()->Picture().isNull()) return;
                    poll.stop();
                    QTimer::singleShot(300, [&] {
                        grab(controller.Snapshots(), "snapshot-window.png");
                        controller.RequestClose();
                    });
                });
                poll.start();
            });
        });
    });
    poll.start();
    const int loop = app.exec();
    return status ? status : loop;
}

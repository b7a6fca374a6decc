// Screenshots of the main window as an operator sees it: the viewer connected to a unit (give
// --port N of a running quorvex-sim), after a few seconds of pictures, in both skins.
//   quorview-screenshot --port N --out DIR [--seconds S] [--snapshots | --sensors]
// Writes DIR/quorview-skin1.png and DIR/quorview-skin2.png. Run it under Xvfb (scripts/screenshots).
// --snapshots: three snapshots (large, medium, small) are taken first, so the shots show the
// image-memory panel with their previews; then they are downloaded and DIR/snapshot-window.png
// shows the first one in the snapshot window. --sensors: the sensors-and-relays panel, its
// dialog, the property sheet's pages and the PTZ panel's pages under the cameras.
#include <QApplication>
#include <QPixmap>
#include <QScreen>
#include <QTabWidget>
#include <QTimer>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/ui/qt_message_box_presenter.h"
#include "viewer/media/curent_set.h"
#include "viewer/media/image_memory_panel.h"
#include "viewer/shell/properties/property_sheet.h"
#include "viewer/shell/sensors/sensors_dialog.h"
#include "viewer/shell/sensors/sensors_panel.h"
#include "viewer/shell/window/startup_options.h"
#include "viewer/shell/window/viewer_controller.h"
#include "tests/viewer/widgets/ptz_cameras.h"
#include "viewer/widgets/ptz/ptz_panel.h"

using namespace quorvex::viewer;

int main(int argc, char** argv) {
    std::vector<std::string> args;
    std::string out = ".";
    int seconds = 6;
    bool snapshots = false;
    bool sensors = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--out" && i + 1 < argc) out = argv[++i];
        else if (arg == "--seconds" && i + 1 < argc) seconds = std::atoi(argv[++i]);
        else if (arg == "--snapshots") snapshots = true;
        else if (arg == "--sensors") sensors = true;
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
    auto grab = [&](const char* name, QWidget* window = nullptr) {
        const std::string path = out + "/" + (sensors ? "sensors-" : "") + name;
        // The whole screen, so that a message box in front of the window shows too.
        const QPixmap screen = QGuiApplication::primaryScreen()->grabWindow(0);
        const QRect frame = window ? window->frameGeometry()
                                   : controller.Window()->frameGeometry().united(
                                         QApplication::activeWindow() ? QApplication::activeWindow()->frameGeometry()
                                                                      : QRect());
        if (!screen.copy(frame.adjusted(-4, -4, 4, 4)).save(QString::fromStdString(path))) status = 1;
        std::printf("%s\n", path.c_str());
    };
    QTimer poll;
    poll.setInterval(200);
    if (sensors) {
        // The sensors-and-relays panel with relays 1 and 3 switched on, and the rules dialog.
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (controller.State().streaming.load() == 0) return;
            poll.stop();
            controller.OnMainButton(MainButton::kSensors);
            controller.OnSensorsPanelCommand(kCmdFirstRelay + 1);
            controller.OnSensorsPanelCommand(kCmdFirstRelay + 3);
        });
        poll.start();
    }
    // The PTZ panel's held controls for a KALATEL camera on input 1, then the spatial window of
    // a turned and zoomed D30 on input 2.
    auto ptzPages = [&] {
        // The panel has no meta-object of its own: found by its name, then cast.
        auto* panel = dynamic_cast<PtzPanel*>(controller.Window()->findChild<QWidget*>(QStringLiteral("PANEL4")));
        if (!panel) return controller.RequestClose();
        ptz::testing::SetKalatelAndD30(set);
        PtzCameraRecord r = ReadCamRecord(set, 1);
        r.pan = 170, r.tilt = 150, r.zoom = 80;
        WriteCamRecord(set, 1, r);
        panel->ShowActiveCamera();
        panel->Pages()->setCurrentIndex(1);
        QTimer::singleShot(500, [&, panel] {
            grab("ptz-panel-held.png");
            set.PTZACTIVECAM = 1;
            panel->ShowActiveCamera();
            panel->Pages()->setCurrentIndex(3);
            QTimer::singleShot(500, [&] {
                grab("ptz-panel-spatial.png");
                controller.RequestClose();
            });
        });
    };
    auto sensorsDialog = [&] {
        controller.OnSensorsPanelCommand(kCmdFirstSensor);
        QTimer::singleShot(800, [&] {
            grab("dialog.png", controller.SensorsControl());
            controller.SensorsControl()->close();
            // The property sheet, one shot per page.
            controller.OnMainButton(MainButton::kProperties);
            for (int page = 0; page < 3; ++page) {
                QTimer::singleShot(600 * (page + 1), [&, page] {
                    controller.Properties()->Tabs()->setCurrentIndex(page);
                    QTimer::singleShot(300, [&, page] {
                        const std::string name = "properties-page" + std::to_string(page) + ".png";
                        grab(name.c_str(), controller.Properties());
                        if (page != 2) return;
                        // Then the PTZ panel in its place under the cameras.
                        controller.OnMainButton(MainButton::kProperties);
                        controller.OnMainButton(MainButton::kPtz);
                        QTimer::singleShot(800, [&] {
                            grab("ptz-panel.png");
                            ptzPages();
                        });
                    });
                });
            }
        });
    };
    if (snapshots) {
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (controller.State().streaming.load() == 0) return;
            poll.stop();
            QObject::disconnect(&poll, nullptr, nullptr, nullptr);
            for (int camera = 0; camera < 3; ++camera) {
                set.FOTO_SCALE_LEVEL = camera;
                controller.Flow()->CaptureSnapshot(camera);
            }
        });
        poll.start();
    }
    // Downloads the snapshots and grabs the first one in the snapshot window.
    auto snapshotWindow = [&] {
        controller.SnapshotSequence()->OnCommand(kCmdDownloadAll);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (controller.Snapshots()->Picture().isNull()) return;
            poll.stop();
            QTimer::singleShot(300, [&] {
                grab("snapshot-window.png", controller.Snapshots());
                controller.RequestClose();
            });
        });
        poll.start();
    };
    // Skin of the record first, then the other one after Alt+S.
    QTimer::singleShot(seconds * 1000, [&] {
        grab(set.SKIN == 1 ? "quorview-skin1.png" : "quorview-skin2.png");
        controller.SwitchSkin();
        QTimer::singleShot(1500, [&] {
            grab(set.SKIN == 1 ? "quorview-skin1.png" : "quorview-skin2.png");
            controller.SwitchSkin();
            if (snapshots) snapshotWindow();
            else if (sensors) sensorsDialog();
            else controller.RequestClose();
        });
    });
    const int loop = app.exec();
    return status ? status : loop;
}

/*
 * Connects the viewer's windows to the connection flow and the control: this class is the main
 * window's host and the host that ConnectionFlow, ViewerEvents and SnapshotMemory call back into.
 * Start builds the pieces in order (settings saver, main window, timers, skin, control, event
 * handling, stop-signal watch, cameras and panels), then shows the window and either waits for a
 * call or connects. Run-time flags live in the atomics of state_ and persistent values in set_,
 * and every settings change ends in SettingsApplied. Shutdown runs at most once, whether from the
 * close path, the session manager, aboutToQuit or the destructor.
 */
#include "viewer/shell/window/viewer_controller.h"

#include <unistd.h>

#include <QApplication>
#include <QDesktopServices>
#include <QMessageBox>
#include <QPainter>
#include <QProgressDialog>
#include <QScreen>
#include <QSocketNotifier>
#include <QSystemTrayIcon>
#include <QTimer>
#include <QUrl>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <thread>

#include "control/link/diagnostics/qt/diagnostics_windows.h"
#include "platform/debug/debug_output.h"
#include "platform/ui/message_box.h"
#include "control/decoder/picture_texts.h"
#include "control/dialler/qt/connection_dialog.h"
#include "control/link/component/control_host.h"
#include "control/link/microcode/qt/microcode_dialog.h"
#include "viewer/media/avi_recorder.h"
#include "viewer/media/image_memory_panel.h"
#include "viewer/media/qt_settings_saver.h"
#include "viewer/media/thumbnail_list.h"
#include "viewer/resources/string_table.h"
#include "viewer/shell/camera/camera_rules.h"
#include "viewer/shell/camera/camera_view.h"
#include "viewer/shell/connection/password_dialog.h"
#include "viewer/shell/events/control_calls.h"
#include "viewer/shell/events/control_event_sink.h"
#include "viewer/shell/events/notify_sound.h"
#include "viewer/shell/events/qt_post.h"
#include "viewer/shell/events/viewer_events.h"
#include "viewer/shell/layout/camera_layout.h"
#include "viewer/shell/layout/scale_levels.h"
#include "viewer/shell/layout/window_frame.h"
#include "viewer/shell/panels/image_properties_popup.h"
#include "viewer/shell/panels/motion_panel.h"
#include "viewer/shell/sensors/sensor_exchange.h"
#include "viewer/widgets/ptz/ptz_panel.h"
#include "viewer/shell/sensors/sensors_dialog.h"
#include "viewer/shell/sensors/sensors_panel.h"
#include "viewer/shell/window/autostart_entry.h"
#include "viewer/shell/window/control_message_pump.h"
#include "viewer/shell/window/info_line.h"
#include "viewer/shell/window/stop_request.h"
#include "viewer/shell/viewer_timers.h"
#include "viewer/widgets/skin_art.h"
#include "viewer/widgets/skin_button_host.h"

namespace quorvex::viewer {

namespace {

// Height of the bottom panel area (the sensors-and-relays panel's height).
constexpr int kBottomPanelHeight = 110;
// Re-check for the end of a disconnection that holds up a close.
constexpr int kCloseRetryMs = 100;

}  // namespace

// A missing trayAvailable or sleep function is given the real system tray check or a thread sleep.
// Callers may therefore pass substitutes, and the rest of the code calls both without checking.
ViewerController::ViewerController(CCurentSet& set, Options options) : set_(set), options_(std::move(options)) {
    state_.startInWaitingMode.store(options_.startup.startInWaitingMode ? 1 : 0);
    if (!options_.trayAvailable) options_.trayAvailable = [] { return QSystemTrayIcon::isSystemTrayAvailable(); };
    if (!options_.sleep) options_.sleep = [](int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); };
}

ViewerController::~ViewerController() {
    // Shutdown returns at once if a close or the session end already ran it.
    Shutdown();
    // Nothing of the event handling may reach the windows any more: silence it, drop the jobs
    // still queued, detach the sink, then let the control go.
    if (events_) events_->Shutdown();
    delete guiJobs_;
    guiJobs_ = nullptr;
    if (sink_) sink_->SetHandler(nullptr);
    messagePump_.reset();
    if (flow_) flow_->ReleaseControl();
    if (sink_) sink_->Release();
    sink_ = nullptr;
    for (auto& [id, timer] : timers_) timer->stop();
}

// Returns false only when the control cannot be created. The main window then exists but has not
// been shown.
bool ViewerController::Start() {
    saver_ = std::make_unique<QtSettingsSaver>(set_, this);
    window_ = std::make_unique<MainWindow>(this);
    CreateTimers();
    // This first skin pass reaches only the main window. CreateChildren repeats it once the camera
    // views and panels exist.
    ApplySkinToWindows();

    thumbnails_ = std::make_unique<ThumbnailList>();
    snapshotMemory_ = std::make_unique<SnapshotMemory>(*thumbnails_, *this);
    avi_ = std::make_unique<AviRecorder>(set_);
    guiJobs_ = new QObject(this);
    // Jobs from the event handling are posted to guiJobs_, a child of this controller. Deleting
    // that object in the destructor is what discards jobs still waiting.
    PostToGui post = QtPostToGui(guiJobs_);
    sink_ = new ControlEventSink();
    flow_ = std::make_unique<ConnectionFlow>(set_, state_, *this, *this);
    flow_->SetSleep(options_.sleep);
    flow_->SetComPort(options_.startup.port);
    if (!flow_->CreateControl(sink_)) return false;
    messagePump_ = std::make_unique<ControlMessagePump>(flow_->Control());
    // The control's dialogs show through the viewer's widgets.
    control::SetControlMicrocodeDialog(flow_->Control(), &control::microcode::RunMicrocodeDialog);
    control::SetControlConnectionDialog(flow_->Control(), &dialler::qt::ShowConnectionDialog);
    controlCalls_ = std::make_unique<QX30ControlCalls>(flow_->Control());
    events_ = std::make_unique<ViewerEvents>(state_, set_, *this, *controlCalls_, *thumbnails_, std::move(post));
    sink_->SetHandler(events_.get());
    sound_ = std::make_unique<NotifySound>();

    stopRequest_ = std::make_unique<StopRequest>();
    // Without the pipe, no notifier is made and both signals keep their previous handling.
    if (stopRequest_->Valid()) {
        stopNotifier_ = new QSocketNotifier(stopRequest_->ReadFd(), QSocketNotifier::Read, this);
        QObject::connect(stopNotifier_, &QSocketNotifier::activated, this, [this] {
            // Take empties the pipe, so two signals read together cause a single close, logged
            // with the last signal's number.
            const int signal = stopRequest_->Take();
            debug::Printf("quorview: signal %d, closing\n", signal);
            RequestClose();
        });
    }
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        // The session ends: the same orderly close, before the application goes.
        QObject::connect(app, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) { Shutdown(); });
        QObject::connect(app, &QCoreApplication::aboutToQuit, this, [this] { Shutdown(); });
    }

    CreateChildren();
    // The snapshot-size buttons start latched at the stored snapshot level.
    window_->SetSnapshotLevelLooks(set_.FOTO_SCALE_LEVEL);
    StartTimer(timers::kRefreshLooks, 0);
    // With ENABLE_AUTORESIZE set the layout runs with recompute 0; with it cleared, recompute is
    // 1.
    LayoutCameras(set_.ENABLE_AUTORESIZE ? 0 : 1);

    if (set_.ISZOOMED) window_->showMaximized();
    else window_->show();

    // "/w": wait in the tray for the unit's call, when the control can wait for one.
    if (!state_.startInWaitingMode.load() || !flow_->StartWaitingForCall()) {
        // This block runs when waiting mode was not asked for, or when the flow could not start
        // waiting.
        window_->update();
        // A --port number toggles the connection from a zero-delay timer, so it runs once the
        // event loop is going and the window is already shown.
        if (options_.startup.port > 0) QTimer::singleShot(0, this, [this] { flow_->ToggleConnection(); });
    }
    return true;
}

void ViewerController::CreateChildren() {
    // Each camera view starts hidden; LayoutCameras shows the ones it places. The camera number
    // carried by the views' signals is ignored in favour of the captured index i.
    for (int i = 0; i < kCameraCount; ++i) {
        auto* view = new CameraView(i, set_, state_, window_.get());
        view->hide();
        cameras_[size_t(i)] = view;
        QObject::connect(view, &CameraView::notify, this, [this, i](int, int code) { OnCameraNotify(i, code); });
        QObject::connect(view, &CameraView::command, this, [this, i](int, int code) { OnCameraCommand(i, code); });
        QObject::connect(view, &CameraView::recordToggled, this, [this](int camera) { ToggleRecording(camera); });
        // A changed update cycle sends the monitoring message with 0, which the flow takes as
        // monitoring off, and then saves the settings.
        QObject::connect(view, &CameraView::cycleChanged, this, [this](int) {
            // 0x800F with 0: the update-cycle priorities go to the unit again.
            OnMonitoringMessage(0);
            SettingsApplied();
        });
        QObject::connect(view, &CameraView::propertiesRequested, this,
                         [this](int camera, QPoint at) { OpenImageProperties(camera, at); });
    }
    // One widget is made per panel id from kPanelSensors to kPanelPtz and stored by id in panels_.
    // All start hidden, and SelectPanel shows at most one at a time.
    for (int panel = kPanelSensors; panel <= kPanelPtz; ++panel) {
        QWidget* area = nullptr;
        if (panel == kPanelImageMemory) {
            memoryPanel_ = new ImageMemoryPanel(window_.get(), *thumbnails_, *snapshotMemory_, [this](int camera) {
                // Preview rows follow the camera's video standard; a camera index out of range
                // counts as PAL.
                const bool ntsc = camera >= 0 && camera < kCameraCount && set_.PAL_NTSC_MASK[camera] == kNtsc;
                return ntsc ? kPreviewRowsNtsc : kPreviewRowsPal;
            });
            area = memoryPanel_;
        } else if (panel == kPanelMotion) {
            MotionPanel::Host host;
            // Restarting monitoring sends the monitoring message with 1, which turns monitoring on
            // in the flow.
            host.restartMonitoring = [this] {
                OnMonitoringMessage(1);
                SettingsApplied();
            };
            // Threshold changes reuse the slider path, with the id kMotionFirstSlider plus the
            // camera.
            host.threshold = [this](int camera, int value) { OnSlider(kMotionFirstSlider + camera, value); };
            host.command = [this](int command) {
                // Only the break-to-waiting command is acted on; any other command from the motion
                // panel is dropped.
                if (command == kCmdBreakToWaiting) flow_->BreakAndWait(false);
            };
            motionPanel_ = new MotionPanel(window_.get(), set_, std::move(host));
            area = motionPanel_;
        } else if (panel == kPanelSensors) {
            sensorsPanel_ = new SensorsPanel(window_.get(), set_, [this](int command) { OnSensorsPanelCommand(command); });
            area = sensorsPanel_;
        } else {  // kPanelPtz
            area = new PtzPanel(
                window_.get(), set_,
                [this](const ptz::Packet& packet, int answerBytes, uint8_t* answer) -> long {
                    control::IQX30Control* control = flow_ ? flow_->Control() : nullptr;
                    if (!control) return -1;
                    win::LONG result = 0;
                    control->QX_PTZDataTransfer(win::LONG(packet.size()), answerBytes, control::AddressArg(packet.data()),
                                                answer ? control::AddressArg(answer) : 0, &result);
                    return result;
                },
                [this](const char* text) {
                    win::MessageBoxA(Owner(), text, ViewerString(31), win::MB_OK | win::MB_ICONEXCLAMATION);
                });
        }
        area->hide();
        panels_[size_t(panel)] = area;
    }
    // Image property changes share OnSlider with the motion thresholds; ids outside the motion
    // range apply to the popup's camera.
    imageProperties_ = new ImagePropertiesPopup(window_.get(), [this](int id, int value) { OnSlider(id, value); });
    // The snapshot timer is single-shot. The snapshot memory starts it with its own delay through
    // StartSnapshotTimer and stops it through StopSnapshotTimer.
    snapshotTimer_ = new QTimer(this);
    snapshotTimer_->setSingleShot(true);
    QObject::connect(snapshotTimer_, &QTimer::timeout, this, [this] { snapshotMemory_->OnTimer(); });
    snapshotWindow_ = new SnapshotWindow(window_.get());
    // The snapshot window starts at the level-1 frame size, plus 10 pixels of width and 40 of
    // height.
    snapshotWindow_->resize(set_.frameWidth[1] + 10, set_.palHeight[1] + 40);
    snapshotWindow_->hide();
    // This second skin pass reaches the camera views and panels, now that they exist to take the
    // art and colours.
    ApplySkinToWindows();
}

// ---- timers ----

void ViewerController::CreateTimers() {
    // One QTimer is made per table row and keyed by its id. The interval and single-shot mode come
    // from the row, and nothing changes them afterwards.
    for (const timers::Row& row : timers::kRows) {
        auto* timer = new QTimer(this);
        timer->setInterval(row.periodMs);
        timer->setSingleShot(!row.periodic);
        const int id = row.id;
        QObject::connect(timer, &QTimer::timeout, this, [this, id] { OnTimer(id); });
        timers_[id] = timer;
    }
    closeRetry_ = new QTimer(this);
    closeRetry_->setInterval(kCloseRetryMs);
    // Polls every kCloseRetryMs while a disconnection runs. Once the disconnection has ended, the
    // timer stops itself and asks for the close again.
    QObject::connect(closeRetry_, &QTimer::timeout, this, [this] {
        if (state_.disconnectPending.load()) return;
        closeRetry_->stop();
        RequestClose();
    });
}

// An id that is not in the table is ignored. periodMs is not read: every timer keeps the interval
// its row gave it.
void ViewerController::StartTimer(int id, int periodMs) {
    auto it = timers_.find(id);
    if (it == timers_.end()) return;
    // The table's period rules; a caller's period only for an id we do not know.
    (void)periodMs;
    it->second->start();
}

void ViewerController::KillTimer(int id) {
    if (auto it = timers_.find(id); it != timers_.end()) it->second->stop();
}

bool ViewerController::TimerActive(int id) const {
    auto it = timers_.find(id);
    return it != timers_.end() && it->second->isActive();
}

// Rows that are not periodic are stopped before they are handled, so a one-shot timer fires once
// per StartTimer. The hover refresh is the only id handled here; every other id goes to the
// connection flow.
void ViewerController::OnTimer(int id) {
    const timers::Row* row = timers::Find(id);
    if (row && !row->periodic) KillTimer(id);
    if (id == timers::kRefreshLooks) {
        if (window_) window_->RefreshHoverLooks();
        return;
    }
    if (flow_) flow_->OnTimer(id);
}

// ---- tray and start-up entry ----

void ViewerController::EnterTray() {
    // The tray icon is made once and kept. A plain click on it brings the window back through
    // LeaveTray.
    if (!tray_) {
        tray_ = new QSystemTrayIcon(this);
        QObject::connect(tray_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger) LeaveTray();
        });
    }
    if (window_->Art()) tray_->setIcon(window_->Art()->Icon(kPicTrayIcon));
    // The tray tool tip is cut to 127 characters.
    tray_->setToolTip(QString::fromLatin1(ViewerString(kStrTrayTip)).left(127));
    // Without a tray, the window stays shown and inTray stays 0, so LeaveTray does nothing. The
    // autostart entry is written either way.
    if (options_.trayAvailable()) {
        tray_->show();
        window_->setWindowTitle(QString::fromLatin1(ViewerString(kStrTrayTitle)));
        window_->hide();
        state_.inTray.store(1);
    } else {
        debug::Output("quorview: no system tray; the window stays visible in waiting mode\n");
    }
    // The desktop starts the viewer in waiting mode again while it waits for the unit's call.
    WriteAutostartEntry(options_.program);
}

void ViewerController::LeaveTray() {
    if (!state_.inTray.load()) return;
    if (tray_) tray_->hide();
    window_->show();
    window_->raise();
    window_->activateWindow();
    state_.inTray.store(0);
}

void ViewerController::DeleteStartupEntry() { DeleteAutostartEntry(); }

// ---- status line, looks, panels ----

void ViewerController::SetStatusText(const std::string& text, uint32_t colour) {
    // The text goes to field 1 of the status line, read as Latin-1.
    if (window_) window_->StatusLine()->SetText(1, QString::fromLatin1(text.c_str()), colour);
}

void ViewerController::SetStatusLine(const std::string& text, uint32_t colour) { SetStatusText(text, colour); }

void ViewerController::SetConnectButtonConnected(bool connected) {
    if (window_) window_->Button(MainButton::kConnect).SetFace(connected ? 2 : 1);
}

void ViewerController::SetConnectLook(bool connected) { SetConnectButtonConnected(connected); }

void ViewerController::RefreshToolTips() {
    if (!window_) return;
    for (int i = 0; i < kMainButtonCount; ++i) window_->Button(MainButton(i)).RegisterToolTip();
}

bool ViewerController::MainWindowVisible() const { return window_ && window_->isVisible(); }

// Returns kBottomPanelHeight (110) while any panel is open, and 0 otherwise.
int ViewerController::BottomPanelHeight() const {
    return state_.activePanel.load() != kPanelNone ? kBottomPanelHeight : 0;
}

// Leaving the motion panel stops monitoring before the panels swap; entering it starts monitoring
// after the swap. Selecting the motion panel while it is already open changes neither.
void ViewerController::SelectPanel(int panel) {
    const int previous = state_.activePanel.load();
    if (previous == kPanelMotion && panel != kPanelMotion) {
        // Leaving the motion panel stops motion monitoring first.
        state_.motionMonitoring.store(0);
        flow_->SetMonitoring(false);
    }
    for (int p = kPanelSensors; p <= kPanelPtz; ++p)
        if (panels_[size_t(p)]) panels_[size_t(p)]->setVisible(p == panel);
    state_.activePanel.store(panel);
    // The PTZ panel is asked to show the active camera each time it becomes the selected panel.
    if (auto* ptzPanel = dynamic_cast<PtzPanel*>(panels_[size_t(kPanelPtz)]); ptzPanel && panel == kPanelPtz)
        ptzPanel->ShowActiveCamera();
    if (panel == kPanelMotion && previous != kPanelMotion) {
        state_.motionMonitoring.store(1);
        flow_->SetMonitoring(true);
    }
    // The window grows or shrinks so that the panel fits below the camera area.
    if (!window_->isMaximized()) {
        // The new geometry is computed from the current one, the camera area's bottom, whether a
        // panel is open and MinHeight. A maximised window is left as it is.
        const win::RECT now = ToRect(window_->geometry());
        const win::RECT next =
            layout::MainWindowForPanel(now, cameraArea_.bottom(), panel != kPanelNone, kBottomPanelHeight, MinHeight());
        window_->setGeometry(ToQRect(next));
    }
    // The panels are placed for the final size whether or not the window changed.
    OnClientResized();
}

// Unlike SelectPanel, this only hides the panels and clears the flags. It neither tells the flow
// to stop monitoring nor resizes the window.
void ViewerController::CloseBottomPanels() {
    for (int p = kPanelSensors; p <= kPanelPtz; ++p)
        if (panels_[size_t(p)]) panels_[size_t(p)]->hide();
    if (state_.activePanel.load() == kPanelMotion) state_.motionMonitoring.store(0);
    state_.activePanel.store(kPanelNone);
}

void ViewerController::HideBottomPanels() { CloseBottomPanels(); }

bool ViewerController::PanelVisible(int panel) { return state_.activePanel.load() == panel; }

void ViewerController::TogglePanel(int panel, bool onlyWhileStreaming) {
    // While a snapshot download runs, no panel opens or closes. An open panel closes even without
    // a stream, but with onlyWhileStreaming set, opening one needs streaming.
    if (state_.snapshotDownloadRunning.load()) return;
    if (state_.activePanel.load() == panel) {
        SelectPanel(kPanelNone);
        return;
    }
    if (onlyWhileStreaming && !state_.streaming.load()) return;
    SelectPanel(panel);
}

// ---- sensors and relays ----

void ViewerController::OnSensorsPanelCommand(int command) {
    // A relay command toggles one relay, and the returned bit mask then sets every relay button,
    // bit r for relay r. A mask of 5 turns relays 0 and 2 on and relay 1 off.
    if (command >= kCmdFirstRelay && command < kCmdFirstRelay + kRelayCount) {
        const int relays = ToggleRelay(flow_->Control(), state_, command - kCmdFirstRelay,
                                       [this](int code) { flow_->ShowControlError(code); });
        for (int r = 0; r < kRelayCount; ++r) SetRelayButton(r, (relays >> r) & 1);
    } else if (command >= kCmdFirstSensor && command < kCmdFirstSensor + kSensorCount) {
        // Any sensor command opens the one shared sensors dialog, whichever sensor was chosen.
        OpenSensorsDialog();
    }
}

void ViewerController::OpenSensorsDialog() {
    // Nothing opens without streaming or while the snapshot window is shown. If the dialog is
    // already open, it is raised instead of a second one being made.
    if (!state_.streaming.load() || (snapshotWindow_ && snapshotWindow_->isVisible())) return;
    if (sensorsDialog_) {
        sensorsDialog_->raise();
        sensorsDialog_->activateWindow();
        return;
    }
    sensorsDialog_ = new SensorsDialog(window_.get(), set_, state_, [this] {
        // 0x8014 to the main window: the edited rules go to the unit.
        WriteSensorSettings(flow_->Control(), set_, [this](int code) { flow_->ShowControlError(code); });
        SettingsApplied();
    });
    sensorsDialog_->show();
}

void ViewerController::DestroySensorsDialog() {
    if (sensorsDialog_) delete sensorsDialog_.data();
}

void ViewerController::SetSensorIndicator(int input, bool alarm) {
    if (sensorsPanel_) sensorsPanel_->SetSensor(input, alarm);
}

void ViewerController::SetRelayButton(int relay, bool on) {
    if (sensorsPanel_) sensorsPanel_->SetRelay(relay, on);
}

void ViewerController::NotifySensorsDialog() {
    if (sensorsDialog_) sensorsDialog_->SensorReport();
}

// ---- property sheet ----

void ViewerController::ToggleProperties() {
    // The sheet closes when it is already open or when there is no stream, so the button only ever
    // opens it while streaming.
    if (propertySheet_ || !state_.streaming.load()) {
        DestroyPropertySheet();
        return;
    }
    propertySheet_ = new PropertySheet(window_.get(), set_, state_, *this);
    propertySheet_->show();
}

void ViewerController::DestroyPropertySheet() {
    if (propertySheet_) delete propertySheet_.data();
}

control::IQX30Control* ViewerController::SheetControl() { return flow_ ? flow_->Control() : nullptr; }

void ViewerController::RebuildDisplayOrder() {
    RunLayout(1);
    flow_->SetMonitoring(false);  // 0x800F: the update-cycle priorities again
}

void ViewerController::PrepareFolders() { flow_->PrepareFolders(); }

bool ViewerController::SearchCameras() { return flow_->SearchCamerasAgain(); }

void ViewerController::PostMotionReport(uint32_t wParam, uint32_t lParam) {
    if (motionPanel_) motionPanel_->MotionReport(wParam, lParam);
}

// ---- motion monitoring and picture settings ----

void ViewerController::OnMonitoringMessage(int lParam) { flow_->SetMonitoring(lParam != 0); }

void ViewerController::OnSlider(int id, int value) {
    // Motion slider ids are kMotionFirstSlider plus the camera. The threshold is stored at once,
    // but the thresholds of all cameras go to the unit together, and only while streaming with a
    // control.
    if (id >= kMotionFirstSlider && id < kMotionFirstSlider + kCameraCount) {
        set_.MOTION_THRESHOLD[id - kMotionFirstSlider] = value;
        control::IQX30Control* control = flow_->Control();
        if (control && state_.streaming.load()) {
            win::LONG thresholds[kCameraCount];
            for (int i = 0; i < kCameraCount; ++i) thresholds[i] = set_.MOTION_THRESHOLD[i];
            win::LONG result = 0;
            control->QX_MotionThresholdSet(control::AddressArg(thresholds), &result);
        }
        SettingsApplied();
        return;
    }
    if (!imageProperties_) return;
    // Other ids change a picture property of the camera the popup shows. Settings are saved only
    // when ApplyImageProperty returns true.
    if (ApplyImageProperty(flow_->Control(), set_, state_.streaming.load() != 0, imageProperties_->Camera(), id, value))
        SettingsApplied();
}

void ViewerController::OpenImageProperties(int camera, QPoint at) {
    if (!state_.streaming.load() || camera < 0 || camera >= kCameraCount) return;
    const QRect area = window_->CameraAreaRect();
    // QRect's right() and bottom() are inclusive, so adding 1 gives the edges just past the camera
    // area, which bound the popup.
    imageProperties_->ShowFor(camera, set_.BCS_SET[camera], at, area.right() + 1, area.bottom() + 1);
}
void ViewerController::PlayNotifySound() {
    if (sound_) sound_->Play();
}

// ---- camera windows ----

void ViewerController::ShowAlarmMark(int camera, int input) {
    if (camera >= 0 && camera < kCameraCount) cameras_[size_t(camera)]->SetAlarmMark(input);
}

void ViewerController::ClearAlarmMark(int camera) {
    if (camera >= 0 && camera < kCameraCount) cameras_[size_t(camera)]->SetAlarmMark(-1);
}

void ViewerController::ShowMotionMark(int camera) {
    if (camera >= 0 && camera < kCameraCount) cameras_[size_t(camera)]->SetMotionMark(true);
}

void ViewerController::ShowFrameProgress(int camera, int data, int maxdata) {
    if (camera >= 0 && camera < kCameraCount) cameras_[size_t(camera)]->SetProgress(data, maxdata);
}

void ViewerController::ClearCameraProgress(int camera) { ShowFrameProgress(camera, 0, 0); }

void ViewerController::SetQualitySteps(int camera, int steps) {
    if (camera >= 0 && camera < kCameraCount) cameras_[size_t(camera)]->SetQualitySteps(steps);
}

void ViewerController::DrawCameraPicture(int camera, const HeldPicture& picture) {
    if (camera < 0 || camera >= kCameraCount) return;
    // picturesDrawn_ counts only the pictures the view accepted. The AVI frame is written whenever
    // the recording flag is set and the picture has pixels, whether or not it was drawn.
    if (cameras_[size_t(camera)]->ShowHeldPicture(picture)) ++picturesDrawn_;
    if (set_.SAVEAVIENABLE[camera] != 0 && picture.pixels)
        avi_->WriteLive(camera, {picture.pixels, picture.width, picture.height, picture.stride},
                        decoder::LocalStampTime());
}

bool ViewerController::AnyCameraImageHovered() {
    return std::any_of(imageHovered_.begin(), imageHovered_.end(), [](bool on) { return on; });
}

// The stored flag, not an open file: a camera whose flag survived a restart or a lost link
// starts a new file when its link comes up.
bool ViewerController::Recording(int camera) {
    return camera >= 0 && camera < kCameraCount && set_.SAVEAVIENABLE[camera] != 0;
}
void ViewerController::StopRecording(int camera) {
    if (camera < 0 || camera >= kCameraCount) return;
    // The view's look changes before the live file is stopped or started.
    cameras_[size_t(camera)]->SetRecording(false);
    avi_->StopLive(camera);
}
void ViewerController::StartRecording(int camera) {
    if (camera < 0 || camera >= kCameraCount) return;
    cameras_[size_t(camera)]->SetRecording(true);
    avi_->StartLive(camera, decoder::LocalStampTime());
}
void ViewerController::ToggleRecording(int camera) {
    if (camera < 0 || camera >= kCameraCount) return;
    // The flag flips first, so StartRecording or StopRecording follows the new state, and then the
    // change is saved.
    set_.SAVEAVIENABLE[camera] = set_.SAVEAVIENABLE[camera] != 0 ? 0 : 1;
    if (set_.SAVEAVIENABLE[camera] != 0)
        StartRecording(camera);
    else
        StopRecording(camera);
    SettingsApplied();
}

// Cameras without continuous JPEG saving are left alone. Holding jpegLock_ keeps both toggles
// together against the other JPEG calls that take it.
void ViewerController::RestartContinuousJpeg(int camera) {
    if (!set_.SAVEJPGENABLE[camera]) return;
    std::lock_guard lock(jpegLock_);
    // Off and on again, so that saving starts over on the new link.
    ToggleContinuousJpeg(flow_->Control(), set_, camera);
    // The second toggle turns saving back on, and the look it returns is the one shown.
    const JpegButtonLook look = ToggleContinuousJpeg(flow_->Control(), set_, camera);
    cameras_[size_t(camera)]->SetJpegLook(look);
}

void ViewerController::OnCameraNotify(int camera, int code) {
    CameraView* view = cameras_[size_t(camera)];
    switch (code) {
        case kCameraResizing:
        case kCameraMoving:
            // While the image is dragged or sized, its rectangle is stored at once; only sizing
            // repaints the view.
            set_.IM_RECT[camera] = ToRect(view->ImageRect());
            if (code == kCameraResizing) view->update();
            break;
        case kCameraSizeReleased: {
            // A released size button steps to the next level. If the step returns the current
            // level, nothing changes. Otherwise the level is set through the event handling, the
            // size face follows, and a full relayout runs when the step asks for one.
            const SizeStep step = NextSizeLevel(set_.SCALE_LEVEL[camera]);
            if (step.level == set_.SCALE_LEVEL[camera]) break;
            events_->SetCameraLevel(camera, step.level);
            view->SetSizeFace(SizeFaceFor(step.level));
            if (step.relayout) LayoutCameras(1);
            SettingsApplied();
            break;
        }
        case kCameraJpegReleased: {
            std::lock_guard lock(jpegLock_);
            view->SetJpegLook(SaveOneJpeg(flow_->Control(), set_, camera));
            break;
        }
        case kCameraJpegDoubleClick: {
            std::lock_guard lock(jpegLock_);
            view->SetJpegLook(ToggleContinuousJpeg(flow_->Control(), set_, camera));
            SettingsApplied();
            break;
        }
        case kCameraMoveSizeEnded: {
            int right = 0;
            int bottom = 0;
            // Every camera's stored rectangle counts, shown or not. The area's right edge is the
            // rightmost image right plus 10. With the lowest image bottom at 500, the area ends at
            // 500 plus the caption bar, the bottom bar and the bottom strip.
            for (int i = 0; i < kCameraCount; ++i) {
                right = std::max(right, int(set_.IM_RECT[i].right) + 10);
                // As the layout ends its camera area: the bars' heights and the bottom strip.
                bottom = std::max(bottom, int(set_.IM_RECT[i].bottom) + CameraView::kCaptionHeight +
                                              CameraView::kBottomBarHeight + kBottomStripHeight);
            }
            cameraArea_ = QRect(0, 0, right, bottom);
            SettingsApplied();
            break;
        }
        default: break;
    }
}

void ViewerController::OnCameraCommand(int camera, int code) {
    switch (code) {
        case kCameraImageClicked:
            // A click takes a snapshot only outside waiting mode and only when no snapshot
            // download is running.
            if (!state_.waitingMode.load() && !state_.snapshotDownloadRunning.load()) flow_->CaptureSnapshot(camera);
            break;
        case kCameraImageEntered:
            // imageHovered_ is what AnyCameraImageHovered reads.
            imageHovered_[size_t(camera)] = true;
            flow_->PointerEnteredImage(camera);
            break;
        case kCameraImageLeft:
            imageHovered_[size_t(camera)] = false;
            flow_->PointerLeftImage();
            break;
        default: break;
    }
}

// ---- layout ----

int ViewerController::MinHeight() const { return std::max<int>(set_.minHeight, kMainMinHeight); }

void ViewerController::RunLayout(int recompute) { LayoutCameras(recompute); }

void ViewerController::LayoutCameras(int recompute) {
    layout::LayoutInput in;
    layout::FillFromSettings(in, set_);
    // Without a screen for the window and without a primary screen, a 1600 by 1000 area at 0,0 is
    // used.
    QScreen* screen = window_->screen() ? window_->screen() : QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1600, 1000);
    in.screenWidth = available.width();
    in.screenHeight = available.height();
    in.screenX = available.x();
    in.screenY = available.y();
    in.rightPanelWidth = kRightPanelWidth;
    in.bottomPanelOpen = state_.activePanel.load() != kPanelNone;
    in.bottomPanelHeight = kBottomPanelHeight;
    in.sensorsPanelHeight = kBottomPanelHeight;
    in.minHeight = MinHeight();
    in.maximised = window_->isMaximized();
    in.recompute = recompute != 0;
    in.captionBarHeight = CameraView::kCaptionHeight;
    in.bottomBarHeight = CameraView::kBottomBarHeight;
    in.bottomStripHeight = kBottomStripHeight;
    // Display order: the shown cameras that have a standard, in index order.
    for (int i = 0; i < kCameraCount; ++i)
        if (set_.CAMERASHOWN[i] && (set_.PAL_NTSC_MASK[i] == kPal || set_.PAL_NTSC_MASK[i] == kNtsc))
            in.cameraOrder.push_back(i);
    // The layout works only on its input. Nothing on screen changes until the loop below applies
    // the result.
    const layout::LayoutResult result = layout::LayoutCameras(in, layout::LevelSizesOf(set_));
    for (const std::string& line : result.debugLines) debug::Output(line);
    if (result.gaveUp) debug::Output("Sticking layout: nothing fits even at level 2; the last arrangement is kept\n");

    control::IQX30Control* control = flow_ ? flow_->Control() : nullptr;
    for (int i = 0; i < kCameraCount; ++i) {
        const layout::CameraPlacement& place = result.cameras[size_t(i)];
        CameraView* view = cameras_[size_t(i)];
        // A level that differs from the stored one is set through the event handling, and the
        // view's size face follows it.
        if (place.scaleLevel != set_.SCALE_LEVEL[i]) {
            events_->SetCameraLevel(i, place.scaleLevel);
            if (view) view->SetSizeFace(SizeFaceFor(place.scaleLevel));
        }
        // When a level must be sent, any recording is stopped, the size goes to the unit while
        // streaming with a control, and recording starts again. The level is shifted into the
        // second byte, so level 2 is sent as 512. appliedLevel is updated even when nothing was
        // sent.
        if (place.sendLevel) {
            const bool recording = Recording(i);
            if (recording) StopRecording(i);
            if (state_.streaming.load() && control) {
                win::LONG ignored = 0;
                control->QX_SetCamImageSize(i, set_.SCALE_LEVEL[i] << 8, &ignored);
            }
            set_.appliedLevel[i] = set_.SCALE_LEVEL[i];
            if (recording) StartRecording(i);
        }
        // The image rectangle is stored for hidden cameras too.
        set_.IM_RECT[i] = place.imageRect;
        if (!view) continue;
        if (!place.visible) {
            view->hide();
            continue;
        }
        view->SetImageRect(ToQRect(place.imageRect));
        // The quality-steps index is clamped to the table, so a stored level outside 0 to
        // kScaleLevelCount-1 uses the nearest end of the table.
        view->SetQualitySteps(kQualitySteps[size_t(std::clamp(set_.SCALE_LEVEL[i], 0, kScaleLevelCount - 1))]);
        view->SetSizeFace(SizeFaceFor(set_.SCALE_LEVEL[i]));
        // Camera windows can be moved unless the layout input is sticking.
        view->SetMovable(!in.sticking);
        view->show();
    }
    cameraArea_ = ToQRect(result.cameraArea);
    if (events_) events_->CamerasChanged();
    // The main window is resized only when the layout returns a geometry for it.
    if (result.mainWindow) window_->setGeometry(ToQRect(*result.mainWindow));
    OnClientResized();
    SettingsApplied();
}

// ---- main window host ----

void ViewerController::OnMainButton(MainButton id) {
    KillTimer(timers::kBreakToWaiting);  // any click cancels the return to waiting mode
    switch (id) {
        case MainButton::kConnect: flow_->ToggleConnection(); break;
        case MainButton::kProperties:
            // While a snapshot download runs, the button does nothing. An open motion panel closes
            // first, so monitoring stops before the sheet opens.
            if (state_.snapshotDownloadRunning.load()) break;
            if (state_.activePanel.load() == kPanelMotion) SelectPanel(kPanelNone);
            ToggleProperties();
            break;
        case MainButton::kMotion: TogglePanel(kPanelMotion, true); break;
        case MainButton::kSensors: TogglePanel(kPanelSensors, true); break;
        case MainButton::kImageMemory: TogglePanel(kPanelImageMemory, true); break;
        case MainButton::kPtz:
            // Without streaming, the PTZ button can only close a PTZ panel that is already open.
            if (state_.activePanel.load() != kPanelPtz && !state_.streaming.load()) break;
            TogglePanel(kPanelPtz, true);
            break;
        case MainButton::kSnapshotLarge:
        case MainButton::kSnapshotMedium:
        case MainButton::kSnapshotSmall:
            // MainWindow has already latched the button before calling here. This stores the level
            // in the settings and saves it.
            set_.FOTO_SCALE_LEVEL = SnapshotLevelOf(id);
            SettingsApplied();
            break;
        case MainButton::kHelp: ShowHelp(); break;
        case MainButton::kAbout: ShowAbout(); break;
        case MainButton::kMinimise: window_->showMinimized(); break;
        case MainButton::kMaximise:
            // ISZOOMED is read after the switch, and the cameras are then laid out again with
            // recompute.
            if (window_->isMaximized()) window_->showNormal();
            else window_->showMaximized();
            set_.ISZOOMED = window_->isMaximized() ? 1 : 0;
            LayoutCameras(1);
            break;
        case MainButton::kClose: RequestClose(); break;
        case MainButton::kCount: break;
    }
}

bool ViewerController::OnCloseRequested() {
    // A close is refused while a disconnection is pending. Otherwise everything is shut down
    // before the window accepts the close.
    if (state_.disconnectPending.load()) return false;
    Shutdown();
    return true;
}

void ViewerController::RequestClose() {
    // closeWanted_ is set even when no window exists yet. While a disconnection runs, the retry
    // timer starts once and calls this again after the disconnection ends.
    closeWanted_ = true;
    if (!window_) return;
    if (state_.disconnectPending.load()) {
        // A stop signal while "Disconnecting....": close as soon as the disconnection ends.
        if (!closeRetry_->isActive()) closeRetry_->start();
        return;
    }
    window_->close();
}

void ViewerController::OnAltKey(char key) {
    win::LONG result = 0;
    switch (key) {
        case 'S': SwitchSkin(); break;
        case 'I':
            if (set_.DEBUG && flow_->Control()) {
                diagnostics::InstallDiagnosticsWindows(flow_->Control());
                flow_->Control()->CreateI2CDlg(reinterpret_cast<win::INT_PTR>(window_.get()), &result);
            }
            break;
        case 'P':
            if (set_.DEBUG && flow_->Control()) {
                diagnostics::InstallDiagnosticsWindows(flow_->Control());
                flow_->Control()->CreateTransPTZDlg(reinterpret_cast<win::INT_PTR>(window_.get()), &result);
            }
            break;
        default: break;
    }
}

void ViewerController::OnGeometryChanged() {
    if (!window_) return;
    set_.ISZOOMED = window_->isMaximized() ? 1 : 0;
    SettingsApplied();
}

void ViewerController::OnClientResized() {
    if (!window_) return;
    const QRect area = window_->CameraAreaRect();
    // The camera area ends with the bottom strip's height below the camera windows; a panel
    // takes that place, just below the lowest window's bottom bar.
    const int top = std::max(cameraArea_.bottom() + 1 - kBottomStripHeight - 15, area.top());
    // top is one pixel past the camera area's bottom() minus the strip height and 15, but never
    // above the camera area's top; a bottom() of 499 gives 485 minus the strip height. Every panel
    // gets the same rectangle, 10 pixels in from each side and kBottomPanelHeight less 10 tall,
    // and only the shown one is seen.
    for (int p = kPanelSensors; p <= kPanelPtz; ++p)
        if (panels_[size_t(p)]) panels_[size_t(p)]->setGeometry(10, top, area.width() - 20, kBottomPanelHeight - 10);
}

QSize ViewerController::ConstrainedSize(const QSize& proposed) {
    layout::MinimumSize rules;
    rules.minWidth = set_.minWidth;
    rules.minHeight = MinHeight();
    rules.cameraArea = ToRect(cameraArea_);
    rules.rightPanelWidth = kRightPanelWidth;
    rules.bottomPanelOpen = state_.activePanel.load() != kPanelNone;
    rules.bottomPanelHeight = kBottomPanelHeight;
    // The proposed size becomes a rectangle at 0,0, so the fitted rectangle's width and height are
    // the answer.
    const win::RECT fitted = layout::ApplyMinimumSize({0, 0, proposed.width(), proposed.height()}, rules);
    return QSize(fitted.right - fitted.left, fitted.bottom - fitted.top);
}

// ---- snapshots ----

bool ViewerController::SnapshotWindowVisible() const { return snapshotWindow_ && snapshotWindow_->isVisible(); }
void ViewerController::SetSnapshotProgress(int x, int maxx) {
    // Progress goes both to the window's bar and to the snapshot memory, whereas
    // SetImageMemoryProgress feeds only the memory.
    snapshotWindow_->SetProgress(x, maxx);
    snapshotMemory_->OnSnapshotProgress(x, maxx);
}
void ViewerController::SetImageMemoryProgress(int x, int maxx) { snapshotMemory_->OnSnapshotProgress(x, maxx); }

void ViewerController::SetSnapshotTexts(int camera, int comprSize, const std::string& time, const std::string&) {
    snapshotWindow_->SetCaptionLine(camera, comprSize, time);
    // The time is kept for ArchiveSnapshot; the fourth text is not used.
    snapshotTime_ = time;
    snapshotMemory_->OnSnapshotEvent();
}

void ViewerController::CentreSnapshotWindow(int width, int height) {
    QScreen* screen = QGuiApplication::primaryScreen();
    const QRect area = screen ? screen->availableGeometry() : QRect(0, 0, 1600, 1000);
    // The window is centred on the primary screen's free area. For example, 650 by 520 on a 1600
    // by 1000 area at 0,0 is placed at 475,240.
    snapshotWindow_->setGeometry(area.x() + (area.width() - width) / 2, area.y() + (area.height() - height) / 2, width,
                                 height);
}

void ViewerController::RestoreSnapshotWindow() {
    if (snapshotWindow_->isMinimized()) snapshotWindow_->showNormal();
}

void ViewerController::ShowSnapshotWindowOnTop() {
    snapshotWindow_->show();
    snapshotWindow_->raise();
}

void ViewerController::DrawSnapshotPicture(const HeldPicture& picture) {
    snapshotWindow_->ShowPicture(picture.pixels, picture.width, picture.height, picture.stride);
    // arrivingSnapshot_ points at the picture only while OnPictureArrived runs. At any other time
    // it is null, and ArchiveSnapshot writes nothing.
    arrivingSnapshot_ = &picture;
    snapshotMemory_->OnPictureArrived(picture.camera, picture.level);
    arrivingSnapshot_ = nullptr;
}
void ViewerController::RedrawThumbnail(int fileNum) { memoryPanel_->RedrawEntry(fileNum); }
void ViewerController::InvalidateMemoryGauge() { memoryPanel_->RedrawBar(); }

void ViewerController::AddEmptyEntries(int count) { snapshotMemory_->AddEmptyEntries(count); }
void ViewerController::AddEntry(int camera, int memory_pointer, int scale_level) {
    snapshotMemory_->AddEntry(camera, memory_pointer, scale_level);
}
void ViewerController::MarkAllForSaving() { snapshotMemory_->MarkAllForSaving(); }

void ViewerController::BeginDownload(int number, bool all) {
    snapshotMemory_->BeginDownload(number, all);
    ShowSnapshotWindowOnTop();
}

bool ViewerController::DownloadRunning() { return snapshotMemory_->Running(); }

void ViewerController::Clear() { snapshotMemory_->Reset(); }

// ---- the snapshot sequence's host ----

bool ViewerController::Connected() { return state_.streaming.load() != 0; }
bool ViewerController::CallbackMode() { return state_.waitingMode.load() != 0; }
void ViewerController::RequestDownload(int number) { flow_->DownloadSnapshot(number); }
void ViewerController::RequestDownloadAll() { flow_->DownloadAllSnapshots(); }
bool ViewerController::RequestDelete(int number) { return flow_->DeleteSnapshot(number); }
bool ViewerController::RequestDeleteAll() { return flow_->DeleteAllSnapshots(); }
void ViewerController::ShowError(const char* text) {
    win::MessageBoxA(Owner(), text, ViewerString(kStrError), win::MB_OK | win::MB_ICONEXCLAMATION);
}
void ViewerController::DebugText(const char* text) { debug::Output(text); }
void ViewerController::StartSnapshotTimer(int ms) { snapshotTimer_->start(ms); }
void ViewerController::StopSnapshotTimer() { snapshotTimer_->stop(); }
void ViewerController::HideSnapshotWindow() { snapshotWindow_->hide(); }
// A download returns to waiting only when TOGGLE is set and the viewer is in waiting mode.
bool ViewerController::ResumeAfterDownload() { return set_.TOGGLE != 0 && state_.waitingMode.load() != 0; }
void ViewerController::StartResumeTimer() { StartTimer(timers::kBreakToWaiting, 1000); }
// JPEG files are written by the control; the AVI archive is ours.
void ViewerController::ArchiveSnapshot(int camera, int scaleLevel) {
    // A snapshot goes into the AVI archive only with SAVESNAPSHOTSINAVI set, a valid camera and a
    // picture arriving. The time stored by SetSnapshotTexts is written with it.
    if (set_.SAVESNAPSHOTSINAVI == 0 || !arrivingSnapshot_ || camera < 0 || camera >= kCameraCount) return;
    const HeldPicture& p = *arrivingSnapshot_;
    avi_->WriteSnapshot(camera, scaleLevel, flow_->SnapshotFolder(camera), {p.pixels, p.width, p.height, p.stride},
                        snapshotTime_.c_str(), decoder::LocalStampTime());
}
void ViewerController::PanelChanged() {
    // The download flag in state_ mirrors the memory's Running, so panel toggles and camera clicks
    // see whether a download is running.
    state_.snapshotDownloadRunning.store(snapshotMemory_->Running() ? 1 : 0);
    if (memoryPanel_) memoryPanel_->Refresh();
}

// ---- dialogs ----

void* ViewerController::Owner() { return window_.get(); }

void ViewerController::SetWaitCursor(bool on) {
    // A call with the state already in place is ignored. Because Qt stacks override cursors, this
    // keeps every setOverrideCursor matched by exactly one restoreOverrideCursor.
    if (on == waitCursor_) return;
    waitCursor_ = on;
    if (on) QApplication::setOverrideCursor(Qt::WaitCursor);
    else QApplication::restoreOverrideCursor();
}

int ViewerController::RunPasswordDialog() { return viewer::RunPasswordDialog(window_.get(), flow_->Control(), set_); }

void ViewerController::RunRebootWait() {
    // Dialog 421: the unit restarts with its new microcode; 15 one-second steps.
    QProgressDialog dialog(QStringLiteral("Please wait 15 seconds for Quorvex unit reboot."), QString(), 0, 15,
                           window_.get());
    dialog.setObjectName("DIALOG421");
    dialog.setWindowTitle(QString::fromLatin1(ViewerString(kStrTitle)));
    dialog.setMinimumDuration(0);
    dialog.setValue(0);
    QTimer tick;
    int ticks = 0;
    // The timer ticks once a second. Ticks 1 to 15 set the bar's value, and the 16th tick, about
    // 16 seconds in, clears reconnectRequested and accepts the dialog.
    QObject::connect(&tick, &QTimer::timeout, &dialog, [&] {
        if (++ticks >= 16) {
            state_.reconnectRequested.store(0);
            dialog.accept();
            return;
        }
        dialog.setValue(ticks);
    });
    tick.start(1000);
    dialog.exec();
}

std::string ViewerController::HelpPagePath(const std::string& program) {
    namespace fs = std::filesystem;
    const fs::path folder = fs::path(program).parent_path();
    // The page next to the program wins over the one under ../share/quorview. File system errors
    // count as not found, and an empty string means neither page exists.
    for (const fs::path& candidate : {folder / "quorview-help.html", folder / "../share/quorview/quorview-help.html"}) {
        std::error_code error;
        if (fs::is_regular_file(candidate, error)) return fs::weakly_canonical(candidate, error).string();
    }
    return std::string();
}

void ViewerController::ShowHelp() {
    // Without the page, help stays silent, as a missing help viewer would.
    const std::string page = HelpPagePath(options_.program);
    if (page.empty()) return;
    QDesktopServices::openUrl(QUrl::fromLocalFile(QString::fromStdString(page)));
}

void ViewerController::ShowAbout() {
    QMessageBox box(window_.get());
    box.setObjectName("ABOUT418");
    box.setWindowTitle(QStringLiteral("About Quorvex"));
    box.setIconPixmap(window_->windowIcon().pixmap(48, 48));
    box.setText(QStringLiteral("<b>Quorvex viewer</b> %1").arg(QCoreApplication::applicationVersion()));
    box.setInformativeText(QStringLiteral("Live pictures, alarms, snapshots and recording for the Quorvex "
                                          "remote surveillance unit.<br>For units with microcode MC%1.")
                               .arg(set_.expectedVersion));
    box.setStandardButtons(QMessageBox::Ok);
    box.exec();
}

// ---- skin ----

void ViewerController::SwitchSkin() {
    // The settings' SwitchSkin changes the skin; every window then gets the new art, and the
    // choice is saved.
    set_.SwitchSkin();
    ApplySkinToWindows();
    SettingsApplied();
}

SkinPalette ViewerController::Palette() const { return set_.skinColors; }

void ViewerController::ApplySkinToWindows() {
    const SkinPalette palette = Palette();
    // Art is built at the main window's device pixel ratio. The motion and sensors panels get
    // plain colours from the palette's face, frame and text entries instead of the art.
    const qreal dpr = window_->devicePixelRatioF();
    auto art = SkinArt::Build(set_.SKIN, palette, dpr);
    window_->ApplySkin(art);
    const QColor bar(RedOf(palette.face), GreenOf(palette.face), BlueOf(palette.face));
    const QColor frame(RedOf(palette.frame), GreenOf(palette.frame), BlueOf(palette.frame));
    const QColor text(RedOf(palette.text), GreenOf(palette.text), BlueOf(palette.text));
    for (CameraView* view : cameras_)
        if (view) view->SetArt(art);
    if (memoryPanel_) memoryPanel_->SetArt(art);
    if (motionPanel_) motionPanel_->SetColors(bar, frame, text);
    if (sensorsPanel_) sensorsPanel_->SetColors(bar, frame, text);
    // The tray icon is updated only once the tray has been made.
    if (tray_) tray_->setIcon(art->Icon(kPicTrayIcon));
    window_->update();
}

// ---- settings, shutdown ----

void ViewerController::SettingsApplied() {
    // Does nothing until Start has made the saver.
    if (saver_) saver_->Applied();
}

void ViewerController::Shutdown() {
    // Only the first call does any work. The autostart entry goes first. disconnectPending is then
    // set, which makes OnCloseRequested refuse and RequestClose wait for as long as it stays set.
    // Then the timers and the event handling stop, the link is disconnected, the tool-tip windows
    // are forgotten and the tray icon is hidden.
    if (shutDown_) return;
    shutDown_ = true;
    DeleteAutostartEntry();
    state_.disconnectPending.store(1);
    for (auto& [id, timer] : timers_) timer->stop();
    // Nothing is drawn any more: a picture event returns at once instead of waiting out its
    // time for a GUI that is busy stopping the stream.
    if (events_) events_->Shutdown();
    if (flow_ && flow_->Control()) flow_->Disconnect();
    if (window_)
        for (int i = 0; i < kMainButtonCount; ++i) window_->Button(MainButton(i)).SetToolTipWindow(nullptr);
    if (tray_) tray_->hide();
    // Settings are saved through the saver when there is one, and directly otherwise; a failure is
    // only logged.
    if (saver_ ? !saver_->SaveNow() : !set_.Save()) debug::Output("quorview: the settings could not be saved\n");
}

}  // namespace quorvex::viewer

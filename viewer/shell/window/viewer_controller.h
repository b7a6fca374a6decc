#pragma once
// The viewer controller: one per process. It owns the viewer's flags, the control (through
// the connection flow) and its event sink, the main window with its status line, the camera
// windows, the bottom panels, the snapshot window, the tray icon and the main window's
// timers, and glues the parts together: the event handlers and the connection flow reach the
// windows through the interfaces it implements, the windows' buttons reach the connection
// flow through it. GUI thread only; the event handlers reach it by posted jobs.
//
// Shutdown order (the close button, a stop signal and the session's end all take it): delete
// the start-up entry, set disconnectPending, disconnect, forget the tool tips, save the
// settings; then, in the destructor, silence the event handling, Unadvise and release the
// sink, release the control.
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <array>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "viewer/media/curent_set.h"
#include "viewer/media/snapshot_memory.h"
#include "viewer/shell/connection/connection_flow.h"
#include "viewer/shell/events/viewer_windows.h"
#include "viewer/shell/properties/property_sheet.h"
#include "viewer/shell/sensors/sensors_dialog.h"
#include "viewer/shell/viewer_state.h"
#include "viewer/shell/window/main_window.h"
#include "viewer/shell/window/startup_options.h"

class QSocketNotifier;
class QSystemTrayIcon;
class QTimer;
class QWidget;

namespace quorvex::viewer {

class CameraView;
class ControlMessagePump;
class ControlEventSink;
class StopRequest;
class ThumbnailList;
class ViewerEvents;
class NotifySound;
class QX30ControlCalls;
class ImageMemoryPanel;
class ImagePropertiesPopup;
class MotionPanel;
class SensorsPanel;
class SnapshotWindow;
class QtSettingsSaver;
class AviRecorder;
struct HeldPicture;
struct SkinPalette;

class ViewerController : public QObject,
                         public MainWindowHost,
                         public ViewerWindows,
                         public ConnectionWindows,
                         public SnapshotListView,
                         public PropertySheetHost,
                         public SnapshotHost {
public:
    // Replaceable pieces, for tests.
    struct Options {
        StartupOptions startup;
        std::string program;  // absolute path of the running program (the start-up entry runs it)
        // Whether the desktop shows tray icons (QSystemTrayIcon::isSystemTrayAvailable by default).
        std::function<bool()> trayAvailable;
        // Waits of the connection flow (a real sleep by default).
        std::function<void(int)> sleep;
    };

    ViewerController(CCurentSet& set, Options options);
    ~ViewerController() override;

    // Entry point steps 2 to 11: the windows, the control and its sink, the layout, showing
    // the window, waiting mode or the --port connection. False when the control could not be
    // created: its message was shown and the caller leaves with exit code 0.
    bool Start();

    MainWindow* Window() const { return window_.get(); }
    ViewerState& State() { return state_; }
    CCurentSet& Set() { return set_; }
    ConnectionFlow* Flow() const { return flow_.get(); }
    ViewerEvents* Events() const { return events_.get(); }
    CameraView* Camera(int i) const { return cameras_[static_cast<size_t>(i)]; }
    QWidget* Panel(int panel) const { return panels_[static_cast<size_t>(panel)]; }
    ImageMemoryPanel* MemoryPanel() const { return memoryPanel_; }
    SensorsPanel* SensorsAndRelays() const { return sensorsPanel_; }
    MotionPanel* MotionDetection() const { return motionPanel_; }
    ImagePropertiesPopup* ImageProperties() const { return imageProperties_; }
    SensorsDialog* SensorsControl() const { return sensorsDialog_; }
    PropertySheet* Properties() const { return propertySheet_; }
    SnapshotWindow* Snapshots() const { return snapshotWindow_; }
    SnapshotMemory* SnapshotSequence() const { return snapshotMemory_.get(); }
    QSystemTrayIcon* Tray() const { return tray_; }
    bool TimerActive(int id) const;
    // Pictures drawn by the camera windows since start (the benchmark compares with the
    // pictures handed over).
    uint64_t PicturesDrawn() const { return picturesDrawn_; }

    // The same orderly close as the close button; while a disconnection runs it waits for its
    // end and closes then.
    void RequestClose();
    void SwitchSkin();
    // The camera layout: recompute after a level change or maximise/restore.
    void LayoutCameras(int recompute);

    // Path of the help page for a program path ("" when there is none beside it).
    static std::string HelpPagePath(const std::string& program);

    // Commands 3097..3100 (relays) and 3101..3108 (the sensors dialog) from the panel.
    void OnSensorsPanelCommand(int command);
    // 0x800F: a non-zero parameter (re)starts motion monitoring, zero sends the update cycle.
    void OnMonitoringMessage(int lParam);
    // A slider of the motion panel (90..95) or of the image properties pop-up (149, 151, 153).
    void OnSlider(int id, int value);
    // 0x800C from a camera window: the image properties pop-up at a point of the main window.
    void OpenImageProperties(int camera, QPoint at);

    // ---- MainWindowHost ----
    void OnMainButton(MainButton id) override;
    bool OnCloseRequested() override;
    void OnAltKey(char key) override;
    void OnGeometryChanged() override;
    void OnClientResized() override;
    QSize ConstrainedSize(const QSize& proposed) override;

    // ---- ViewerWindows (event handling) ----
    void SetStatusText(const std::string& text, uint32_t colour) override;
    void SetConnectButtonConnected(bool connected) override;
    void StartTimer(int id, int periodMs) override;
    void LeaveTray() override;
    void DeleteStartupEntry() override;
    void PlayNotifySound() override;
    void HideBottomPanels() override;
    void DestroySensorsDialog() override;
    void DestroyPropertySheet() override;
    void RefreshToolTips() override;
    bool MainWindowVisible() const override;
    void ShowAlarmMark(int camera, int input) override;
    void ClearAlarmMark(int camera) override;
    void ShowMotionMark(int camera) override;
    void ShowFrameProgress(int camera, int data, int maxdata) override;
    void SetQualitySteps(int camera, int steps) override;
    void DrawCameraPicture(int camera, const HeldPicture& picture) override;
    void SetSensorIndicator(int input, bool alarm) override;
    void SetRelayButton(int relay, bool on) override;
    void NotifySensorsDialog() override;
    void PostMotionReport(uint32_t wParam, uint32_t lParam) override;
    bool SnapshotWindowVisible() const override;
    void SetSnapshotProgress(int x, int maxx) override;
    void SetImageMemoryProgress(int x, int maxx) override;
    void SetSnapshotTexts(int camera, int comprSize, const std::string& time, const std::string& dateTime) override;
    void CentreSnapshotWindow(int width, int height) override;
    void RestoreSnapshotWindow() override;
    void ShowSnapshotWindowOnTop() override;
    void DrawSnapshotPicture(const HeldPicture& picture) override;
    void RedrawThumbnail(int fileNum) override;
    void InvalidateMemoryGauge() override;

    // ---- ConnectionWindows ----
    void* Owner() override;
    void SetStatusLine(const std::string& text, uint32_t colour) override;
    void SetConnectLook(bool connected) override;
    void SelectPanel(int panel) override;
    void CloseBottomPanels() override;
    bool PanelVisible(int panel) override;
    void EnterTray() override;
    void SetWaitCursor(bool on) override;
    int RunPasswordDialog() override;
    void RunRebootWait() override;
    void RunLayout(int recompute) override;
    bool Recording(int camera) override;
    void StopRecording(int camera) override;
    void StartRecording(int camera) override;
    void RestartContinuousJpeg(int camera) override;
    void ClearCameraProgress(int camera) override;
    bool AnyCameraImageHovered() override;
    void KillTimer(int id) override;

    // ---- SnapshotListView ----
    void AddEmptyEntries(int count) override;
    void AddEntry(int camera, int memory_pointer, int scale_level) override;
    void MarkAllForSaving() override;
    void BeginDownload(int number, bool all) override;
    bool DownloadRunning() override;
    void Clear() override;

    // ---- SnapshotHost ----
    bool Connected() override;
    bool CallbackMode() override;
    void RequestDownload(int number) override;
    void RequestDownloadAll() override;
    bool RequestDelete(int number) override;
    bool RequestDeleteAll() override;
    void ShowError(const char* text) override;
    void DebugText(const char* text) override;
    void StartSnapshotTimer(int ms) override;
    void StopSnapshotTimer() override;
    void HideSnapshotWindow() override;
    bool ResumeAfterDownload() override;
    void StartResumeTimer() override;
    void ArchiveSnapshot(int camera, int scaleLevel) override;
    void PanelChanged() override;

private:
    void CreateTimers();
    void OnTimer(int id);
    void CreateChildren();
    void ApplySkinToWindows();
    void OnCameraNotify(int camera, int code);
    void OnCameraCommand(int camera, int code);
    void OpenSensorsDialog() override;
    // The "Properties" button: closes the sheet when it is open or the link is down, else opens it.
    void ToggleProperties();

    // ---- PropertySheetHost ----
    control::IQX30Control* SheetControl() override;
    void RebuildDisplayOrder() override;
    void PrepareFolders() override;
    bool SearchCameras() override;
    void TogglePanel(int panel, bool onlyWhileStreaming);
    void ShowHelp();
    void ShowAbout();
    void Shutdown();
    void SettingsApplied() override;
    int MinHeight() const;
    SkinPalette Palette() const;
    int BottomPanelHeight() const;

    CCurentSet& set_;
    Options options_;
    ViewerState state_;

    std::unique_ptr<QtSettingsSaver> saver_;
    std::unique_ptr<MainWindow> window_;
    std::array<CameraView*, kCameraCount> cameras_{};
    std::array<bool, kCameraCount> imageHovered_{};
    std::array<QWidget*, 5> panels_{};  // index by panel number; 0 unused
    SnapshotWindow* snapshotWindow_ = nullptr;
    ImageMemoryPanel* memoryPanel_ = nullptr;
    SensorsPanel* sensorsPanel_ = nullptr;
    MotionPanel* motionPanel_ = nullptr;
    ImagePropertiesPopup* imageProperties_ = nullptr;
    QPointer<SensorsDialog> sensorsDialog_;  // while the modeless dialog exists
    QPointer<PropertySheet> propertySheet_;  // likewise
    QTimer* snapshotTimer_ = nullptr;
    QSystemTrayIcon* tray_ = nullptr;
    std::map<int, QTimer*> timers_;
    std::unique_ptr<StopRequest> stopRequest_;
    QSocketNotifier* stopNotifier_ = nullptr;
    QTimer* closeRetry_ = nullptr;

    std::unique_ptr<ThumbnailList> thumbnails_;
    std::unique_ptr<SnapshotMemory> snapshotMemory_;
    std::unique_ptr<AviRecorder> avi_;
    const HeldPicture* arrivingSnapshot_ = nullptr;  // set while the arrived snapshot is handed on
    std::string snapshotTime_;                       // the unit's time text of the last snapshot
    std::unique_ptr<QX30ControlCalls> controlCalls_;
    std::unique_ptr<ViewerEvents> events_;
    std::unique_ptr<NotifySound> sound_;
    ControlEventSink* sink_ = nullptr;  // our reference; the control holds its own
    std::unique_ptr<ConnectionFlow> flow_;
    std::unique_ptr<ControlMessagePump> messagePump_;  // before the control is released
    QObject* guiJobs_ = nullptr;  // posted event jobs die with it
    std::mutex jpegLock_;         // serialises the camera windows' JPEG saving requests
    QRect cameraArea_;
    uint64_t picturesDrawn_ = 0;
    bool waitCursor_ = false;
    bool closeWanted_ = false;
    bool shutDown_ = false;

    void ToggleRecording(int camera);
};

}  // namespace quorvex::viewer

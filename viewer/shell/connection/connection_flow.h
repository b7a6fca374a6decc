#pragma once
// The connection flow of the viewer: creating the control, connecting and disconnecting,
// the initialisation after the link comes up (version and firmware check, password, line
// speed, camera search, camera settings, snapshot memory, folders, sensors), the call-back
// waiting mode, motion monitoring, the snapshot operations and camera touring, and the
// messages for failed control calls.
//
// No widgets: the windows implement ConnectionWindows and the image-memory panel
// SnapshotListView; the window code owns the timers and calls OnTimer when one fires (after
// killing it). Every method runs on the GUI thread; the control's event handlers on other
// threads only read the ViewerState flags this writes. Waits (200 ms after the password and
// the line speed, 300 ms per camera) go through an injectable sleep.
#include <functional>
#include <string>
#include <vector>

#include "control/link/component/iqx30control.h"
#include "platform/com/com_ptr.h"
#include "viewer/media/curent_set.h"
#include "viewer/shell/viewer_state.h"
#include "viewer/shell/viewer_timers.h"

namespace quorvex::viewer {

// The timers the flow starts or handles (ids and periods in the main window's timer table).
enum ConnectionTimer : int {
    kTimerDownloadAll = timers::kDownloadAll,        // after a call-back connection came up
    kTimerResumeWaiting = timers::kBreakToWaiting,   // after a call-back download sequence
    kTimerInitDirect = timers::kPostConnect,         // after a link came up
    kTimerDisconnect = timers::kDisconnect,          // after a failed initialisation
    kTimerInitCallback = timers::kCallbackConnect,   // after a call-back link came up
    kTimerBackToWaiting = timers::kCallbackFailed,   // after a failed call-back initialisation
};

// Status line colours (0x00BBGGRR).
constexpr uint32_t kStatusGreen = 0x80FF80;   // link states
constexpr uint32_t kStatusNotice = 0x32FFC8;  // what the control or the flow has to say

// TP_Make_Call's answers: the connection dialog's choice.
enum MakeCallChoice : int { kCallCancelled = 0, kCallDialling = 1, kCallComPortOpen = 2, kCallWaitForUnit = 3 };

// What the flow needs of the main window and its children.
class ConnectionWindows {
public:
    virtual ~ConnectionWindows() = default;
    virtual void* Owner() = 0;  // owner of message boxes: the main window
    virtual void SetStatusLine(const std::string& text, uint32_t colour) = 0;
    virtual void SetConnectLook(bool connected) = 0;
    virtual void SelectPanel(int panel) = 0;  // kPanel...; resizes the main window
    virtual void CloseBottomPanels() = 0;     // without resizing
    virtual bool PanelVisible(int panel) = 0;
    virtual void EnterTray() = 0;
    virtual void SetWaitCursor(bool on) = 0;
    virtual int RunPasswordDialog() = 0;  // dialog 113: its closing code (PasswordDialogResult)
    virtual void RunRebootWait() = 0;     // dialog 421, modal, 15 seconds
    virtual void RunLayout(int recompute) = 0;
    virtual bool Recording(int camera) = 0;
    virtual void StopRecording(int camera) = 0;
    virtual void StartRecording(int camera) = 0;         // a new file
    virtual void RestartContinuousJpeg(int camera) = 0;  // off and on again, if it was on
    virtual void ClearCameraProgress(int camera) = 0;
    virtual bool AnyCameraImageHovered() = 0;
    virtual void StartTimer(int id, int period_ms) = 0;
    virtual void KillTimer(int id) = 0;
};

// The image-memory panel's list of snapshots and the snapshot window.
class SnapshotListView {
public:
    virtual ~SnapshotListView() = default;
    virtual void AddEmptyEntries(int count) = 0;  // filled by previews
    virtual void AddEntry(int camera, int memory_pointer, int scale_level) = 0;
    virtual void MarkAllForSaving() = 0;
    virtual void BeginDownload(int number, bool all) = 0;  // downloading state, window shown
    virtual bool DownloadRunning() = 0;
    virtual void Clear() = 0;  // entries gone, no download, snapshot window hidden
};

class ConnectionFlow {
public:
    using Sleep = std::function<void(int milliseconds)>;

    ConnectionFlow(CCurentSet& set, ViewerState& state, ConnectionWindows& windows, SnapshotListView& snapshots);
    ~ConnectionFlow();  // ReleaseControl()
    ConnectionFlow(const ConnectionFlow&) = delete;
    ConnectionFlow& operator=(const ConnectionFlow&) = delete;

    void SetSleep(Sleep sleep) { sleep_ = std::move(sleep); }
    // COM N to open instead of the connection dialog (the program's --port); 0: the dialog.
    void SetComPort(int port) { com_port_ = port; }

    // Creates QX30Control (registering its library on first use) and advises sink to its
    // events. False after the "not registered" box, or when Advise fails; the caller keeps
    // its reference to sink either way and releases it.
    bool CreateControl(win::IUnknown* sink);
    // Uses a control made elsewhere (tests), advising sink when it is not null.
    bool AttachControl(control::IQX30Control* control, win::IUnknown* sink);
    // Unadvise and release; at shutdown.
    void ReleaseControl();
    control::IQX30Control* Control() const { return control_.Get(); }

    // The connect button.
    void ToggleConnection();
    // Switches the control to wait for the unit's call and, when it did, sets waitingMode and
    // enters the tray ("/w" at start-up, the dialog's choice to wait). False when not switched.
    bool StartWaitingForCall();
    bool PostConnectInit();
    void Disconnect();
    void SetMonitoring(bool on);
    // Command 265: break the call and wait for the unit's call-back; timers 3088 and 3094.
    void BreakAndWait(bool quiet_without_modem = false);
    // A connection timer fired (already killed by the window code).
    void OnTimer(int id);

    void CaptureSnapshot(int camera);
    void DownloadSnapshot(int number);
    void DownloadAllSnapshots();
    bool DeleteSnapshot(int number);
    bool DeleteAllSnapshots();
    // Notifications 6 and 7 of the camera windows.
    void PointerEnteredImage(int camera);
    void PointerLeftImage();

    void ShowControlError(int code);
    // The property sheet's "&Search" while streaming: the stream paused, the cameras searched
    // again, and when a standard changed the cameras' settings sent again, the layout rerun and
    // the folders prepared; then the display order rebuilt and the stream resumed. True when
    // the search ran.
    bool SearchCamerasAgain();
    // The per-camera snapshot folders made again (after PATH_JPG or the cameras changed).
    void PrepareFolders();

    // Per camera, the folder snapshots of that camera go to ("" without a camera).
    const std::string& SnapshotFolder(int camera) const { return folders_[camera]; }

private:
    bool IdentifyUnit();
    bool FirmwareSaysStop(const std::string& answer);
    bool AskPasswordForUpdate();
    bool CheckPasswordOnLink();
    void SearchCameras();
    void SendCameraSettings();
    void ReadSnapshotMemory();
    void StartStreaming();
    void AfterInit(bool ok, bool callback);
    void Wait(int ms) { sleep_(ms); }
    void* Owner() { return windows_.Owner(); }
    bool Streaming() const { return state_.streaming.load() != 0; }
    bool Waiting() const { return state_.waitingMode.load() != 0; }
    bool ModemLink() const { return state_.modemConnection.load() != 0; }

    CCurentSet& set_;
    ViewerState& state_;
    ConnectionWindows& windows_;
    SnapshotListView& snapshots_;
    Sleep sleep_;
    int com_port_ = 0;
    win::ComPtr<control::IQX30Control> control_;
    win::ComPtr<win::IConnectionPoint> point_;
    win::DWORD cookie_ = 0;
    std::string folders_[kCameraCount];
};

}  // namespace quorvex::viewer

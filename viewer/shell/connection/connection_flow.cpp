/*
 * Runs the link to the unit through the COM control: creating and advising it, dialling or opening
 * a COM port, the initialisation once the link is up, disconnecting, going back to waiting for the
 * unit's call, and snapshot and touring requests. Flags in ViewerState (connecting, streaming,
 * waitingMode, disconnectPending, reconnectRequested) record where the flow stands and gate most
 * entry points. OnTimer handles the timers the owner runs: an init timer runs PostConnectInit and
 * then AfterInit, which starts the stream or schedules a disconnect or a return to waiting.
 * PostConnectInit keeps a fixed order: identify the unit, password or line speed, cameras, their
 * settings, snapshot memory, folders, then cycle priorities and sensors.
 */
#include "viewer/shell/connection/connection_flow.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

#include "control/link/component/control_client.h"
#include "control/link/component/control_host.h"
#include "platform/com/bstr.h"
#include "platform/debug/debug_output.h"
#include "platform/ui/message_box.h"
#include "viewer/resources/string_table.h"
#include "viewer/shell/connection/camera_settings.h"
#include "viewer/shell/connection/control_errors.h"
#include "viewer/shell/sensors/sensor_exchange.h"
#include "viewer/shell/connection/password_rules.h"
#include "viewer/shell/connection/unit_identity.h"

namespace quorvex::viewer {

using namespace quorvex::win;
using control::AddressArg;

namespace {

// How many version answers IdentifyUnit asks for before it gives up.
constexpr int kVersionTries = 3;
// How many times a password dialog is shown before the password counts as refused.
constexpr int kPasswordDialogTries = 3;
// How often the stored password is tried while waiting for the unit's call, without a dialog.
constexpr int kStoredPasswordTries = 2;
// At most this many characters of the version answer are kept.
constexpr size_t kLongestVersionAnswer = 99;
// Pause in milliseconds after setting up the line or checking the password.
constexpr int kPauseAfterLineSetup = 200;
// Pause in milliseconds after each camera's settings are sent.
constexpr int kPauseAfterCamera = 300;
constexpr int32_t kSnapshotSlots = 90;   // the list holds at most 89 snapshots
constexpr LONG kNotTakingPart = 255;     // cycle priority of a camera left out
constexpr const char* kUpdaterUnavailable =
    "The microcode updater could not be started; the unit keeps its microcode and the link is closed.";

// Shows the wait cursor while it lives; every return of the initialisation restores it.
class WaitCursor {
public:
    explicit WaitCursor(ConnectionWindows& windows) : windows_(windows) { windows_.SetWaitCursor(true); }
    ~WaitCursor() { windows_.SetWaitCursor(false); }
    // Not copyable, so the destructor restores the cursor only once.
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;

private:
    ConnectionWindows& windows_;
};

// The version answer in narrow characters: the low byte of each, up to the first zero.
std::string NarrowVersion(BSTR text) {
    std::string narrow;
    const UINT n = SysStringLen(text);
    // Characters above 0xFF lose their high byte.
    for (UINT i = 0; i < n && i < kLongestVersionAnswer && text[i] != 0; ++i)
        narrow += static_cast<char>(text[i] & 0xFF);
    return narrow;
}

// Settings fields are fixed-size arrays that may lack a terminating zero; strnlen keeps the read
// inside the field.
std::string FixedText(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

}  // namespace

ConnectionFlow::ConnectionFlow(CCurentSet& set, ViewerState& state, ConnectionWindows& windows,
                               SnapshotListView& snapshots)
    : set_(set), state_(state), windows_(windows), snapshots_(snapshots), sleep_([](int ms) {
          std::this_thread::sleep_for(std::chrono::milliseconds(ms));
      }) {}

// Unadvises the event sink and drops the control when the flow goes away.
ConnectionFlow::~ConnectionFlow() { ReleaseControl(); }

// ---- the control ----

bool ConnectionFlow::CreateControl(IUnknown* sink) {
    std::string error;
    ComPtr<control::IQX30Control> control = control::CreateControl(&error);
    // Without the control no connection is possible, so the user is told and false is returned.
    if (!control) {
        debug::Printf("CreateControl: %s\n", error.c_str());
        MessageBoxA(Owner(), "Can't run Quorvex client software. Quorctl.dll is not registered",
                    ViewerString(kStrWarning), MB_OK | MB_ICONSTOP);
        return false;
    }
    // The library's own boxes (its dialogs, its failure texts) go through this program's presenter.
    control::RouteControlMessageBoxesToHost(control.Get());
    return AttachControl(control.Get(), sink);
}

bool ConnectionFlow::AttachControl(control::IQX30Control* control, IUnknown* sink) {
    // Any previous control is released first, so its event connection is undone before the new one
    // is set up.
    ReleaseControl();
    control_ = ComPtr<control::IQX30Control>(control);
    // Without a sink the control is kept but no events are connected.
    if (sink == nullptr) return true;
    const HRESULT hr = control::AdviseControlEvents(control, sink, &point_, &cookie_);
    // A failed advise drops the control as well, so a held control always has its events connected
    // when a sink was given.
    if (FAILED(hr)) {
        debug::Printf("CreateControl: Advise failed with %s\n", control::HresultText(hr).c_str());
        point_.Reset();
        control_.Reset();
        return false;
    }
    return true;
}

void ConnectionFlow::ReleaseControl() {
    // Unadvises only with a live connection point and cookie; with nothing held the resets are
    // harmless.
    if (point_ && cookie_ != 0) point_->Unadvise(cookie_);
    cookie_ = 0;
    point_.Reset();
    control_.Reset();
}

// ---- connecting ----

void ConnectionFlow::ToggleConnection() {
    if (!control_) return;
    // While streaming or connecting the toggle disconnects; exchange sets the flag and calls
    // Disconnect only for the first of several clicks.
    if (Streaming() || state_.connecting.load() != 0) {
        if (state_.disconnectPending.exchange(1) == 0) Disconnect();
        return;
    }
    // While a disconnect is pending a new connection is not started.
    if (state_.disconnectPending.load() != 0) return;
    // Leaving waiting mode first hangs up the line that waits for the unit's call.
    if (state_.waitingMode.exchange(0) != 0) control_->TP_Hang_Up();

    LONG choice = kCallCancelled;
    if (com_port_ > 0) {
        // The same as choosing COM N in the connection dialog.
        control_->ComportOpen(com_port_);
        // Success is read from state_.connecting, not from the call: still 0 means the port was
        // not opened.
        if (state_.connecting.load() == 0) {
            char text[96];
            std::snprintf(text, sizeof text, "COM%d could not be opened", com_port_);
            windows_.SetStatusLine(text, kStatusNotice);
            return;
        }
        choice = kCallComPortOpen;
    } else {
        // Without the dialog's widgets the control refuses: the choice stays "cancelled".
        control_->TP_Make_Call(0, 0, &choice);
    }
    // Dialling or an open port shows the connected look, waiting for the unit switches to the
    // waiting line, and any other choice, cancel included, hangs up.
    switch (choice) {
        case kCallDialling:
        case kCallComPortOpen: windows_.SetConnectLook(true); break;
        case kCallWaitForUnit: StartWaitingForCall(); break;
        default: control_->TP_Hang_Up(); break;
    }
}

bool ConnectionFlow::StartWaitingForCall() {
    if (!control_) return false;
    LONG switched = 0;
    // A control without a dialler refuses with a failed HRESULT and a non-zero result (-1):
    // that is no waiting line, and the window must not hide in the tray for a call that
    // cannot come.
    if (FAILED(control_->QX_SwitchToMotionDetection(1, &switched)) || switched == 0) return false;
    // The only link that comes up from here is the unit's call through the modem, and the
    // dialler reports no dialling for an answered call: without this the return to waiting
    // after the call would be refused as "not a modem connection".
    state_.modemConnection = 1;
    state_.waitingMode = 1;
    windows_.EnterTray();
    return true;
}

bool ConnectionFlow::PostConnectInit() {
    if (!control_) return false;
    // The wait cursor is restored on every return below.
    WaitCursor cursor(windows_);
    if (!IdentifyUnit()) return false;
    // A modem link checks the password; a direct line sets the baud rate instead, reports a
    // non-zero result and goes on.
    if (ModemLink()) {
        if (!CheckPasswordOnLink()) return false;
    } else {
        LONG result = 0;
        control_->QX_SetBaudRate(0, 1, &result);
        if (result != 0) ShowControlError(kErrComportSpeed);
        Wait(kPauseAfterLineSetup);
    }
    SearchCameras();
    SendCameraSettings();
    ReadSnapshotMemory();
    PrepareFolders();
    // Set before SetMonitoring, which does nothing unless Streaming() holds.
    state_.streaming = 1;
    // While waiting for the unit's call, neither the cycle priorities nor the sensor settings are
    // sent.
    if (!Waiting()) {
        SetMonitoring(false);  // sends the update-cycle priorities
        ReadSensorSettings(control_.Get(), set_, [this](int code) { ShowControlError(code); });
    }
    return true;
}

bool ConnectionFlow::IdentifyUnit() {
    const std::string expected = FixedText(set_.expectedVersionText, sizeof set_.expectedVersionText);
    std::string answer;
    bool identified = false;
    for (int attempt = 0; attempt < kVersionTries && !identified; ++attempt) {
        BSTR text = nullptr;
        control_->QX_GetVersion(&text);
        answer = NarrowVersion(text);
        SysFreeString(text);
        identified = answer == expected;
        // The first failed answer is always retried; from the second on, a firmware verdict that
        // says stop ends the loop at once.
        if (!identified && attempt > 0 && FirmwareSaysStop(answer)) return false;
    }
    // The failure box appears only when the user is present, not while waiting for a call.
    if (!identified) {
        if (!Waiting())
            MessageBoxA(Owner(), "Error version identification Quorvex. Be sure that connection is correct",
                        ViewerString(kStrWarning), MB_OK);
        return false;
    }
    // With a matching version and UPDATE set, the firmware check runs anyway so a forced update
    // can happen; its true result fails the identification.
    return !(set_.UPDATE != 0 && FirmwareSaysStop(answer));
}

bool ConnectionFlow::FirmwareSaysStop(const std::string& answer) {
    const FirmwareCheck check = CheckFirmware(answer, set_.expectedVersion);
    char text[160];
    switch (check.verdict) {
        // Returning false lets the caller keep trying or go on as before.
        case FirmwareVerdict::kUnidentified: return false;
        case FirmwareVerdict::kFirstSeries:
            std::snprintf(text, sizeof text,
                          "This application for MC%d Quorvex, detected MC%d, You should update your hardware first",
                          static_cast<int>(set_.expectedVersion), static_cast<int>(kFirstSeriesVersion));
            MessageBoxA(Owner(), text, "Warning! Remote microcode upgrade of this board unsupported", MB_OK);
            return true;
        case FirmwareVerdict::kNewer:
            std::snprintf(text, sizeof text,
                          "This application for MC%d Quorvex, detected MC%d,Do you want to DOWNGRADE microcode?",
                          static_cast<int>(set_.expectedVersion), static_cast<int>(check.detected));
            // The downgrade question defaults to No; any answer but Yes stops without updating.
            if (MessageBoxA(Owner(), text, "Warning! This application is obsolete!", MB_YESNO | MB_DEFBUTTON2) != IDYES)
                return true;
            break;
        case FirmwareVerdict::kOlder:
        case FirmwareVerdict::kSame: break;
    }
    state_.streaming = 1;
    // Same version with no forced update: true, so a failing identification ends without an
    // update.
    if (check.detected == set_.expectedVersion && set_.UPDATE == 0) return true;
    if (ModemLink()) {
        // The updater needs the password on a modem link; a direct line sets the baud rate first.
        if (!AskPasswordForUpdate()) return false;  // no update; the initialisation goes on
    } else {
        LONG result = 0;
        control_->QX_SetBaudRate(0, 1, &result);
    }
    LONG result = 0;
    const HRESULT hr = control_->DoMicrocodeUpdate(0, &result);
    // Only an update that ran may restart the unit: an updater that cannot start (-1) would
    // otherwise reconnect, find the same version and try again, without end.
    if (hr == S_OK && result > 0) {
        // A started update clears the forced-update flag and asks for a reconnect, which
        // kTimerDisconnect carries out after the reboot wait.
        set_.UPDATE = 0;
        state_.reconnectRequested = 1;
    } else if (result < 0) {
        // Said once, or the operator sees only the link drop on every connection.
        debug::Output("Microcode update could not be started\n");
        if (!Waiting())
            MessageBoxA(Owner(), kUpdaterUnavailable, ViewerString(kStrWarning), MB_OK | MB_ICONEXCLAMATION);
    }
    // True after any update attempt, so the initialisation stops and the link is closed.
    return true;
}

bool ConnectionFlow::AskPasswordForUpdate() {
    for (int attempt = 0; attempt < kPasswordDialogTries; ++attempt) {
        const int code = windows_.RunPasswordDialog();
        // Cancel ends at once, a refusal shows the dialog again, and any other code is taken as
        // accepted.
        if (code == kPasswordCancelled) return false;
        if (code != kPasswordRefused) return true;
    }
    return false;
}

bool ConnectionFlow::CheckPasswordOnLink() {
    if (!Waiting()) {
        int code = kPasswordRefused;
        // Shows the dialog again only while it reports a refusal, at most kPasswordDialogTries
        // times.
        for (int attempt = 0; attempt < kPasswordDialogTries && code == kPasswordRefused; ++attempt)
            code = windows_.RunPasswordDialog();
        Wait(kPauseAfterLineSetup);
        return code != kPasswordRefused && code != kPasswordCancelled;
    }
    // While waiting for a call there is nobody to ask, so the stored password is sent instead.
    const std::string stored = FixedText(set_.TVS, sizeof set_.TVS);
    for (int attempt = 0; attempt < kStoredPasswordTries; ++attempt)
        if (CheckPassword(control_.Get(), stored) == kUnitAcceptsPassword) return true;
    // The wrong password is both logged and shown in a box.
    debug::Output(ViewerString(kStrWrongPassword));
    MessageBoxA(Owner(), ViewerString(kStrWrongPassword), ViewerString(kStrError), MB_OK | MB_ICONSTOP);
    return false;
}

void ConnectionFlow::SearchCameras() {
    LONG cameras = 255, result = 0;
    // The camera mask is passed by address and filled by the search; StandardsFromSearch turns it
    // into one standard per camera.
    control_->QX_SearchCam(0, AddressArg(&cameras), &result);
    const auto standards = StandardsFromSearch(cameras);
    std::copy(standards.begin(), standards.end(), set_.detectedStandard);
    // The first camera with a standard becomes the current one; with none a warning is shown and
    // camera 0 is chosen.
    const auto first = std::find_if(standards.begin(), standards.end(), [](int32_t s) { return s != kNoCamera; });
    if (first == standards.end()) {
        MessageBoxA(Owner(), "No cameras connected! Use Search button in Settings menu.", ViewerString(kStrWarning),
                    MB_OK);
        state_.currentCamera = 0;
    } else {
        state_.currentCamera = static_cast<int>(first - standards.begin());
    }
}

void ConnectionFlow::SendCameraSettings() {
    int found = 0, shown = 0;
    for (int i = 0; i < kCameraCount; ++i) {
        if (set_.detectedStandard[i] == kNoCamera) {
            // A camera that is gone stops its recording and is skipped.
            if (windows_.Recording(i)) windows_.StopRecording(i);
            continue;
        }
        // Results are not checked: a camera that misses a setting keeps streaming with its own.
        LONG result = 0;
        // The scale level goes into the argument's second byte.
        control_->QX_SetCamImageSize(i, set_.SCALE_LEVEL[i] << 8, &result);
        // appliedLevel keeps the level actually sent to the unit.
        set_.appliedLevel[i] = set_.SCALE_LEVEL[i];
        ApplyCameraQuality(control_.Get(), set_, i);
        control_->QX_SetCamBrightness(i, set_.BCS_SET[i][0], &result);
        control_->QX_SetCamContrast(i, set_.BCS_SET[i][1], &result);
        control_->QX_SetCamSaturation(i, set_.BCS_SET[i][2], &result);
        control_->QX_SetCamQuality(i, QualityValueOf(set_, i), &result);
        ++found;
        // Display positions 1 to 6 of the camera order.
        if (set_.CAMERASHOWN[i] != 0) set_.WINDOW_TO_CAM[++shown] = static_cast<uint8_t>(i);
        // Pause after each camera before restarting its recording and continuous JPEG saving.
        Wait(kPauseAfterCamera);
        if (windows_.Recording(i)) windows_.StartRecording(i);
        if (set_.SAVEJPGENABLE[i] != 0) windows_.RestartContinuousJpeg(i);
    }
    // found counts cameras with a standard; VISIBLE_CAMERAS counts those also marked shown.
    state_.camerasFound = found;
    set_.VISIBLE_CAMERAS = shown;
}

bool ConnectionFlow::SearchCamerasAgain() {
    if (!control_ || !Streaming()) return false;
    LONG result = 0;
    // The stream is suspended for the search; if that fails nothing is searched and false is
    // returned.
    control_->QX_StreamSuspend(&result);
    if (result != 0) {
        debug::Output("Failed to suspend video\n");
        return false;
    }
    {
        WaitCursor cursor(windows_);
        LONG cameras = 255;
        // The repeated search passes 1 where the first search passes 0.
        control_->QX_SearchCam(1, AddressArg(&cameras), &result);
        const auto standards = StandardsFromSearch(cameras);
        // Only a changed result updates the standards, marks newly found cameras shown and resends
        // settings and folders; cameras gone keep their CAMERASHOWN flag.
        if (!std::equal(standards.begin(), standards.end(), set_.PAL_NTSC_MASK)) {
            for (int i = 0; i < kCameraCount; ++i) {
                set_.detectedStandard[i] = standards[size_t(i)];
                set_.PAL_NTSC_MASK[i] = standards[size_t(i)];
                if (standards[size_t(i)] != kNoCamera) set_.CAMERASHOWN[i] = 1;
            }
            SendCameraSettings();
            PrepareFolders();
        }
    }
    // The display order is the layout's (shown cameras with a standard): one run with
    // recompute 1 places changed cameras and rebuilds it; 0x800F sends the cycle again.
    windows_.RunLayout(1);
    SetMonitoring(false);
    // A failed resume is only logged; the search still counts as done.
    control_->QX_StreamResume(&result);
    if (result != 0) debug::Output("Failed to resume video\n");
    return true;
}

void ConnectionFlow::ReadSnapshotMemory() {
    LONG free_memory = 0, count = 0, result = 0;
    control_->QX_SnapshotInfoGet(AddressArg(&free_memory), AddressArg(&count), &result);
    // Counts from 1 to 89 add that many empty list entries; other counts add none.
    if (count > 0 && count < kSnapshotSlots) snapshots_.AddEmptyEntries(count);
    // While waiting for a call, neither the panel nor the previews are requested.
    if (Waiting()) return;
    // A non-zero free-memory value brings up the image memory panel if it is hidden.
    if (free_memory != 0 && !windows_.PanelVisible(kPanelImageMemory)) windows_.SelectPanel(kPanelImageMemory);
    control_->QX_SnapshotPreviewsSend(&result);
    if (result != 0) ShowControlError(kErrPreviews);
}

void ConnectionFlow::PrepareFolders() {
    namespace fs = std::filesystem;
    // Files go under the callback path while waiting for a call and under the JPEG path otherwise.
    const fs::path base = Waiting() ? FixedText(set_.CALLBACKPATH, sizeof set_.CALLBACKPATH)
                                    : FixedText(set_.PATH_JPG, sizeof set_.PATH_JPG);
    for (int i = 0; i < kCameraCount; ++i) {
        // Cleared first so a camera that is gone has an empty folder.
        folders_[i].clear();
        if (set_.detectedStandard[i] == kNoCamera) continue;
        // Camera index 2 under base B gives B/Cam3/ with a trailing slash.
        folders_[i] = (base / ("Cam" + std::to_string(i + 1))).string() + "/";
        // With snapshots saved in AVI the folders are made locally; otherwise the folder is given
        // to the control through QX_SaveJpg.
        if (set_.SAVESNAPSHOTSINAVI != 0) {
            std::error_code ec;  // a folder that cannot be made shows when the first file fails
            fs::create_directories(folders_[i], ec);
        } else {
            LONG result = 0;
            control_->QX_SaveJpg(i, AddressArg(folders_[i].c_str()), 2, &result);
        }
    }
}

void ConnectionFlow::AfterInit(bool ok, bool callback) {
    // The connecting phase ends on success and on failure alike.
    state_.connecting = 0;
    if (!ok) {
        // A failed init after the unit's call goes back to waiting on a timer; a failed direct
        // init marks a disconnect pending and closes the link on its own timer.
        if (callback) {
            windows_.StartTimer(kTimerBackToWaiting, timers::PeriodOf(kTimerBackToWaiting));
            return;
        }
        windows_.SetStatusLine(ViewerString(kStrDisconnecting), kStatusGreen);
        state_.disconnectPending = 1;
        state_.streaming = 0;
        windows_.StartTimer(kTimerDisconnect, timers::PeriodOf(kTimerDisconnect));
        return;
    }
    bool changed = false;
    // Detected standards become the stored ones; the layout runs again only when one of them
    // changed.
    for (int i = 0; i < kCameraCount; ++i) {
        changed |= set_.PAL_NTSC_MASK[i] != set_.detectedStandard[i];
        set_.PAL_NTSC_MASK[i] = set_.detectedStandard[i];
    }
    if (changed) windows_.RunLayout(0);
    LONG result = 0;
    control_->QX_StreamStart(0, &result);
    // A failed stream start is only logged.
    if (result != 0) debug::Printf("QX_StreamStart failed with result %d\n", static_cast<int>(result));
    // After the unit's call the motion panel is shown and a timer downloads all snapshots.
    if (callback) {
        windows_.SelectPanel(kPanelMotion);
        windows_.StartTimer(kTimerDownloadAll, timers::PeriodOf(kTimerDownloadAll));
    }
}

void ConnectionFlow::OnTimer(int id) {
    switch (id) {
        // Both init timers run the same initialisation; only the failure path and the follow-up
        // differ.
        case kTimerInitDirect: AfterInit(PostConnectInit(), false); break;
        case kTimerInitCallback: AfterInit(PostConnectInit(), true); break;
        case kTimerDisconnect:
            Disconnect();
            // After a reconnect was requested by a microcode update, waits for the unit's reboot,
            // clears the request and connects again.
            if (state_.reconnectRequested.load() != 0) {
                windows_.RunRebootWait();
                state_.reconnectRequested = 0;
                ToggleConnection();
            }
            break;
        case kTimerDownloadAll:
            // Every snapshot is marked for saving before the download of all of them starts.
            snapshots_.MarkAllForSaving();
            DownloadAllSnapshots();
            break;
        case kTimerResumeWaiting: BreakAndWait(); break;
        // The back-to-waiting timer does not report a missing modem link.
        case kTimerBackToWaiting: BreakAndWait(true); break;
        default: break;
    }
}

// ---- disconnecting and waiting ----

void ConnectionFlow::Disconnect() {
    // The status shows disconnecting while the bottom panels close and the link is taken down.
    windows_.SetStatusLine(ViewerString(kStrDisconnecting), kStatusGreen);
    windows_.CloseBottomPanels();
    state_.streaming = 0;
    if (control_) {
        LONG result = 0;
        control_->QX_StreamStop(0, &result);
        // A modem link is hung up; a direct line closes its COM port.
        if (ModemLink()) control_->TP_Hang_Up();
        else control_->ComportClose(0);
    }
    windows_.SetStatusLine(ViewerString(kStrDisconnected), kStatusGreen);
    // Progress bars and the snapshot list are cleared, and waiting mode ends.
    for (int i = 0; i < kCameraCount; ++i) windows_.ClearCameraProgress(i);
    snapshots_.Clear();
    state_.waitingMode = 0;
}

void ConnectionFlow::BreakAndWait(bool quiet_without_modem) {
    // Nothing happens while a disconnect is already pending.
    if (!control_ || state_.disconnectPending.load() != 0) return;
    // Waiting for a call needs a modem; on other links an error is shown unless quiet.
    if (!ModemLink()) {
        if (!quiet_without_modem) ShowControlError(kErrCallbackNeedsModem);
        return;
    }
    // A disconnect is marked pending only when a stream was running.
    if (Streaming()) state_.disconnectPending = 1;
    state_.streaming = 0;
    LONG result = 0;
    control_->QX_StreamStop(0, &result);
    control_->TP_Hang_Up();
    // The stream is stopped and the line hung up before switching to motion detection and hiding
    // in the tray.
    control_->QX_SwitchToMotionDetection(1, &result);
    state_.waitingMode = 1;
    windows_.EnterTray();
}

void ConnectionFlow::SetMonitoring(bool on) {
    if (!control_ || !Streaming()) return;
    LONG priorities[kCameraCount], thresholds[kCameraCount];
    for (int i = 0; i < kCameraCount; ++i) {
        // On uses the motion flags, off uses the video flags; a camera not taking part gets
        // priority kNotTakingPart, e.g. VIDEO_ACTIVE 0 with monitoring off.
        const bool takes_part = (on ? set_.CAMERA_MOTION_ACTIVE[i] : set_.CAMERA_VIDEO_ACTIVE[i]) != 0;
        priorities[i] = takes_part ? set_.CYCLE_PRIORITY[i] : kNotTakingPart;
        thresholds[i] = set_.MOTION_THRESHOLD[i];
    }
    LONG result = 0;
    if (on) control_->QX_MotionDetectionStart(AddressArg(priorities), AddressArg(thresholds), &result);
    else control_->QX_MotionDetectionStop(AddressArg(priorities), &result);
    // A non-zero result from either call shows the same error.
    if (result != 0) ShowControlError(kErrRenewWindow);
}

// ---- snapshots and touring ----

void ConnectionFlow::CaptureSnapshot(int camera) {
    // No capture while not streaming, while waiting, or during a snapshot download.
    if (!control_ || !Streaming() || Waiting() || snapshots_.DownloadRunning()) return;
    // The snapshot is a preview only when the sensor, motion and PTZ panels are all hidden.
    const bool preview = !windows_.PanelVisible(kPanelSensors) && !windows_.PanelVisible(kPanelMotion) &&
                         !windows_.PanelVisible(kPanelPtz);
    // The level is clamped to 0..3 and also picks the quality from FOTO_QUALITY.
    const int level = std::clamp<int32_t>(set_.FOTO_SCALE_LEVEL, 0, 3);
    LONG free_memory = 0, number = 0, result = 0;
    control_->QX_SnapshotCapture(camera, level, set_.FOTO_QUALITY[level], preview ? 1 : 0, AddressArg(&free_memory),
                                 AddressArg(&number), &result);
    if (result == 12) {  // the unit's memory is full
        if (MessageBoxA(Owner(), ViewerString(kStrImageMemoryFull), ViewerString(kStrWarning), MB_YESNO) == IDYES)
            DownloadAllSnapshots();
        return;
    }
    // A zero number means no snapshot was stored, so nothing is added.
    if (number == 0) return;
    snapshots_.AddEntry(camera, free_memory, level);
    if (!preview) DownloadSnapshot(number - 1);  // the unit counts its snapshots; the new one is the last
    else if (!windows_.PanelVisible(kPanelImageMemory)) windows_.SelectPanel(kPanelImageMemory);
}

void ConnectionFlow::DownloadSnapshot(int number) {
    if (!control_ || !Streaming()) return;
    LONG result = 0;
    control_->QX_SnapshotDownload(number, &result);
    // A started download is tracked by the snapshot list as a single snapshot.
    if (result == 0) {
        snapshots_.BeginDownload(number, false);
        return;
    }
    LONG free_memory = 0, count = 0;
    // After a refused download the memory info is read again before the error is shown.
    control_->QX_SnapshotInfoGet(AddressArg(&free_memory), AddressArg(&count), &result);
    ShowControlError(kErrDownloadOne);
}

void ConnectionFlow::DownloadAllSnapshots() {
    if (!control_ || !Streaming()) return;
    LONG result = 0;
    // Number 0 downloads all snapshots, tracked with the all flag.
    control_->QX_SnapshotDownload(0, &result);
    if (result == 0) snapshots_.BeginDownload(0, true);
    else ShowControlError(kErrDownloadAll);
}

bool ConnectionFlow::DeleteSnapshot(int number) {
    if (!control_ || !Streaming()) return false;
    LONG result = 0;
    control_->QX_SnapshotDelete(number, &result);
    // Errors are shown only outside waiting mode; the result still reports success or failure.
    if (result != 0 && !Waiting()) ShowControlError(kErrDeleteImage);
    return result == 0;
}

bool ConnectionFlow::DeleteAllSnapshots() {
    if (!control_ || !Streaming()) return false;
    LONG result = 0;
    control_->QX_SnapshotClearMem(&result);
    if (result != 0 && !Waiting()) ShowControlError(kErrFlashMemory);
    return result == 0;
}

void ConnectionFlow::PointerEnteredImage(int camera) {
    if (!control_ || !Streaming() || Waiting() || snapshots_.DownloadRunning()) return;
    LONG result = 0;
    // Touring stops for the camera whose image the pointer entered, and the flag records it
    // stopped.
    control_->QX_CameraTouringStop(camera, &result);
    state_.touringRunning = 0;
}

void ConnectionFlow::PointerLeftImage() {
    if (!control_ || !Streaming() || Waiting() || snapshots_.DownloadRunning()) return;
    // Touring restarts only when no camera image is hovered and it is not already running.
    if (windows_.AnyCameraImageHovered() || state_.touringRunning.load() != 0) return;
    // The flag is set before the call, so several leave events start touring only once.
    state_.touringRunning = 1;
    LONG result = 0;
    control_->QX_CameraTouringStart(0, &result);
}

void ConnectionFlow::ShowControlError(int code) {
    // Passes the waiting flag, the connect rate and the owner window so the shared error code
    // handling can decide how to report.
    viewer::ShowControlError(code, Waiting(), state_.connectRate.load(), Owner());
}

}  // namespace quorvex::viewer

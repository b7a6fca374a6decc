#pragma once
// What the event handling needs from the viewer's windows and from the control, as small
// interfaces, so that the handlers stay free of Qt and can be tested with recorders.
//
// How work reaches the GUI thread: the control fires its events on its reader thread, its
// decoder thread or the thread of the operation that causes them. The handlers never touch a
// window from there. Anything that touches GUI state is handed to an injected PostToGui
// function, which queues the job to run on the GUI thread in order; every ViewerWindows call
// below is made from such a job, so the implementations run on the GUI thread only. The
// connection and window flags (ViewerState) are atomics and are changed by the handlers
// directly, as the connection flow expects them to be set when a link event has returned.
#include <cstdint>
#include <functional>
#include <string>

#include "viewer/shell/events/picture_hand_over.h"

namespace quorvex::viewer {

// Queues a job to run on the GUI thread, in the order posted. Called from any thread. Jobs
// still queued when the event handling is destroyed must be dropped, not run (tie them to an
// object that dies with it).
using PostToGui = std::function<void(std::function<void()>)>;

// Colours of the status line, as 0x00BBGGRR.
constexpr uint32_t kStatusColourConnected = 0x80FF80;
constexpr uint32_t kStatusColourCallProgress = 0x32FFC8;

// The windows' side. Every call comes on the GUI thread.
class ViewerWindows {
public:
    virtual ~ViewerWindows() = default;

    // Main window.
    virtual void SetStatusText(const std::string& text, uint32_t colour) = 0;
    virtual void SetConnectButtonConnected(bool connected) = 0;
    virtual void StartTimer(int id, int periodMs) = 0;
    virtual void LeaveTray() = 0;
    virtual void DeleteStartupEntry() = 0;
    virtual void PlayNotifySound() = 0;  // asynchronous; without an audio device, silence
    virtual void HideBottomPanels() = 0;
    virtual void DestroySensorsDialog() = 0;
    virtual void DestroyPropertySheet() = 0;  // also forgets it
    virtual void RefreshToolTips() = 0;
    virtual bool MainWindowVisible() const = 0;

    // Camera windows (camera 0..5).
    virtual void ShowAlarmMark(int camera, int input) = 0;
    virtual void ClearAlarmMark(int camera) = 0;
    virtual void ShowMotionMark(int camera) = 0;
    virtual void ShowFrameProgress(int camera, int data, int maxdata) = 0;
    virtual void SetQualitySteps(int camera, int steps) = 0;
    // A new picture is held by the camera's hand-over (Latest()); draw it now.
    virtual void DrawCameraPicture(int camera, const HeldPicture& picture) = 0;

    // Sensors and relays.
    virtual void SetSensorIndicator(int input, bool alarm) = 0;
    virtual void SetRelayButton(int relay, bool on) = 0;
    virtual void NotifySensorsDialog() = 0;  // message 0x8014, when the dialog exists

    // Motion-detection panel: message 0x800E.
    virtual void PostMotionReport(uint32_t wParam, uint32_t lParam) = 0;

    // Snapshot window and image-memory panel. A progress of (0, 0) resets a bar.
    virtual bool SnapshotWindowVisible() const = 0;
    virtual void SetSnapshotProgress(int x, int maxx) = 0;
    virtual void SetImageMemoryProgress(int x, int maxx) = 0;
    virtual void SetSnapshotTexts(int camera, int comprSize, const std::string& time, const std::string& dateTime) = 0;
    virtual void CentreSnapshotWindow(int width, int height) = 0;  // on the full-screen client area
    virtual void RestoreSnapshotWindow() = 0;
    virtual void ShowSnapshotWindowOnTop() = 0;  // shows it if hidden, brings it to the top
    virtual void DrawSnapshotPicture(const HeldPicture& picture) = 0;
    virtual void RedrawThumbnail(int fileNum) = 0;
    virtual void InvalidateMemoryGauge() = 0;
};

// The control calls the handlers make. Called on the event's thread.
class EventControlCalls {
public:
    virtual ~EventControlCalls() = default;
    virtual int32_t RateConnect() = 0;                     // QX_GetRateConnect
    virtual void SnapshotPreviewAck(int32_t fileNum) = 0;  // QX_SnapshotPreviewAck, result unused
};

}  // namespace quorvex::viewer

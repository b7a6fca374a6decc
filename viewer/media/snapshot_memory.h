#pragma once
// The image-memory panel and the snapshot window without their widgets: the panel's commands
// (mode buttons, download and delete all, scrolling, a click on an entry) and the download
// sequence that shows each snapshot, has it saved and then deletes it from the unit.
//
// Every snapshot the unit took must reach the PC once and only then leave the unit. So the
// sequence deletes a snapshot after its picture arrived; one that does not come in time is
// asked for once more, and only after the second miss is it given up and deleted. A delete
// that fails in the middle of a sequence leaves the unit's numbering unknown, so the whole
// memory is cleared.
//
// GUI thread only. Everything outside (the control calls of the connection flow, the one
// snapshot timer, messages, the window) goes through SnapshotHost, so tests drive the logic
// with a recorder and a fake clock.
#include <cstdint>
#include <string>

#include "viewer/media/thumbnail_list.h"

namespace quorvex::viewer {

// Command ids of the panel's controls.
enum SnapshotCommand : int {
    kCmdDownloadMode = 405,
    kCmdDownloadAll = 406,
    kCmdDeleteMode = 407,
    kCmdDeleteAll = 408,
    kCmdScrollForward = 400,
    kCmdScrollBack = 3086,
    kCmdFirstEntry = 280,  // entry n is 280 + n
};

// Timer periods of the download sequence, in milliseconds.
constexpr int kSnapshotWaitMs = 4000;          // for a requested picture to arrive
constexpr int kSnapshotDeleteGuardMs = 11000;  // around a delete and after a given-up snapshot
constexpr int kSnapshotDisplayMs = 2000;       // the last picture stays on screen

enum class SnapshotMode { kDownload = 0, kDelete = 1 };

// The memory bar: its rectangle in the panel and its four lines, top to bottom (0x00BBGGRR).
struct MemoryBarGeometry {
    int left = 4, top = 12, right = 84, bottom = 19;
    int inset = 3;  // the lines start this far inside the rectangle
};
inline constexpr uint32_t kMemoryBarColours[4] = {0xFFFFFF, 0x0000EF, 0x0000EF, 0x000099};

// Label of a preview entry: before its picture, then by the size it was taken at.
const char* PreviewLabel(bool loaded, int32_t scaleLevel);

class SnapshotHost {
public:
    virtual ~SnapshotHost() = default;
    virtual bool Connected() = 0;     // streaming
    virtual bool CallbackMode() = 0;  // waiting for the unit's call: delete errors are silent
    // The main window's requests (the connection flow). A successful download request comes
    // back as SnapshotMemory::BeginDownload.
    virtual void RequestDownload(int number) = 0;
    virtual void RequestDownloadAll() = 0;
    virtual bool RequestDelete(int number) = 0;
    virtual bool RequestDeleteAll() = 0;
    virtual void ShowError(const char* text) = 0;  // caption "Error", exclamation icon
    virtual void DebugText(const char* text) = 0;
    // The snapshot window's one timer: (re)start with a period, or stop.
    virtual void StartSnapshotTimer(int ms) = 0;
    virtual void StopSnapshotTimer() = 0;
    virtual void HideSnapshotWindow() = 0;
    // In waiting mode with TOGGLE: a finished download resumes motion detection (timer 3088).
    virtual bool ResumeAfterDownload() = 0;
    virtual void StartResumeTimer() = 0;
    // A snapshot arrived and is on screen: keep it (the AVI archive when that option is set;
    // JPEG files are written by the control itself).
    virtual void ArchiveSnapshot(int camera, int scaleLevel) = 0;
    // The entries, the scroll position, the mode or the bar changed: redraw the panel.
    virtual void PanelChanged() = 0;
};

class SnapshotMemory {
public:
    SnapshotMemory(ThumbnailList& list, SnapshotHost& host);

    // ---- panel ----
    // How many entries the panel shows at once and how far one scroll step moves.
    void SetViewport(int visible, int step);
    int FirstVisible() const { return firstVisible_; }
    SnapshotMode Mode() const { return mode_; }
    // A command id of the panel; false when it is none of the panel's.
    bool OnCommand(int id);
    // A snapshot taken from the viewer, or n empty entries on connection.
    void AddEntry(int camera, int memPointer, int scaleLevel);
    void AddEmptyEntries(int n);
    // Removes entry id - 280 after a successful delete (the messages for a wrong id).
    void RemoveEntry(int id);
    void ClearEntries();

    // ---- download sequence ----
    // Timer 3087 in call-back mode: every entry is marked for saving, the marks are forced.
    void MarkAllForSaving();
    // The unit accepted a download request: downloading state for number.
    void BeginDownload(int number, bool all);
    // DecompressedFoto came (before its picture is drawn).
    void OnSnapshotEvent();
    // The snapshot window drew the arrived picture.
    void OnPictureArrived(int camera, int scaleLevel);
    // ProgressData: x of maxx of the snapshot on the way.
    void OnSnapshotProgress(int x, int maxx);
    void OnTimer();
    // The connection ended: no download, window hidden, list empty.
    void Reset();

    bool Downloading() const { return downloading_; }
    bool Running() const { return downloading_ || !idle_; }
    bool Idle() const { return idle_; }
    int Current() const { return current_; }
    ThumbnailList& List() { return list_; }

private:
    // Asks for the first pending entry; false when none is pending or the unit refused.
    bool RequestNext();
    bool ResumeMode();
    void EndSequence();
    void ScrollToShow(int n);
    void ClampScroll();

    ThumbnailList& list_;
    SnapshotHost& host_;
    int visible_ = 1;
    int step_ = 1;
    int firstVisible_ = 0;
    SnapshotMode mode_ = SnapshotMode::kDownload;
    bool downloading_ = false;
    bool idle_ = true;
    bool forced_ = false;  // marks forced on by the call-back download
    int current_ = 0;
    int lastProgress_ = -1;
};

}  // namespace quorvex::viewer

#include "viewer/media/snapshot_memory.h"

#include <algorithm>

namespace quorvex::viewer {

namespace {

constexpr const char* kTooMany = "Too many preview windows opened";
constexpr const char* kWrongId = "Can't delete preview window.Error id parameter";
constexpr const char* kNoneToDelete = "No preview windows to delete";
constexpr const char* kAllDeleted = "ERROR CANT DELETE IMAGE OCCURED, ALL IMAGES DELETED!!\n";

constexpr const char* kLevelLabels[] = {"Large", "Medium", "Small"};

}  // namespace

const char* PreviewLabel(bool loaded, int32_t scaleLevel) {
    if (!loaded) return "Loading...";
    return scaleLevel >= 0 && scaleLevel < 3 ? kLevelLabels[scaleLevel] : "";
}

SnapshotMemory::SnapshotMemory(ThumbnailList& list, SnapshotHost& host) : list_(list), host_(host) {}

// ---- panel ----

void SnapshotMemory::SetViewport(int visible, int step) {
    visible_ = std::max(1, visible);
    step_ = std::max(1, step);
    ClampScroll();
}

bool SnapshotMemory::OnCommand(int id) {
    const int count = list_.Count();
    switch (id) {
        case kCmdDownloadMode: mode_ = SnapshotMode::kDownload; break;
        case kCmdDeleteMode: mode_ = SnapshotMode::kDelete; break;
        case kCmdDownloadAll:
            if (!host_.Connected()) list_.SelectAll();
            else if (count > 0) host_.RequestDownloadAll();
            break;
        case kCmdDeleteAll:
            if (host_.Connected() && host_.RequestDeleteAll()) {
                // Nothing is left to download: a running sequence ends with the memory.
                if (Running()) {
                    host_.StopSnapshotTimer();
                    downloading_ = false;
                    idle_ = true;
                }
                ClearEntries();
            }
            break;
        case kCmdScrollForward:
            if (firstVisible_ + visible_ < count) firstVisible_ += step_;
            ClampScroll();
            break;
        case kCmdScrollBack:
            if (firstVisible_ > 0) firstVisible_ = std::max(0, firstVisible_ - step_);
            break;
        default: {
            const int n = id - kCmdFirstEntry;
            if (n < 0 || n >= kThumbnailSlots) return false;
            if (n >= count) return true;
            if (!host_.Connected()) {
                if (forced_) list_.SetSelected(n, true);
                else list_.ToggleSelected(n);
            } else if (mode_ == SnapshotMode::kDownload) {
                host_.RequestDownload(n);
            } else if (!downloading_ && host_.RequestDelete(n)) {
                // Not while a picture is awaited: the renumbering would move the entry the
                // sequence deletes after its arrival onto another snapshot.
                RemoveEntry(id);
            }
            break;
        }
    }
    host_.PanelChanged();
    return true;
}

void SnapshotMemory::AddEntry(int camera, int memPointer, int scaleLevel) {
    const int n = list_.Add(camera, memPointer, scaleLevel);
    if (n < 0) {
        host_.ShowError(kTooMany);
        return;
    }
    ScrollToShow(n);
    host_.PanelChanged();
}

void SnapshotMemory::AddEmptyEntries(int n) {
    list_.AddEmpty(n);
    host_.PanelChanged();
}

void SnapshotMemory::RemoveEntry(int id) {
    const bool quiet = host_.CallbackMode();
    if (list_.Count() == 0) {
        if (!quiet) host_.ShowError(kNoneToDelete);
        return;
    }
    if (!list_.Remove(id - kCmdFirstEntry)) {
        if (!quiet) host_.ShowError(kWrongId);
        return;
    }
    ClampScroll();
    host_.PanelChanged();
}

void SnapshotMemory::ClearEntries() {
    list_.Clear();
    firstVisible_ = 0;
    host_.PanelChanged();
}

void SnapshotMemory::ScrollToShow(int n) {
    if (n >= firstVisible_ + visible_) {
        while (n >= firstVisible_ + visible_) firstVisible_ += step_;
    }
}

void SnapshotMemory::ClampScroll() {
    // Never scrolled past the last entry: the last page stays full where it can.
    const int last = std::max(0, list_.Count() - 1);
    while (firstVisible_ > 0 && firstVisible_ > last) firstVisible_ = std::max(0, firstVisible_ - step_);
}

// ---- download sequence ----

void SnapshotMemory::MarkAllForSaving() {
    list_.SelectAll();
    forced_ = true;
    host_.PanelChanged();
}

void SnapshotMemory::BeginDownload(int number, bool all) {
    downloading_ = true;
    idle_ = false;
    current_ = number;
    lastProgress_ = -1;
    list_.CountRequest(number);
    if (all) list_.SelectAll();
    host_.StartSnapshotTimer(kSnapshotWaitMs);
    host_.PanelChanged();
}

void SnapshotMemory::OnSnapshotEvent() {
    const int count = list_.Count();
    if (downloading_ && count > 0 && list_.FirstPending() == count - 1) host_.StartSnapshotTimer(kSnapshotWaitMs);
}

bool SnapshotMemory::RequestNext() {
    const int next = list_.FirstPending();
    if (next < 0) return false;
    downloading_ = false;
    host_.RequestDownload(next);  // comes back as BeginDownload when the unit accepts it
    return downloading_;
}

void SnapshotMemory::OnSnapshotProgress(int x, int maxx) {
    // A large snapshot on a slow line takes longer than the wait: while its bytes keep coming
    // it is not missing, and a retry now would bring it twice.
    if (!downloading_ || maxx <= 0 || x == lastProgress_) return;
    lastProgress_ = x;
    host_.StartSnapshotTimer(kSnapshotWaitMs);
}

void SnapshotMemory::OnPictureArrived(int camera, int scaleLevel) {
    if (!downloading_) return;  // shown again, or no sequence: nothing to keep or delete
    // The second copy of a snapshot asked for twice may come after the next request: a
    // picture of another camera or size than the awaited entry is not that entry's, and
    // taking it for it would delete a snapshot that never arrived.
    SnapshotThumbnail awaited;
    if (list_.Read(current_, &awaited) && awaited.identified &&
        (awaited.camera != camera || awaited.scaleLevel != scaleLevel))
        return;
    host_.ArchiveSnapshot(camera, scaleLevel);
    downloading_ = false;
    host_.StartSnapshotTimer(kSnapshotDeleteGuardMs);
    if (host_.RequestDelete(current_)) RemoveEntry(kCmdFirstEntry + current_);
    // The snapshot is saved but stays on the unit; without this the sequence would ask for
    // the same entry again and again.
    else list_.Unmark(current_);
    // The next request keeps its own 4-second wait: a picture on a slow line takes longer
    // than the display time, and a second miss would delete a snapshot never received.
    if (!RequestNext()) {
        idle_ = true;
        host_.StartSnapshotTimer(kSnapshotDisplayMs);
    }
    host_.PanelChanged();
}

void SnapshotMemory::OnTimer() {
    host_.StopSnapshotTimer();
    if (!downloading_) {
        if (ResumeMode()) EndSequence();
        return;
    }
    if (list_.Marked(current_) < 2) {
        downloading_ = false;
        host_.RequestDownload(current_);   // the one retry
        if (!downloading_) EndSequence();  // refused: the entry stays for a later try
        return;
    }
    if (!host_.RequestDelete(current_)) {
        host_.DebugText(kAllDeleted);
        OnCommand(kCmdDeleteAll);
        EndSequence();
        return;
    }
    RemoveEntry(kCmdFirstEntry + current_);
    if (RequestNext()) host_.StartSnapshotTimer(kSnapshotDeleteGuardMs);
    else EndSequence();
    host_.PanelChanged();
}

bool SnapshotMemory::ResumeMode() { return forced_ && host_.ResumeAfterDownload(); }

void SnapshotMemory::EndSequence() {
    host_.StopSnapshotTimer();
    downloading_ = false;
    idle_ = true;
    host_.HideSnapshotWindow();
    if (ResumeMode()) {
        forced_ = false;
        host_.StartResumeTimer();
    }
    host_.PanelChanged();
}

void SnapshotMemory::Reset() {
    host_.StopSnapshotTimer();
    downloading_ = false;
    idle_ = true;
    forced_ = false;
    ClearEntries();
    host_.HideSnapshotWindow();
}

}  // namespace quorvex::viewer

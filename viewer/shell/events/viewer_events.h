#pragma once
// What the viewer does for each of the control's events: link states, status texts,
// progress, live pictures, snapshots, thumbnails, motion, sensor and relay reports, unit
// error reports.
//
// Threads (see viewer_windows.h for the rule): the handlers run on the thread the control
// fires from. They change the atomic flags of ViewerState directly and post everything else
// to the GUI thread, where the settings record (CCurentSet) and the windows live; the sensor
// report is evaluated there too, as it reads the sensor settings the dialogs change. The
// picture events wait for the GUI through a PictureHandOver (1000 ms live, 2000 ms snapshot)
// and never let a window read the control's buffer after they return. Thumbnails are copied
// on the decoder thread into the ThumbnailList, which locks itself.
//
// The decoder thread needs each camera's requested level and video standards without
// reading the settings record the GUI writes: SetCameraLevel keeps its copy current, and the
// connection flow calls CamerasChanged after it changes standards or levels itself.
#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

#include "viewer/media/curent_set.h"
#include "viewer/media/thumbnail_list.h"
#include "viewer/shell/events/control_event_sink.h"
#include "viewer/shell/events/picture_hand_over.h"
#include "viewer/shell/events/viewer_windows.h"
#include "viewer/shell/layout/scale_levels.h"
#include "viewer/shell/viewer_state.h"
#include "viewer/shell/viewer_timers.h"

namespace quorvex::viewer {

constexpr std::chrono::milliseconds kLivePictureTimeout{1000};
constexpr std::chrono::milliseconds kSnapshotPictureTimeout{2000};
// Picture buffers of the control: a camera's live picture and a snapshot.
constexpr size_t kLivePictureBytes = 360 * 288 * 3;
constexpr size_t kSnapshotPictureBytes = 1245184;

// Timers a link coming up starts (ids and periods in the main window's timer table).
constexpr int kTimerPostConnect = timers::kPostConnect;          // post-connect initialisation
constexpr int kTimerCallbackConnect = timers::kCallbackConnect;  // the same for a call-back link

// Quality steps a camera window offers at each scale level (none at 4 and 5).
constexpr std::array<int, kScaleLevelCount> kQualitySteps{1, 10, 6, 3, 0, 0};

class ViewerEvents final : public ControlEventHandler {
public:
    // Everything given must outlive this. Constructed on the GUI thread, before the sink is
    // given it; takes the picture geometry and the cameras' levels and standards from set.
    ViewerEvents(ViewerState& state, CCurentSet& set, ViewerWindows& windows, EventControlCalls& control,
                 ThumbnailList& thumbnails, PostToGui post);
    ~ViewerEvents() override;

    // ---- events (any thread) ----
    void ProgressData(int32_t x, int32_t maxx) override;
    void Status(const std::string& text, int32_t messcode) override;
    void StatusLine(int16_t func, int16_t state) override;
    void ProgressData2(int32_t camera, int32_t data, int32_t maxdata) override;
    void Decompressed(int32_t camera, const uint8_t* pFrame, int32_t comprSize) override;
    void CommandFromQX(int32_t command, int32_t cmdData, int32_t nDataBytes) override;
    void MotionEvent(int32_t camera, const uint8_t* cmdData, int32_t nDataBytes) override;
    void DecompressedFoto(int32_t camera, const uint8_t* pFrame, int32_t comprSize, int32_t scaleLevel,
                          const char* pTime, const char* pDateTime) override;
    void DecompressedPreview(int32_t camera, const uint8_t* pFrame, int32_t fileNum, int32_t origScaleLevel,
                             int32_t memEofPtr) override;

    // ---- GUI thread ----
    // A camera's new scale level: ignored for a camera outside 0..5, a level outside 0..5 or
    // an unchanged level; otherwise the camera's picture is forgotten, the level stored and
    // the camera window given the quality steps of that level.
    void SetCameraLevel(int camera, int level);
    // Takes over SCALE_LEVEL, PAL_NTSC_MASK and detectedStandard of every camera from the
    // settings record, for the picture events.
    void CamerasChanged();
    // The pictures a camera window and the snapshot window draw (Latest()).
    const PictureHandOver& LivePictures(int camera) const { return *live_[static_cast<size_t>(camera)]; }
    const PictureHandOver& SnapshotPictures() const { return *snapshot_; }

    // Any thread: from now on every event is ignored and a waiting picture event returns at
    // once. For shutdown, before the sink is detached.
    void Shutdown();

private:
    struct CameraCopy {
        std::atomic<int> level{0};             // SCALE_LEVEL
        std::atomic<int> standard{0};          // PAL_NTSC_MASK
        std::atomic<int> detectedStandard{0};  // from the camera search
    };

    void Post(std::function<void()> job);
    // GUI jobs.
    void ApplySensorReport(int32_t report);
    void DrawLive(int camera);
    void DrawSnapshot();

    ViewerState& state_;
    CCurentSet& set_;
    ViewerWindows& windows_;
    EventControlCalls& control_;
    ThumbnailList& thumbnails_;
    const PostToGui post_;
    std::atomic<bool> shutDown_{false};

    // Picture sizes, copied from the settings record's fixed tables.
    const layout::LevelSizes sizes_;

    std::array<CameraCopy, kCameraCount> cameras_{};
    std::array<std::unique_ptr<PictureHandOver>, kCameraCount> live_;
    std::unique_ptr<PictureHandOver> snapshot_;
    int lastSnapshotLevel_ = -1;  // decoder thread only

    // Frame progress: the latest values per camera and whether a job to show them is queued.
    std::array<std::atomic<uint64_t>, kCameraCount> progress_{};
    std::array<std::atomic<bool>, kCameraCount> progressQueued_{};
};

}  // namespace quorvex::viewer

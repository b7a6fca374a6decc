/*
 * Handles the control's events for the viewer. Each handler runs on the event's own thread,
 * updates the atomics in ViewerState and queues GUI work through Post, which drops jobs once
 * Shutdown has run. Pictures pass through one PictureHandOver per camera and one for the snapshot
 * window, so the decoder thread waits until the GUI has copied a frame or given it up.
 * CamerasChanged and SetCameraLevel mirror each camera's level and standards into the atomics in
 * cameras_. The picture handlers read those atomics rather than the settings record. Sensor and
 * relay reports are applied on the GUI thread.
 */
#include "viewer/shell/events/viewer_events.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "control/link/component/iqx30control.h"
#include "control/link/unit_errors.h"
#include "platform/debug/debug_output.h"

namespace quorvex::viewer {

namespace {

// Link states of StatusLine beyond the control's up and down: the dialler's modem and direct
// links.
constexpr int16_t kModemLink = 11;
constexpr int16_t kDirectLink = 13;

bool ValidCamera(int camera) { return camera >= 0 && camera < kCameraCount; }
bool ValidLevel(int level) { return level >= 0 && level < kScaleLevelCount; }

// A snapshot's time texts are read at most this long.
constexpr size_t kEventTextLimit = 255;

std::string TextAt(const char* text) {
    // Reads at most kEventTextLimit characters, so a text without a zero is still bounded. A null
    // pointer gives an empty text.
    return text != nullptr ? std::string(text, strnlen(text, kEventTextLimit)) : std::string();
}

uint64_t PackProgress(int32_t data, int32_t maxdata) {
    // Puts data in the high half and maxdata in the low half of one atomic word, so the GUI reads
    // both together. For example, 5 of 10 gives 0x000000050000000A.
    return (uint64_t{static_cast<uint32_t>(data)} << 32) | static_cast<uint32_t>(maxdata);
}

}  // namespace

ViewerEvents::ViewerEvents(ViewerState& state, CCurentSet& set, ViewerWindows& windows, EventControlCalls& control,
                           ThumbnailList& thumbnails, PostToGui post)
    : state_(state),
      set_(set),
      windows_(windows),
      control_(control),
      thumbnails_(thumbnails),
      post_(std::move(post)),
      sizes_(layout::LevelSizesOf(set)),
      snapshot_(std::make_unique<PictureHandOver>(kSnapshotPictureBytes)) {
    // Each camera window gets its own hand-over, sized for the largest live picture.
    for (auto& pictures : live_) pictures = std::make_unique<PictureHandOver>(kLivePictureBytes);
    // Fills the per-camera atomics from the settings before any event can read them.
    CamerasChanged();
}

ViewerEvents::~ViewerEvents() { Shutdown(); }

void ViewerEvents::Shutdown() {
    // The flag is set first, so handlers that start afterwards return without posting. Close then
    // releases any Deliver that is still waiting.
    shutDown_.store(true);
    for (auto& pictures : live_) pictures->Close();
    snapshot_->Close();
}

void ViewerEvents::Post(std::function<void()> job) {
    if (!shutDown_.load()) post_(std::move(job));
}

// ---- link ----

void ViewerEvents::Status(const std::string& text, int32_t messcode) {
    if (shutDown_.load()) return;
    // A disconnect status clears the pending flag. Other texts are shown only while the link is a
    // modem link.
    if (messcode == control::kStatusDisconnect) {
        state_.disconnectPending.store(0);
        Post([this] { windows_.SetConnectButtonConnected(false); });
    } else if (state_.modemConnection.load() != 0) {
        Post([this, text] { windows_.SetStatusText(text, kStatusColourCallProgress); });
    }
}

void ViewerEvents::StatusLine(int16_t func, int16_t linkState) {
    if (shutDown_.load() || func != control::kStatusLineConnection) return;
    switch (linkState) {
        case control::kConnectionUp: {
            state_.connecting.store(1);
            state_.disconnectPending.store(0);
            // The rate and the call-back mode are read on the event thread. The posted job uses
            // them as they were when the link came up.
            const int32_t rate = control_.RateConnect();
            state_.connectRate.store(rate);
            const bool callBack = state_.waitingMode.load() != 0;
            Post([this, rate, callBack] {
                windows_.SetConnectButtonConnected(true);
                char text[48];
                // The text is bounded to the 48-byte buffer.
                std::snprintf(text, sizeof text, "Connected %d bauds", static_cast<int>(rate));
                windows_.SetStatusText(text, kStatusColourConnected);
                windows_.DeleteStartupEntry();
                if (callBack) {
                    // On a call-back the window leaves the tray only when DOWNLOADONBK is zero.
                    if (set_.DOWNLOADONBK == 0) windows_.LeaveTray();
                    windows_.StartTimer(kTimerCallbackConnect, timers::PeriodOf(kTimerCallbackConnect));
                    if (set_.BEEP != 0) windows_.PlayNotifySound();
                } else {
                    windows_.StartTimer(kTimerPostConnect, timers::PeriodOf(kTimerPostConnect));
                }
            });
            break;
        }
        // Modem and direct links post nothing. They set modemConnection, which decides whether
        // Status texts are shown.
        case kModemLink:
            state_.modemConnection.store(1);
            state_.connecting.store(1);
            break;
        case kDirectLink:
            state_.modemConnection.store(0);
            state_.connecting.store(1);
            break;
        case control::kConnectionDown:
            // Clearing streaming also stops DecompressedPreview from acknowledging thumbnails.
            state_.streaming.store(0);
            state_.connecting.store(0);
            Post([this] {
                windows_.SetConnectButtonConnected(false);
                windows_.RefreshToolTips();
                windows_.HideBottomPanels();
                windows_.DestroySensorsDialog();
                windows_.DestroyPropertySheet();
            });
            break;
        default: break;
    }
}

// ---- progress ----

void ViewerEvents::ProgressData(int32_t x, int32_t maxx) {
    Post([this, x, maxx] {
        // Progress goes to the snapshot bar while the snapshot window is visible, and to the
        // image-memory bar otherwise. The other bar is zeroed.
        if (windows_.SnapshotWindowVisible()) {
            windows_.SetSnapshotProgress(x, maxx);
            windows_.SetImageMemoryProgress(0, 0);
        } else {
            windows_.SetSnapshotProgress(0, 0);
            windows_.SetImageMemoryProgress(x, maxx);
        }
    });
}

// A frame's progress comes with every chunk the reader takes from the line; a window that
// draws slower than that sees only the latest value, from one queued job at a time.
void ViewerEvents::ProgressData2(int32_t camera, int32_t data, int32_t maxdata) {
    if (!ValidCamera(camera) || shutDown_.load()) return;
    const auto c = static_cast<size_t>(camera);
    progress_[c].store(PackProgress(data, maxdata));
    // exchange returns the earlier flag, so only the first value since the last job ran posts one.
    // For example, three chunks that arrive before the GUI runs give one job, which shows the
    // third value.
    if (progressQueued_[c].exchange(true)) return;
    Post([this, camera, c] {
        // The flag is cleared before the value is read, so a value stored after this read posts a
        // new job.
        progressQueued_[c].store(false);
        const uint64_t latest = progress_[c].load();
        windows_.ShowFrameProgress(camera, static_cast<int32_t>(latest >> 32), static_cast<int32_t>(latest));
    });
}

// ---- pictures ----

void ViewerEvents::Decompressed(int32_t camera, const uint8_t* pFrame, int32_t) {
    if (!ValidCamera(camera) || shutDown_.load()) return;
    const CameraCopy& copy = cameras_[static_cast<size_t>(camera)];
    PictureTicket ticket;
    ticket.camera = camera;
    ticket.pFrame = pFrame;
    ticket.level = copy.level.load();
    ticket.standard = copy.standard.load();
    // A level the tables do not know gives no picture, not the nearest one's size.
    if (ValidLevel(ticket.level)) {
        const layout::ImageSize size = layout::ImageSizeOf(sizes_, ticket.level, ticket.standard);
        ticket.width = size.width;
        ticket.height = size.height;
    }
    // The draw request posts DrawLive, and Deliver waits up to kLivePictureTimeout for it to copy
    // the frame.
    live_[static_cast<size_t>(camera)]->Deliver(ticket, kLivePictureTimeout,
                                                [this, camera] { Post([this, camera] { DrawLive(camera); }); });
}

void ViewerEvents::DrawLive(int camera) {
    PictureHandOver& pictures = *live_[static_cast<size_t>(camera)];
    if (!pictures.Collect()) return;
    // Records the level of the picture actually drawn, which can differ from the level asked for.
    set_.displayedLevel[camera] = pictures.Latest().level;
    windows_.DrawCameraPicture(camera, pictures.Latest());
}

void ViewerEvents::DecompressedFoto(int32_t camera, const uint8_t* pFrame, int32_t comprSize, int32_t scaleLevel,
                                    const char* pTime, const char* pDateTime) {
    // Unlike the live path, an unknown level drops the whole event.
    if (!ValidCamera(camera) || !ValidLevel(scaleLevel) || shutDown_.load()) return;
    PictureTicket ticket;
    ticket.camera = camera;
    ticket.pFrame = pFrame;
    ticket.level = scaleLevel;
    // The snapshot uses the detected standard, while the live path uses the configured one.
    ticket.standard = cameras_[static_cast<size_t>(camera)].detectedStandard.load();
    const layout::ImageSize size = layout::ImageSizeOf(sizes_, scaleLevel, ticket.standard);
    ticket.width = size.width;
    ticket.height = size.height;
    // The window is recentred only when the level differs from the previous snapshot's.
    const bool newSize = scaleLevel != lastSnapshotLevel_;
    lastSnapshotLevel_ = scaleLevel;
    Post([this, camera, comprSize, time = TextAt(pTime), dateTime = TextAt(pDateTime), newSize,
          width = ticket.width + 10, height = ticket.height + 40] {
        windows_.SetSnapshotTexts(camera, comprSize, time, dateTime);
        if (newSize) windows_.CentreSnapshotWindow(width, height);
        if (windows_.MainWindowVisible()) windows_.RestoreSnapshotWindow();
    });
    // The texts job is posted before Deliver, and posted jobs run in order, so the texts are set
    // before the picture is drawn.
    snapshot_->Deliver(ticket, kSnapshotPictureTimeout, [this] { Post([this] { DrawSnapshot(); }); });
    // Posted after Deliver has returned, so the window comes to the top once the picture has been
    // copied or given up.
    Post([this] {
        windows_.SetImageMemoryProgress(0, 0);
        if (windows_.MainWindowVisible()) windows_.ShowSnapshotWindowOnTop();
    });
}

void ViewerEvents::DrawSnapshot() {
    if (snapshot_->Collect()) windows_.DrawSnapshotPicture(snapshot_->Latest());
}

void ViewerEvents::DecompressedPreview(int32_t camera, const uint8_t* pFrame, int32_t fileNum, int32_t origScaleLevel,
                                       int32_t memEofPtr) {
    if (shutDown_.load()) return;
    const ThumbnailList::PreviewStored stored =
        thumbnails_.StorePreview(fileNum, camera, pFrame, origScaleLevel, memEofPtr);
    // A rejected preview is neither redrawn nor acknowledged.
    if (!stored.accepted) return;
    Post([this, fileNum, sized = stored.sized] {
        if (sized) windows_.InvalidateMemoryGauge();
        windows_.RedrawThumbnail(fileNum);
    });
    // The unit sends the next thumbnail only when this one is acknowledged.
    if (state_.streaming.load() != 0) control_.SnapshotPreviewAck(fileNum);
}

// ---- unit reports ----

void ViewerEvents::MotionEvent(int32_t camera, const uint8_t* cmdData, int32_t nDataBytes) {
    if (shutDown_.load() || state_.motionMonitoring.load() == 0 || cmdData == nullptr) return;
    uint32_t motion = 0;
    std::memcpy(&motion, cmdData, sizeof motion);  // the cell is the control's, valid only now
    // Packs the byte count into the high 16 bits and the camera into the low 16. For example,
    // camera 2 with 4 bytes gives 0x00040002.
    const uint32_t lParam = (static_cast<uint32_t>(nDataBytes) << 16) | (static_cast<uint32_t>(camera) & 0xFFFF);
    const int marked = camera & 7;
    // A camera value with any bit above the low four marks camera camera & 7. For example, 0x13
    // marks camera 3.
    const bool mark = (camera & ~0xF) != 0 && ValidCamera(marked);
    Post([this, motion, lParam, mark, marked] {
        windows_.PostMotionReport(motion, lParam);
        if (mark) windows_.ShowMotionMark(marked);
    });
}

void ViewerEvents::CommandFromQX(int32_t command, int32_t cmdData, int32_t nDataBytes) {
    if (shutDown_.load()) return;
    // Only these two command shapes are handled, and every other command is ignored.
    if (command == 1 && nDataBytes == 2) {
        // The report is applied on the GUI thread, where the windows are touched.
        Post([this, cmdData] { ApplySensorReport(cmdData); });
    } else if (command == 3 && nDataBytes == 1) {
        debug::Output(std::string(link::UnitErrorText(cmdData)) + "\n");
    }
}

void ViewerEvents::ApplySensorReport(int32_t report) {
    const int inputs = report & 0xFF;
    // refreshSensorMarks forces a full redraw even when the inputs have not changed.
    if (inputs != state_.sensorInputs.load() || state_.refreshSensorMarks.load() != 0) {
        // An input is in alarm when it differs from its DEFSTATESENSORS bit. For example, defaults
        // 0x01 with inputs 0x03 give alarms 0x02, which is input 1.
        const int alarms = (set_.DEFSTATESENSORS ^ inputs) & 0xFF;
        state_.alarmMask.store(alarms);
        state_.sensorInputs.store(inputs);
        if (state_.refreshSensorMarks.load() != 0)
            for (int camera = 0; camera < kCameraCount; ++camera) windows_.ClearAlarmMark(camera);
        // An input in alarm marks its camera; a quiet input clears the mark only when no
        // earlier input of this report marked that camera.
        std::array<bool, kCameraCount> marked{};
        for (int input = 0; input < kSensorCount; ++input) {
            // CAMCHECK holds a 1-based camera, so 0 gives -1, which is skipped as invalid.
            const int camera = set_.CAMCHECK[input] - 1;
            if (((set_.ENABLESENSORS >> input) & 1) == 0 || !ValidCamera(camera)) continue;
            if ((alarms >> input) & 1) {
                windows_.ShowAlarmMark(camera, input);
                marked[static_cast<size_t>(camera)] = true;
            } else if (!marked[static_cast<size_t>(camera)]) {
                windows_.ClearAlarmMark(camera);
            }
        }
        for (int input = 0; input < kSensorCount; ++input) windows_.SetSensorIndicator(input, (alarms >> input) & 1);
        windows_.NotifySensorsDialog();
        state_.refreshSensorMarks.store(0);
    }
    // Relay states are in bits 8 to 15, and the buttons are redrawn only when they change.
    const int relays = (report >> 8) & 0xFF;
    if (relays != state_.relayStates.load()) {
        state_.relayStates.store(relays);
        for (int relay = 0; relay < kRelayCount; ++relay) windows_.SetRelayButton(relay, (relays >> relay) & 1);
    }
}

// ---- levels ----

void ViewerEvents::SetCameraLevel(int camera, int level) {
    // Asking for the current level returns early, so its picture is not forgotten.
    if (!ValidCamera(camera) || !ValidLevel(level) || set_.SCALE_LEVEL[camera] == level) return;
    // The held picture is forgotten before the level changes, so a picture at the old size is not
    // drawn again.
    live_[static_cast<size_t>(camera)]->Forget();
    set_.SCALE_LEVEL[camera] = level;
    // After this store, the next Decompressed sizes its ticket for the new level.
    cameras_[static_cast<size_t>(camera)].level.store(level);
    windows_.SetQualitySteps(camera, kQualitySteps[static_cast<size_t>(level)]);
}

void ViewerEvents::CamerasChanged() {
    for (int camera = 0; camera < kCameraCount; ++camera) {
        CameraCopy& copy = cameras_[static_cast<size_t>(camera)];
        copy.level.store(set_.SCALE_LEVEL[camera]);
        copy.standard.store(set_.PAL_NTSC_MASK[camera]);
        copy.detectedStandard.store(set_.detectedStandard[camera]);
    }
}

}  // namespace quorvex::viewer

/*
 * Runs the decoding thread, which takes busy frame slots from the FrameSource, decodes each field
 * with the WaveletDecoder and hands the result to the owner as a live, snapshot or preview
 * picture. ThreadBody loops while running_ is set and waits on the start-of-frame signal when no
 * slot is busy. DecodeSlot calls DecodeAndDeliver once, or twice for a full-size picture whose
 * second field shares the slot. Picture buffers and headers are kept per camera under the
 * recursive image lock. Standards, expected levels and save flags cross threads as atomics, and
 * folders, paths and the clock sit under settings_mutex_. StartThread and StopThread coordinate
 * through thread_mutex_, stop_cv_ and stopping_, so a stop made from an event handler never joins
 * its own thread.
 */
#include "control/decoder/decompressor.h"

#include <chrono>
#include <filesystem>
#include <new>
#include <system_error>

#include "control/decoder/picture_saver.h"
#include "control/link/frame_slots.h"
#include "platform/debug/debug_output.h"
#include "platform/ui/message_box.h"

namespace quorvex::decoder {
namespace {

// Length of one wait for the start-of-frame signal, and of the pause before retrying a link that
// has no slots; it bounds how long the thread takes to see running_ cleared while idle.
constexpr int kSofWaitMs = 200;
constexpr int kStopStepMs = 100;
// StopThread waits in these steps only to decide when to print its warning; after the last step it
// still joins.
constexpr int kStopSteps = 40;  // 4 s

// Every per-camera array here has kCameraCount entries, so each public accessor checks the index
// with this before touching them.
bool ValidCamera(int camera) { return camera >= 0 && camera < kCameraCount; }

void ErrorBox(const char* text, const char* caption, win::UINT extra = 0) {
    win::MessageBoxA(nullptr, text, caption, win::MB_OK | win::MB_ICONERROR | extra);
}

// The 16-bit length field taken as signed, in bytes.
int32_t CompressedBytes(uint16_t size_field) { return static_cast<int16_t>(size_field) * 2; }

}  // namespace

Decompressor::Decompressor(DecompressorEvents* events, FrameSource& source)
    : events_(events), source_(source), saver_(std::make_unique<PictureSaver>()) {
    // A missing decoder plane or save buffer only raises a system-modal box here; construction
    // goes on regardless, and HasPlanes lets the owner check afterwards.
    if (!decoder_.HasPlanes()) ErrorBox("Error", "NOT ENOUGH MEMORY FOR IMAGE", win::MB_SYSTEMMODAL);
    if (!saver_->HasBuffer()) ErrorBox("Error", "NOT ENOUGH MEMORY FOR IMAGE SAVE BUFFER", win::MB_SYSTEMMODAL);
    // Until SetExpectedScaleLevel is called, DeliverLive fires Decompressed only for live pictures
    // decoded at level 2; pictures at other levels are written but not announced.
    for (auto& level : expected_level_) level.store(2);  // the unit's size until one is set
}

// The thread is stopped and joined before any member is destroyed, so the thread body never runs
// against freed state.
Decompressor::~Decompressor() { StopThread(); }

// ---- thread ----

ThreadStart Decompressor::StartThread() {
    // From an event handler: the thread is this one; a stop waiting for it may hold the mutex.
    if (OnDecompressorThread()) return ThreadStart::kRunning;
    // thread_mutex_ serialises start against stop, so a start cannot slip in between a stop's wait
    // and its join.
    std::lock_guard<std::mutex> guard(thread_mutex_);
    if (thread_alive_.load()) return ThreadStart::kRunning;
    // A thread that ended by itself (blocked link, running cleared) is still joinable; assigning a
    // new std::thread over a joinable one calls std::terminate, so it is joined first.
    if (thread_.joinable()) thread_.join();  // a body that ended on its own
    // Set before the thread exists so that a concurrent StopThread already sees it alive and waits
    // for it; the failure path below clears it again.
    thread_alive_.store(true);
    try {
        thread_ = std::thread([this] { ThreadBody(); });
    } catch (const std::system_error&) {
        thread_alive_.store(false);
        return ThreadStart::kCannotStart;
    }
    return ThreadStart::kRunning;
}

void Decompressor::StopThread() {
    const bool from_handler = OnDecompressorThread();
    // Only an outside caller sets stopping_; StartDecoding checks it so that an event handler
    // cannot restart the thread while this call is waiting for it.
    if (!from_handler) stopping_.store(true);
    // Clearing running_ ends ThreadBody's loop and is also seen by DecodeField, which is given
    // &running_; the notify wakes a thread sleeping in the no-slots pause.
    running_.store(false);
    stop_cv_.notify_all();
    // Joining from the decompressor thread itself would wait forever, so a stop made from a
    // handler only clears the flag.
    if (from_handler) return;  // the thread ends after the handler returns
    std::lock_guard<std::mutex> guard(thread_mutex_);
    // No thread was started, or it has already been joined; stopping_ is cleared on every path out
    // of this function.
    if (!thread_.joinable()) {
        stopping_.store(false);
        return;
    }
    {
        std::unique_lock<std::mutex> lock(stop_mutex_);
        // The wait runs in up to 40 steps of 100 ms. ThreadBody clears thread_alive_ under
        // stop_mutex_, so the predicate cannot miss that change between its check and its sleep.
        for (int step = 0; step < kStopSteps && thread_alive_.load(); ++step) {
            stop_cv_.wait_for(lock, std::chrono::milliseconds(kStopStepMs), [this] { return !thread_alive_.load(); });
        }
    }
    if (thread_alive_.load()) {
        debug::Output("Decompressor thread did not end within 4 s; waiting for its event handler\n");
    }
    // The join is unconditional: a thread still inside an event handler is waited for, never
    // abandoned.
    thread_.join();
    stopping_.store(false);
}

void Decompressor::ThreadBody() {
    // Stored first so that OnDecompressorThread is true for every handler call this thread makes.
    decoder_thread_id_.store(std::this_thread::get_id());
    // The dropped-frames counter is reset only while the link is open.
    if (!source_.LinkBlocked()) source_.ResetFramesDropped();
    while (running_.load()) {
        // WithSlots keeps the port alive for the whole lambda, so the slot's words stay valid
        // through both fields that DecodeSlot may decode.
        const bool had_slots = source_.WithSlots([this](link::FrameSlots& slots) {
            // A blocked link is treated as having no busy slot, so nothing is decoded from it even
            // while slots remain.
            int k = source_.LinkBlocked() ? -1 : slots.FirstBusy();
            if (k < 0) {
                // After 200 ms without a start of frame this returns from the lambda, not from the
                // loop; the outer while then checks running_ again.
                if (!slots.SOFFound().WaitFor(kSofWaitMs)) return;
                k = source_.LinkBlocked() ? -1 : slots.FirstBusy();
                if (k < 0) return;
            }
            DecodeSlot(slots, k);
        });
        // false means the link is blocked or has no port. A blocked link ends the thread; a link
        // without a port is retried after a pause.
        if (!had_slots) {
            if (source_.LinkBlocked()) {
                running_.store(false);
                break;
            }
            // A link without frame slots: look again after the same wait.
            std::unique_lock<std::mutex> lock(stop_mutex_);
            // The predicate lets a StopThread's notify end this pause at once instead of after 200
            // ms.
            stop_cv_.wait_for(lock, std::chrono::milliseconds(kSofWaitMs), [this] { return !running_.load(); });
        }
    }
    if (!source_.LinkBlocked()) source_.SetVideoMode(false);
    // Cleared before thread_alive_, so once a stop has returned no thread id matches
    // OnDecompressorThread.
    decoder_thread_id_.store(std::thread::id());
    {
        std::lock_guard<std::mutex> lock(stop_mutex_);
        thread_alive_.store(false);
    }
    stop_cv_.notify_all();
}

void Decompressor::DecodeSlot(link::FrameSlots& slots, int slot) {
    // Both fields of a full-size picture are decoded from this one attachment of the slot's words.
    decoder_.AttachSlot(slots.Words(slot), slots.WordCount(slot));
    Delivery result = DecodeAndDeliver(slots, slot, 0);
    // A full-size picture: its second field follows in the same slot.
    if (result == Delivery::kSecondFieldFollows) result = DecodeAndDeliver(slots, slot, 1);
    // Only a memory failure is reported; stopped, damaged or unmatched fields end silently here.
    if (result == Delivery::kNoMemory) debug::Output("NotEnough memory caused decompress FAILED\n");
}

void Decompressor::SyncCameraStandards() {
    bool changed = false;
    // standards_ is written by the owner's thread, while decoder_standards_ is this thread's copy,
    // so the decoder hears only of changes. For example, camera 2 switching from code 0 to 1
    // updates entry 2 alone and requests one reconfiguration.
    for (int c = 0; c < kCameraCount; ++c) {
        const uint8_t code = standards_[c].load(std::memory_order_relaxed);
        if (code != decoder_standards_[c]) {
            decoder_standards_[c] = code;
            decoder_.SetCameraStandard(c, code);
            changed = true;
        }
    }
    if (changed) decoder_.RequestReconfigure();  // the layout's height may have changed
}

Decompressor::Delivery Decompressor::DecodeAndDeliver(link::FrameSlots& slots, int slot, int field_index) {
    SyncCameraStandards();
    // If running_ is cleared mid-field the outcome is kStopped, and that case leaves the slot
    // busy.
    const FieldResult result = decoder_.DecodeField(&running_);
    // Reconfiguration runs before the outcome is checked, so even a field that then fails leaves
    // its camera's buffers allocated and headers updated.
    if (result.reconfigured) Reconfigure(decoder_.frame().camera);
    switch (result.outcome) {
        case FieldOutcome::kDecoded: break;
        case FieldOutcome::kStopped: return Delivery::kDropped;  // the slot stays busy for the next start
        case FieldOutcome::kNoPlanes: ReleaseSlot(slots, slot); return Delivery::kNoMemory;
        case FieldOutcome::kSofFailed:
        case FieldOutcome::kDecodeError: ReleaseSlot(slots, slot); return Delivery::kDropped;
    }
    const FrameFields& f = decoder_.frame();
    // A second field must carry marker 1, the first field's camera, scale level 0 and a
    // stored-snapshot frame type. Otherwise it belongs to another picture, the half-written
    // picture is dropped and the slot is released.
    if (field_index == 1 && (f.marker != 1 || f.camera != first_field_camera_ || f.scale_level != 0 ||
                             f.frame_type == kFrameLive || f.frame_type == kFramePreview)) {
        debug::Output("Second field does not belong to the picture\n");
        ReleaseSlot(slots, slot);
        return Delivery::kDropped;
    }
    // Live frames go to the live buffer; every other frame type (stored snapshot or preview) goes
    // to the snapshot buffer.
    if (f.frame_type == kFrameLive) return DeliverLive(slots, slot);
    return DeliverSnapshot(slots, slot, field_index);
}

void Decompressor::Reconfigure(int camera) {
    // Handlers and SavePicture read the buffers and headers changed here, so the image lock is
    // held.
    std::lock_guard<std::recursive_mutex> lock(image_lock_);
    CameraPictures& pictures = cameras_[camera];
    if (!pictures.live) {
        // Each buffer is allocated once per camera and zero-filled. With nothrow a failure leaves
        // a null pointer, which DeliverLive and DeliverSnapshot turn into kNoMemory.
        pictures.live.reset(new (std::nothrow) uint8_t[kLivePictureBytes]());
        if (!pictures.live) ErrorBox("Can't allocate image memory for decompress !!!!", "Error");
    }
    if (!pictures.snapshot) {
        pictures.snapshot.reset(new (std::nothrow) uint8_t[kSnapshotPictureBytes]());
        if (!pictures.snapshot) ErrorBox("Can't allocate photo memory for decompress !!!!", "Error");
    }
    PictureHeader header;
    header.info = decoder_.picture_header();
    // Only the header matching the frame's type is replaced, so a camera's live and snapshot
    // headers can describe different layouts.
    if (decoder_.frame().frame_type == kFrameLive) {
        pictures.live_header = header;
    } else {
        pictures.snapshot_header = header;
    }
}

void Decompressor::ReleaseSlot(link::FrameSlots& slots, int slot) {
    // On a blocked link the slots are left untouched.
    if (!source_.LinkBlocked()) slots.ReleaseSlot(slot);
}

Decompressor::Delivery Decompressor::DeliverLive(link::FrameSlots& slots, int slot) {
    const FrameFields& f = decoder_.frame();
    const int camera = f.camera;
    // The decoder's current scale level, not the header's field, decides which layout was decoded
    // and is compared with the expected level.
    const int level = decoder_.current_scale_level();
    std::lock_guard<std::recursive_mutex> lock(image_lock_);
    ReleaseSlot(slots, slot);
    uint8_t* live = cameras_[camera].live.get();
    if (live == nullptr) return Delivery::kNoMemory;
    if (level == 0) {
        // A full frame does not fit the live picture; the unit sends live pictures at 1..5.
        debug::Output("Live picture at scale level 0 dropped\n");
        return Delivery::kDropped;
    }
    if (decoder_.WritePicture(live, kLivePictureBytes) != PictureStatus::kWritten) return Delivery::kDropped;
    // A picture of another level is written into the buffer but not announced. For example,
    // expected level 2 with an incoming level 3 updates the buffer and returns kDelivered without
    // a Decompressed call.
    if (expected_level_[camera].load() != level) {
        debug::Output("Incoming Scale level not expected!\n");
        return Delivery::kDelivered;
    }
    // Automatic saving runs before the event, inside the same lock, so the saved file matches what
    // the handler sees.
    if (live_save_[camera].load()) SavePicture(false, camera, kJpegQuality);
    // The 16-bit size field is read as signed and doubled; for example, 0x1000 reports 8192 bytes.
    if (events_ != nullptr) events_->Decompressed(camera, live, CompressedBytes(f.compressed_size));
    return Delivery::kDelivered;
}

Decompressor::Delivery Decompressor::DeliverSnapshot(link::FrameSlots& slots, int slot, int field_index) {
    const FrameFields& f = decoder_.frame();
    const int camera = f.camera;
    const int level = decoder_.current_scale_level();
    uint8_t* snapshot = cameras_[camera].snapshot.get();
    if (snapshot == nullptr) {
        ReleaseSlot(slots, slot);
        return Delivery::kNoMemory;
    }
    std::lock_guard<std::recursive_mutex> lock(image_lock_);
    // Levels 1..5 carry a whole picture in one field, written at once. A preview ends here with
    // its own event and no stamp or save.
    if (level != 0) {
        ReleaseSlot(slots, slot);
        if (decoder_.WritePicture(snapshot, kSnapshotPictureBytes) != PictureStatus::kWritten) {
            return Delivery::kDropped;
        }
        if (f.frame_type == kFramePreview) {
            if (events_ != nullptr) {
                events_->DecompressedPreview(camera, snapshot, f.file_number, f.preview_scale_level, f.memory_end);
            }
            return Delivery::kDelivered;
        }
        snapshot_stamp_ = f.time_stamp;
        // Only kFrameSnapshot2 frames are treated as stamped; SnapshotStampTime falls back to the
        // clock for any other type.
        snapshot_stamped_ = f.frame_type == kFrameSnapshot2;
    } else {
        if (field_index == 0) {
            // The time stamp travels in the first field's header only.
            first_field_camera_ = camera;
            snapshot_stamp_ = f.time_stamp;
            snapshot_stamped_ = f.frame_type == kFrameSnapshot2;
        }
        const PictureStatus status = decoder_.WriteField(field_index, snapshot, kSnapshotPictureBytes);
        if (field_index == 0) {
            // The slot stays busy, and DecodeSlot then decodes the second field from it.
            if (status == PictureStatus::kWritten) return Delivery::kSecondFieldFollows;
            ReleaseSlot(slots, slot);
            return Delivery::kDropped;
        }
        ReleaseSlot(slots, slot);
        if (status != PictureStatus::kWritten) return Delivery::kDropped;
    }
    // Both snapshot paths join here: stamp time, optional save, texts, then the event.
    snapshot_time_ = SnapshotStampTime();
    // snapshot_time_ is set before saving, so a snapshot file carries the picture's stamp rather
    // than the save time.
    if (snapshot_save_[camera].load()) SavePicture(true, camera, kJpegQuality);
    FormatTimeText(snapshot_time_, time_text_);
    FormatDateTimeText(snapshot_time_, date_time_text_);
    if (events_ != nullptr) {
        events_->DecompressedFoto(camera, snapshot, CompressedBytes(f.compressed_size), level, time_text_.data(),
                                  date_time_text_.data());
    }
    return Delivery::kDelivered;
}

StampTime Decompressor::SnapshotStampTime() const {
    StampTime t;
    // A stamp that fails conversion is treated like a missing one.
    if (snapshot_stamped_ && StampTimeFromBcd(snapshot_stamp_, &t)) return t;
    // Snapshots sent at capture carry no time stamp; a damaged one is not shown either.
    return Now();
}

// ---- hooks ----

void Decompressor::SetCameraStandard(int camera, uint8_t code) {
    if (ValidCamera(camera)) standards_[camera].store(code);
}

uint8_t Decompressor::CameraStandard(int camera) const {
    return ValidCamera(camera) ? standards_[camera].load() : 0;
}

void Decompressor::SetExpectedScaleLevel(int camera, int32_t level) {
    if (ValidCamera(camera)) expected_level_[camera].store(level);
}

int32_t Decompressor::ExpectedScaleLevel(int camera) const {
    // -1 marks an invalid camera and is never a level that DeliverLive compares equal to.
    return ValidCamera(camera) ? expected_level_[camera].load() : -1;
}

bool Decompressor::StartDecoding() {
    // A start from an event handler must not undo a stop that is waiting for this thread.
    if (OnDecompressorThread() && stopping_.load()) return true;
    // running_ must be set before the thread starts, or its loop would end immediately.
    running_.store(true);
    return StartThread() == ThreadStart::kRunning;
}

void Decompressor::StopDecoding() { StopThread(); }

// ---- JPEG saving ----

void Decompressor::QX_SaveJpg(int32_t camera, const char* path, int32_t info) {
    if (!ValidCamera(camera)) return;
    // A null path changes only the automatic flags; kSaveNow with a null path does nothing.
    if (path == nullptr) {
        if (info == kSaveEveryLive) live_save_[camera].store(false);
        if (info == kSaveEverySnapshot) snapshot_save_[camera].store(false);
        return;
    }
    std::error_code ec;
    // The error_code overload does not throw. An empty path skips creation but still replaces the
    // stored folder below, and the folder is stored whether or not creation succeeded.
    if (*path != '\0') std::filesystem::create_directories(path, ec);  // an existing folder is fine
    {
        std::lock_guard<std::mutex> guard(settings_mutex_);
        folders_[camera] = path;
    }
    switch (info) {
        // kSaveNow saves the live picture on the calling thread, taking the image lock.
        case kSaveNow: SavePicture(false, camera, kJpegQuality); break;
        case kSaveEveryLive: live_save_[camera].store(true); break;
        case kSaveEverySnapshot: snapshot_save_[camera].store(true); break;
        default: break;
    }
}

SaveResult Decompressor::SavePicture(bool snapshot, int camera, int quality) {
    if (!ValidCamera(camera)) return SaveResult::kNoPicture;
    // The lock is recursive, so a handler already running inside DeliverLive or DeliverSnapshot
    // can save without deadlock.
    std::lock_guard<std::recursive_mutex> lock(image_lock_);
    const CameraPictures& pictures = cameras_[camera];
    PictureToSave picture;
    const PictureHeader& header = snapshot ? pictures.snapshot_header : pictures.live_header;
    // A buffer that never received a picture has no size yet: nothing to save.
    picture.pixels = header.info.biWidth <= 0 ? nullptr : snapshot ? pictures.snapshot.get() : pictures.live.get();
    picture.width = header.info.biWidth;
    picture.height = header.info.biHeight;
    picture.camera = camera;
    const StampTime now = Now();
    // A snapshot file is stamped with the picture's time and a live one with the current time; the
    // saver receives now in both cases.
    picture.stamp = snapshot ? snapshot_time_ : now;
    std::string folder;
    {
        std::lock_guard<std::mutex> guard(settings_mutex_);
        folder = folders_[camera];
    }
    std::string path;
    const SaveResult saved = saver_->Save(picture, folder, now, quality, &path);
    // The stored path changes only when the saver produced one; otherwise the previous path stays.
    if (!path.empty()) {
        std::lock_guard<std::mutex> guard(settings_mutex_);
        paths_[camera] = path;
    }
    return saved;
}

bool Decompressor::LiveSaveFlag(int camera) const { return ValidCamera(camera) && live_save_[camera].load(); }

bool Decompressor::SnapshotSaveFlag(int camera) const {
    return ValidCamera(camera) && snapshot_save_[camera].load();
}

std::string Decompressor::JpegFolder(int camera) const {
    if (!ValidCamera(camera)) return {};
    std::lock_guard<std::mutex> guard(settings_mutex_);
    return folders_[camera];
}

std::string Decompressor::JpegFilePath(int camera) const {
    if (!ValidCamera(camera)) return {};
    std::lock_guard<std::mutex> guard(settings_mutex_);
    return paths_[camera];
}

void Decompressor::SetClock(std::function<StampTime()> clock) {
    std::lock_guard<std::mutex> guard(settings_mutex_);
    clock_ = std::move(clock);
}

StampTime Decompressor::Now() const {
    std::lock_guard<std::mutex> guard(settings_mutex_);
    // The clock runs with settings_mutex_ held, so a clock callback must not call members that
    // take that mutex.
    return clock_ ? clock_() : LocalStampTime();
}

// ---- pictures ----

const uint8_t* Decompressor::LivePicture(int camera) const {
    // These pointers stay null until the camera's first reconfiguration; the buffers are meant to
    // be read under ImageLock.
    return ValidCamera(camera) ? cameras_[camera].live.get() : nullptr;
}

const uint8_t* Decompressor::SnapshotPicture(int camera) const {
    return ValidCamera(camera) ? cameras_[camera].snapshot.get() : nullptr;
}

const PictureHeader* Decompressor::LiveHeader(int camera) const {
    return ValidCamera(camera) ? &cameras_[camera].live_header : nullptr;
}

const PictureHeader* Decompressor::SnapshotHeader(int camera) const {
    return ValidCamera(camera) ? &cameras_[camera].snapshot_header : nullptr;
}

}  // namespace quorvex::decoder

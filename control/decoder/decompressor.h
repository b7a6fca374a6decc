#pragma once
// The decompressor: its thread takes full frame slots in the order 0, 1, 2, decodes each field
// into the camera's live or snapshot picture and tells the owner (DecompressorEvents). It
// keeps what the unit commands need of it (link::DecoderHooks: camera standards, expected
// scale levels, thread start and stop with the stream) and saves pictures as JPEG files
// (QX_SaveJpg, SavePicture).
//
// Threads: the owner's thread calls the public members; the decompressor thread decodes and
// fires the events inside the image lock. The image lock is recursive, so an event handler may
// call QX_SaveJpg on the decompressor thread.
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "control/decoder/decompressor_events.h"
#include "control/decoder/frame_slot_source.h"
#include "control/decoder/jpeg_writer.h"
#include "control/decoder/picture_output.h"
#include "control/decoder/picture_texts.h"
#include "control/decoder/wavelet_decoder.h"
#include "control/link/commands/decoder_hooks.h"

namespace quorvex::decoder {

class PictureSaver;

constexpr size_t kLivePictureBytes = 360 * 288 * 3;   // 311,040
constexpr size_t kSnapshotPictureBytes = 1'245'184;   // 720 x 576 x 3, rounded up
constexpr int kJpegQuality = 80;

// QX_SaveJpg modes.
enum SaveJpgInfo : int32_t { kSaveNow = 0, kSaveEveryLive = 1, kSaveEverySnapshot = 2 };

enum class ThreadStart {
    kRunning,      // the thread runs already or was started
    kCannotStart,  // the system refused a new thread
};

class Decompressor final : public link::DecoderHooks {
public:
    // events may be null (nothing is fired); source must outlive this object.
    Decompressor(DecompressorEvents* events, FrameSource& source);
    ~Decompressor() override;  // stops the thread
    Decompressor(const Decompressor&) = delete;
    Decompressor& operator=(const Decompressor&) = delete;

    // ---- thread ----
    void SetRunning(bool running) { running_.store(running); }
    bool Running() const { return running_.load(); }
    ThreadStart StartThread();
    // running = 0, then waits for the thread to end. The thread checks running before every
    // band and every 200 ms, so it ends within a band's time unless an event handler holds it;
    // then the stop waits for the handler (after a debugger line at 4 s) rather than killing a
    // thread inside the image lock. On the decompressor thread itself it only clears running.
    void StopThread();
    bool ThreadAlive() const { return thread_alive_.load(); }
    // True on the decompressor thread (in a picture handler, say).
    bool OnDecompressorThread() const { return std::this_thread::get_id() == decoder_thread_id_.load(); }

    // ---- link::DecoderHooks (camera indexes outside 0..5 are ignored) ----
    void SetCameraStandard(int camera, uint8_t code) override;
    uint8_t CameraStandard(int camera) const override;
    void SetExpectedScaleLevel(int camera, int32_t level) override;
    int32_t ExpectedScaleLevel(int camera) const;
    bool StartDecoding() override;  // running = 1, StartThread
    void StopDecoding() override;   // StopThread

    // ---- JPEG saving ----
    // path given: create the folder and keep it for the camera, then 0 saves the live picture
    // now, 1 saves every live picture, 2 every snapshot. path null: 1 and 2 switch the
    // automatic saving off, 0 does nothing. A camera outside 0..5 is ignored.
    void QX_SaveJpg(int32_t camera, const char* path, int32_t info);
    // Saves the camera's snapshot or live picture into its folder. Takes the image lock.
    SaveResult SavePicture(bool snapshot, int camera, int quality = kJpegQuality);
    bool LiveSaveFlag(int camera) const;
    bool SnapshotSaveFlag(int camera) const;
    std::string JpegFolder(int camera) const;
    std::string JpegFilePath(int camera) const;  // the last file name built for the camera
    // Local time for stamps and file names (tests fix it); null restores the PC's clock.
    void SetClock(std::function<StampTime()> clock);

    // ---- pictures (read inside the image lock, or during an event) ----
    std::recursive_mutex& ImageLock() { return image_lock_; }
    const uint8_t* LivePicture(int camera) const;
    const uint8_t* SnapshotPicture(int camera) const;
    const PictureHeader* LiveHeader(int camera) const;
    const PictureHeader* SnapshotHeader(int camera) const;
    // Texts of the last delivered snapshot.
    const char* SnapshotTimeText() const { return time_text_.data(); }
    const char* SnapshotDateTimeText() const { return date_time_text_.data(); }
    bool HasPlanes() const { return decoder_.HasPlanes(); }

private:
    struct CameraPictures {
        PictureHeader live_header{};
        PictureHeader snapshot_header{};
        std::unique_ptr<uint8_t[]> live;
        std::unique_ptr<uint8_t[]> snapshot;
    };

    // What became of a decoded field.
    enum class Delivery {
        kDelivered,           // its picture was handed over (or kept when its size was not expected)
        kSecondFieldFollows,  // the first field of a full-size picture: the slot stays busy
        kDropped,             // not delivered (stopped, damaged, or not fitting)
        kNoMemory,            // the camera's picture buffer could not be allocated
    };

    void ThreadBody();
    // Decodes the field (or the two fields of a full-size picture) of one busy slot.
    void DecodeSlot(link::FrameSlots& slots, int slot);
    Delivery DecodeAndDeliver(link::FrameSlots& slots, int slot, int field_index);
    Delivery DeliverLive(link::FrameSlots& slots, int slot);
    Delivery DeliverSnapshot(link::FrameSlots& slots, int slot, int field_index);
    void Reconfigure(int camera);  // buffers and picture headers after the decoder's reconfiguration
    void ReleaseSlot(link::FrameSlots& slots, int slot);
    void SyncCameraStandards();
    StampTime SnapshotStampTime() const;
    StampTime Now() const;

    DecompressorEvents* events_;
    FrameSource& source_;
    WaveletDecoder decoder_;
    std::unique_ptr<PictureSaver> saver_;

    std::mutex thread_mutex_;  // StartThread and StopThread
    std::thread thread_;
    std::atomic<bool> running_{false};
    std::atomic<bool> thread_alive_{false};
    std::atomic<bool> stopping_{false};  // a StopThread is waiting for the thread
    std::atomic<std::thread::id> decoder_thread_id_{};
    std::mutex stop_mutex_;
    std::condition_variable stop_cv_;

    std::recursive_mutex image_lock_;
    std::array<CameraPictures, kCameraCount> cameras_;

    std::array<std::atomic<uint8_t>, kCameraCount> standards_{};
    std::array<uint8_t, kCameraCount> decoder_standards_{};  // as last handed to the decoder
    std::array<std::atomic<int32_t>, kCameraCount> expected_level_{};
    std::array<std::atomic<bool>, kCameraCount> live_save_{};
    std::array<std::atomic<bool>, kCameraCount> snapshot_save_{};

    mutable std::mutex settings_mutex_;  // folders, file paths, clock
    std::array<std::string, kCameraCount> folders_;
    std::array<std::string, kCameraCount> paths_;
    std::function<StampTime()> clock_;

    // Decompressor thread only, except snapshot_time_ (image lock).
    int first_field_camera_ = -1;
    std::array<uint8_t, 7> snapshot_stamp_{};  // a stored snapshot's, from its first field
    bool snapshot_stamped_ = false;
    StampTime snapshot_time_{};
    StampText time_text_{};
    StampText date_time_text_{};
};

}  // namespace quorvex::decoder

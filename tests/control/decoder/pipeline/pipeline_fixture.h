/*
 * A decompressor is run over frame slots that tests fill directly with Put, or through a
 * StreamDemux feeding the same slots. LocalFrameSource hands those slots to the decompressor
 * thread. RecordingEvents receives each delivery callback on that thread. It copies the picture at
 * once, using the size in the camera's header, and wakes tests blocked in WaitFor. Frame and
 * Encode build simulator frames from a scene rendered at kSceneSeconds, and MeanDifference
 * compares decoded output with that same scene.
 */
#pragma once
// A decompressor over frame slots that the test fills, with every event recorded.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "control/decoder/decompressor.h"
#include "control/decoder/frame_slot_source.h"
#include "control/link/frame_slots.h"
#include "control/link/stream_demux.h"
#include "tests/control/decoder/encoded_slot.h"
#include "tools/quorvex-sim/encoder/frame_encoder.h"
#include "tools/quorvex-sim/encoder/scene.h"

namespace quorvex::decoder {

// The -1 defaults mark fields that the event's kind does not fill in.
struct PictureEvent {
    enum Kind { kLive, kFoto, kPreview } kind = kLive;
    int32_t camera = -1;
    const uint8_t* frame = nullptr;
    int32_t size = 0;  // ComprSize (live, snapshot)
    int32_t scale_level = -1;
    std::string time, date_time;
    int32_t file_number = -1, original_level = -1, memory_end = -1;
    int width = 0, height = 0;     // of the camera's header during the event
    std::vector<uint8_t> pixels;   // copy of the picture (bottom-up, padded rows)
};

class RecordingEvents : public DecompressorEvents {
public:
    // Must be called before the first event, because Record reads the header through this pointer.
    void Attach(Decompressor* decompressor) { decompressor_ = decompressor; }
    // Runs on the decompressor thread after an event was recorded.
    std::function<void(const PictureEvent&)> after_event;

    void Decompressed(int32_t camera, const uint8_t* frame, int32_t size) override {
        PictureEvent e;
        e.kind = PictureEvent::kLive;
        e.camera = camera;
        e.frame = frame;
        e.size = size;
        // Live pictures are sized by the live header, while snapshots and previews use the
        // snapshot header.
        Record(std::move(e), decompressor_->LiveHeader(camera));
    }
    void DecompressedFoto(int32_t camera, const uint8_t* frame, int32_t size, int32_t level, const char* time,
                          const char* date_time) override {
        PictureEvent e;
        e.kind = PictureEvent::kFoto;
        e.camera = camera;
        e.frame = frame;
        e.size = size;
        e.scale_level = level;
        e.time = time;
        e.date_time = date_time;
        Record(std::move(e), decompressor_->SnapshotHeader(camera));
    }
    void DecompressedPreview(int32_t camera, const uint8_t* frame, int32_t file_number, int32_t original_level,
                             int32_t memory_end) override {
        PictureEvent e;
        e.kind = PictureEvent::kPreview;
        e.camera = camera;
        e.frame = frame;
        e.file_number = file_number;
        e.original_level = original_level;
        e.memory_end = memory_end;
        Record(std::move(e), decompressor_->SnapshotHeader(camera));
    }

    // Returns false on timeout. The predicate also catches events recorded before the wait began.
    bool WaitFor(size_t count, int timeout_ms = 5000) {
        std::unique_lock<std::mutex> lock(mutex_);
        return cv_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return events_.size() >= count; });
    }
    // Returns a copy taken under the lock, so tests can read it while the thread keeps appending.
    std::vector<PictureEvent> Events() {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }

private:
    // Runs on the decompressor thread and copies the pixels at once, since the next picture can
    // overwrite the buffer. For example, 90 × 61 copies RowPitch(90) × 61 = 16592 bytes. The lock
    // is released before notifying, and after_event runs last, outside the lock.
    void Record(PictureEvent e, const PictureHeader* header) {
        e.width = header->info.biWidth;
        e.height = header->info.biHeight;
        e.pixels.assign(e.frame, e.frame + static_cast<size_t>(RowPitch(e.width)) * e.height);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            events_.push_back(e);
        }
        cv_.notify_all();
        if (after_event) after_event(e);
    }

    Decompressor* decompressor_ = nullptr;
    std::mutex mutex_;
    std::condition_variable cv_;
    std::vector<PictureEvent> events_;
};

inline encoder::FrameParams Frame(int camera, int frame_type, int scale_level,
                                  encoder::Standard standard = encoder::Standard::k576) {
    encoder::FrameParams p;
    p.camera = camera;
    p.frame_type = frame_type;
    p.scale_level = scale_level;
    p.standard = standard;
    // Every frame gets quality 1000 unless a test overrides it.
    p.quality = 1000;
    return p;
}

// The scene time is shared by encoding and by the reference rendering, so both show the same
// picture.
constexpr double kSceneSeconds = 43200;

// Mean absolute difference per channel between a decoded bottom-up picture and the scene the
// frame was encoded from.
inline double MeanDifference(const std::vector<uint8_t>& picture, int width, int height,
                             const encoder::RgbPicture& scene) {
    // A size mismatch returns a huge value, so any threshold check fails.
    if (scene.width != width || scene.height != height) return 1e9;
    double sum = 0;
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = picture.data() + static_cast<size_t>(height - 1 - y) * RowPitch(width);
        for (int x = 0; x < width; ++x) {
            const uint8_t* s = scene.Pixel(x, y);
            // The decoded bytes are blue, green, red, while the scene pixel is red, green, blue,
            // hence the crossed indices.
            sum += std::abs(row[3 * x + 2] - s[0]) + std::abs(row[3 * x + 1] - s[1]) + std::abs(row[3 * x] - s[2]);
        }
    }
    // Divides by three channels per pixel to give the mean per channel.
    return sum / (3.0 * width * height);
}

class PipelineTest : public ::testing::Test {
protected:
    // Frames are encoded for 576-line cameras unless a test says otherwise.
    PipelineTest() {
        events.Attach(&decompressor);
        // Every camera is set to PAL so that frames encoded with the default standard decode at
        // the expected size.
        for (int c = 0; c < kCameraCount; ++c) decompressor.SetCameraStandard(c, kStandardPal);
    }
    ~PipelineTest() override { decompressor.StopThread(); }

    // Puts one frame's words into slot k and marks it busy.
    void Put(int k, const std::vector<uint32_t>& words) {
        // A fatal assertion here returns only from this helper, and the test body goes on.
        ASSERT_FALSE(slots.Busy(k));
        ASSERT_FALSE(words.empty());
        std::memcpy(slots.WritableBuffer(k), words.data(), words.size() * 4);
        // HandOver takes the length in 32-bit words and marks the slot busy for the decompressor
        // thread.
        slots.HandOver(k, static_cast<uint32_t>(words.size()));
    }
    // The encoded frame's line bytes and its slot words.
    std::vector<uint32_t> Encode(const encoder::FrameParams& p, std::vector<uint8_t>* line = nullptr) {
        // The raw line bytes are kept on request, so tests can compare their count with the
        // frame's length field.
        std::vector<uint8_t> bytes = encoder::EncodeSceneFrame(p, kSceneSeconds);
        if (line != nullptr) *line = bytes;
        return testing::SlotWords(bytes);
    }
    void Start() { ASSERT_TRUE(decompressor.StartDecoding()); }
    bool WaitAllFree(int timeout_ms = 5000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        // Polls every 2 ms until no slot is busy (FirstBusy < 0) or the timeout passes.
        while (slots.FirstBusy() >= 0) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    bool WaitThreadEnd(int timeout_ms = 5000) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (decompressor.ThreadAlive()) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }

    // Declaration order matters: demux and source refer to slots, and the decompressor refers to
    // events and source. The destructor stops the thread before any of them is destroyed.
    link::FrameSlots slots;
    link::StreamDemux demux{slots, nullptr, nullptr};
    LocalFrameSource source{slots, &demux};
    RecordingEvents events;
    Decompressor decompressor{&events, source};
};

}  // namespace quorvex::decoder

#pragma once
// The newest live picture of each camera, JPEG-encoded at most once however many clients read
// it. The decoder thread publishes a picture by copying it (no encoding on that thread); the
// first client that wants it encodes it (stamp and JPEG writer of the control's picture
// saving) while the others wait for that one encoding. A client that is slower than the unit
// gets the newest picture when it asks again and counts the ones it never saw as skipped:
// nothing is queued per client.
//
// Buffers are allocated once per camera. Every method is thread-safe; WaitNewer blocks.
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "control/decoder/picture_saver.h"
#include "control/decoder/picture_texts.h"

namespace quorvex::bridge {

constexpr int kCameraCount = 6;

struct EncodedPicture {
    uint64_t sequence = 0;  // per camera, from 1
    int width = 0;
    int height = 0;
    std::vector<uint8_t> jpeg;
    std::chrono::steady_clock::time_point arrived;  // when the decoder published it
};

struct PictureCounters {
    uint64_t pictures = 0;  // published
    uint64_t encodes = 0;   // JPEG encodings made
    uint64_t skipped = 0;   // pictures stream clients did not get because they were busy
    double fps = 0;         // over the last pictures, 0 when none came for a while
    int width = 0;
    int height = 0;
};

class PictureHub {
public:
    using Clock = std::chrono::steady_clock;

    explicit PictureHub(int quality);
    PictureHub(const PictureHub&) = delete;
    PictureHub& operator=(const PictureHub&) = delete;

    // camera 0..5; pixels: bottom-up rows of blue, green, red padded to 4 bytes, as the
    // decoder delivers them, at most 360 x 288. Pictures of other sizes are ignored.
    void Publish(int camera, const uint8_t* pixels, int width, int height, const decoder::StampTime& stamp);

    // The newest picture encoded; null when the camera has none yet.
    std::shared_ptr<const EncodedPicture> Latest(int camera);
    // The newest picture once its sequence is above `after`, encoded; null after timeout or
    // once the hub is closed.
    std::shared_ptr<const EncodedPicture> WaitNewer(int camera, uint64_t after, std::chrono::milliseconds timeout);

    void CountSkipped(int camera, uint64_t pictures);
    PictureCounters Counters(int camera) const;

    // Wakes every waiter; WaitNewer returns null from now on.
    void Close();

private:
    static constexpr size_t kRateWindow = 16;
    struct Camera {
        mutable std::mutex mutex;
        std::condition_variable changed;
        std::vector<uint8_t> raw;  // the newest picture as published
        int width = 0;
        int height = 0;
        decoder::StampTime stamp;
        uint64_t sequence = 0;
        Clock::time_point arrived;
        bool encoding = false;  // a client is encoding; saver belongs to it meanwhile
        std::shared_ptr<const EncodedPicture> encoded;
        uint64_t unencodable = 0;  // the sequence whose encoding failed
        decoder::PictureSaver saver;
        std::array<Clock::time_point, kRateWindow> arrivals{};
        uint64_t encodes = 0;
        uint64_t skipped = 0;
    };

    // With cam.mutex held through lock and a picture there.
    std::shared_ptr<const EncodedPicture> EncodedNewest(Camera& cam, int camera, uint64_t after,
                                                        std::unique_lock<std::mutex>& lock);

    const int quality_;
    std::atomic<bool> closed_{false};
    std::array<Camera, kCameraCount> cameras_;
};

}  // namespace quorvex::bridge

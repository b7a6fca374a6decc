/*
 * Keeps one slot per camera, each with its own mutex and condition variable. Publish copies the
 * decoder's pixels in and bumps the sequence, while Latest and WaitNewer hand clients a shared
 * EncodedPicture, encoding through EncodedNewest only when the cached one is older than the slot.
 * The encoding flag lets one client compress while others wait, and Close wakes every waiter for
 * shutdown.
 */
#include "tools/quorvex-bridge/picture_hub.h"

#include <algorithm>

#include "control/decoder/jpeg_writer.h"
#include "control/decoder/picture_output.h"

namespace quorvex::bridge {

namespace {
constexpr int kMaxWidth = 360;
constexpr int kMaxHeight = 288;
// A camera whose last picture is older than this shows 0 pictures per second.
constexpr auto kRateStale = std::chrono::seconds(5);
}  // namespace

PictureHub::PictureHub(int quality) : quality_(quality) {
    // Reserving the largest picture's bytes here is what lets Publish's assign never reallocate.
    for (Camera& cam : cameras_) cam.raw.reserve(size_t(decoder::RowPitch(kMaxWidth)) * kMaxHeight);
}

void PictureHub::Publish(int camera, const uint8_t* pixels, int width, int height, const decoder::StampTime& stamp) {
    if (camera < 0 || camera >= kCameraCount || pixels == nullptr) return;
    if (width <= 0 || height <= 0 || width > kMaxWidth || height > kMaxHeight) return;
    Camera& cam = cameras_[size_t(camera)];
    const size_t bytes = size_t(decoder::RowPitch(width)) * size_t(height);
    {
        std::lock_guard<std::mutex> lock(cam.mutex);
        cam.raw.assign(pixels, pixels + bytes);  // within the reserved capacity: no allocation
        cam.width = width;
        cam.height = height;
        cam.stamp = stamp;
        cam.arrived = Clock::now();
        // The arrival goes to ring slot sequence % 16 before the increment, so slot (sequence - 1)
        // % 16 holds the newest one.
        cam.arrivals[cam.sequence % kRateWindow] = cam.arrived;
        ++cam.sequence;
    }
    cam.changed.notify_all();
}

std::shared_ptr<const EncodedPicture> PictureHub::EncodedNewest(Camera& cam, int camera, uint64_t after,
                                                                std::unique_lock<std::mutex>& lock) {
    for (;;) {
        // A cached encoding of the current sequence is shared; otherwise, while another client
        // encodes, this one waits and checks again.
        if (cam.encoded && cam.encoded->sequence == cam.sequence) return cam.encoded;
        if (!cam.encoding) break;
        cam.changed.wait(lock);
        // Another client's picture is as good when it is new to this one.
        if (cam.encoded && cam.encoded->sequence > after) return cam.encoded;
        if (closed_) return nullptr;
    }
    // From here this client owns saver: metadata is copied and Prepare reads raw under the lock,
    // then the JPEG is compressed from the saver's canvas unlocked, so Publish can overwrite raw
    // meanwhile.
    cam.encoding = true;
    auto picture = std::make_shared<EncodedPicture>();
    picture->sequence = cam.sequence;
    picture->width = cam.width;
    picture->height = cam.height;
    picture->arrived = cam.arrived;
    decoder::PictureToSave source;
    source.pixels = cam.raw.data();
    source.width = cam.width;
    source.height = cam.height;
    source.camera = camera;
    source.stamp = cam.stamp;
    const bool prepared = cam.saver.Prepare(source) == decoder::SaveResult::kSaved;
    lock.unlock();  // the decoder may publish the next picture while this one is compressed
    const bool encoded =
        prepared && decoder::EncodeJpeg(cam.saver.Canvas(), picture->width, picture->height, cam.saver.Pitch(),
                                        quality_, &picture->jpeg);
    lock.lock();
    cam.encoding = false;
    if (encoded) {
        ++cam.encodes;
        // The sequence check keeps encoded from going back to an older picture.
        if (!cam.encoded || cam.encoded->sequence < picture->sequence) cam.encoded = picture;
    } else {
        // Recording the failed sequence makes Latest return the older encoding and WaitNewer wait
        // for the next picture instead of encoding this one again.
        cam.unencodable = picture->sequence;
    }
    cam.changed.notify_all();
    return encoded ? picture : nullptr;
}

std::shared_ptr<const EncodedPicture> PictureHub::Latest(int camera) {
    if (camera < 0 || camera >= kCameraCount) return nullptr;
    Camera& cam = cameras_[size_t(camera)];
    std::unique_lock<std::mutex> lock(cam.mutex);
    // With no picture yet this returns the null cached pointer; when the newest one failed it
    // returns the previous encoding, possibly null.
    if (cam.sequence == 0 || cam.sequence == cam.unencodable) return cam.encoded;
    return EncodedNewest(cam, camera, 0, lock);
}

std::shared_ptr<const EncodedPicture> PictureHub::WaitNewer(int camera, uint64_t after,
                                                            std::chrono::milliseconds timeout) {
    if (camera < 0 || camera >= kCameraCount) return nullptr;
    Camera& cam = cameras_[size_t(camera)];
    std::unique_lock<std::mutex> lock(cam.mutex);
    // A picture that could not be encoded is waited past, not tried again and again.
    if (!cam.changed.wait_for(lock, timeout,
                              [&] { return closed_ || (cam.sequence > after && cam.sequence != cam.unencodable); }))
        return nullptr;
    // The predicate is also true once closed_ is set, so it is checked again here; e.g. with after
    // 5 and sequence 6 unencodable, the wait lasts until sequence 7 arrives or the timeout ends.
    if (closed_) return nullptr;
    return EncodedNewest(cam, camera, after, lock);
}

void PictureHub::CountSkipped(int camera, uint64_t pictures) {
    if (camera < 0 || camera >= kCameraCount) return;
    Camera& cam = cameras_[size_t(camera)];
    std::lock_guard<std::mutex> lock(cam.mutex);
    cam.skipped += pictures;
}

PictureCounters PictureHub::Counters(int camera) const {
    PictureCounters out;
    if (camera < 0 || camera >= kCameraCount) return out;
    const Camera& cam = cameras_[size_t(camera)];
    std::lock_guard<std::mutex> lock(cam.mutex);
    out.pictures = cam.sequence;
    out.encodes = cam.encodes;
    out.skipped = cam.skipped;
    out.width = cam.width;
    out.height = cam.height;
    // fps spans up to the last 16 arrivals: with sequence 20, span is 16, the newest slot 3 and
    // the oldest slot 4, and 15 intervals over 3 s give 5 fps; fewer than two pictures, or none
    // for 5 s, leaves 0.
    const size_t span = size_t(std::min<uint64_t>(cam.sequence, kRateWindow));
    if (span >= 2 && Clock::now() - cam.arrived < kRateStale) {
        const Clock::time_point newest = cam.arrivals[(cam.sequence - 1) % kRateWindow];
        const Clock::time_point oldest = cam.arrivals[(cam.sequence - span) % kRateWindow];
        const double seconds = std::chrono::duration<double>(newest - oldest).count();
        if (seconds > 0) out.fps = double(span - 1) / seconds;
    }
    return out;
}

void PictureHub::Close() {
    closed_ = true;
    for (Camera& cam : cameras_) {
        // Taking the lock orders the flag before a waiter's next look at it.
        { std::lock_guard<std::mutex> lock(cam.mutex); }
        cam.changed.notify_all();
    }
}

}  // namespace quorvex::bridge

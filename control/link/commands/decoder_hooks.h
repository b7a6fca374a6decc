#pragma once
// What the unit commands need of the decompressor: the camera standard table the camera search
// writes, the expected scale level set with the image size, and starting and stopping its
// thread with the stream. Camera indexes handed to these hooks are always 0..5.
#include <array>
#include <cstddef>
#include <cstdint>

namespace quorvex::link {

constexpr int kCameras = 6;

// Video standard codes per camera.
constexpr uint8_t kStandardNone = 0;
constexpr uint8_t kStandard576 = 2;  // 576-line system
constexpr uint8_t kStandard486 = 4;  // 486-line system

class DecoderHooks {
public:
    virtual ~DecoderHooks() = default;
    virtual void SetCameraStandard(int camera, uint8_t code) = 0;
    virtual uint8_t CameraStandard(int camera) const = 0;
    // The scale level live pictures of the camera are expected at.
    virtual void SetExpectedScaleLevel(int camera, int32_t level) = 0;
    // The unit accepted the stream start: running on, thread started. False when the thread
    // cannot be started.
    virtual bool StartDecoding() = 0;
    // The unit accepted the stream stop: the thread is stopped (it leaves video mode as it ends).
    virtual void StopDecoding() = 0;
};

// Stand-in used while no decompressor is attached: keeps the tables, runs no thread.
class TableDecoderHooks : public DecoderHooks {
public:
    void SetCameraStandard(int camera, uint8_t code) override { standards_[Index(camera)] = code; }
    uint8_t CameraStandard(int camera) const override { return standards_[Index(camera)]; }
    void SetExpectedScaleLevel(int camera, int32_t level) override { levels_[Index(camera)] = level; }
    int32_t ExpectedScaleLevel(int camera) const { return levels_[Index(camera)]; }
    bool StartDecoding() override {
        decoding_ = true;
        return true;
    }
    void StopDecoding() override { decoding_ = false; }
    bool Decoding() const { return decoding_; }

private:
    static size_t Index(int camera) { return static_cast<size_t>(camera) % kCameras; }
    std::array<uint8_t, kCameras> standards_{};
    std::array<int32_t, kCameras> levels_{2, 2, 2, 2, 2, 2};
    bool decoding_ = false;
};

}  // namespace quorvex::link

#pragma once
// An event sink that looks at the pictures the control delivers while the event runs (their
// buffers are valid only then): how far the picture reaches into its buffer and which
// camera's scene it shows. Records the three picture events; thread-safe.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "control/link/component/iqx30control.h"
#include "platform/com/com.h"

namespace quorvex::control::testing {

constexpr size_t kLiveBufferBytes = 360 * 288 * 3;
constexpr size_t kSnapshotBufferBytes = 1'245'184;

// Picture geometry by scale level and video standard code (2 = 576 lines, 4 = 486 lines).
int PictureWidth(int level);
int PictureHeight(int level, int standard);
size_t RowPitch(int width);
size_t PictureBytes(int level, int standard);

// Bytes up to and including the last non-zero one. The simulated scenes have no black rows,
// so in a buffer that has only ever held pictures of one size this is the picture's size
// (less the top row's padding).
size_t UsedBytes(const uint8_t* buffer, size_t capacity);
// True when a buffer's used bytes fit a picture of that level and standard and no smaller.
bool FitsPicture(size_t used, int level, int standard);

// The camera (0..5) whose simulated scene the bottom-up BGR picture shows, by the colours of
// its sky, grass and camera badge; -1 when the picture is too small to tell.
int SceneCamera(const uint8_t* picture, int width, int height);

struct LiveRecord {
    int camera = -1;
    int32_t compressed = 0;
    size_t used = 0;
    int scene = -1;  // SceneCamera at the level the test expects, -1 when not judged
};

struct FotoRecord {
    int camera = -1;
    int32_t compressed = 0;
    int level = -1;
    std::string time, date_time;
    size_t used = 0;
    int scene = -1;
};

struct PreviewRecord {
    int camera = -1;
    int file_number = -1;
    int original_level = -1;
    int memory_end = -1;
    size_t used = 0;
};

class PictureSink final : public win::DispatchSink {
public:
    // Created with one reference; the last Release deletes it.
    PictureSink() : DispatchSink(DIID__IQX30ControlEvents, Lifetime::kDeleteAtZero) {}

    // What the test expects of each camera's live pictures (for the scene check); level -1
    // judges nothing. Set before the stream starts or from the test thread at any time.
    void Expect(int camera, int level, int standard);
    // Standard used to judge snapshots and previews of a camera.
    void SetStandard(int camera, int standard);

    std::vector<LiveRecord> Live() const;
    std::vector<FotoRecord> Fotos() const;
    std::vector<PreviewRecord> Previews() const;
    size_t LiveCount(int camera) const;
    // Waits until pred() holds, checked after every recorded event; false after timeout_ms.
    template <class Pred>
    bool WaitFor(Pred pred, int timeout_ms) const {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::milliseconds(timeout_ms), [&] { return pred(); });
    }
    // Unlocked views for WaitFor predicates.
    size_t FotoCountLocked() const { return fotos_.size(); }
    size_t PreviewCountLocked() const { return previews_.size(); }
    size_t LiveCountLocked(int camera) const;
    size_t LiveTotalLocked() const { return live_.size(); }

    win::HRESULT Invoke(win::DISPID member, win::REFIID riid, win::LCID lcid, win::WORD flags,
                        win::DISPPARAMS* params, win::VARIANT* result, win::EXCEPINFO*, win::UINT*) override;

private:
    ~PictureSink() override = default;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    int expected_level_[6] = {-1, -1, -1, -1, -1, -1};
    int standard_[6] = {2, 2, 2, 2, 2, 2};
    std::vector<LiveRecord> live_;
    std::vector<FotoRecord> fotos_;
    std::vector<PreviewRecord> previews_;
};

}  // namespace quorvex::control::testing

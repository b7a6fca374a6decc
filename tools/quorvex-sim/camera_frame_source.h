#pragma once
// Where the simulated unit's video frames come from. The unit decides which camera and kind of
// frame comes next and with which picture settings; a source turns that into the frame's bytes
// on the line. The synthetic source makes checkable pseudo-random frames (link tests rely on
// their hashes); the scene source encodes animated pictures (scene_frame_source.h).
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "tools/quorvex-sim/encoder/frame_encoder.h"
#include "tools/quorvex-sim/encoder/scene.h"
#include "tools/quorvex-sim/sim_random.h"

namespace quorvex::sim {

enum class FrameKind {
    Live,      // type 0 at the camera's scale level and quality
    Snapshot,  // an unrequested full-size two-part snapshot (type 2, level 0; --snapshots)
    Stored,    // a snapshot from the unit's memory (type 2 at its stored level and quality)
    Preview,   // the thumbnail of a stored snapshot (type 3)
};

// Video standard codes, as the camera search reports them.
constexpr uint8_t kNoCamera = 0;
constexpr uint8_t kPal = 2;
constexpr uint8_t kNtsc = 4;

// How a camera's pictures are made: what the per-camera commands set.
struct PictureSettings {
    uint8_t standard = kPal;
    int scale_level = 2;          // live: 1..5; stored snapshots: 0..2
    uint16_t quality = 500;
    int8_t brightness = 0;        // -128..127, 0 leaves the picture as it is
    int8_t contrast = 0;
    int8_t saturation = 0;
    std::array<uint8_t, 6> skip_mask{};  // as received: a set bit leaves its band out
    std::optional<encoder::CameraView> view;  // where a pan/tilt/zoom camera looks; none: fixed
};

struct FrameRequest {
    int camera = 0;         // 0 to 5
    uint32_t sequence = 0;  // counts every frame begun since the simulator started
    FrameKind kind = FrameKind::Live;
    double seconds = 0;     // the unit's time of day when the picture was taken
    PictureSettings picture;
    // Stored snapshots and previews.
    uint8_t file_number = 0;
    uint16_t memory_end = 0;
    encoder::TimeStamp time{};
};

struct SourceFrame {
    std::vector<uint8_t> bytes;       // start-of-frame delimiter through end-of-frame delimiter
    uint8_t type = 0;                 // header frame type
    std::vector<size_t> part_starts;  // offset of each part's start-of-frame delimiter
};

class FrameSource {
public:
    virtual ~FrameSource() = default;
    // Fills *out (reusing its storage); false when the source has no frame for the request.
    virtual bool Produce(const FrameRequest& request, SourceFrame* out) = 0;
};

// Frames in the layout of sim_frame_format.h with part sizes drawn from [min_bytes, max_bytes]:
// live frames type 0, snapshots (unrequested and stored) two-part type 2, previews type 3.
class SyntheticFrameSource final : public FrameSource {
public:
    SyntheticFrameSource(size_t min_bytes, size_t max_bytes, uint64_t seed);
    bool Produce(const FrameRequest& request, SourceFrame* out) override;

private:
    size_t min_bytes_;
    size_t max_bytes_;
    Random random_;
};

}  // namespace quorvex::sim

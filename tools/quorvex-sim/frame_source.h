#pragma once
// Where the simulated unit's video frames come from. The stream composer decides which camera
// and kind of frame comes next; a source turns that into the frame's bytes on the line. The
// synthetic source below makes checkable pseudo-random frames; a picture encoder is another.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/quorvex-sim/sim_random.h"

namespace quorvex::sim {

enum class FrameKind { Live, Snapshot };

struct FrameRequest {
    int camera = 0;         // 0 to 5
    uint32_t sequence = 0;  // counts every frame begun since the simulator started
    FrameKind kind = FrameKind::Live;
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

// Frames in the layout of sim_frame_format.h with part sizes drawn from [min_bytes, max_bytes].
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

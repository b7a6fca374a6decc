#pragma once
// Real pictures: each camera's animated scene at the unit's time of day, adjusted by the
// camera's brightness, contrast and saturation, encoded by the unit's wavelet encoder at the
// requested scale level, quality and block-skip mask.
#include <memory>

#include "tools/quorvex-sim/camera_frame_source.h"
#include "tools/quorvex-sim/encoder/frame_encoder.h"

namespace quorvex::sim {

// Qualities the unit uses where no command sets one.
constexpr uint16_t kUnrequestedSnapshotQuality = 2000;
constexpr uint16_t kPreviewQuality = 1000;

// The encoder's parameters for a request; false when the request cannot be encoded (no
// camera, a scale level its frame type does not allow).
bool FrameParamsFor(const FrameRequest& request, encoder::FrameParams* params);

// The frame source the options ask for: scenes, or synthetic frames with --synthetic.
struct SimOptions;
std::unique_ptr<FrameSource> MakeFrameSource(const SimOptions& options);

class SceneFrameSource final : public FrameSource {
public:
    bool Produce(const FrameRequest& request, SourceFrame* out) override;

private:
    encoder::FrameEncoder encoder_;
};

}  // namespace quorvex::sim

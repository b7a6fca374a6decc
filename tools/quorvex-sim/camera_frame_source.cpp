/*
 * Turns a frame request into synthetic frame bytes. The request kind selects the header type, part
 * sizes are drawn from the seeded generator, and BuildSimFrame lays out the bytes. Each call draws
 * one size, or two for a type 2 frame, so the order of requests decides which sizes later frames
 * get.
 */
#include "tools/quorvex-sim/camera_frame_source.h"

#include <algorithm>

#include "tools/quorvex-sim/sim_frame_format.h"

namespace quorvex::sim {

// min is clamped into the format's part-size limits first, and max is then clamped to at least
// that min. A max given below min therefore yields fixed-size parts.
SyntheticFrameSource::SyntheticFrameSource(size_t min_bytes, size_t max_bytes, uint64_t seed)
    : min_bytes_(std::clamp(min_bytes, kSimMinPartBytes, kSimMaxPartBytes)),
      max_bytes_(std::clamp(max_bytes, min_bytes_, kSimMaxPartBytes)),
      random_(seed) {}

bool SyntheticFrameSource::Produce(const FrameRequest& request, SourceFrame* out) {
    SimFrameShape shape;
    shape.camera = request.camera;
    shape.sequence = request.sequence;
    switch (request.kind) {
        case FrameKind::Live: shape.type = 0; break;
        case FrameKind::Snapshot:
        case FrameKind::Stored: shape.type = 2; break;
        case FrameKind::Preview: shape.type = 3; break;
    }
    shape.bytes = random_.Between(uint32_t(min_bytes_), uint32_t(max_bytes_));
    // This second draw happens only for type 2, so snapshots shift the sizes of every later frame.
    if (shape.type == 2) shape.second_part_bytes = random_.Between(uint32_t(min_bytes_), uint32_t(max_bytes_));
    BuildSimFrame(shape, &out->bytes);
    out->type = shape.type;
    out->part_starts.assign(1, 0);
    if (shape.type == 2) {
        // The first part's length field gives where the second begins.
        const uint8_t* p = out->bytes.data();
        // Bytes 14 and 15, high byte first, count two-byte units. For example, 0x01 0x00 gives 256
        // × 2 = 512.
        out->part_starts.push_back(((size_t(p[14]) << 8) | p[15]) * 2);
    }
    return true;
}

}  // namespace quorvex::sim

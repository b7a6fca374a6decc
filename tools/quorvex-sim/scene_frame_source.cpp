/*
 * Turns frame requests into encoded pictures. FrameParamsFor maps the picture settings and frame
 * kind to encoder parameters, refusing standards other than PAL and NTSC and any parameters
 * CheckParams rejects. Produce renders the scene for those parameters at the request's seconds and
 * camera view, adjusts brightness, contrast and saturation, encodes the picture, and records where
 * each part begins. MakeFrameSource picks the synthetic source or this one.
 */
#include "tools/quorvex-sim/scene_frame_source.h"

#include "tools/quorvex-sim/encoder/scene.h"
#include "tools/quorvex-sim/picture_adjust.h"
#include "tools/quorvex-sim/sim_options.h"

namespace quorvex::sim {

bool FrameParamsFor(const FrameRequest& request, encoder::FrameParams* p) {
    const PictureSettings& s = request.picture;
    if (s.standard != kPal && s.standard != kNtsc) return false;
    *p = encoder::FrameParams{};
    p->camera = request.camera;
    // NTSC maps to k486; PAL maps to k576.
    p->standard = s.standard == kNtsc ? encoder::Standard::k486 : encoder::Standard::k576;
    switch (request.kind) {
        case FrameKind::Live:
            p->frame_type = encoder::kLive;
            p->scale_level = s.scale_level;
            p->quality = s.quality;
            p->skip_mask = s.skip_mask;
            break;
        case FrameKind::Snapshot:
            // A snapshot is always full size at a fixed quality, and its skip mask keeps the
            // default value.
            p->frame_type = encoder::kStoredSnapshot;
            p->scale_level = 0;
            p->quality = kUnrequestedSnapshotQuality;
            break;
        case FrameKind::Stored:
        case FrameKind::Preview:
            // Stored frames and previews share file number, memory end and time; they differ only
            // in type and quality.
            p->frame_type = request.kind == FrameKind::Stored ? encoder::kStoredSnapshot : encoder::kPreview;
            p->scale_level = s.scale_level;
            p->quality = request.kind == FrameKind::Stored ? s.quality : kPreviewQuality;
            p->file_number = request.file_number;
            p->memory_end_pointer = request.memory_end;
            p->time = request.time;
            break;
    }
    // A quality of 0 is raised to 1.
    if (p->quality < 1) p->quality = 1;
    return encoder::CheckParams(*p) == encoder::EncodeStatus::kOk;
}

std::unique_ptr<FrameSource> MakeFrameSource(const SimOptions& o) {
    if (o.synthetic) return std::make_unique<SyntheticFrameSource>(o.frame_min, o.frame_max, o.seed);
    return std::make_unique<SceneFrameSource>();
}

bool SceneFrameSource::Produce(const FrameRequest& request, SourceFrame* out) {
    encoder::FrameParams params;
    if (!FrameParamsFor(request, &params)) return false;
    encoder::RgbPicture picture = encoder::RenderSceneFor(params, request.seconds, request.picture.view);
    AdjustPicture(picture, request.picture.brightness, request.picture.contrast, request.picture.saturation);
    if (encoder_.Encode(picture, params, out->bytes) != encoder::EncodeStatus::kOk) return false;
    out->type = uint8_t(params.frame_type);
    // Every frame has a part starting at 0. The length field counts 2-byte units, so a field of
    // 0x0120 (288) puts the second part at byte 576.
    out->part_starts.assign(1, 0);
    // A full-size stored snapshot is two fields, each opened by its own start of frame; the
    // first one's length field counts that part alone.
    if (params.frame_type == encoder::kStoredSnapshot && params.scale_level == 0 && out->bytes.size() >= 16)
        out->part_starts.push_back(((size_t(out->bytes[14]) << 8) | out->bytes[15]) * 2);
    return true;
}

}  // namespace quorvex::sim

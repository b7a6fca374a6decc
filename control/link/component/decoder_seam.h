#pragma once
// The control's decoder: the decompressor thread over the link's frame slots, the tables the
// unit commands need, JPEG saving, and the picture events.
#include "control/decoder/decompressor.h"
#include "control/decoder/frame_slot_source.h"
#include "control/link/commands/decoder_hooks.h"
#include "control/link/component/picture_events.h"
#include "control/link/unit_link.h"
#include "platform/com/com_types.h"

namespace quorvex::control {

class DecoderSeam {
public:
    // link must outlive this object (the control declares it first).
    DecoderSeam(PictureEvents& events, link::UnitLink& link) : source_(link), decompressor_(&events, source_) {}

    link::DecoderHooks& Hooks() { return decompressor_; }
    bool OnDecompressorThread() const { return decompressor_.OnDecompressorThread(); }
    // camera is 0..5 (checked by the caller); path may be null.
    win::HRESULT SaveJpg(int camera, const char* path, int32_t mode);

private:
    decoder::UnitLinkFrameSource source_;
    decoder::Decompressor decompressor_;
};

}  // namespace quorvex::control

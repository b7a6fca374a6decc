#pragma once
// The control's decoder: the tables and thread control the unit commands need, JPEG saving,
// and the picture events. Until the decompressor is attached it keeps the tables, runs no
// thread and saves nothing (QX_SaveJpg answers E_NOTIMPL).
#include <cstddef>  // decoder_hooks.h uses size_t

#include "control/link/commands/decoder_hooks.h"
#include "control/link/control/picture_events.h"
#include "platform/com/com_types.h"

namespace quorvex::control {

class DecoderSeam {
public:
    explicit DecoderSeam(PictureEvents& events) : events_(events) {}

    link::DecoderHooks& Hooks() { return tables_; }
    // camera is 0..5 (checked by the caller); path may be null.
    win::HRESULT SaveJpg(int camera, const char* path, int32_t mode);

private:
    [[maybe_unused]] PictureEvents& events_;
    link::TableDecoderHooks tables_;
};

}  // namespace quorvex::control

#pragma once
// Where the decompressor delivers its pictures: the control turns each call into its event.
// Buffers belong to the decompressor and are valid during the call only.
#include "control/decoder/decompressor_events.h"

namespace quorvex::control {

using PictureEvents = decoder::DecompressorEvents;

}  // namespace quorvex::control

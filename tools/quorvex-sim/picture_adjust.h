#pragma once
// A camera's brightness, contrast and saturation applied to its picture before encoding, as
// the unit's video decoder would apply them to the signal. Values are signed bytes; 0 leaves
// the picture unchanged.
#include <cstdint>

#include "tools/quorvex-sim/encoder/rgb_picture.h"

namespace quorvex::sim {

// brightness adds up to +-128 levels; contrast scales around mid-grey and saturation around
// each pixel's luma by 1 + value / 128 (so -128 gives flat grey or no colour, 127 about double).
void AdjustPicture(encoder::RgbPicture& picture, int8_t brightness, int8_t contrast, int8_t saturation);

}  // namespace quorvex::sim

#pragma once
// The multi-level forward wavelet transform of one field, in place on its three planes: the
// exact reverse of the decoder's stage order, so that each band ends up in the rectangle the
// band layout gives it.
#include "tools/quorvex-sim/encoder/band_layout.h"
#include "tools/quorvex-sim/encoder/colour_space.h"

namespace quorvex::encoder {

// Runs the stages from the layout's scale level up to level 4 (none at scale level 5).
// The planes must be PlaneWidth x PlaneHeight of the layout.
void ForwardTransform(const BandLayout& layout, YccPlanes& planes);

}  // namespace quorvex::encoder

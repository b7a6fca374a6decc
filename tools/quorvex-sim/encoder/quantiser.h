#pragma once
// Bin widths from a quality value, and uniform quantisation of a band.
//
// A quality value (the unit's 16-bit camera or snapshot quality, 50..3000 for live video and
// 1000..5000 for snapshots; higher is better) sets a base step of 64 / sqrt(quality): 9.1 at
// 50, 2.0 at 1000, 1.17 at 3000, 0.25 at 65535. Each band's bin width is that step times a
// weight that grows towards the fine levels (the eye forgives their errors most) and by half
// again for the colour-difference bands. Bin widths travel as 8.8 fixed point, so they are
// kept within 1/256 .. 255.996.
#include <cstdint>
#include <vector>

#include "tools/quorvex-sim/encoder/band_layout.h"

namespace quorvex::encoder {

// Weight of a band relative to the base step.
double BandWeight(int band);
// The 8.8 fixed-point bin width of a band; coarsen >= 1 widens every band (rate control).
uint16_t BinWidthCode(int band, int quality, double coarsen = 1.0);

// Quantises the band's rectangle of a plane, row by row, rounding to the nearest bin centre
// and holding each value within +-32767. Returns true when any coefficient is not zero.
bool QuantiseBand(const float* plane, int stride, const BandRect& rect, uint16_t bin_width_code,
                  std::vector<int32_t>& out);

}  // namespace quorvex::encoder

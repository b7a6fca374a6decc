#pragma once
// RGB to the codec's luma and colour-difference planes, the inverse of the decoder's
// conversion (R = Y' + 1.596 Cr, G = Y' - 0.391 Cb - 0.813 Cr, B = Y' + 2 Cb,
// Y' = (Y + 114) * 0.883 * 1.164). Chroma is shared by each pair of pixels of a row.
#include <vector>

#include "tools/quorvex-sim/encoder/rgb_picture.h"

namespace quorvex::encoder {

struct YccPlanes {
    int width = 0;         // luma samples per row
    int chroma_width = 0;  // (width + 1) / 2
    int height = 0;
    std::vector<float> y, cb, cr;

    float* Plane(int component) { return component == 0 ? y.data() : component == 1 ? cb.data() : cr.data(); }
    const float* Plane(int component) const {
        return component == 0 ? y.data() : component == 1 ? cb.data() : cr.data();
    }
    int Stride(int component) const { return component == 0 ? width : chroma_width; }
    void Resize(int w, int h);
};

// Converts rows first_row, first_row + row_step, ... of the picture (height rows in all) into
// planes. row_step 2 picks one field of an interlaced frame.
void ConvertToYcc(const RgbPicture& picture, int first_row, int row_step, int height, YccPlanes& out);

}  // namespace quorvex::encoder

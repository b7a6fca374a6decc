#pragma once
// The straightforward scalar inverse transform and colour conversion, kept as the reference
// the decoder's vectorised loops must match bit for bit: lines interleaved into a work line
// and extended by reflection, each output sample summed from its neighbours, each pixel
// converted on its own.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "control/decoder/band_geometry.h"
#include "control/decoder/reconstruction.h"

namespace quorvex::decoder::reference {

inline int Reflect(int i, int n) {
    if (n == 1) return 0;
    const int period = 2 * (n - 1);
    i %= period;
    if (i < 0) i += period;
    return i < n ? i : period - i;
}

inline float EvenTap(const float* x) {
    return kE0 * x[0] + kE1 * (x[-1] + x[1]) + kE2 * (x[-2] + x[2]) + kE3 * (x[-3] + x[3]);
}
inline float OddTap(const float* x) {
    return kO0 * x[0] + kO1 * (x[-1] + x[1]) + kO2 * (x[-2] + x[2]) + kO3 * (x[-3] + x[3]) +
           kO4 * (x[-4] + x[4]);
}

inline void SynthesiseLine(float* line, int n, ptrdiff_t stride) {
    if (n <= 0) return;
    const int low = (n + 1) / 2;
    std::vector<float> extended(n + 8);
    float* x = extended.data() + 4;
    for (int j = 0; j < low; ++j) x[2 * j] = line[j * stride];
    for (int j = 0; 2 * j + 1 < n; ++j) x[2 * j + 1] = line[(low + j) * stride];
    for (int i = 1; i <= 4; ++i) {
        x[-i] = x[Reflect(-i, n)];
        x[n - 1 + i] = x[Reflect(n - 1 + i, n)];
    }
    for (int m = 0; m < n; ++m) line[m * stride] = (m % 2 == 0) ? EvenTap(x + m) : OddTap(x + m);
}

// Columns one at a time, then rows, per stage; Cr, Cb, Y.
inline void InverseTransform(const FieldLayout& layout, float* planes) {
    const int order[3] = {kRed, kBlue, kLuma};
    auto stride_of = [&](int c) { return c == kLuma ? layout.luma_stride : layout.chroma_stride; };
    auto width_at = [&](int c, int k) { return layout.x[k + (c == kLuma ? 0 : 1)]; };
    for (int k = 4; k >= 1 && k >= layout.scale_level; --k) {
        const int n = layout.y[k - 1];
        for (int c : order) {
            for (int col = 0; col < width_at(c, k); ++col) {
                SynthesiseLine(planes + layout.plane_offset[c] + col, n, stride_of(c));
            }
        }
        for (int c : order) {
            for (int r = 0; r < n; ++r) {
                SynthesiseLine(planes + layout.plane_offset[c] + size_t(r) * stride_of(c), width_at(c, k), 1);
            }
        }
    }
    if (layout.scale_level == 0) {
        for (int c : order) {
            for (int r = 0; r < layout.y[0]; ++r) {
                SynthesiseLine(planes + layout.plane_offset[c] + size_t(r) * stride_of(c), width_at(c, 0), 1);
            }
        }
    }
}

// False when a colour value lies outside -255..511 (rows before it are written).
inline bool ConvertRow(const FieldLayout& layout, const float* planes, int i, uint8_t* out) {
    const float* luma = planes + layout.plane_offset[kLuma] + size_t(i) * layout.luma_stride;
    const float* cb = planes + layout.plane_offset[kBlue] + size_t(i) * layout.chroma_stride;
    const float* cr = planes + layout.plane_offset[kRed] + size_t(i) * layout.chroma_stride;
    std::vector<uint8_t> row(size_t(layout.width) * 3);
    for (int x = 0; x < layout.width; ++x) {
        const float y = ((luma[x] + 114.0f) * 0.883f) * 1.164f;
        const float rgb[3] = {y + 2.0f * cb[x / 2], y - 0.391f * cb[x / 2] - 0.813f * cr[x / 2],
                              y + 1.596f * cr[x / 2]};  // blue, green, red
        for (int k = 0; k < 3; ++k) {
            if (!(rgb[k] >= -255.0f && rgb[k] <= 511.0f)) return false;
            const float rounded = std::nearbyint(rgb[k]);  // half to even
            row[size_t(x) * 3 + k] =
                static_cast<uint8_t>(rounded <= 1.0f ? 1 : (rounded >= 254.0f ? 254 : int(rounded)));
        }
    }
    std::memcpy(out, row.data(), row.size());
    return true;
}

// Progressive (field_index < 0) or one field of an interlaced frame.
inline bool WritePicture(const FieldLayout& layout, const float* planes, int field_index, uint8_t* buffer) {
    if (field_index < 0) {
        for (int i = 0; i < layout.height; ++i) {
            if (!ConvertRow(layout, planes, i, buffer + size_t(layout.height - 1 - i) * layout.pitch)) return false;
        }
        return true;
    }
    const int parity = layout.pal ? 1 - field_index : field_index;
    const int rows = layout.height / 2;
    for (int i = 0; i < rows; ++i) {
        if (!ConvertRow(layout, planes, i, buffer + size_t(parity + 2 * (rows - 1 - i)) * layout.pitch)) return false;
    }
    return true;
}

}  // namespace quorvex::decoder::reference

/*
 * Applies contrast, then brightness, then saturation to each pixel in place, clamping each channel
 * to 0..255.
 */
#include "tools/quorvex-sim/picture_adjust.h"

#include <algorithm>
#include <cmath>

namespace quorvex::sim {

void AdjustPicture(encoder::RgbPicture& picture, int8_t brightness, int8_t contrast, int8_t saturation) {
    if (brightness == 0 && contrast == 0 && saturation == 0) return;
    // For example, contrast 64 gives a gain of 1.5, so a channel value of 200 becomes 72 × 1.5 +
    // 128 = 236 before brightness is added.
    const float gain = 1.0f + float(contrast) / 128.0f;
    const float chroma = 1.0f + float(saturation) / 128.0f;
    const float offset = float(brightness);
    auto clamp = [](float v) { return uint8_t(std::clamp(std::lround(v), 0L, 255L)); };
    // The i + 2 bound skips any trailing partial pixel.
    for (size_t i = 0; i + 2 < picture.rgb.size(); i += 3) {
        float c[3];
        for (int k = 0; k < 3; ++k) c[k] = (float(picture.rgb[i + size_t(k)]) - 128.0f) * gain + 128.0f + offset;
        // Luma uses the Rec. 601 weights on the values after contrast and brightness; saturation
        // then scales each channel's distance from that luma.
        const float luma = 0.299f * c[0] + 0.587f * c[1] + 0.114f * c[2];
        for (int k = 0; k < 3; ++k) picture.rgb[i + size_t(k)] = clamp(luma + (c[k] - luma) * chroma);
    }
}

}  // namespace quorvex::sim

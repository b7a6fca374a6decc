/*
 * Converts RGB rows into float Y, Cb and Cr planes by inverting the decoder's matrix per pixel.
 * Each horizontal pair of pixels then shares one chroma sample, their average. Luma is also taken
 * back through the decoder's offset and gain.
 */
#include "tools/quorvex-sim/encoder/colour_space.h"

namespace quorvex::encoder {
namespace {

constexpr double kLumaGain = 0.883 * 1.164;
constexpr double kLumaOffset = 114.0;
constexpr double kCrToRed = 1.596;
constexpr double kCbToGreen = 0.391;
constexpr double kCrToGreen = 0.813;
constexpr double kCbToBlue = 2.0;

struct Ycc {
    double luma;  // Y' before the offset and gains are taken off
    double cb;
    double cr;
};

// Solves the decoder's three equations for Y', Cb and Cr.
Ycc FromRgb(const uint8_t* p) {
    const double r = p[0], g = p[1], b = p[2];
    // Substituting Cb = (B - Y') / 2 and Cr = (R - Y') / 1.596 into the green equation gives G =
    // Y'(1 + wb + wr) - wb B - wr R, which the next line solves for Y'.
    const double wb = kCbToGreen / kCbToBlue;
    const double wr = kCrToGreen / kCrToRed;
    const double luma = (g + wb * b + wr * r) / (1.0 + wb + wr);
    return {luma, (b - luma) / kCbToBlue, (r - luma) / kCrToRed};
}

}  // namespace

void YccPlanes::Resize(int w, int h) {
    width = w;
    // Rounds up, so width 5 gives 3 chroma samples.
    chroma_width = (w + 1) / 2;
    height = h;
    y.assign(size_t(w) * size_t(h), 0.0f);
    cb.assign(size_t(chroma_width) * size_t(h), 0.0f);
    cr.assign(size_t(chroma_width) * size_t(h), 0.0f);
}

void ConvertToYcc(const RgbPicture& picture, int first_row, int row_step, int height, YccPlanes& out) {
    out.Resize(picture.width, height);
    for (int row = 0; row < height; ++row) {
        const int src_row = first_row + row * row_step;
        float* y = &out.y[size_t(row) * size_t(out.width)];
        float* cb = &out.cb[size_t(row) * size_t(out.chroma_width)];
        float* cr = &out.cr[size_t(row) * size_t(out.chroma_width)];
        for (int pair = 0; pair < out.chroma_width; ++pair) {
            const int x = 2 * pair;
            const Ycc a = FromRgb(picture.Pixel(x, src_row));
            // Undoes Y' = (Y + 114) * gain, leaving Y as the decoder expects it before its
            // conversion.
            y[x] = static_cast<float>(a.luma / kLumaGain - kLumaOffset);
            // With an odd width the last pair has one pixel, whose own chroma is kept.
            if (x + 1 < picture.width) {
                const Ycc b = FromRgb(picture.Pixel(x + 1, src_row));
                y[x + 1] = static_cast<float>(b.luma / kLumaGain - kLumaOffset);
                cb[pair] = static_cast<float>((a.cb + b.cb) / 2);
                cr[pair] = static_cast<float>((a.cr + b.cr) / 2);
            } else {
                cb[pair] = static_cast<float>(a.cb);
                cr[pair] = static_cast<float>(a.cr);
            }
        }
    }
}

}  // namespace quorvex::encoder

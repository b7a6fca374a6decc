#pragma once
// Dequantisation, placement of bands into the coefficient planes and the inverse wavelet
// transform (the 9-tap/7-tap synthesis pair with symmetric extension). The transform runs
// whole, or in two parts so that the picture writers take its last stage row by row while the
// rows are in the cache. No allocation: work lines live on the stack, the rest in the planes.
#include <cstdint>

#include "control/decoder/band_geometry.h"

namespace quorvex::decoder {

// The synthesis filter, exact 32-bit values with the signs they enter the sums with.
inline constexpr float kE0 = 1.1150859594345093f;
inline constexpr float kE1 = -0.5337280035018921f;
inline constexpr float kE2 = -0.05754400044679642f;
inline constexpr float kE3 = 0.03372799977660179f;
inline constexpr float kO0 = 1.2058980464935303f;
inline constexpr float kO1 = 0.5912719964981079f;
inline constexpr float kO2 = -0.15644599497318268f;
inline constexpr float kO3 = -0.09127199649810791f;
inline constexpr float kO4 = 0.05349799990653992f;

// Fills width x height floats of out: coefficient x bin width, or all 0 when the width is 0.
void DequantiseBand(const BandDescriptor& band, float bin_width, const int16_t* coefficients,
                    float* out);
// Copies a band's floats into its storage in the plane buffer (where the transform reads it).
void PlaceBand(const BandDescriptor& band, const float* values, float* planes);
void ZeroBand(const BandDescriptor& band, float* planes);

// Rebuilds n samples in place from their low half ((n + 1) / 2 samples) followed by their high
// half. stride is the distance between samples; work holds at least n + 8 floats.
void SynthesiseLine(float* line, int n, int stride, float* work);

// Runs the stages from level 4 down to the layout's scale level over the bands in their
// storage. The picture ends where the layout's picture_offset and picture strides say: the
// level-5 bands at level 5, else a stage buffer or (level 0) the field rows.
void InverseTransform(const FieldLayout& layout, float* planes);

// InverseTransform in two parts: every stage but the one the picture comes out of (the scale
// level's; its horizontal pass alone at level 0; none at level 5), then that one, into the
// stage buffer or the field rows. Or, instead of FinishLastStage, SynthesisePictureRows.
void InverseTransformStages(const FieldLayout& layout, float* planes);
void FinishLastStage(const FieldLayout& layout, float* planes);

// Receives the rows of the last stage, one row of every component at a time.
class PictureRowSink {
public:
    // Row r (in order): width luma and (width + 1) / 2 chroma samples. False stops the stage.
    virtual bool Take(int r, const float* luma, const float* cb, const float* cr) = 0;

protected:
    ~PictureRowSink() = default;
};

// The last stage after InverseTransformStages, its rows (field rows at level 0) of the three
// components synthesised into lines in the cache and handed to sink in order instead of being
// stored in the planes. The planes read the same afterwards (the level-0 pass extends its
// inputs where they lie and puts them back), so it may run again. False when the sink
// stopped it. Not for level 5, which has no stage.
bool SynthesisePictureRows(const FieldLayout& layout, float* planes, PictureRowSink& sink);

}  // namespace quorvex::decoder

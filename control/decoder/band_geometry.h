#pragma once
// Where the 42 wavelet bands of a field lie in the coefficient planes, for each scale level and
// video standard, and the sizes that follow from the scale level.
#include <array>
#include <cstddef>
#include <cstdint>

namespace quorvex::decoder {

constexpr int kBandCount = 42;
constexpr int kMaxScaleLevel = 5;
constexpr uint16_t kUnusedBand = 32767;

enum Component : int { kLuma = 0, kBlue = 1, kRed = 2 };  // Y, Cb, Cr

// Video standard codes of the camera search; 2 is the 576-line system, anything else 486-line.
constexpr uint8_t kStandardPal = 2;
constexpr uint8_t kStandardNtsc = 4;
constexpr bool IsPal(uint8_t standard_code) { return standard_code == kStandardPal; }

// Band numbers in the order they follow one another in the stream.
extern const std::array<uint8_t, kBandCount> kTransmissionOrder;

constexpr int BandComponent(int band) { return (band - 1) % 3; }
int BandLevel(int band);  // 0..5

struct BandDescriptor {
    uint16_t x = kUnusedBand;
    uint16_t y = kUnusedBand;
    uint16_t width = kUnusedBand;
    uint16_t height = kUnusedBand;
    uint16_t component = 0;
    int32_t plane_offset = 0;  // samples from the start of the plane buffer
    int32_t stride = 0;        // row length of the component plane
    int16_t level = 0;
    // Where the decoder keeps the band: its rows one after the other (width samples each) from
    // this sample of the plane buffer on, followed by kBandSlack spare samples. The transform
    // reads the bands there; the rectangle above is where they stand in the picture's terms.
    int32_t storage_offset = 0;
};

// Spare samples behind each band's storage (and before the first): the band decoder writes
// zeros ahead of a symbol, the transform's vector loops read past a row's end and its line
// extensions write before a row's start.
constexpr int kBandSlack = 32;

// Indexed by band number 1..42; entry 0 is unused.
using BandTable = std::array<BandDescriptor, kBandCount + 1>;

int OutputWidth(int scale_level);                          // 720, 360, ... 23
int OutputHeight(int scale_level, uint8_t standard_code);  // 576/486, 288/243, ... 18/16

// Everything a scale level and a video standard fix for decoding and output.
struct FieldLayout {
    int scale_level = 0;
    bool pal = true;
    int width = 0;          // output picture
    int height = 0;
    int field_height = 0;   // rows in the planes: height, or half a frame at level 0
    int coded_width = 0;    // W
    int coded_height = 0;   // H
    std::array<int, 7> x{};  // X0 = W, X(i+1) = (X(i) + 1) / 2
    std::array<int, 6> y{};  // Y0 = H, likewise
    int luma_stride = 0;
    int chroma_stride = 0;
    std::array<int32_t, 3> plane_offset{};  // Y, Cb, Cr
    // Two stage buffers behind the bands' storage, in the same allocation: the inverse
    // transform's stages write their outputs there in turn, so that no stage overwrites its own
    // inputs. Each component is followed by kStagePadding spare samples.
    std::array<std::array<int32_t, 3>, 2> stage_offset{};
    int stage_luma_stride = 0;
    int stage_chroma_stride = 0;
    // At level 0 the last stage's output, whole field rows of the planes' strides.
    std::array<int32_t, 3> field_offset{};
    // Where the reconstructed picture's samples lie (the level-5 bands, a stage buffer or the
    // level-0 field).
    std::array<int32_t, 3> picture_offset{};
    int picture_luma_stride = 0;
    int picture_chroma_stride = 0;
    int pitch = 0;          // bytes per picture row, padded to a multiple of 4
    BandTable bands{};
};

FieldLayout MakeFieldLayout(int scale_level, uint8_t standard_code);

// Spare samples behind each component of a stage buffer, for the transform's vector loops.
constexpr int kStagePadding = 32;

// Coefficient plane buffer and per-band work buffers, sized for the largest layout.
constexpr size_t kPlaneSamples = 5'760'000 / sizeof(float);
constexpr size_t kBandSamples = 360 * 288;

}  // namespace quorvex::decoder

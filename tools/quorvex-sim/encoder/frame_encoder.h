#pragma once
// Compressed frames exactly as the unit puts them on the line in video mode:
//
//   FF FF FF FF 40 00 00 00                     start of frame
//   presence mask (6 bytes, camera in the upper nibble of the last), 16-bit length,
//   frame type, scale level, 16-bit memory end pointer
//   [3 filler words: live and type-1 frames whose first band in line order is sent]
//   [file number and 7 BCD time bytes: previews, and type-2 snapshots' first field]
//   band blocks in line order, each opened by its block header and separated by FF FF FF FF
//   FF FF FF FF 44 00 00 00                     end of frame
//
// all as 32-bit words, first byte most significant. The length field counts the whole frame,
// both delimiters included, in 16-bit units. A full-size snapshot (type 2, scale level 0) is
// two fields in one frame: the first part's own start of frame (its length field counts that
// part alone), then FF FF FF FF 41 00 00 00 and the second field's header, whose length field
// counts both parts, then one end of frame. Coded bytes never hold four 0xFF bytes in a row,
// so no delimiter can be read where none was sent.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/quorvex-sim/encoder/band_coder.h"
#include "tools/quorvex-sim/encoder/band_layout.h"
#include "tools/quorvex-sim/encoder/colour_space.h"
#include "tools/quorvex-sim/encoder/rgb_picture.h"

namespace quorvex::encoder {

enum FrameType : int { kLive = 0, kSnapshot = 1, kStoredSnapshot = 2, kPreview = 3 };

// Plain decimal values; they travel as BCD. year: two digits.
struct TimeStamp {
    int second = 0, minute = 0, hour = 0, weekday = 0, day = 1, month = 1, year = 0;
};

// The length field is 16 bits of 16-bit units.
constexpr size_t kMaxFrameBytes = 2 * 65535;

// Which modeller codes the bands: the one giving fewer bits, or one of them wherever it can
// (modeller 1 cannot code values beyond +-8736; such bands fall back to modeller 0).
enum class ModellerChoice { kShorter, kZero, kOne };

struct FrameParams {
    int camera = 0;                       // 0..5
    Standard standard = Standard::k576;
    int frame_type = kLive;               // 0..3
    // Scale level of the picture: live 1..5, snapshots 0..5 (0 only for type 2). For a
    // preview this is the stored snapshot's scale level; the preview itself is level 4.
    int scale_level = 1;
    int quality = 1000;                   // see quantiser.h
    uint16_t memory_end_pointer = 0;
    uint8_t file_number = 0;              // previews and stored snapshots
    TimeStamp time{};                     // previews and stored snapshots
    // Block-skip mask as the unit received it: bit j of byte i set = band of line-order entry
    // 8i + j is not sent. Bands below the scale level that the mask keeps go out as zero bands.
    std::array<uint8_t, 6> skip_mask{};
    size_t max_frame_bytes = kMaxFrameBytes;  // coarser bins until the frame fits
    ModellerChoice modeller = ModellerChoice::kShorter;
};

enum class EncodeStatus {
    kOk,
    kBadCamera,        // not 0..5
    kBadFrameType,     // not 0..3
    kBadScaleLevel,    // outside what the frame type allows
    kWrongPictureSize, // the picture is not RequiredPictureSize
    kTooLarge,         // does not fit max_frame_bytes even at the coarsest bins
};

// Scale level the picture is coded at (4 for previews).
int CodingScale(const FrameParams& params);
// Size of the picture Encode expects: the output picture of the coding scale level (the full
// interlaced frame at level 0).
void RequiredPictureSize(const FrameParams& params, int& width, int& height);
EncodeStatus CheckParams(const FrameParams& params);

// How each band of the last encoded field went out (for tests and diagnostics).
struct BandReport {
    bool sent = false;
    uint8_t block_code = 0;   // 0x81..0x84, 0x8F zero band
    uint16_t bin_width = 0;   // 8.8 fixed point
};

class FrameEncoder {
public:
    EncodeStatus Encode(const RgbPicture& picture, const FrameParams& params, std::vector<uint8_t>& out);

    const std::array<BandReport, kBandCount + 1>& LastBands() const { return bands_; }  // by band number
    double LastCoarsening() const { return coarsen_; }

private:
    void EncodeField(const RgbPicture& picture, const FrameParams& params, int field, std::vector<uint8_t>& out);
    void EncodeBand(int band, const YccPlanes& planes, const BandLayout& layout, const FrameParams& params,
                    std::vector<uint8_t>& out);

    YccPlanes planes_;
    std::vector<int32_t> coefficients_;
    std::vector<Token> tokens_[2];
    std::vector<uint8_t> block_;
    std::array<BandReport, kBandCount + 1> bands_{};
    double coarsen_ = 1.0;
};

// One-call form; empty on failure.
std::vector<uint8_t> EncodeFrame(const RgbPicture& picture, const FrameParams& params);

// True when bytes holds four 0xFF bytes in a row.
bool HasFourFF(const uint8_t* bytes, size_t count);

}  // namespace quorvex::encoder

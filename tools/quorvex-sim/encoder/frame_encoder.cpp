#include "tools/quorvex-sim/encoder/frame_encoder.h"

#include <algorithm>

#include "tools/quorvex-sim/encoder/band_coder.h"
#include "tools/quorvex-sim/encoder/bit_writer.h"
#include "tools/quorvex-sim/encoder/forward_transform.h"
#include "tools/quorvex-sim/encoder/quantiser.h"

namespace quorvex::encoder {
namespace {

constexpr uint8_t kMarkerFirstField = 0x40;
constexpr uint8_t kMarkerSecondField = 0x41;
constexpr uint8_t kMarkerEnd = 0x44;
constexpr uint8_t kZeroBand = 0x8F;
constexpr int kLengthOffset = 14;  // of the 16-bit length field, from the first FF
constexpr int kFillerWords = 3;
constexpr int kCoarseningSteps = 40;

void PutDelimiter(std::vector<uint8_t>& out, uint8_t marker) {
    out.insert(out.end(), {0xFF, 0xFF, 0xFF, 0xFF, marker, 0x00, 0x00, 0x00});
}

void PutBandDelimiter(std::vector<uint8_t>& out) { out.insert(out.end(), {0xFF, 0xFF, 0xFF, 0xFF}); }

uint8_t Bcd(int v) { return static_cast<uint8_t>(((v / 10) % 10) << 4 | (v % 10)); }

bool EntryAbsent(const std::array<uint8_t, 6>& mask, int entry) { return (mask[entry / 8] >> (entry % 8)) & 1; }

// The mask travels as the first header bytes after three zero bytes; four absent-all bytes in
// a row would read as a delimiter. The luma low band (line-order entry 31) is sent then.
std::array<uint8_t, 6> LineMask(std::array<uint8_t, 6> mask) {
    mask[5] &= 0x03;  // entries 40 and 41; the upper bits carry the camera
    const bool middle = mask[1] == 0xFF && mask[2] == 0xFF && mask[3] == 0xFF;
    if (middle && (mask[0] == 0xFF || mask[4] == 0xFF)) mask[3] &= 0x7F;
    return mask;
}

// Of each pair of block codes that select a modeller, the first marks luma bands here and the
// second colour-difference bands; decoders treat both alike.
uint8_t BlockCode(int modeller, int component) {
    const uint8_t base = modeller == 0 ? 0x81 : 0x83;
    return component == 0 ? base : static_cast<uint8_t>(base + 1);
}

void PutBlockHeader(std::vector<uint8_t>& out, uint8_t code, uint16_t bin_width) {
    out.push_back(code);
    out.push_back(static_cast<uint8_t>(bin_width >> 8));
    out.push_back(static_cast<uint8_t>(bin_width));
}

void PutZeroBand(std::vector<uint8_t>& out, uint16_t bin_width) {
    PutBlockHeader(out, kZeroBand, bin_width);
    out.push_back(0);
}

void PutLength(std::vector<uint8_t>& out, size_t part_start, size_t bytes) {
    const size_t units = bytes / 2;
    out[part_start + kLengthOffset] = static_cast<uint8_t>(units >> 8);
    out[part_start + kLengthOffset + 1] = static_cast<uint8_t>(units);
}

// First picture row of a field of the interlaced frame: the first field of a 576-line frame
// holds the top row, the first field of a 486-line frame the second row.
int FieldFirstRow(Standard standard, int field) {
    const int first = standard == Standard::k576 ? 0 : 1;
    return field == 0 ? first : 1 - first;
}

}  // namespace

bool HasFourFF(const uint8_t* bytes, size_t count) {
    int run = 0;
    for (size_t i = 0; i < count; ++i) {
        run = bytes[i] == 0xFF ? run + 1 : 0;
        if (run >= 4) return true;
    }
    return false;
}

int CodingScale(const FrameParams& params) { return params.frame_type == kPreview ? 4 : params.scale_level; }

void RequiredPictureSize(const FrameParams& params, int& width, int& height) {
    const int scale = CodingScale(params);
    width = OutputWidth(scale);
    height = OutputHeight(scale, params.standard);
}

EncodeStatus CheckParams(const FrameParams& params) {
    if (params.camera < 0 || params.camera > 5) return EncodeStatus::kBadCamera;
    if (params.frame_type < kLive || params.frame_type > kPreview) return EncodeStatus::kBadFrameType;
    if (params.scale_level < 0 || params.scale_level > kMaxScaleLevel) return EncodeStatus::kBadScaleLevel;
    // Only a stored snapshot can carry two fields: the line's two-part rule is for type 2.
    if (params.scale_level == 0 && (params.frame_type == kLive || params.frame_type == kSnapshot))
        return EncodeStatus::kBadScaleLevel;
    return EncodeStatus::kOk;
}

EncodeStatus FrameEncoder::Encode(const RgbPicture& picture, const FrameParams& params, std::vector<uint8_t>& out) {
    const EncodeStatus status = CheckParams(params);
    if (status != EncodeStatus::kOk) return status;
    int width = 0, height = 0;
    RequiredPictureSize(params, width, height);
    if (picture.width != width || picture.height != height || picture.rgb.size() != size_t(width) * height * 3)
        return EncodeStatus::kWrongPictureSize;

    const size_t limit = std::min(params.max_frame_bytes, kMaxFrameBytes);
    const bool two_fields = CodingScale(params) == 0;
    coarsen_ = 1.0;
    for (int step = 0; step < kCoarseningSteps; ++step) {
        out.clear();
        EncodeField(picture, params, 0, out);
        const size_t first_part = out.size();
        if (two_fields) EncodeField(picture, params, 1, out);
        PutDelimiter(out, kMarkerEnd);
        if (out.size() > limit) {
            // Every bin at its widest already (the luma low band has the narrowest): give up.
            if (BinWidthCode(40, params.quality, coarsen_) == 65535) break;
            // Far too large: widen the bins a lot at once; near the limit, in small steps.
            const double ratio = double(out.size()) / double(limit);
            coarsen_ *= ratio > 1.5 ? ratio * ratio : 1.25;
            continue;
        }
        if (two_fields) {
            PutLength(out, 0, first_part);
            PutLength(out, first_part, out.size());
        } else {
            PutLength(out, 0, out.size());
        }
        return EncodeStatus::kOk;
    }
    out.clear();
    return EncodeStatus::kTooLarge;
}

void FrameEncoder::EncodeField(const RgbPicture& picture, const FrameParams& params, int field,
                               std::vector<uint8_t>& out) {
    const int scale = CodingScale(params);
    const BandLayout layout(scale, params.standard);
    if (scale == 0)
        ConvertToYcc(picture, FieldFirstRow(params.standard, field), 2, layout.PlaneHeight(), planes_);
    else
        ConvertToYcc(picture, 0, 1, picture.height, planes_);
    ForwardTransform(layout, planes_);

    const uint8_t marker = field == 0 ? kMarkerFirstField : kMarkerSecondField;
    const std::array<uint8_t, 6> mask = LineMask(params.skip_mask);
    PutDelimiter(out, marker);
    out.insert(out.end(), mask.begin(), mask.begin() + 4);
    out.push_back(mask[4]);
    out.push_back(static_cast<uint8_t>(mask[5] | params.camera << 4));
    out.insert(out.end(), {0, 0});  // length, filled in when the frame is complete
    out.push_back(static_cast<uint8_t>(params.frame_type));
    out.push_back(static_cast<uint8_t>(params.scale_level));
    out.push_back(static_cast<uint8_t>(params.memory_end_pointer >> 8));
    out.push_back(static_cast<uint8_t>(params.memory_end_pointer));
    if (!EntryAbsent(mask, 0) && (params.frame_type == kLive || params.frame_type == kSnapshot))
        out.insert(out.end(), kFillerWords * 4, 0);
    if (params.frame_type == kPreview || (params.frame_type == kStoredSnapshot && marker == kMarkerFirstField)) {
        const TimeStamp& t = params.time;
        out.insert(out.end(), {params.file_number, Bcd(t.second), Bcd(t.minute), Bcd(t.hour), Bcd(t.weekday),
                               Bcd(t.day), Bcd(t.month), Bcd(t.year)});
    }

    bands_ = {};
    bool first = true;
    for (int entry = 0; entry < kBandCount; ++entry) {
        if (EntryAbsent(mask, entry)) continue;
        if (!first) PutBandDelimiter(out);
        first = false;
        EncodeBand(kTransmissionOrder[entry], planes_, layout, params, out);
    }
}

void FrameEncoder::EncodeBand(int band, const YccPlanes& planes, const BandLayout& layout, const FrameParams& params,
                              std::vector<uint8_t>& out) {
    BandReport& report = bands_[band];
    report.sent = true;
    const uint16_t base = BinWidthCode(band, params.quality, coarsen_);
    const auto zero_band = [&](uint16_t bin_width) {
        PutZeroBand(out, bin_width);
        report.block_code = kZeroBand;
        report.bin_width = bin_width;
    };
    // Bands finer than the scale level are not decoded; those the mask keeps go out empty.
    if (BandLevel(band) < layout.Scale()) return zero_band(base);

    const int component = BandComponent(band);
    if (!QuantiseBand(planes.Plane(component), planes.Stride(component), layout.Rect(band), base, coefficients_))
        return zero_band(base);
    const int count = static_cast<int>(coefficients_.size());
    long bits[2] = {-1, -1};
    if (ModelZeroTokens(coefficients_.data(), count, tokens_[0]))
        bits[0] = CodedBits(tokens_[0], Table(TableFor(0, component)));
    if (ModelOneTokens(coefficients_.data(), count, tokens_[1]))
        bits[1] = CodedBits(tokens_[1], Table(TableFor(1, component)));
    int modeller = bits[1] >= 0 && (bits[0] < 0 || bits[1] < bits[0]) ? 1 : 0;
    if (params.modeller == ModellerChoice::kZero) modeller = 0;
    if (params.modeller == ModellerChoice::kOne && bits[1] >= 0) modeller = 1;

    block_.clear();
    PutBlockHeader(block_, BlockCode(modeller, component), base);
    // The header took three bytes; the coded data runs on in the same word.
    BitWriter data(block_);
    WriteTokens(tokens_[modeller], Table(TableFor(modeller, component)), data);
    data.PadToWord();
    // No code of the tables, with its extra bits, holds more than 16 one bits at its end or
    // 15 at its start, so coded data never holds 32 one bits in a row. Should it ever, the band
    // goes out empty rather than as a false delimiter.
    if (HasFourFF(block_.data(), block_.size())) return zero_band(base);
    out.insert(out.end(), block_.begin(), block_.end());
    report.block_code = block_[0];
    report.bin_width = base;
}

std::vector<uint8_t> EncodeFrame(const RgbPicture& picture, const FrameParams& params) {
    FrameEncoder encoder;
    std::vector<uint8_t> out;
    if (encoder.Encode(picture, params, out) != EncodeStatus::kOk) out.clear();
    return out;
}

}  // namespace quorvex::encoder

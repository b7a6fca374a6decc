// Encoder -> link demultiplexer -> decoder. With fine bins the decoded picture must match the
// picture the encoder was given (after the colour conversion, whose 4:2:2 chroma sharing
// loses detail on its own) to 45 dB at every scale level and both standards: a wrong
// analysis or synthesis tap, band rectangle or stage order on either side shows here.
// At the unit's quality values the figures are printed (QualityTable).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "control/decoder/wavelet_decoder.h"
#include "tests/tools/quorvex-sim/encoder/line_feed.h"
#include "tools/quorvex-sim/encoder/colour_space.h"
#include "tools/quorvex-sim/encoder/frame_encoder.h"
#include "tools/quorvex-sim/encoder/scene.h"

namespace quorvex::encoder {
namespace {

constexpr int kFinest = 65535;

// Decodes a frame from its line bytes; an empty picture when anything failed.
RgbPicture Decode(const std::vector<uint8_t>& line, const FrameParams& p) {
    const auto d = testing::ThroughLink(line);
    if (d.slots_handed_over != 1) return {};
    int width = 0, height = 0;
    RequiredPictureSize(p, width, height);
    decoder::WaveletDecoder dec;
    dec.SetCameraStandard(p.camera, static_cast<uint8_t>(p.standard));
    dec.AttachSlot(d.words.data(), static_cast<uint32_t>(d.words.size()));
    const int pitch = decoder::RowPitch(width);
    std::vector<uint8_t> dib(size_t(pitch) * height, 0);
    const int fields = CodingScale(p) == 0 ? 2 : 1;
    for (int field = 0; field < fields; ++field) {
        if (dec.DecodeField().outcome != decoder::FieldOutcome::kDecoded) return {};
        const auto status = fields == 2 ? dec.WriteField(field, dib.data(), dib.size())
                                        : dec.WritePicture(dib.data(), dib.size());
        if (status != decoder::PictureStatus::kWritten) return {};
    }
    if (dec.layout().scale_level != CodingScale(p) || dec.frame().camera != p.camera) return {};
    RgbPicture out(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint8_t* bgr = &dib[size_t(height - 1 - y) * pitch + size_t(x) * 3];
            uint8_t* rgb = out.Pixel(x, y);
            rgb[0] = bgr[2];
            rgb[1] = bgr[1];
            rgb[2] = bgr[0];
        }
    return out;
}

// What a lossless transform would give: the picture through the colour conversion and back,
// by the decoder's formulas (rounded half to even, clamped to 1..254).
RgbPicture ColourOnly(const RgbPicture& picture) {
    YccPlanes planes;
    ConvertToYcc(picture, 0, 1, picture.height, planes);
    RgbPicture out(picture.width, picture.height);
    auto byte = [](double v) { return static_cast<uint8_t>(std::clamp(std::nearbyint(v), 1.0, 254.0)); };
    for (int y = 0; y < picture.height; ++y)
        for (int x = 0; x < picture.width; ++x) {
            const double luma = (planes.y[size_t(y) * planes.width + x] + 114.0) * 0.883 * 1.164;
            const double cb = planes.cb[size_t(y) * planes.chroma_width + x / 2];
            const double cr = planes.cr[size_t(y) * planes.chroma_width + x / 2];
            uint8_t* p = out.Pixel(x, y);
            p[0] = byte(luma + 1.596 * cr);
            p[1] = byte(luma - 0.391 * cb - 0.813 * cr);
            p[2] = byte(luma + 2 * cb);
        }
    return out;
}

double Psnr(const RgbPicture& a, const RgbPicture& b) {
    if (a.rgb.size() != b.rgb.size() || a.rgb.empty()) return 0;
    double sum = 0;
    for (size_t i = 0; i < a.rgb.size(); ++i) {
        const double d = double(a.rgb[i]) - double(b.rgb[i]);
        sum += d * d;
    }
    const double mse = sum / double(a.rgb.size());
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

struct Case {
    const char* name;
    int frame_type;
    int scale;
};

const Case kCases[] = {
    {"full-size snapshot", kStoredSnapshot, 0}, {"live 1", kLive, 1}, {"live 2", kLive, 2},
    {"live 3", kLive, 3},  {"live 4", kLive, 4}, {"live 5", kLive, 5}, {"snapshot 2", kSnapshot, 2},
    {"preview", kPreview, 1},
};

TEST(RoundTrip, FineBinsReach45dBAtEveryLevel) {
    FrameEncoder encoder;
    std::set<int> codes;
    for (Standard standard : {Standard::k576, Standard::k486}) {
        for (const Case& c : kCases) {
          for (ModellerChoice modeller : {ModellerChoice::kShorter, ModellerChoice::kZero, ModellerChoice::kOne}) {
            // Each modeller on its own, over the bands of every level (levels 1..5 at scale 1, 0 full size).
            if (modeller != ModellerChoice::kShorter && c.scale > 1) continue;
            FrameParams p;
            p.frame_type = c.frame_type;
            p.scale_level = c.scale;
            p.standard = standard;
            p.camera = c.scale;
            p.quality = kFinest;
            p.modeller = modeller;
            const RgbPicture picture = RenderSceneFor(p, 45000.0 + c.scale);
            std::vector<uint8_t> line;
            ASSERT_EQ(encoder.Encode(picture, p, line), EncodeStatus::kOk) << c.name;
            for (const BandReport& b : encoder.LastBands()) codes.insert(b.block_code);
            const RgbPicture decoded = Decode(line, p);
            ASSERT_FALSE(decoded.rgb.empty()) << c.name << " did not decode";
            const double psnr = Psnr(decoded, ColourOnly(picture));
            static const char* const kModellerNames[] = {"shorter", "modeller 0", "modeller 1"};
            std::printf("%-20s %s %3dx%3d %-10s %6zu bytes  %.2f dB (%.2f dB against the drawn picture)\n", c.name,
                        standard == Standard::k576 ? "576" : "486", picture.width, picture.height, kModellerNames[int(modeller)], line.size(), psnr,
                        Psnr(decoded, picture));
            EXPECT_GE(psnr, 45.0) << c.name << " standard " << int(standard);
          }
        }
    }
    for (int code : {0x81, 0x82, 0x83, 0x84, 0x8F}) EXPECT_TRUE(codes.count(code)) << "block code " << code;
}

// Plausible pictures at the quality values the unit is given: 50..3000 for live video,
// 1000..5000 for snapshots. Prints the table.
TEST(RoundTrip, QualityTable) {
    std::printf("quality  level  bytes   PSNR (576-line scene, camera 1)\n");
    struct Row {
        int type, scale, quality;
    };
    const Row rows[] = {
        {kLive, 1, 50},   {kLive, 1, 150},  {kLive, 1, 200},   {kLive, 1, 500},   {kLive, 1, 700},
        {kLive, 1, 1000}, {kLive, 1, 3000}, {kLive, 2, 50},    {kLive, 2, 1000},  {kLive, 2, 3000},
        {kLive, 3, 200},  {kLive, 3, 3000}, {kStoredSnapshot, 0, 1000}, {kStoredSnapshot, 0, 2000},
        {kStoredSnapshot, 0, 5000}, {kStoredSnapshot, 1, 2000}, {kStoredSnapshot, 2, 2000},
    };
    double previous = 0;
    int previous_scale = -1;
    for (const Row& r : rows) {
        FrameParams p;
        p.frame_type = r.type;
        p.scale_level = r.scale;
        p.quality = r.quality;
        const RgbPicture picture = RenderSceneFor(p, 30000.0);
        const std::vector<uint8_t> line = EncodeFrame(picture, p);
        ASSERT_FALSE(line.empty());
        const double psnr = Psnr(Decode(line, p), picture);
        std::printf("%7d  %5d  %6zu  %.2f dB\n", r.quality, r.scale, line.size(), psnr);
        EXPECT_GE(psnr, 24.0) << r.quality;
        if (r.scale == previous_scale && r.type == kLive) {
            EXPECT_GE(psnr, previous - 0.2) << r.quality;
        }
        previous = psnr;
        previous_scale = r.scale;
    }
}

}  // namespace
}  // namespace quorvex::encoder

// Frames as the unit puts them on the line: header fields, lengths, the two-part full-size
// snapshot, the presence mask, delimiter safety and what the link's demultiplexer makes of them.
#include "tools/quorvex-sim/encoder/frame_encoder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "tests/tools/quorvex-sim/encoder/line_feed.h"
#include "tools/quorvex-sim/encoder/scene.h"

namespace quorvex::encoder {
namespace {

using testing::LineWord;
using testing::StrayFFRun;
using testing::ThroughLink;

// Reads the big-endian 16-bit length field at bytes 14–15 of the header that starts at `part`. The
// field counts 16-bit units, so the tests double it to get bytes: 0x01, 0x20 reads as 288, which
// is a 576-byte frame.
int Length(const std::vector<uint8_t>& f, size_t part = 0) { return f[part + 14] << 8 | f[part + 15]; }

// The five values a block header may begin with. StrayFFRun in line_feed.h accepts the same set
// after a delimiter.
bool IsBlockCode(uint8_t b) { return (b >= 0x81 && b <= 0x84) || b == 0x8F; }

// Each frame must close with FF FF FF FF 44 00 00 00. The size assertion comes first so that
// `f.end() - 8` never points before the start.
void ExpectEndOfFrame(const std::vector<uint8_t>& f) {
    ASSERT_GE(f.size(), 8u);
    const uint8_t end[] = {0xFF, 0xFF, 0xFF, 0xFF, 0x44, 0, 0, 0};
    EXPECT_TRUE(std::equal(end, end + 8, f.end() - 8));
}

// Without a stamp, zero filler runs from byte 20 to first_block; with a stamp, it stops at
// stamp_at, and the eight stamp bytes come after it.
struct HeaderCase {
    std::string name;
    FrameParams params;
    int first_block;         // offset of the first block header
    int stamp_at;            // offset of the file number, or -1
};

// Fixed pointer, file number and time, so that header bytes 18–19 and the stamp can be compared
// with constants. Each decimal time field is expected on the line as the byte whose hex digits
// spell it, so 59 becomes 0x59.
FrameParams Params(int type, int scale, int camera, Standard standard) {
    FrameParams p;
    p.frame_type = type;
    p.scale_level = scale;
    p.camera = camera;
    p.standard = standard;
    p.memory_end_pointer = 0x1234;
    p.file_number = 7;
    p.time = {59, 30, 23, 7, 31, 12, 99};
    return p;
}

// Setting bit 0 of the first mask byte moves the first block from byte 32 to byte 20. Frame types
// with a stamp put it at byte 20 and start their blocks at byte 28, eight bytes later.
std::vector<HeaderCase> HeaderCases() {
    FrameParams skip_first = Params(kLive, 2, 1, Standard::k576);
    skip_first.skip_mask[0] = 0x01;
    return {
        {"live level 1", Params(kLive, 1, 3, Standard::k576), 32, -1},
        {"live level 3 ntsc", Params(kLive, 3, 0, Standard::k486), 32, -1},
        {"live level 5", Params(kLive, 5, 5, Standard::k576), 32, -1},
        {"live first band skipped", skip_first, 20, -1},
        {"snapshot type 1", Params(kSnapshot, 2, 4, Standard::k486), 32, -1},
        {"stored snapshot", Params(kStoredSnapshot, 1, 2, Standard::k576), 28, 20},
        {"preview of a full-size snapshot", Params(kPreview, 0, 5, Standard::k486), 28, 20},
    };
}

TEST(FrameEncoder, HeaderFieldsAndLength) {
    for (const HeaderCase& c : HeaderCases()) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> f = EncodeFrame(RenderSceneFor(c.params, 3600.0), c.params);
        ASSERT_FALSE(f.empty());
        // Every frame opens with four 0xFF bytes and the 0x40 start marker.
        const uint8_t start[] = {0xFF, 0xFF, 0xFF, 0xFF, 0x40, 0, 0, 0};
        EXPECT_TRUE(std::equal(start, start + 8, f.begin()));
        // The camera sits in the high nibble of byte 13. Byte 12 carries mask byte 4 unchanged.
        EXPECT_EQ(f[13] >> 4, c.params.camera);
        EXPECT_EQ(f[12], c.params.skip_mask[4]);
        EXPECT_EQ(f[16], c.params.frame_type);
        EXPECT_EQ(f[17], c.params.scale_level);
        // The memory end pointer 0x1234 goes out high byte first.
        EXPECT_EQ(f[18], 0x12);
        EXPECT_EQ(f[19], 0x34);
        // Whole words only, and the length field covers the entire frame, end delimiter included.
        EXPECT_EQ(f.size() % 4, 0u);
        EXPECT_EQ(size_t(Length(f)) * 2, f.size());
        ExpectEndOfFrame(f);
        const int filler_end = c.stamp_at < 0 ? c.first_block : c.stamp_at;
        for (int i = 20; i < filler_end; ++i) EXPECT_EQ(f[i], 0) << "filler byte " << i;
        if (c.stamp_at >= 0) {
            const uint8_t stamp[] = {7, 0x59, 0x30, 0x23, 0x07, 0x31, 0x12, 0x99};
            EXPECT_TRUE(std::equal(stamp, stamp + 8, f.begin() + c.stamp_at));
        }
        EXPECT_TRUE(IsBlockCode(f[c.first_block])) << std::hex << int(f[c.first_block]);
        // Apart from the delimiters, no run of four 0xFF bytes may appear anywhere in a frame.
        EXPECT_EQ(StrayFFRun(f), -1);

        // The link takes it whole: one slot whose words are the line's words.
        const auto d = ThroughLink(f);
        // The slot may hold more words than the line sent, so only its leading f.size()/4 words
        // are compared, as big-endian line words.
        EXPECT_EQ(d.slots_handed_over, 1);
        EXPECT_EQ(d.frames_dropped, 0);
        ASSERT_GE(d.words.size(), f.size() / 4);
        for (size_t i = 0; i < f.size() / 4; ++i) ASSERT_EQ(d.words[i], LineWord(f, i)) << "word " << i;
    }
}

TEST(FrameEncoder, FullSizeSnapshotIsTwoPartsInOneFrame) {
    for (Standard standard : {Standard::k576, Standard::k486}) {
        SCOPED_TRACE(int(standard));
        // Scale 0 with the stored-snapshot type is the full-size case; byte 16 must read 2 and
        // byte 17 must read 0.
        const FrameParams p = Params(kStoredSnapshot, 0, 2, standard);
        const std::vector<uint8_t> f = EncodeFrame(RenderSceneFor(p, 100.0), p);
        ASSERT_FALSE(f.empty());
        EXPECT_EQ(f[16], 2);
        EXPECT_EQ(f[17], 0);  // marks the first part of a two-part frame

        // The first part's length points at the second header. For example, a field of 0x0800 puts
        // the second header at byte 4096. The `+ 20` check keeps the reads of that header's bytes
        // 13–20 in range.
        const size_t second = size_t(Length(f, 0)) * 2;  // the first part's own length
        ASSERT_LT(second + 20, f.size());
        EXPECT_EQ(second % 4, 0u);
        const uint8_t start2[] = {0xFF, 0xFF, 0xFF, 0xFF, 0x41, 0, 0, 0};
        // The second part opens with marker 0x41 rather than 0x40 and repeats the camera nibble.
        EXPECT_TRUE(std::equal(start2, start2 + 8, f.begin() + second));
        EXPECT_EQ(f[second + 13] >> 4, 2);
        EXPECT_EQ(size_t(Length(f, second)) * 2, f.size());  // counts both parts
        EXPECT_EQ(f[second + 16], 2);
        EXPECT_EQ(f[second + 17], 0);
        EXPECT_TRUE(IsBlockCode(f[second + 20]));  // no time stamp in the second part
        EXPECT_TRUE(IsBlockCode(f[28]));  // after the first part's time stamp
        ExpectEndOfFrame(f);
        EXPECT_EQ(StrayFFRun(f), -1);

        // Checks each aligned all-0xFF word. `i + 4 < f.size()` keeps `f[i + 4]` in range. Marker
        // 0x40 or 0x41 counts as a start and 0x44 as an end, giving two starts and one end.
        int frame_starts = 0, frame_ends = 0;
        for (size_t i = 0; i + 4 < f.size(); i += 4)
            if (LineWord(f, i / 4) == 0xFFFFFFFF) {
                frame_starts += f[i + 4] == 0x40 || f[i + 4] == 0x41;
                frame_ends += f[i + 4] == 0x44;
            }
        EXPECT_EQ(frame_starts, 2);
        EXPECT_EQ(frame_ends, 1);

        // Although the frame has two start markers, the link sees a single frame start and fills
        // one slot.
        const auto d = ThroughLink(f);
        EXPECT_EQ(d.slots_handed_over, 1);
        EXPECT_EQ(d.frames_started, 1);
        EXPECT_EQ(d.frames_dropped, 0);
        ASSERT_GE(d.words.size(), f.size() / 4);
        for (size_t i = 0; i < f.size() / 4; ++i) ASSERT_EQ(d.words[i], LineWord(f, i)) << "word " << i;
    }
}

// Four 0xFF bytes in a row only ever open a delimiter: over scenes, noise, every scale level
// and quality values from the coarsest to the finest.
TEST(FrameEncoder, NoFourFFOutsideDelimiters) {
    // A fixed seed keeps the noise pictures the same from run to run.
    std::mt19937 rng(5);
    FrameEncoder encoder;
    std::vector<uint8_t> f;
    for (int scale = 0; scale <= 5; ++scale) {
        // The value -1 selects noise: random pixels at quality 65535. Odd values (1, 65535 and -1,
        // since -1 % 2 is -1) use 486 lines; 200 and 3000 use 576.
        for (int quality : {1, 200, 3000, 65535, -1}) {
            const bool noise = quality < 0;  // large coefficients and long escapes everywhere
            // Only the stored-snapshot type accepts scale 0, so that scale uses it; the other
            // scales use live frames.
            FrameParams p = Params(scale == 0 ? kStoredSnapshot : kLive, scale, scale,
                                   quality % 2 ? Standard::k486 : Standard::k576);
            p.quality = noise ? 65535 : quality;
            RgbPicture picture = RenderSceneFor(p, 1000.0 + quality);
            if (noise)
                for (uint8_t& b : picture.rgb) b = static_cast<uint8_t>(rng());
            ASSERT_EQ(encoder.Encode(picture, p, f), EncodeStatus::kOk);
            ASSERT_EQ(StrayFFRun(f), -1) << "scale " << scale << " quality " << quality;
            // For the two-part frame the second header is the last one, found at Length(f) * 2.
            // Its length must equal the whole frame's size.
            const size_t last_header = scale == 0 ? size_t(Length(f)) * 2 : 0;
            ASSERT_EQ(size_t(Length(f, last_header)) * 2, f.size());
        }
    }
}

TEST(FrameEncoder, PresenceMask) {
    // Level 2 live: bands of levels 0 and 1 go out as zero bands; a skipped band not at all.
    FrameParams p = Params(kLive, 2, 0, Standard::k576);
    // Mask bytes 4 and 5 appear as header bytes 12 and 13. This shows byte 13 is shared with the
    // camera nibble, which is 0 here.
    p.skip_mask = {0x00, 0x00, 0x00, 0x00, 0x20, 0x02};  // entries 37 (band 31) and 41 (band 4)
    FrameEncoder encoder;
    std::vector<uint8_t> f;
    ASSERT_EQ(encoder.Encode(RenderSceneFor(p, 0), p, f), EncodeStatus::kOk);
    EXPECT_EQ(f[12], 0x20);
    EXPECT_EQ(f[13], 0x02);
    // LastBands is indexed by band number. The test reads indices 1 to kBandCount, so index 0 goes
    // unused.
    const auto& bands = encoder.LastBands();
    EXPECT_FALSE(bands[31].sent);
    EXPECT_FALSE(bands[4].sent);
    for (int band : {1, 2, 3, 5, 12}) {
        EXPECT_TRUE(bands[band].sent) << band;
        EXPECT_EQ(bands[band].block_code, 0x8F) << band;
    }
    for (int band : {40, 41, 42}) EXPECT_NE(bands[band].block_code, 0x8F) << band;

    // Sent band blocks are separated by one delimiter each: count the band delimiters.
    int sent = 0;
    for (int band = 1; band <= kBandCount; ++band) sent += bands[band].sent;
    int delimiters = 0;
    // Starting at byte 8 skips the start delimiter. `i + 8 < f.size()` stops before the end
    // delimiter's word, so only delimiters between sent blocks are counted.
    for (size_t i = 8; i + 8 < f.size(); i += 4) delimiters += LineWord(f, i / 4) == 0xFFFFFFFF;
    EXPECT_EQ(delimiters, sent - 1);

    // A mask whose first four bytes would all be 0xFF would read as a delimiter: the luma low
    // band is sent then.
    p.skip_mask = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x03};
    ASSERT_EQ(encoder.Encode(RenderSceneFor(p, 0), p, f), EncodeStatus::kOk);
    // One bit of byte 11 is cleared so that bytes 8–11 are not all 0xFF. That clearing is the low
    // band that goes out despite its mask bit.
    EXPECT_EQ(f[11], 0x7F);
    EXPECT_TRUE(encoder.LastBands()[40].sent);
    EXPECT_EQ(StrayFFRun(f), -1);
    EXPECT_EQ(ThroughLink(f).slots_handed_over, 1);
}

// The same picture is encoded twice, so the size and bin width change only with quality. A higher
// quality value gives finer bins and a larger frame.
TEST(FrameEncoder, QualitySetsBinWidths) {
    FrameParams p = Params(kLive, 1, 0, Standard::k576);
    FrameEncoder encoder;
    std::vector<uint8_t> f;
    const RgbPicture picture = RenderSceneFor(p, 50);
    p.quality = 3000;
    ASSERT_EQ(encoder.Encode(picture, p, f), EncodeStatus::kOk);
    const size_t fine_size = f.size();
    const uint16_t fine_bin = encoder.LastBands()[40].bin_width;
    p.quality = 50;
    ASSERT_EQ(encoder.Encode(picture, p, f), EncodeStatus::kOk);
    EXPECT_LT(f.size(), fine_size);
    EXPECT_GT(encoder.LastBands()[40].bin_width, fine_bin);
    // Finer levels get wider bins than the low band; colour differences wider than luma.
    EXPECT_GT(encoder.LastBands()[4].bin_width, encoder.LastBands()[31].bin_width);
    EXPECT_GT(encoder.LastBands()[31].bin_width, encoder.LastBands()[40].bin_width);
    EXPECT_GT(encoder.LastBands()[41].bin_width, encoder.LastBands()[40].bin_width);
}

TEST(FrameEncoder, FramesThatWouldNotFitGetCoarserBins) {
    FrameParams p = Params(kLive, 1, 0, Standard::k576);
    p.quality = 3000;
    FrameEncoder encoder;
    std::vector<uint8_t> f;
    const RgbPicture picture = RenderSceneFor(p, 50);
    ASSERT_EQ(encoder.Encode(picture, p, f), EncodeStatus::kOk);
    // An unconstrained encode leaves the coarsening factor at exactly 1.0.
    EXPECT_EQ(encoder.LastCoarsening(), 1.0);
    // A third of the unconstrained size forces coarser bins. The result must fit the limit and
    // keep a consistent length field.
    p.max_frame_bytes = f.size() / 3;
    ASSERT_EQ(encoder.Encode(picture, p, f), EncodeStatus::kOk);
    EXPECT_LE(f.size(), p.max_frame_bytes);
    EXPECT_GT(encoder.LastCoarsening(), 1.0);
    EXPECT_EQ(size_t(Length(f)) * 2, f.size());
    p.max_frame_bytes = 64;  // not even the band headers fit
    // When even the coarsest attempt does not fit, the encode fails and the output is cleared.
    EXPECT_EQ(encoder.Encode(picture, p, f), EncodeStatus::kTooLarge);
    EXPECT_TRUE(f.empty());
}

TEST(FrameEncoder, RefusesWhatNoUnitSends) {
    struct Case {
        const char* name;
        FrameParams params;
        int width, height;
        EncodeStatus status;
    };
    // Every case uses 576 lines unless it builds its own parameters.
    const auto with = [](int type, int scale, int camera) { return Params(type, scale, camera, Standard::k576); };
    const Case cases[] = {
        {"camera 6", with(kLive, 1, 6), 360, 288, EncodeStatus::kBadCamera},
        {"camera -1", with(kLive, 1, -1), 360, 288, EncodeStatus::kBadCamera},
        {"frame type 4", with(4, 1, 0), 360, 288, EncodeStatus::kBadFrameType},
        {"live full size", with(kLive, 0, 0), 720, 576, EncodeStatus::kBadScaleLevel},
        {"type 1 full size", with(kSnapshot, 0, 0), 720, 576, EncodeStatus::kBadScaleLevel},
        {"scale 6", with(kLive, 6, 0), 23, 18, EncodeStatus::kBadScaleLevel},
        {"picture of another level", with(kLive, 2, 0), 360, 288, EncodeStatus::kWrongPictureSize},
        {"preview is level 4", with(kPreview, 1, 0), 360, 288, EncodeStatus::kWrongPictureSize},
        {"ntsc height", Params(kLive, 1, 0, Standard::k486), 360, 288, EncodeStatus::kWrongPictureSize},
    };
    FrameEncoder encoder;
    for (const Case& c : cases) {
        // The output starts out non-empty. Only the returned status is checked here, and
        // EncodeFrame must give an empty frame for each case.
        std::vector<uint8_t> f = {1, 2, 3};
        EXPECT_EQ(encoder.Encode(RgbPicture(c.width, c.height), c.params, f), c.status) << c.name;
        EXPECT_TRUE(EncodeFrame(RgbPicture(c.width, c.height), c.params).empty()) << c.name;
    }
}

}  // namespace
}  // namespace quorvex::encoder

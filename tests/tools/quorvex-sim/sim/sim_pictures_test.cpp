// The unit's pictures decode: live fields at every scale level of both standards, stored
// snapshots at their sizes (full size as two fields), previews, and the picture settings show
// in what is decoded. Through the link's demultiplexer and the control's decoder, as on a PC.
#include <gtest/gtest.h>

#include <numeric>

#include "control/decoder/wavelet_decoder.h"
#include "tests/tools/quorvex-sim/sim/stream_receiver.h"
#include "tests/tools/quorvex-sim/sim/unit_driver.h"

namespace quorvex::sim {
namespace {

using testing::Bytes;
using testing::FramedRequest;
using testing::ReceivedFrame;
using testing::StreamReceiver;
using testing::UnitDriver;

// Picture sizes by scale level 0 to 5. Each level halves the one before, rounding up, so 45
// becomes 23 and 243 becomes 122.
constexpr int kWidth[6] = {720, 360, 180, 90, 45, 23};
constexpr int kPalHeight[6] = {576, 288, 144, 72, 36, 18};
constexpr int kNtscHeight[6] = {486, 243, 122, 61, 31, 16};

// ok is set only when every field the picture needs was decoded and written.
struct Decoded {
    bool ok = false;
    int width = 0, height = 0;
    decoder::FrameFields fields;
    std::vector<uint8_t> pixels;  // bottom-up BGR rows, padded
    double MeanLevel() const {
        // Averages every byte, row padding included; an empty picture gives 0.
        return pixels.empty() ? 0 : double(std::accumulate(pixels.begin(), pixels.end(), 0.0)) / double(pixels.size());
    }
};

// Decodes a frame slot as the decompressor would: one field, or two for a full-size snapshot.
Decoded Decode(const ReceivedFrame& frame, uint8_t standard) {
    // At a scale level other than 0, one field makes the picture. At level 0 the slot's two fields
    // are decoded in turn and written as fields 0 and 1 into the same buffer.
    decoder::WaveletDecoder dec;
    Decoded d;
    dec.SetCameraStandard(frame.camera(), standard);
    dec.AttachSlot(frame.words.data(), uint32_t(frame.words.size()));
    decoder::FieldResult r = dec.DecodeField();
    if (r.outcome != decoder::FieldOutcome::kDecoded) return d;
    d.fields = dec.frame();
    d.width = dec.picture_header().biWidth;
    d.height = dec.picture_header().biHeight;
    // Rows are padded to four bytes: a 45-pixel row needs 135 bytes and takes 136.
    d.pixels.resize(size_t((d.width * 3 + 3) & ~3) * size_t(d.height));
    if (dec.current_scale_level() != 0) {
        d.ok = dec.WritePicture(d.pixels.data(), d.pixels.size()) == decoder::PictureStatus::kWritten;
        return d;
    }
    if (dec.WriteField(0, d.pixels.data(), d.pixels.size()) != decoder::PictureStatus::kWritten) return d;
    r = dec.DecodeField();
    d.ok = r.outcome == decoder::FieldOutcome::kDecoded &&
           dec.WriteField(1, d.pixels.data(), d.pixels.size()) == decoder::PictureStatus::kWritten;
    return d;
}

// Streams until at least count frames of the type arrived.
std::vector<ReceivedFrame> StreamFor(UnitDriver& d, StreamReceiver& pc, int type, size_t count) {
    // Runs at most 200 rounds of 20 ms, four simulated seconds, taking up to 65536 bytes each. It
    // may return fewer frames than asked, so callers check the count.
    for (int round = 0; round < 200 && pc.OfType(type).size() < count; ++round) {
        pc.Feed(d.Take(1 << 16));
        d.Advance(std::chrono::milliseconds(20));
    }
    return pc.OfType(type);
}

struct LiveCase {
    const char* standard;
    uint8_t code;
    int level;
};

class LivePictures : public ::testing::TestWithParam<LiveCase> {};

TEST_P(LivePictures, DecodeAtTheSizeTheCameraWasSetTo) {
    const LiveCase& c = GetParam();
    UnitDriver d({"--cameras", std::string("1:") + c.standard, "--clock", "2025-03-09 14:05:30"});
    // Request 0x11 with camera and level sets the size checked below, and 0x04 0x01 starts the
    // stream; live frames are type 0.
    d.Send(FramedRequest({0x11, 1, uint8_t(c.level), 0x00}));
    d.Send(FramedRequest({0x04, 0x01}));
    StreamReceiver pc;
    const auto live = StreamFor(d, pc, 0, 2);
    ASSERT_GE(live.size(), 2u);
    for (const ReceivedFrame& f : live) {
        EXPECT_EQ(f.camera(), 1);
        const Decoded picture = Decode(f, c.code);
        ASSERT_TRUE(picture.ok);
        EXPECT_EQ(picture.width, kWidth[c.level]);
        // Code 4 is the NTSC case and 2 the PAL case, per the instantiation.
        EXPECT_EQ(picture.height, c.code == 4 ? kNtscHeight[c.level] : kPalHeight[c.level]);
        EXPECT_GT(picture.MeanLevel(), 20) << "a black picture";
    }
}

// Level 0 is not among the live cases; full size is covered by the snapshot cases.
INSTANTIATE_TEST_SUITE_P(Levels, LivePictures,
                         ::testing::Values(LiveCase{"pal", 2, 1}, LiveCase{"pal", 2, 2}, LiveCase{"pal", 2, 3},
                                           LiveCase{"pal", 2, 4}, LiveCase{"pal", 2, 5}, LiveCase{"ntsc", 4, 1},
                                           LiveCase{"ntsc", 4, 2}, LiveCase{"ntsc", 4, 3}, LiveCase{"ntsc", 4, 4},
                                           LiveCase{"ntsc", 4, 5}),
                         [](const ::testing::TestParamInfo<LiveCase>& i) {
                             return std::string(i.param.standard) + "_level" + std::to_string(i.param.level);
                         });

TEST(LivePictureSettings, BrightnessAndQualityShowInWhatIsDecoded) {
    // Camera 0 and camera 1 see the same kind of scene; camera 1 is turned up, camera 0 down.
    UnitDriver d({"--cameras", "0,1", "--clock", "2025-03-09 14:05:30"});
    for (uint8_t camera : {0, 1}) d.Send(FramedRequest({0x11, camera, 3, 0}));
    // Brightness goes out as a signed byte, so -100 is sent as 156.
    d.Send(FramedRequest({0x0C, 0, uint8_t(-100)}));
    d.Send(FramedRequest({0x0C, 1, 100}));
    d.Send(FramedRequest({0x04, 0x01}));
    StreamReceiver pc;
    auto live = StreamFor(d, pc, 0, 4);
    ASSERT_GE(live.size(), 4u);
    double mean[2] = {};
    // Only the last decoded frame of each camera is kept.
    for (const ReceivedFrame& f : live) mean[f.camera()] = Decode(f, 2).MeanLevel();
    EXPECT_GT(mean[1], mean[0] + 80) << mean[0] << " vs " << mean[1];

    // A low quality codes the same picture in fewer bytes.
    d.Send(FramedRequest({0x0C, 1, 0}));
    // Camera 1's brightness was set back to 0 just before this, so only quality differs between
    // the two runs. Quality is a big-endian pair.
    d.Send(FramedRequest({0x0F, 1, 0x0B, 0xB8}));  // 3000
    // Clearing the received frames makes each search count only frames after the change.
    pc.frames.clear();
    live = StreamFor(d, pc, 0, 6);
    size_t fine = 0;
    // Frames from other cameras count as 0 here and as SIZE_MAX below, so only camera 1 sets the
    // largest and smallest sizes.
    for (const auto& f : live) fine = std::max(fine, f.camera() == 1 ? f.words.size() : 0);
    d.Send(FramedRequest({0x0F, 1, 0x00, 0x32}));  // 50
    pc.frames.clear();
    live = StreamFor(d, pc, 0, 6);
    size_t coarse = SIZE_MAX;
    for (const auto& f : live) coarse = std::min(coarse, f.camera() == 1 ? f.words.size() : SIZE_MAX);
    EXPECT_LT(coarse * 2, fine) << coarse << " words at quality 50, " << fine << " at 3000";
}

struct StoredCase {
    const char* standard;
    uint8_t code;
    uint8_t level;
};

class StoredPictures : public ::testing::TestWithParam<StoredCase> {};

TEST_P(StoredPictures, DownloadAndPreviewDecodeWithTheirHeaders) {
    const StoredCase& c = GetParam();
    UnitDriver d({"--cameras", std::string("0,2:") + c.standard, "--clock", "2025-03-09 14:05:30", "--field-rate", "5"});
    // One snapshot first, so that the one under test is number 1 and ends further in.
    ASSERT_TRUE(d.Exchange({0x19, 0, 2, 0x03, 0xE8, 0}));
    const auto taken = d.Exchange({0x19, 2, c.level, 0x07, 0xD0, 1});
    ASSERT_TRUE(taken && taken->size() == 3u);
    // The reply's first two bytes form a big-endian memory end, later matched against the
    // preview's memory_end.
    const uint16_t end = uint16_t((*taken)[0] << 8 | (*taken)[1]);
    EXPECT_EQ((*taken)[2], 2);

    d.Send(FramedRequest({0x04, 0x01}));
    // 0x1A 1 asks for snapshot number 1. Stored pictures arrive as frame type 2 and previews as
    // type 3.
    d.Send(FramedRequest({0x1A, 1}));
    StreamReceiver pc;
    const auto stored = StreamFor(d, pc, 2, 1);
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].camera(), 2);
    const Decoded snapshot = Decode(stored[0], c.code);
    ASSERT_TRUE(snapshot.ok);
    EXPECT_EQ(snapshot.width, kWidth[c.level]);
    EXPECT_EQ(snapshot.height, c.code == 4 ? kNtscHeight[c.level] : kPalHeight[c.level]);
    EXPECT_EQ(snapshot.fields.file_number, 1);
    // The timestamp bytes follow from the --clock value given to the driver.
    EXPECT_EQ(snapshot.fields.time_stamp, (std::array<uint8_t, 7>{0x30, 0x05, 0x14, 0x00, 0x09, 0x03, 0x25}));

    const auto previews = StreamFor(d, pc, 3, 1);
    ASSERT_EQ(previews.size(), 1u) << "only the snapshot taken with its preview flag";
    const Decoded preview = Decode(previews[0], c.code);
    ASSERT_TRUE(preview.ok);
    // Previews come at scale level 4 whatever the snapshot's level: kWidth[4] is 45, with heights
    // 36 for PAL and 31 for NTSC. The snapshot's own level is kept in preview_scale_level.
    EXPECT_EQ(preview.width, 45);
    EXPECT_EQ(preview.height, c.code == 4 ? 31 : 36);
    EXPECT_EQ(preview.fields.preview_scale_level, c.level);
    EXPECT_EQ(preview.fields.file_number, 1);
    EXPECT_EQ(preview.fields.memory_end, end);
    // The preview shows the snapshot's picture: alike on average.
    EXPECT_NEAR(preview.MeanLevel(), snapshot.MeanLevel(), 12);
}

INSTANTIATE_TEST_SUITE_P(Sizes, StoredPictures,
                         ::testing::Values(StoredCase{"pal", 2, 0}, StoredCase{"pal", 2, 1}, StoredCase{"ntsc", 4, 0},
                                           StoredCase{"ntsc", 4, 2}),
                         [](const ::testing::TestParamInfo<StoredCase>& i) {
                             return std::string(i.param.standard) + "_level" + std::to_string(i.param.level);
                         });

}  // namespace
}  // namespace quorvex::sim

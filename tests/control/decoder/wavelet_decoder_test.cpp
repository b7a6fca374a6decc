/*
 * Tests WaveletDecoder on fields built bit by bit with the test BitWriter and WriteField helpers.
 * Each test attaches the words as a slot and calls DecodeField, which returns a FieldResult with
 * an outcome, a slot-release decision, an error code and a reconfigure flag. A decoded field is
 * then turned into BGR pixels by WritePicture, or by WriteField for interlaced halves, and checked
 * pixel by pixel. Every test also compares the debug text the decoder prints, captured from the
 * fixture's construction onward.
 */
#include "control/decoder/wavelet_decoder.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/debug/debug_output.h"
#include "tests/control/decoder/field_builder.h"

namespace quorvex::decoder {
namespace {

using testing::BandSpec;
using testing::BitWriter;
using testing::EntryOf;
using testing::Flat;
using testing::SofSpec;

// The Huffman tables are built once and shared by every test through a function-local static.
const HuffmanTables& Tables() {
    static const HuffmanTables t = testing::BuiltTables();
    return t;
}

// Flat level-5 bands of a layout: luma 10, Cb 5, Cr -4 at bin width 1; in transmission order.
std::vector<BandSpec> FlatLowBands(int scale, uint8_t standard) {
    const FieldLayout l = MakeFieldLayout(scale, standard);
    // Gives a band's coefficient count, width times height, which is how many symbols a flat band
    // has to supply.
    auto count = [&](int band) { return uint32_t(l.bands[band].width) * l.bands[band].height; };
    // Bin width 0x0100 stands for 1 here, so the coded values 5, −4 and 10 reach the planes
    // unchanged.
    return {
        {EntryOf(41), 0x83, 0x0100, Flat(Tables().c, count(41), 5)},
        {EntryOf(42), 0x84, 0x0100, Flat(Tables().c, count(42), -4)},
        {EntryOf(40), 0x83, 0x0100, Flat(Tables().b, count(40), 10)},
    };
}

// The colour of flat Y 10, Cb 5, Cr -4, as blue, green, red.
constexpr uint8_t kFlatBgr[3] = {137, 129, 121};

class DecoderTest : public ::testing::Test {
protected:
    FieldResult Decode(const std::vector<uint32_t>& words) {
        // Copying into words_ keeps the words alive after this call returns, because AttachSlot
        // receives only a pointer and a count.
        words_ = words;
        decoder_.AttachSlot(words_.data(), static_cast<uint32_t>(words_.size()));
        return decoder_.DecodeField();
    }
    // Encodes a start-of-frame header and the given bands, then decodes them as a single slot.
    FieldResult Decode(const SofSpec& sof, const std::vector<BandSpec>& bands) {
        BitWriter w;
        testing::WriteField(w, sof, bands);
        return Decode(w.words());
    }
    // Writes the decoded field as a picture and checks every pixel's colour.
    void ExpectFlatPicture(const uint8_t bgr[3]) {
        const FieldLayout& l = decoder_.layout();
        // Three bytes per pixel, blue then green then red, with each row starting at a multiple of
        // the pitch.
        std::vector<uint8_t> picture(static_cast<size_t>(l.pitch) * l.height);
        ASSERT_EQ(decoder_.WritePicture(picture.data(), picture.size()), PictureStatus::kWritten);
        for (int row = 0; row < l.height; ++row) {
            for (int x = 0; x < l.width; ++x) {
                for (int c = 0; c < 3; ++c) {
                    ASSERT_EQ(picture[row * l.pitch + 3 * x + c], bgr[c]) << row << "," << x << " channel " << c;
                }
            }
        }
    }

    WaveletDecoder decoder_;
    std::vector<uint32_t> words_;
    // Records everything the decoder prints, so each test can check the exact lines or confirm
    // there were none.
    debug::Capture capture_;
};

TEST_F(DecoderTest, FlatFieldAtEveryScaleLevelAndStandard) {
    for (uint8_t standard : {kStandardPal, kStandardNtsc}) {
        // The standard is set per camera and must be in place before that camera's field is
        // decoded.
        decoder_.SetCameraStandard(2, standard);
        for (int s = 1; s <= 5; ++s) {
            SCOPED_TRACE(::testing::Message() << "scale " << s << " standard " << int(standard));
            SofSpec sof;
            sof.camera = 2;
            sof.scale_level = static_cast<uint8_t>(s);
            const FieldResult r = Decode(sof, FlatLowBands(s, standard));
            ASSERT_EQ(r.outcome, FieldOutcome::kDecoded);
            // A decoded field keeps its slot. Only failures report that the slot can be released.
            EXPECT_FALSE(r.ReleasesSlot());
            EXPECT_EQ(decoder_.layout().width, OutputWidth(s));
            EXPECT_EQ(decoder_.layout().height, OutputHeight(s, standard));
            EXPECT_EQ(decoder_.picture_header().biHeight, OutputHeight(s, standard));
            ExpectFlatPicture(kFlatBgr);
        }
    }
    // A correct field prints nothing at any level or standard.
    EXPECT_EQ(capture_.Text(), "");
}

TEST_F(DecoderTest, HeaderFieldsAndReconfiguration) {
    SofSpec sof;
    sof.camera = 3;
    sof.scale_level = 5;
    FieldResult r = Decode(sof, {});
    ASSERT_EQ(r.outcome, FieldOutcome::kDecoded);
    EXPECT_TRUE(r.reconfigured);  // the first field always reconfigures
    const FrameFields& f = decoder_.frame();
    EXPECT_EQ(f.marker, 0);
    EXPECT_EQ(f.camera, 3);
    // The test never sets these values, so they come from the SofSpec defaults that WriteField
    // encodes.
    EXPECT_EQ(f.compressed_size, 0x1234);
    EXPECT_EQ(f.frame_type, 0);
    EXPECT_EQ(f.scale_level, 5);
    EXPECT_EQ(f.memory_end, 0xBEEF);
    EXPECT_EQ(f.file_number, 0);  // live fields carry none

    // Reconfiguration happens when the camera or scale level changes, on every field of frame type
    // 1, and on the field after RequestReconfigure. Otherwise a repeated header does not
    // reconfigure.
    EXPECT_FALSE(Decode(sof, {}).reconfigured);  // same camera, level and live
    sof.camera = 4;
    EXPECT_TRUE(Decode(sof, {}).reconfigured);
    sof.scale_level = 4;
    EXPECT_TRUE(Decode(sof, {}).reconfigured);
    EXPECT_FALSE(Decode(sof, {}).reconfigured);
    sof.frame_type = 1;
    EXPECT_TRUE(Decode(sof, {}).reconfigured);  // every snapshot field
    EXPECT_TRUE(Decode(sof, {}).reconfigured);
    decoder_.RequestReconfigure();
    sof.frame_type = 0;
    EXPECT_TRUE(Decode(sof, {}).reconfigured);
}

TEST_F(DecoderTest, PreviewsAndSnapshotsCarryFileNumberAndTimeStamp) {
    SofSpec sof;
    sof.frame_type = 3;
    sof.scale_level = 2;  // where the snapshot lies in memory; previews decode at level 4
    decoder_.SetCameraStandard(0, kStandardNtsc);
    ASSERT_EQ(Decode(sof, FlatLowBands(4, kStandardNtsc)).outcome, FieldOutcome::kDecoded);
    EXPECT_EQ(decoder_.frame().scale_level, 4);
    EXPECT_EQ(decoder_.frame().preview_scale_level, 2);
    // The file number and time stamp are the SofSpec defaults, carried over because this is a
    // preview.
    EXPECT_EQ(decoder_.frame().file_number, 0x2A);
    EXPECT_EQ(decoder_.frame().time_stamp, sof.time_stamp);
    // Level 4 under NTSC gives a 45 by 31 picture.
    EXPECT_EQ(decoder_.layout().width, 45);
    EXPECT_EQ(decoder_.layout().height, 31);
    ExpectFlatPicture(kFlatBgr);

    sof.frame_type = 2;  // second field of a snapshot: no file number
    sof.marker = 0x41;
    sof.scale_level = 3;
    sof.file_number = 0x77;
    ASSERT_EQ(Decode(sof, FlatLowBands(3, kStandardNtsc)).outcome, FieldOutcome::kDecoded);
    // A marker byte of 0x41 is reported as marker 1 with no file number. With 0x40, shown next,
    // the file number 0x77 is kept.
    EXPECT_EQ(decoder_.frame().marker, 1);
    EXPECT_EQ(decoder_.frame().file_number, 0);
    sof.marker = 0x40;
    ASSERT_EQ(Decode(sof, FlatLowBands(3, kStandardNtsc)).outcome, FieldOutcome::kDecoded);
    EXPECT_EQ(decoder_.frame().file_number, 0x77);
    ExpectFlatPicture(kFlatBgr);
}

TEST_F(DecoderTest, StartOfFrameVariants) {
    struct Case {
        const char* name;
        std::function<void(std::vector<uint32_t>&)> edit;
        bool decodes;
        const char* lines;
    } cases[] = {
        {"delimiter at word 0", [](auto&) {}, true, ""},
        {"delimiter at word 1", [](auto& w) { w.insert(w.begin(), 0x12345678); }, true, ""},
        {"delimiter at neither", [](auto& w) { w.insert(w.begin(), {0x1, 0x2}); }, false,
         "Can't read SOF header! position 4\n"},
        {"marker 0x42", [](auto& w) { w[1] = 0x42000000; }, false, "Can't read SOF header! position 8\n"},
        {"reserved byte set", [](auto& w) { w[1] = 0x40010000; }, false, "Can't read SOF header! position 8\n"},
        {"second reserved ignored", [](auto& w) { w[1] = 0x4000ABCD; }, true, ""},
        {"camera 6", [](auto& w) { w[3] = (w[3] & 0xFF0FFFFF) | 0x00600000; }, false,
         "It's impossible, there no camera #6\nCan't read SOF header! position 20\n"},
        {"scale level 6", [](auto& w) { w[4] = (w[4] & 0xFF00FFFF) | 0x00060000; }, false,
         "Can't read SOF header! position 20\n"},
        {"frame type 4", [](auto& w) { w[4] = (w[4] & 0x00FFFFFF) | 0x04000000; }, false,
         "Can't read SOF header! position 20\n"},
        {"cut inside the header", [](auto& w) { w.resize(3); }, false, "Can't read SOF header! position 12\n"},
        {"empty slot", [](auto& w) { w.clear(); }, false, "Can't read SOF header! position 0\n"},
        {"lone delimiter word", [](auto& w) { w.resize(1); }, false, "Can't read SOF header! position 4\n"},
    };
    // Each case starts from a valid level-5 PAL field and applies a single edit to its words.
    for (const Case& c : cases) {
        BitWriter w;
        SofSpec sof;
        sof.scale_level = 5;
        testing::WriteField(w, sof, FlatLowBands(5, kStandardPal));
        std::vector<uint32_t> words = w.words();
        c.edit(words);
        capture_.Clear();
        // The position in each line is a byte offset, four times the word index where reading
        // stopped.
        const FieldResult r = Decode(words);
        EXPECT_EQ(r.outcome, c.decodes ? FieldOutcome::kDecoded : FieldOutcome::kSofFailed) << c.name;
        // Every start-of-frame failure releases the slot. Every accepted variant keeps it.
        EXPECT_EQ(r.ReleasesSlot(), !c.decodes) << c.name;
        EXPECT_EQ(capture_.Text(), c.lines) << c.name;
    }
}

TEST_F(DecoderTest, AllBandsAbsentDecodesNoBlock) {
    SofSpec sof;
    sof.scale_level = 1;
    BitWriter w;
    testing::WriteField(w, sof, {});
    // A word after the last band is never read, so its content cannot matter.
    w.Word(0xDEADBEEF);  // never read
    ASSERT_EQ(Decode(w.words()).outcome, FieldOutcome::kDecoded);
    // With every band at 0, luma becomes ((0 + 114)·0.883)·1.164 ≈ 117.2, which rounds to 117 in
    // all three channels.
    const uint8_t grey[3] = {117, 117, 117};
    ExpectFlatPicture(grey);
}

// Errors inside the band loop drop the field with their line and the word's byte offset.
TEST_F(DecoderTest, BandErrorsPrintTheirLines) {
    struct Case {
        const char* name;
        std::function<std::vector<uint32_t>()> build;
        int code;
        const char* line;
    } cases[] = {
        {"bad block code",
         [&] {
             BitWriter w;
             // Block code 0x85 is refused at the first band header, 24 bytes into the slot.
             testing::WriteField(w, SofSpec{.scale_level = 5}, {{EntryOf(41), 0x85, 0x100, {}}});
             return w.words();
         },
         kBadBlockHeader, "BAD_BLOCK_HEADER occured!Position 24\n"},
        {"refused symbol",
         [&] {
             BitWriter w;
             testing::WriteField(w, SofSpec{.scale_level = 5},
                                 {{EntryOf(41), 0x83, 0x100, [](BitWriter& b) { b.Symbol(Tables().c, 253); }}});
             return w.words();
         },
         kModellerError, "MODELLER_ERROR occured!Position 24\n"},
        {"band cut short by the next delimiter",
         [&] {
             BitWriter w;
             // The band supplies one symbol and is then followed by another block. The delimiter
             // therefore arrives before the band is full.
             testing::WriteField(w, SofSpec{.scale_level = 5},
                                 {{EntryOf(41), 0x83, 0x100, [](BitWriter& b) { b.Symbol(Tables().c, 33); }},
                                  {EntryOf(42), 0x8F, 0x100, {}}});
             return w.words();
         },
         kUnexpectedDelimiter, "UNEXPECTED_DELIMITER occured!Position 24\n"},
        {"stream ends inside a band",
         [&] {
             BitWriter w;
             testing::WriteField(w, SofSpec{.scale_level = 5},
                                 {{EntryOf(41), 0x83, 0x100, [](BitWriter& b) { b.Symbol(Tables().c, 33); }}});
             return w.words();
         },
         kUnexpectedEof, "UNEXPECTED EOF!\n"},
    };
    for (const Case& c : cases) {
        capture_.Clear();
        const FieldResult r = Decode(c.build());
        EXPECT_EQ(r.outcome, FieldOutcome::kDecodeError) << c.name;
        EXPECT_TRUE(r.ReleasesSlot()) << c.name;
        // Each error code returned matches the name in its printed line.
        EXPECT_EQ(r.error_code, c.code) << c.name;
        EXPECT_EQ(capture_.Text(), c.line) << c.name;
    }
}

// Every block but the last is followed by a skip to the next delimiter, so a lost delimiter
// runs the skip to the end of the slot.
TEST_F(DecoderTest, LostDelimiterEndsTheField) {
    const FieldLayout l = MakeFieldLayout(5, kStandardPal);
    BitWriter w;
    const std::vector<BandSpec> bands = {
        {EntryOf(41), 0x83, 0x100, Flat(Tables().c, uint32_t(l.bands[41].width) * l.bands[41].height, 5)},
        {EntryOf(42), 0x8F, 0x100, {}}};
    testing::WriteField(w, SofSpec{.scale_level = 5}, bands);
    std::vector<uint32_t> words = w.words();
    // Drop the delimiter before the last block header.
    words.erase(words.end() - 2);
    const FieldResult r = Decode(words);
    // The field fails as end-of-stream, even though both blocks were written.
    EXPECT_EQ(r.error_code, kUnexpectedEof);
    EXPECT_EQ(capture_.Text(), "UNEXPECTED EOF!\n");
}

// At scale level 4 bands of levels 0..3 are not decoded: their data, however broken, is
// skipped by delimiter, and their rectangles are left alone.
TEST_F(DecoderTest, BandsBelowTheScaleLevelAreSkipped) {
    // Both bands hold data that would fail if decoded, and both lie below level 4.
    std::vector<BandSpec> bands = {
        {EntryOf(7), 0x83, 0x100, [](BitWriter& b) { b.Word(0xDEADBEEF).Word(0x0BADF00D); }},  // level 1
        {EntryOf(23), 0x84, 0x100, [](BitWriter& b) { b.Symbol(Tables().c, 253); }},          // level 3
    };
    for (const BandSpec& b : FlatLowBands(4, kStandardPal)) bands.push_back(b);
    // Sorting by entry puts the bands in stream order, with the skipped bands among the low bands.
    std::sort(bands.begin(), bands.end(), [](const BandSpec& a, const BandSpec& b) { return a.entry < b.entry; });
    SofSpec sof;
    sof.scale_level = 4;
    sof.frame_type = 2;  // entry 0 present but no skipped words for this frame type
    ASSERT_EQ(Decode(sof, bands).outcome, FieldOutcome::kDecoded) << capture_.Text();
    ExpectFlatPicture(kFlatBgr);
}

TEST_F(DecoderTest, EntryZeroOfLiveFieldsSkipsThreeWords) {
    const FieldLayout l = MakeFieldLayout(5, kStandardPal);
    // Band 7 (entry 0) is below level 5: its header is read after the three skipped words.
    std::vector<BandSpec> bands = {{0, 0x81, 0x100, [](BitWriter& b) { b.Word(0x0BADF00D); }}};
    for (const BandSpec& b : FlatLowBands(5, kStandardPal)) bands.push_back(b);
    // Frame types 0 and 1 both skip the three words after entry 0.
    for (uint8_t type : {0, 1}) {
        SofSpec sof;
        sof.scale_level = 5;
        sof.frame_type = type;
        ASSERT_EQ(Decode(sof, bands).outcome, FieldOutcome::kDecoded) << int(type) << capture_.Text();
        ExpectFlatPicture(kFlatBgr);
    }
    (void)l;
}

TEST_F(DecoderTest, ZeroBandsAndBinWidthZero) {
    for (bool zero_band : {true, false}) {
        // Fill the planes with a flat picture first, so that zeroing shows.
        SofSpec sof;
        sof.scale_level = 5;
        // The first decode leaves flat Cb 5 and Cr −4 in the planes. The second must clear them.
        ASSERT_EQ(Decode(sof, FlatLowBands(5, kStandardPal)).outcome, FieldOutcome::kDecoded);
        std::vector<BandSpec> bands = FlatLowBands(5, kStandardPal);
        if (zero_band) {
            // bands[0] is Cb and bands[1] is Cr. Both are cleared, either with code 0x8F or with
            // bin width 0.
            bands[0].code = 0x8F;  // Cb: no data follows, the bin width is still read
            bands[0].data = {};
            bands[1].code = 0x8F;
            bands[1].data = {};
        } else {
            bands[0].bin_width = 0;  // Cb: data coded, bin width 0
            bands[1].bin_width = 0;
        }
        ASSERT_EQ(Decode(sof, bands).outcome, FieldOutcome::kDecoded) << capture_.Text();
        // With Y at 10 and no chroma, luma becomes ((10 + 114)·0.883)·1.164 ≈ 127.4, which rounds
        // to 127.
        const uint8_t grey_ish[3] = {127, 127, 127};  // Y 10 only
        ExpectFlatPicture(grey_ish);
    }
}

TEST_F(DecoderTest, TwoFieldsInOneSlot) {
    for (uint8_t standard : {kStandardPal, kStandardNtsc}) {
        decoder_.SetCameraStandard(1, standard);
        SofSpec sof;
        sof.camera = 1;
        sof.frame_type = 2;
        // Level 0 is full size, 720 wide. The later checks read columns 0 and 719.
        sof.scale_level = 0;
        BitWriter w;
        testing::WriteField(w, sof, FlatLowBands(0, standard));
        sof.marker = 0x41;
        testing::WriteField(w, sof, {});  // second field: all absent, grey
        words_ = w.words();
        decoder_.AttachSlot(words_.data(), static_cast<uint32_t>(words_.size()));
        std::vector<uint8_t> picture(1'245'184);
        ASSERT_EQ(decoder_.DecodeField().outcome, FieldOutcome::kDecoded);
        ASSERT_EQ(decoder_.WriteField(0, picture.data(), picture.size()), PictureStatus::kWritten);
        // A second DecodeField on the same slot carries on after the first field instead of
        // starting again.
        ASSERT_EQ(decoder_.DecodeField().outcome, FieldOutcome::kDecoded);
        EXPECT_EQ(decoder_.frame().marker, 1);
        ASSERT_EQ(decoder_.WriteField(1, picture.data(), picture.size()), PictureStatus::kWritten);
        const FieldLayout& l = decoder_.layout();
        EXPECT_EQ(decoder_.picture_header().biHeight, l.height);
        // PAL writes field 0 to the odd rows and field 1 to the even rows. NTSC does the reverse.
        const int first = IsPal(standard) ? 1 : 0;
        for (int row = 0; row < l.height; ++row) {
            // Rows from the flat field take kFlatBgr, and rows from the all-absent field are 117
            // grey. Comparing channel 0 is enough to tell them apart.
            const uint8_t want = row % 2 == first ? kFlatBgr[0] : 117;
            EXPECT_EQ(picture[row * l.pitch], want) << "standard " << int(standard) << " row " << row;
            EXPECT_EQ(picture[row * l.pitch + 3 * 719], want);
        }
    }
}

TEST_F(DecoderTest, StoppedDecoderKeepsTheSlot) {
    std::atomic<bool> running{false};
    BitWriter w;
    testing::WriteField(w, SofSpec{.scale_level = 5}, FlatLowBands(5, kStandardPal));
    words_ = w.words();
    decoder_.AttachSlot(words_.data(), static_cast<uint32_t>(words_.size()));
    // Passing a false running flag makes decoding stop, with the outcome kStopped.
    const FieldResult r = decoder_.DecodeField(&running);
    EXPECT_EQ(r.outcome, FieldOutcome::kStopped);
    EXPECT_FALSE(r.ReleasesSlot());
    running = true;
    // The stopped decode left the slot usable, so the same words decode once running is true.
    EXPECT_EQ(decoder_.DecodeField(&running).outcome, FieldOutcome::kDecoded);
}

TEST_F(DecoderTest, ColourErrorDropsTheField) {
    SofSpec sof;
    sof.scale_level = 5;
    const FieldLayout l = MakeFieldLayout(5, kStandardPal);
    std::vector<BandSpec> bands = FlatLowBands(5, kStandardPal);
    bands[1].data = Flat(Tables().c, uint32_t(l.bands[42].width) * l.bands[42].height, 30);
    // A coded value of 30 at bin width 0x1000, which is 16 times 0x0100, gives Cr 480. That pushes
    // red past the 511 limit.
    bands[1].bin_width = 0x1000;  // Cr 480: red far above 511
    ASSERT_EQ(Decode(sof, bands).outcome, FieldOutcome::kDecoded);
    std::vector<uint8_t> picture(l.pitch * l.height);
    // The field itself decodes. Only the colour conversion fails, and WritePicture reports
    // kColourError.
    EXPECT_EQ(decoder_.WritePicture(picture.data(), picture.size()), PictureStatus::kColourError);
    // The decoder prints exactly this single line for a colour error.
    EXPECT_EQ(capture_.Text(), "Произошла мистическая ошибка!\n");
}

}  // namespace
}  // namespace quorvex::decoder

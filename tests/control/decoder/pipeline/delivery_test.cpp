// What the decompressor thread delivers for live pictures, snapshots and previews.
#include <gtest/gtest.h>

#include "platform/debug/debug_output.h"
#include "tests/control/decoder/pipeline/pipeline_fixture.h"

namespace quorvex::decoder {
namespace {

using encoder::Standard;

// Each case sets the camera's standard and expected level before its frame arrives. The frame is
// always put in slot 0, which WaitAllFree frees again before the next case.
TEST_F(PipelineTest, LivePicturesReachTheirCameraAtTheirSize) {
    struct Case {
        int camera;
        Standard standard;
        int level;
        int width, height;
    };
    const Case cases[] = {
        {0, Standard::k576, 1, 360, 288}, {1, Standard::k486, 1, 360, 243}, {2, Standard::k576, 2, 180, 144},
        {3, Standard::k486, 3, 90, 61},   {4, Standard::k576, 4, 45, 36},   {5, Standard::k486, 5, 23, 16},
    };
    Start();
    size_t n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.camera);
        decompressor.SetCameraStandard(c.camera, static_cast<uint8_t>(c.standard));
        decompressor.SetExpectedScaleLevel(c.camera, c.level);
        const encoder::FrameParams p = Frame(c.camera, encoder::kLive, c.level, c.standard);
        std::vector<uint8_t> line;
        Put(0, Encode(p, &line));
        ASSERT_TRUE(events.WaitFor(++n));
        const PictureEvent e = events.Events().back();
        EXPECT_EQ(e.kind, PictureEvent::kLive);
        EXPECT_EQ(e.camera, c.camera);
        // The delivered pointer is the camera's own live picture buffer, not a copy.
        EXPECT_EQ(e.frame, decompressor.LivePicture(c.camera));
        EXPECT_EQ(e.size, static_cast<int32_t>(line.size()));  // the length field counts the whole frame
        EXPECT_EQ(e.width, c.width);
        EXPECT_EQ(e.height, c.height);
        // Encoding is lossy, so the test allows a mean error of up to 6 per channel against the
        // rendered scene.
        EXPECT_LT(MeanDifference(e.pixels, e.width, e.height, encoder::RenderSceneFor(p, kSceneSeconds)), 6.0);
        ASSERT_TRUE(WaitAllFree());
    }
}

TEST_F(PipelineTest, FramesArrivingThroughTheDemultiplexerWakeTheThread) {
    decompressor.SetExpectedScaleLevel(0, 1);
    Start();
    // The frames below arrive only through the demultiplexer, so each event proves the thread was
    // woken by it.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));  // the thread is waiting now
    std::vector<uint8_t> line = encoder::EncodeSceneFrame(Frame(0, encoder::kLive, 1), kSceneSeconds);
    for (int i = 0; i < 5; ++i) {
        // Each frame arrives as its own chunk, and five in a row must give five events with the
        // slots freed between them.
        demux.BeginChunk(false);
        demux.Feed(line.data(), line.size());
        ASSERT_TRUE(events.WaitFor(static_cast<size_t>(i + 1)));
        ASSERT_TRUE(WaitAllFree());
    }
    EXPECT_EQ(demux.FramesDropped(), 0);
}

TEST_F(PipelineTest, LivePictureOfAnotherScaleLevelIsNotDelivered) {
    debug::Capture capture;
    decompressor.SetExpectedScaleLevel(0, 2);
    decompressor.SetExpectedScaleLevel(1, 2);
    // Both frames are waiting before the thread starts. The mismatched one is dropped with a debug
    // line, but its slot must still be released, or WaitAllFree would fail.
    Put(0, Encode(Frame(0, encoder::kLive, 1)));  // camera 0 expects level 2
    Put(1, Encode(Frame(1, encoder::kLive, 2)));
    Start();
    ASSERT_TRUE(events.WaitFor(1));
    ASSERT_TRUE(WaitAllFree());
    const auto all = events.Events();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].camera, 1);
    EXPECT_TRUE(capture.Contains("Incoming Scale level not expected!\n"));
}

TEST_F(PipelineTest, BusySlotsAreDecodedInSlotOrder) {
    for (int c = 0; c < 3; ++c) decompressor.SetExpectedScaleLevel(c, 3);
    // Filled in the order 2, 0, 1 with cameras 0, 1, 2.
    Put(2, Encode(Frame(0, encoder::kLive, 3)));
    Put(0, Encode(Frame(1, encoder::kLive, 3)));
    Put(1, Encode(Frame(2, encoder::kLive, 3)));
    Start();
    ASSERT_TRUE(events.WaitFor(3));
    const auto all = events.Events();
    ASSERT_EQ(all.size(), 3u);
    // Events follow slot index 0, 1, 2, not fill order. So slot 0 (camera 1) comes first and slot
    // 2 (camera 0) comes last.
    EXPECT_EQ(all[0].camera, 1);
    EXPECT_EQ(all[1].camera, 2);
    EXPECT_EQ(all[2].camera, 0);
}

TEST_F(PipelineTest, FullSizeSnapshotIsDeliveredOnceAfterItsSecondField) {
    for (Standard standard : {Standard::k576, Standard::k486}) {
        SCOPED_TRACE(static_cast<int>(standard));
        decompressor.SetCameraStandard(3, static_cast<uint8_t>(standard));
        encoder::FrameParams p = Frame(3, encoder::kStoredSnapshot, 0, standard);
        // The time follows the unit's order: second, minute, hour, weekday, day, month, year.
        p.time = {9, 7, 14, 2, 5, 3, 2};  // Tuesday, March 5 2002, 14:07:09
        p.quality = 1500;
        std::vector<uint8_t> line;
        // Events pile up across both standards, so the count is taken relative to what came
        // before.
        const size_t before = events.Events().size();
        Put(1, Encode(p, &line));
        Start();
        ASSERT_TRUE(events.WaitFor(before + 1));
        ASSERT_TRUE(WaitAllFree());
        // The pause leaves room for a wrong second event, which the size check below would catch.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const auto all = events.Events();
        ASSERT_EQ(all.size(), before + 1);  // once, not per field
        const PictureEvent& e = all.back();
        EXPECT_EQ(e.kind, PictureEvent::kFoto);
        EXPECT_EQ(e.camera, 3);
        EXPECT_EQ(e.frame, decompressor.SnapshotPicture(3));
        EXPECT_EQ(e.scale_level, 0);
        EXPECT_EQ(e.size, static_cast<int32_t>(line.size()));
        EXPECT_EQ(e.time, "14:07:09");
        EXPECT_EQ(e.date_time, "March 05,2002 Tuesday, 14:07:09");
        EXPECT_EQ(e.width, 720);
        EXPECT_EQ(e.height, standard == Standard::k576 ? 576 : 486);
        // Both fields interleaved in place: the whole frame matches the scene.
        EXPECT_LT(MeanDifference(e.pixels, e.width, e.height, encoder::RenderSceneFor(p, kSceneSeconds)), 8.0);
        // Stopping at the end of each pass lets the next standard begin with its own Start.
        decompressor.StopThread();
    }
}

// The words of a full-size snapshot up to its second field's delimiter, closed by an end of frame.
std::vector<uint32_t> FirstFieldOnly(std::vector<uint32_t> words) {
    // If no delimiter pair is found, the result is empty, and the caller asserts against that.
    for (size_t i = 8; i + 1 < words.size(); ++i) {
        if (words[i] == 0xFFFFFFFFu && words[i + 1] == 0x41000000u) {
            words.resize(i);
            words.push_back(0xFFFFFFFFu);
            words.push_back(0x44000000u);
            return words;
        }
    }
    return {};
}

TEST_F(PipelineTest, FirstFieldAloneOrACorruptFrameIsDroppedAndItsSlotReleased) {
    decompressor.SetExpectedScaleLevel(0, 1);
    std::vector<uint32_t> lone = FirstFieldOnly(Encode(Frame(2, encoder::kStoredSnapshot, 0)));
    ASSERT_FALSE(lone.empty());
    std::vector<uint32_t> corrupt = Encode(Frame(0, encoder::kLive, 1));
    // Every seventh word from word 20 onward is flipped, while the last four words are left
    // untouched.
    for (size_t i = 20; i < corrupt.size() - 4; i += 7) corrupt[i] ^= 0x5A3C96E1u;
    Put(0, lone);
    Put(1, corrupt);
    Put(2, Encode(Frame(0, encoder::kLive, 1)));
    Start();
    // Only the intact live frame in slot 2 gives an event. The lone field and the corrupt frame
    // must still free their slots.
    ASSERT_TRUE(events.WaitFor(1));
    ASSERT_TRUE(WaitAllFree());
    const auto all = events.Events();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0].kind, PictureEvent::kLive);
}

TEST_F(PipelineTest, SnapshotsAndPreviewsCarryTheirHeaderFields) {
    // The injected clock stands in for the PC's time, which is used for a snapshot sent without a
    // time stamp.
    decompressor.SetClock([] { return StampTime{2024, 7, 1, 1, 9, 8, 7}; });
    decompressor.SetCameraStandard(0, static_cast<uint8_t>(Standard::k576));
    decompressor.SetCameraStandard(1, static_cast<uint8_t>(Standard::k486));
    encoder::FrameParams stored = Frame(1, encoder::kStoredSnapshot, 2, Standard::k486);
    // Weekday 7 prints as Sunday in the date text below.
    stored.time = {59, 58, 23, 7, 31, 12, 99};  // Sunday (7), December 31 1999
    encoder::FrameParams captured = Frame(0, encoder::kSnapshot, 1);  // sent at capture: no time stamp
    encoder::FrameParams preview = Frame(1, encoder::kPreview, 1, Standard::k486);
    preview.file_number = 7;
    preview.memory_end_pointer = 0x1234;
    encoder::FrameParams preview_pal = Frame(0, encoder::kPreview, 3);
    preview_pal.file_number = 0;
    Put(0, Encode(stored));
    Put(1, Encode(captured));
    Put(2, Encode(preview));
    Start();
    ASSERT_TRUE(events.WaitFor(3));
    ASSERT_TRUE(WaitAllFree());
    // Slot 0 is reused only after every slot has been released.
    Put(0, Encode(preview_pal));
    ASSERT_TRUE(events.WaitFor(4));
    const auto all = events.Events();
    ASSERT_EQ(all.size(), 4u);

    EXPECT_EQ(all[0].kind, PictureEvent::kFoto);
    EXPECT_EQ(all[0].scale_level, 2);
    EXPECT_EQ(all[0].time, "23:58:59");
    EXPECT_EQ(all[0].date_time, "December 31,1999 Sunday, 23:58:59");
    EXPECT_EQ(all[0].width, 180);
    // Level 2 on NTSC gives 180 × 122.
    EXPECT_EQ(all[0].height, 122);

    EXPECT_EQ(all[1].kind, PictureEvent::kFoto);
    EXPECT_EQ(all[1].camera, 0);
    EXPECT_EQ(all[1].scale_level, 1);
    EXPECT_EQ(all[1].time, "09:08:07");  // the PC's clock
    EXPECT_EQ(all[1].width, 360);
    EXPECT_EQ(all[1].height, 288);

    EXPECT_EQ(all[2].kind, PictureEvent::kPreview);
    EXPECT_EQ(all[2].camera, 1);
    // A preview is written into the camera's snapshot picture, and its header supplies the size.
    EXPECT_EQ(all[2].frame, decompressor.SnapshotPicture(1));
    EXPECT_EQ(all[2].file_number, 7);
    // The preview reports the scale level the frame was sent with as original_level. File number
    // and memory end pass through unchanged.
    EXPECT_EQ(all[2].original_level, 1);
    EXPECT_EQ(all[2].memory_end, 0x1234);
    EXPECT_EQ(all[2].width, 45);
    EXPECT_EQ(all[2].height, 31);
    EXPECT_LT(MeanDifference(all[2].pixels, 45, 31, encoder::RenderSceneFor(preview, kSceneSeconds)), 10.0);

    EXPECT_EQ(all[3].kind, PictureEvent::kPreview);
    EXPECT_EQ(all[3].original_level, 3);
    // Both previews come out 45 wide, whatever their original level. Only the height follows the
    // standard: 31 on NTSC and 36 on PAL.
    EXPECT_EQ(all[3].width, 45);
    EXPECT_EQ(all[3].height, 36);
}

TEST_F(PipelineTest, ACameraSearchThatChangesTheStandardTakesEffectAtTheNextPicture) {
    decompressor.SetExpectedScaleLevel(0, 1);
    decompressor.SetCameraStandard(0, static_cast<uint8_t>(Standard::k576));
    Start();
    Put(0, Encode(Frame(0, encoder::kLive, 1, Standard::k576)));
    ASSERT_TRUE(events.WaitFor(1));
    ASSERT_TRUE(WaitAllFree());
    // Same camera and level: only the standard changed.
    decompressor.SetCameraStandard(0, static_cast<uint8_t>(Standard::k486));
    const encoder::FrameParams ntsc = Frame(0, encoder::kLive, 1, Standard::k486);
    Put(0, Encode(ntsc));
    ASSERT_TRUE(events.WaitFor(2));
    const PictureEvent e = events.Events().back();
    // The new standard applies from the next picture: 243 lines instead of 288.
    EXPECT_EQ(e.height, 243);
    EXPECT_LT(MeanDifference(e.pixels, 360, 243, encoder::RenderSceneFor(ntsc, kSceneSeconds)), 6.0);
}

TEST_F(PipelineTest, HooksIgnoreCamerasOutOfRange) {
    // Camera 6 already counts as out of range, as do -1 and 255.
    for (int camera : {-1, 6, 255}) {
        decompressor.SetCameraStandard(camera, 2);
        decompressor.SetExpectedScaleLevel(camera, 1);
        // For such cameras the getters return neutral values, and the save calls do nothing.
        EXPECT_EQ(decompressor.CameraStandard(camera), 0);
        EXPECT_EQ(decompressor.ExpectedScaleLevel(camera), -1);
        EXPECT_EQ(decompressor.LivePicture(camera), nullptr);
        EXPECT_EQ(decompressor.LiveHeader(camera), nullptr);
        decompressor.QX_SaveJpg(camera, "/nonexistent-folder/", kSaveNow);
        EXPECT_EQ(decompressor.SavePicture(false, camera), SaveResult::kNoPicture);
    }
    EXPECT_EQ(decompressor.ExpectedScaleLevel(0), 2);  // the unit's own size until one is set
}

}  // namespace
}  // namespace quorvex::decoder

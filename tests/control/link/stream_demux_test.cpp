// The video-mode demultiplexer fed byte sequences as the unit sends them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "control/link/stream_demux.h"
#include "platform/debug/debug_output.h"
#include "tests/control/link/frame_builder.h"
#include "tests/control/link/recording_events.h"

namespace quorvex::link {
namespace {

using namespace quorvex::link::testing;

// Fixture shared by most tests: three frame slots and one recorder that serves the demultiplexer
// both as its event receiver and as its answer sink, so events, taps and answers all land in the
// same object.
class DemuxTest : public ::testing::Test {
protected:
    // Buffers hold an earlier frame's bytes in real use; stale bytes must not show through.
    DemuxTest() {
        for (int k = 0; k < 3; ++k) std::fill_n(slots.WritableBuffer(k), kFrameBufferBytes, uint8_t{0xEE});
    }
    void Feed(const Bytes& b) { demux.Feed(b.data(), b.size()); }
    // Each call carries a single byte, so every state the demultiplexer keeps between calls
    // (partial delimiter, word phase, pending packet) is crossed at every possible point.
    void FeedByteByByte(const Bytes& b) {
        for (uint8_t x : b) demux.Feed(&x, 1);
    }
    // Copies the first n bytes of slot k as the slot holds them, in slot order rather than wire
    // order.
    Bytes SlotBytes(int k, size_t n) const { return Bytes(slots.Buffer(k), slots.Buffer(k) + n); }
    // Counts slots handed over and not yet released, from 0 to 3; tests use it when they only care
    // whether a frame got through.
    int BusyCount() const { return int(slots.Busy(0)) + int(slots.Busy(1)) + int(slots.Busy(2)); }
    // The frame sits in slot k exactly as sent, words reversed, with its word count.
    void ExpectHandedOver(int k, const Bytes& wire) {
        ASSERT_TRUE(slots.Busy(k)) << "slot " << k;
        // The demultiplexer reports three words more than the frame's own; for a 1000-byte frame
        // that is 253.
        EXPECT_EQ(slots.WordCount(k), wire.size() / 4 + 3);
        // Only the frame's own length is compared, so whatever the slot holds after it is not
        // checked here.
        EXPECT_EQ(SlotBytes(k, wire.size()), AsSlotBytes(wire));
    }

    FrameSlots slots;
    RecordingEvents events;
    // Declared after slots and events because members are built in declaration order, and the
    // demultiplexer is given both when it is constructed.
    StreamDemux demux{slots, &events, &events};
};

// ---- in-stream packets ----

struct PacketCase {
    const char* name;
    Bytes payload;
    // Count of 0xEE bytes appended after the payload so that the length byte, payload and padding
    // fill whole 4-byte words.
    size_t padding;
};

class AnswerPacketCompletion : public DemuxTest, public ::testing::WithParamInterface<PacketCase> {};

TEST_P(AnswerPacketCompletion, IsDispatchedOnTheByteThatFillsTheLastWord) {
    const PacketCase& c = GetParam();
    // Packet on the wire: an 8-byte delimiter, one length byte, then the payload;
    // ThreeBytesNoPadding gives 8 + 1 + 3 = 12 bytes, FourBytesThreePadding 8 + 1 + 4 + 3 = 16.
    Bytes wire = Concat({Delimiter(0x43), Bytes{static_cast<uint8_t>(c.payload.size())}, c.payload});
    wire.insert(wire.end(), c.padding, 0xEE);
    // Guards the table itself: a case whose padding does not complete the last word would not test
    // the rule.
    ASSERT_EQ((wire.size() - 8) % 4, 0u);
    // All bytes but the last go in one at a time; the answer must still be pending after them.
    for (size_t i = 0; i + 1 < wire.size(); ++i) demux.Feed(&wire[i], 1);
    EXPECT_TRUE(events.answers.empty());
    EXPECT_TRUE(demux.InPacket());
    demux.Feed(&wire.back(), 1);
    ASSERT_EQ(events.answers.size(), 1u);
    // The answer carries only the payload, without the length byte or the padding.
    EXPECT_EQ(events.answers[0], c.payload);
    EXPECT_FALSE(demux.InPacket());
}

// Cases cover an empty payload, payloads ending at every word phase, and a payload that starts
// with four 0xFF, which is still taken as data.
INSTANTIATE_TEST_SUITE_P(
    Table, AnswerPacketCompletion,
    ::testing::Values(PacketCase{"ThreeBytesNoPadding", {1, 2, 3}, 0},
                      PacketCase{"FourBytesThreePadding", {1, 2, 3, 4}, 3},
                      PacketCase{"EmptyThreePadding", {}, 3},
                      PacketCase{"SevenBytesNoPadding", {1, 2, 3, 4, 5, 6, 7}, 0},
                      PacketCase{"FullAnswerPacket", AnswerPacket(0x04, {0x30}), 1},
                      PacketCase{"PaddingBytesAreAnyValue", {0xFF, 0xFF, 0xFF, 0xFF, 0x44, 0, 0, 0}, 3}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(DemuxTest, UnitCommandFiresOnLastPaddingByte) {
    // Delimiter FF FF FF FF 42 00 00 00, length 4, payload AA 01 34 12 and three zero padding
    // bytes: code 1, the two data bytes 34 12 read little-endian as 0x1234, and a data count of 2.
    const Bytes wire{0xFF, 0xFF, 0xFF, 0xFF, 0x42, 0, 0, 0, 0x04, 0xAA, 0x01, 0x34, 0x12, 0x00, 0x00, 0x00};
    // The command, like an answer, must not fire before the last padding byte.
    for (size_t i = 0; i + 1 < wire.size(); ++i) demux.Feed(&wire[i], 1);
    EXPECT_TRUE(events.Of(RecordedEvent::Command).empty());
    demux.Feed(&wire.back(), 1);
    const auto commands = events.Of(RecordedEvent::Command);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0], (RecordedEvent{RecordedEvent::Command, 1, 0x1234, 2}));
}

struct MotionCase {
    uint8_t camera_byte;
    // Camera byte sent in the motion packet and the cell the demultiplexer is expected to fill for
    // it.
    int cell;
};

class MotionData : public DemuxTest, public ::testing::WithParamInterface<MotionCase> {};

TEST_P(MotionData, FillsTheCellAndReportsTheCameraByteAsReceived) {
    const MotionCase& c = GetParam();
    // Payload of 5 bytes: tag AA, code 04, data 01 F4 and the camera byte; those three data bytes
    // give the count of 3 checked below.
    Feed({0xFF, 0xFF, 0xFF, 0xFF, 0x42, 0, 0, 0, 0x05, 0xAA, 0x04, 0x01, 0xF4, c.camera_byte, 0x00, 0x00});
    const auto motion = events.Of(RecordedEvent::Motion);
    ASSERT_EQ(motion.size(), 1u);
    // The event gets the camera byte unchanged, even for 0x13, whose data still lands in cell 3.
    EXPECT_EQ(motion[0].a, c.camera_byte);
    EXPECT_EQ(motion[0].c, 3);
    // The event points at the demultiplexer's own cell storage rather than at a copy.
    EXPECT_EQ(motion[0].cell_address, demux.MotionCell(c.cell));
    const uint8_t want[4] = {0xF4, 0x01, 0x00, 0x00};
    // The data bytes 01 F4 are stored swapped and zero-extended as F4 01 00 00, which reads as 500
    // when taken as a 32-bit value on a little-endian host.
    EXPECT_EQ(std::memcmp(demux.MotionCell(c.cell), want, 4), 0);
    uint32_t value;
    std::memcpy(&value, demux.MotionCell(c.cell), 4);
    EXPECT_EQ(value, 500u);
    // A motion packet gives only the motion event, not a command event as well.
    EXPECT_TRUE(events.Of(RecordedEvent::Command).empty());
}

INSTANTIATE_TEST_SUITE_P(Cells, MotionData, ::testing::Values(MotionCase{0x02, 2}, MotionCase{0x13, 3}, MotionCase{0x05, 5}));

struct BadCommandCase {
    const char* name;
    Bytes payload;
    const char* debug_text;
};

class BadUnitCommand : public DemuxTest, public ::testing::WithParamInterface<BadCommandCase> {};

// The capture collects debug output while it lives; each bad payload must give its own line and no
// event at all.
TEST_P(BadUnitCommand, IsRejectedWithItsTraceAndNoEvent) {
    debug::Capture capture;
    Feed(InStreamPacket(0x42, GetParam().payload));
    EXPECT_TRUE(events.events.empty());
    EXPECT_TRUE(capture.Contains(GetParam().debug_text)) << capture.Text();
}

// Rejected payloads: a tag other than AA, a tag alone, nothing at all, motion data with two or
// four data bytes instead of three, motion data with camera byte 6, and a command with five data
// bytes.
INSTANTIATE_TEST_SUITE_P(
    Table, BadUnitCommand,
    ::testing::Values(BadCommandCase{"WrongTag", {0xAB, 0x01, 0x05}, "BAD COMMAND FROM QUORVEX CODE\n"},
                      BadCommandCase{"OnlyTag", {0xAA}, "BAD COMMAND FROM QUORVEX CODE\n"},
                      BadCommandCase{"Empty", {}, "BAD COMMAND FROM QUORVEX CODE\n"},
                      BadCommandCase{"MotionTwoBytes", {0xAA, 0x04, 0x01, 0xF4}, "BAD MOTION DATA!!!!!!!!!!!!!!!!!\n"},
                      BadCommandCase{"MotionFourBytes", {0xAA, 0x04, 0x01, 0xF4, 0x02, 0x00}, "BAD MOTION DATA!!!!!!!!!!!!!!!!!\n"},
                      BadCommandCase{"MotionCameraSix", {0xAA, 0x04, 0x01, 0xF4, 0x06},
                                     "BAD CAMERA SOURCE IN MOTION DATA!!!!!!!!!!!!!!!!!\n"},
                      BadCommandCase{"FiveDataBytes", {0xAA, 0x03, 1, 2, 3, 4, 5},
                                     "BAD COMMAND FROM QUORVEX CODE - too large data\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Values are built from however many data bytes came, least significant first: none gives 0, and
// 01 02 03 84 gives 0x84030201, which is negative as an int32_t.
TEST_F(DemuxTest, CommandValuesAreLittleEndianOfTheirDataCount) {
    Feed(InStreamPacket(0x42, UnitCommand(3, {})));
    Feed(InStreamPacket(0x42, UnitCommand(7, {0x01, 0x02, 0x03, 0x84})));
    const auto commands = events.Of(RecordedEvent::Command);
    ASSERT_EQ(commands.size(), 2u);
    EXPECT_EQ(commands[0], (RecordedEvent{RecordedEvent::Command, 3, 0, 0}));
    EXPECT_EQ(commands[1], (RecordedEvent{RecordedEvent::Command, 7, static_cast<int32_t>(0x84030201u), 4}));
}

// Packets with marker 0x45 give neither an event nor an answer, only a tap of their payload.
TEST_F(DemuxTest, AudioGoesOnlyToTheTap) {
    Feed(InStreamPacket(0x45, {9, 8, 7, 6, 5}));
    EXPECT_TRUE(events.events.empty());
    EXPECT_TRUE(events.answers.empty());
    ASSERT_FALSE(events.taps.empty());
    EXPECT_EQ(events.taps.back().category, kTapAudio);
    EXPECT_EQ(events.taps.back().bytes, (Bytes{9, 8, 7, 6, 5}));
}

TEST_F(DemuxTest, TapMaskFiltersCategories) {
    // One mask bit per tap category; with only the answer bit set, the frame and the audio packet
    // give no tap and the answer packet gives exactly one.
    demux.SetTapMask(1u << kTapAnswer);
    const Bytes frame = BuildFrame({});
    Feed(frame);
    Feed(InStreamPacket(0x45, {1}));
    EXPECT_TRUE(events.taps.empty());
    Feed(InStreamPacket(0x43, {2}));
    ASSERT_EQ(events.taps.size(), 1u);
    EXPECT_EQ(events.taps[0].category, kTapAnswer);
}

// ---- frames ----

TEST_F(DemuxTest, IntactFrameIsHandedOverWithWordsReversed) {
    // Cleared first so the check below proves this frame set it.
    slots.SOFFound().Reset();
    const Bytes frame = BuildFrame({.camera = 4, .type = 0, .content_bytes = 200, .seed = 7});
    Feed(frame);
    EXPECT_EQ(slots.FirstBusy(), 0);  // slot 2 is current at start, slot 0 is the first free
    ExpectHandedOver(0, frame);
    EXPECT_TRUE(slots.SOFFound().IsSet());
    // Counters start at zero in a fresh fixture, so one frame gives one start and no drop.
    EXPECT_EQ(demux.FramesStarted(), 1);
    EXPECT_EQ(demux.FramesDropped(), 0);
    EXPECT_EQ(demux.Camera(), 4);
    // The frame length is the whole frame as sent, delimiters included.
    EXPECT_EQ(demux.FrameLength(), static_cast<int32_t>(frame.size()));
}

TEST_F(DemuxTest, ChunkingDoesNotChangeTheResult) {
    const Bytes wire = Concat({BuildFrame({.camera = 1, .content_bytes = 700, .seed = 3}),
                               InStreamPacket(0x43, AnswerPacket(0x11, {1, 2, 3})),
                               BuildFrame({.camera = 2, .content_bytes = 300, .seed = 4})});
    FeedByteByByte(wire);
    FrameSlots other_slots;
    for (int k = 0; k < 3; ++k) std::fill_n(other_slots.WritableBuffer(k), kFrameBufferBytes, uint8_t{0xEE});
    RecordingEvents other_events;
    StreamDemux other(other_slots, &other_events, &other_events);
    // The same stream fed in 37-byte chunks; 37 is not a multiple of 4, so chunk boundaries fall
    // on every word phase.
    for (size_t at = 0; at < wire.size(); at += 37) other.Feed(&wire[at], std::min<size_t>(37, wire.size() - at));
    for (int k = 0; k < 3; ++k) {
        ASSERT_EQ(slots.Busy(k), other_slots.Busy(k));
        if (slots.Busy(k)) {
            EXPECT_EQ(SlotBytes(k, 1200), Bytes(other_slots.Buffer(k), other_slots.Buffer(k) + 1200));
        }
    }
    // Events are compared by count only, answers in full.
    EXPECT_EQ(events.events.size(), other_events.events.size());
    EXPECT_EQ(events.answers, other_events.answers);
}

struct MidFramePacketCase {
    const char* name;
    Bytes packet;
};

class PacketInsideFrame : public DemuxTest, public ::testing::WithParamInterface<MidFramePacketCase> {};

TEST_P(PacketInsideFrame, LeavesTheFrameExactlyAsWithoutIt) {
    const Bytes frame = BuildFrame({.camera = 3, .content_bytes = 1500, .seed = 11});
    // Offsets 16 and 24 near the front, 512 and 1024 further in, and frame.size() - 8, just before
    // the 8-byte end delimiter.
    for (size_t at : {size_t(16), size_t(24), size_t(512), size_t(1024), frame.size() - 8}) {
        // A fresh demultiplexer per offset, so the first free slot is slot 0 every time.
        FrameSlots s;
        RecordingEvents e;
        StreamDemux d(s, &e, &e);
        const Bytes wire = InsertAt(frame, at, GetParam().packet);
        d.Feed(wire.data(), wire.size());
        ASSERT_TRUE(s.Busy(0)) << "packet at " << at;
        EXPECT_EQ(s.WordCount(0), frame.size() / 4 + 3);
        EXPECT_EQ(Bytes(s.Buffer(0), s.Buffer(0) + frame.size()), AsSlotBytes(frame)) << "packet at " << at;
        EXPECT_EQ(d.FramesDropped(), 0);
        // Packet bytes do not advance the frame position, which ends on the frame's last byte
        // counted from 0.
        EXPECT_EQ(d.FramePosition(), int64_t(frame.size()) - 1);
    }
}

// One packet of each kind used in these tests: answer, plain command, motion data and audio.
INSTANTIATE_TEST_SUITE_P(
    Kinds, PacketInsideFrame,
    ::testing::Values(MidFramePacketCase{"Answer", InStreamPacket(0x43, AnswerPacket(0x04, {0x30}))},
                      MidFramePacketCase{"Command", InStreamPacket(0x42, UnitCommand(1, {5}))},
                      MidFramePacketCase{"Motion", InStreamPacket(0x42, UnitCommand(4, {0, 9, 1}))},
                      MidFramePacketCase{"Audio", InStreamPacket(0x45, Bytes(40, 0x55))}),
    [](const auto& info) { return std::string(info.param.name); });

// Writes FF FF FF FF <marker> into a frame's content at a byte offset.
Bytes WithBlockDelimiter(Bytes frame, size_t at, uint8_t marker) {
    // The six bytes overwrite content, so at + 5 must lie inside the frame and the frame's length
    // stays the same.
    for (size_t i = 0; i < 4; ++i) frame[at + i] = 0xFF;
    frame[at + 4] = marker;
    frame[at + 5] = 0x10;  // not a zero run
    return frame;
}

struct BlockDelimiterCase {
    uint8_t marker;
    size_t at;  // where the four FF start
    // Whether the frame is expected to be handed over.
    bool accepted;
};

class BlockDelimiter : public DemuxTest, public ::testing::WithParamInterface<BlockDelimiterCase> {};

// Offsets count from the first byte of the built frame; 100 and 200 are multiples of 4 and pass,
// while 101 to 103 and 201 fail whatever the marker.
TEST_P(BlockDelimiter, IsLegalOnlyAtTheFirstByteOfAWord) {
    const auto& c = GetParam();
    debug::Capture capture;
    const Bytes frame = WithBlockDelimiter(BuildFrame({.content_bytes = 400, .seed = 5}), c.at, c.marker);
    Feed(frame);
    if (c.accepted) {
        ExpectHandedOver(0, frame);
        EXPECT_EQ(demux.FramesDropped(), 0);
        EXPECT_FALSE(capture.Contains("Some shift"));
    } else {
        // A rejected frame is dropped, warned about, and does not set the start-of-frame event.
        EXPECT_EQ(BusyCount(), 0);
        EXPECT_EQ(demux.FramesDropped(), 1);
        EXPECT_TRUE(capture.Contains("Warning!!!!Some shift of BLOCK delimiter pos")) << capture.Text();
        EXPECT_FALSE(slots.SOFFound().IsSet());
        // The next frame is intact and goes through.
        const Bytes next = BuildFrame({.content_bytes = 100, .seed = 6});
        Feed(next);
        // The frame after a shifted delimiter is taken normally.
        EXPECT_EQ(BusyCount(), 1);
    }
}

// Markers 0x81 and 0x8F pass at word-aligned offsets; 0x81 to 0x84 fail one to three bytes past a
// word start.
INSTANTIATE_TEST_SUITE_P(Table, BlockDelimiter,
                         ::testing::Values(BlockDelimiterCase{0x81, 100, true}, BlockDelimiterCase{0x8F, 200, true},
                                           BlockDelimiterCase{0x81, 101, false}, BlockDelimiterCase{0x82, 102, false},
                                           BlockDelimiterCase{0x84, 103, false}, BlockDelimiterCase{0x83, 201, false}));

// Two parts of a type 2 image: the second part's header announces the length of both.
Bytes TwoPartImage(int camera, size_t part1_content, size_t part2_content, uint32_t seed) {
    // Both parts are built as type 2 with two_part 0; the second gets the next seed, so their
    // contents differ.
    Bytes part1 = BuildFrame({.camera = camera, .type = 2, .two_part = 0, .content_bytes = part1_content, .seed = seed});
    part1.resize(part1.size() - 8);  // no end delimiter between the parts
    Bytes part2 = BuildFrame({.camera = camera, .type = 2, .two_part = 0, .content_bytes = part2_content, .seed = seed + 1});
    const size_t total = part1.size() + part2.size();
    // Writes half the combined length, high byte first, into header bytes 14 and 15 of the second
    // part; a combined 3000 bytes becomes 1500 = 0x05DC, stored as 05 DC.
    part2[14] = static_cast<uint8_t>((total / 2) >> 8);
    part2[15] = static_cast<uint8_t>((total / 2) & 0xFF);
    return Concat({part1, part2});
}

TEST_F(DemuxTest, TwoPartImageLandsInOneBufferAndAThirdStartBeginsANewFrame) {
    const Bytes image = TwoPartImage(1, 600, 900, 21);
    Feed(image);
    // Both parts land in one slot and count as one started frame, with TwoPartCount 2.
    ExpectHandedOver(0, image);
    EXPECT_EQ(demux.FramesStarted(), 1);
    EXPECT_EQ(demux.TwoPartCount(), 2);
    const auto progress = events.Of(RecordedEvent::Progress);
    ASSERT_FALSE(progress.empty());
    // The last Progress event gives the combined length both as position and as maximum.
    EXPECT_EQ(progress.back(), (RecordedEvent{RecordedEvent::Progress, int32_t(image.size()), int32_t(image.size()), 0}));

    const Bytes third = BuildFrame({.camera = 1, .type = 2, .two_part = 0, .content_bytes = 100, .seed = 30});
    Feed(third);
    EXPECT_EQ(demux.FramesStarted(), 2);
    // The third frame takes slot 1, since slot 0 still holds the image.
    EXPECT_EQ(slots.Current(), 1);
    // The third is a first part again: no end of its own counts as complete yet, but its bytes
    // start a fresh buffer.
    EXPECT_EQ(SlotBytes(1, 8), AsSlotBytes(Delimiter(0x40)));
}

TEST_F(DemuxTest, TwoPartImageTooLongForItsBufferIsNotHandedOver) {
    debug::Capture capture;
    // Two 80000-byte parts together exceed kFrameBufferBytes, so the image cannot be handed over.
    const Bytes image = TwoPartImage(0, 80000, 80000, 2);
    Feed(image);
    EXPECT_EQ(BusyCount(), 0);
    // Said once, at the end of the frame, for every byte past the buffer.
    const std::string text = capture.Text();
    const std::string line =
        "OVERFLOW OF THE ACTIVE STREAM: " + std::to_string(image.size() - kFrameBufferBytes) + " bytes dropped\n";
    // The first and last match coincide, so the line is not repeated.
    EXPECT_EQ(text.find("OVERFLOW"), text.rfind("OVERFLOW")) << text;
    // The dropped count is everything past kFrameBufferBytes.
    EXPECT_TRUE(capture.Contains(line)) << text;
}

TEST_F(DemuxTest, ActiveStreamOverflowDropsBytesWithoutWritingPastTheBuffer) {
    debug::Capture capture;
    // Only a start delimiter, then content that never ends the frame.
    Feed(Delimiter(0x40));
    const Bytes noise(160000, 0x12);
    // Fed in kReadChunkBytes pieces; std::min keeps the last piece inside the noise.
    for (size_t at = 0; at < noise.size(); at += kReadChunkBytes)
        demux.Feed(&noise[at], std::min(kReadChunkBytes, noise.size() - at));
    // 8 delimiter bytes plus 160000 content bytes put the last one at position 160007.
    EXPECT_EQ(demux.FramePosition(), 160007);
    // Nothing is said while the frame is still running.
    EXPECT_EQ(capture.Text(), "");
    // Recovers at the next frame.
    const Bytes frame = BuildFrame({.content_bytes = 100});
    Feed(frame);
    EXPECT_EQ(BusyCount(), 1);
    // One line for the frame, not one per byte, said when the next one starts: positions
    // 150000 to 160007, and the first 7 bytes of the start delimiter that still ran on.
    EXPECT_EQ(capture.Text(), "OVERFLOW OF THE ACTIVE STREAM: 10015 bytes dropped\n");
}

TEST_F(DemuxTest, StreamStoppingInAnOverflowingFrameSaysItsLineOnFlush) {
    debug::Capture capture;
    // The same 160008 bytes with nothing after them, so the count is 10008: 7 fewer than above,
    // where 7 bytes of the next start delimiter still ran into the overflowing frame.
    Feed(Concat({Delimiter(0x40), Bytes(160000, 0x12)}));
    EXPECT_EQ(capture.Text(), "");
    demux.FlushDebugLines();
    EXPECT_EQ(capture.Text(), "OVERFLOW OF THE ACTIVE STREAM: 10008 bytes dropped\n");
    // A second flush and a Reset print nothing more, so the line is said once.
    demux.FlushDebugLines();
    demux.Reset();
    EXPECT_EQ(capture.Text(), "OVERFLOW OF THE ACTIVE STREAM: 10008 bytes dropped\n");
}

TEST_F(DemuxTest, NoFreeSlotDropsTheFrameAndDoesNotWakeTheDecoder) {
    const Bytes f1 = BuildFrame({.content_bytes = 100, .seed = 1});
    const Bytes f2 = BuildFrame({.content_bytes = 120, .seed = 2});
    const Bytes f3 = BuildFrame({.content_bytes = 140, .seed = 3});
    // The first two frames fill slots 0 and 1.
    Feed(f1);
    Feed(f2);
    ExpectHandedOver(0, f1);
    ExpectHandedOver(1, f2);
    // Cleared so the checks below show that f3 does not wake the decoder.
    slots.SOFFound().Reset();
    Feed(f3);  // goes into slot 2, but then no slot would be left for the next frame
    EXPECT_EQ(BusyCount(), 2);
    EXPECT_EQ(demux.FramesDropped(), 1);
    EXPECT_FALSE(slots.SOFFound().IsSet());
    ExpectHandedOver(0, f1);  // untouched while busy
    ExpectHandedOver(1, f2);

    // Freeing slot 0 lets the next frame go into it and signal the decoder again.
    slots.ReleaseSlot(0);
    const Bytes f4 = BuildFrame({.content_bytes = 160, .seed = 4});
    Feed(f4);
    ExpectHandedOver(0, f4);
    EXPECT_TRUE(slots.SOFFound().IsSet());
}

TEST_F(DemuxTest, BusySlotsAreNeverWrittenEvenWhenAllAreTaken) {
    const Bytes f1 = BuildFrame({.content_bytes = 100, .seed = 1});
    const Bytes f2 = BuildFrame({.content_bytes = 120, .seed = 2});
    Feed(f1);
    Feed(f2);
    // A third busy slot, as if a decoder held a frame handed over by another route.
    FrameSlots& s = slots;
    // Makes busy slot 0 current, then hands slot 2 over directly, leaving no free slot.
    s.SetCurrent(0);
    // Slot 2's bytes are taken before the handover so they can be shown unchanged after the three
    // frames.
    const Bytes before2 = SlotBytes(2, 400);
    s.HandOver(2, 10);
    // Each of these three frames finds no free slot and is dropped.
    for (int i = 0; i < 3; ++i) Feed(BuildFrame({.content_bytes = 300, .seed = uint32_t(10 + i)}));
    ExpectHandedOver(0, f1);
    ExpectHandedOver(1, f2);
    EXPECT_EQ(SlotBytes(2, 400), before2);
    EXPECT_EQ(demux.FramesDropped(), 3);
}

TEST_F(DemuxTest, EarlyEndIsNotHandedOverAndTheNextIntactFrameIsDroppedToo) {
    debug::Capture capture;
    // length_adjust 8 makes the header announce 8 bytes more than are sent, so the end delimiter
    // comes early.
    const Bytes broken = BuildFrame({.content_bytes = 100, .seed = 1, .length_adjust = 8});
    Feed(broken);
    EXPECT_EQ(BusyCount(), 0);
    // An early end marks the frame corrupt without counting it as dropped.
    EXPECT_EQ(demux.FramesDropped(), 0);
    EXPECT_TRUE(demux.FrameCorrupt());
    // The line gives the position of the frame's last byte and where the header put it, 8 apart.
    EXPECT_TRUE(capture.Contains("Incompatible frame length  " + std::to_string(broken.size() - 1) + "   " +
                                 std::to_string(broken.size() + 7) + "\n"))
        << capture.Text();
    // The frame right after the early end is dropped and counted; only the one after that is
    // handed over.
    Feed(BuildFrame({.content_bytes = 100, .seed = 2}));
    EXPECT_EQ(BusyCount(), 0);
    EXPECT_EQ(demux.FramesDropped(), 1);
    const Bytes good = BuildFrame({.content_bytes = 100, .seed = 3});
    Feed(good);
    // FirstBusy is used because the test does not fix which slot the frame takes.
    ExpectHandedOver(slots.FirstBusy(), good);
}

TEST_F(DemuxTest, LineErrorSpoilsTheFrameAndThePacketBeingReceived) {
    debug::Capture capture;
    const Bytes frame = BuildFrame({.content_bytes = 400, .seed = 1});
    Feed(Bytes(frame.begin(), frame.begin() + 100));
    // BeginChunk(true) marks the bytes fed next as arriving with a line error, until
    // BeginChunk(false).
    demux.BeginChunk(true);
    // The packet sits in the middle of the frame and wholly inside the error chunk.
    Feed(InStreamPacket(0x43, {1, 2, 3}));
    demux.BeginChunk(false);
    Feed(Bytes(frame.begin() + 100, frame.end()));
    EXPECT_EQ(BusyCount(), 0);
    EXPECT_EQ(demux.FramesDropped(), 1);
    EXPECT_TRUE(events.answers.empty());
    // One line for the packet's payload, then the answer's own.
    EXPECT_EQ(capture.Text(),
              "Unfortunately we must ignore DATA from QX because of the com error: 3 bytes dropped\n"
              "Unfortunately we must ignore DATA ANSWER from QX because of the com error\n");
    const Bytes next = BuildFrame({.content_bytes = 100, .seed = 2});
    Feed(next);
    EXPECT_EQ(BusyCount(), 1);
}

TEST_F(DemuxTest, LineErrorsInEveryChunkOfAPacketGiveOneLineForIt) {
    debug::Capture capture;
    // Command 1 padded with 0x5A to 255 bytes, the most the one-byte length can give.
    Bytes payload = UnitCommand(1, {});
    payload.resize(255, 0x5A);
    // Every byte of the packet arrives in its own chunk, each marked with a line error.
    for (uint8_t x : InStreamPacket(0x42, payload)) {
        demux.BeginChunk(true);
        demux.Feed(&x, 1);
    }
    // The whole packet is consumed even though nothing of it is used.
    EXPECT_FALSE(demux.InPacket());
    EXPECT_EQ(capture.Text(),
              "Unfortunately we must ignore DATA from QX because of the com error: 255 bytes dropped\n"
              "Unfortunately we must ignore COMMAND from QX because of the com error\n");
}

TEST_F(DemuxTest, DropFrameCommandDropsTheFrameBeingReceivedAndIsStillDelivered) {
    const Bytes frame = BuildFrame({.content_bytes = 400, .seed = 1});
    // Command code 2 is inserted 200 bytes into the frame.
    Feed(InsertAt(frame, 200, InStreamPacket(0x42, UnitCommand(2, {}))));
    EXPECT_EQ(BusyCount(), 0);
    EXPECT_EQ(demux.FramesDropped(), 1);
    const auto commands = events.Of(RecordedEvent::Command);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0], (RecordedEvent{RecordedEvent::Command, 2, 0, 0}));
    // The same frame again, this time without the command.
    Feed(frame);  // the flag ends at the next start of frame
    EXPECT_EQ(BusyCount(), 1);
}

TEST_F(DemuxTest, LiveFrameProgress) {
    const Bytes frame = BuildFrame({.camera = 5, .content_bytes = 1100});
    const int32_t L = static_cast<int32_t>(frame.size());
    Feed(frame);
    const auto p = events.Of(RecordedEvent::Progress2);
    ASSERT_EQ(p.size(), 4u);
    // The start event still carries the camera of the previous header.
    EXPECT_EQ(p[0], (RecordedEvent{RecordedEvent::Progress2, 0, 0, 0}));
    // Running progress comes here at positions 512 and 1024 and at the end, each with the frame's
    // camera and its whole length L.
    EXPECT_EQ(p[1], (RecordedEvent{RecordedEvent::Progress2, 5, 512, L}));
    EXPECT_EQ(p[2], (RecordedEvent{RecordedEvent::Progress2, 5, 1024, L}));
    EXPECT_EQ(p[3], (RecordedEvent{RecordedEvent::Progress2, 5, L, L}));
    // Progress events do not come from this frame; they appeared for the two-part image.
    EXPECT_TRUE(events.Of(RecordedEvent::Progress).empty());
}

TEST_F(DemuxTest, SnapshotPreviewFramesFireNoRunningProgress) {
    // A type 3 frame gives only the start event, yet is still handed over.
    Feed(BuildFrame({.type = 3, .content_bytes = 1100}));
    EXPECT_EQ(events.Of(RecordedEvent::Progress2).size(), 1u);  // start only
    EXPECT_TRUE(events.Of(RecordedEvent::Progress).empty());
    EXPECT_EQ(BusyCount(), 1);
}

// ---- the shortcut for plain coded data ----

// Everything the demultiplexer did with a stream, chunk by chunk.
struct Trace {
    // Counters, flags and slot state of the demultiplexer, one snapshot after each chunk.
    std::vector<std::vector<int64_t>> states;  // after every chunk
    std::vector<RecordedEvent> events;
    std::vector<Bytes> answers;
    std::vector<std::pair<int, Bytes>> taps;
    // Each slot's whole buffer.
    std::vector<Bytes> slots;
    std::string debug_lines;
};

// Runs the stream through a new demultiplexer with the shortcut on or off and records everything
// it did, so two runs can be compared.
Trace RunThrough(const Bytes& wire, size_t chunk, bool shortcut) {
    debug::Capture capture;
    FrameSlots slots;
    RecordingEvents events;
    Trace t;
    {
        StreamDemux d(slots, &events, &events);
        d.SetPlainRunShortcut(shortcut);
        for (size_t at = 0, n = 0; at < wire.size(); at += chunk, ++n) {
            // Every 29th chunk, counting from n = 28, comes with a line error.
            d.BeginChunk(n % 29 == 28);  // now and then a line error
            d.Feed(&wire[at], std::min(chunk, wire.size() - at));
            t.states.push_back({d.FramePosition(), d.HeaderIndex(), d.WordPhase(), d.FrameLength(), d.Camera(),
                                d.FrameType(), d.TwoPartCount(), d.FrameCorrupt(), d.DropNextFrame(), d.InPacket(),
                                d.FramesDropped(), d.FramesStarted(), slots.Current(), slots.FirstBusy()});
            // Let the decoder take a frame now and then, so slots come free.
            if (n % 3 == 0)
                for (int k = 0; k < FrameSlots::kCount; ++k) slots.ReleaseSlot(k);
        }
    }
    t.events = events.events;
    t.answers = events.answers;
    for (const auto& tap : events.taps) t.taps.emplace_back(tap.category, tap.bytes);
    // Whole buffers are compared, so a stray write anywhere in a slot shows up.
    for (int k = 0; k < FrameSlots::kCount; ++k) t.slots.emplace_back(slots.Buffer(k), slots.Buffer(k) + kFrameBufferBytes);
    t.debug_lines = capture.Text();
    return t;
}

// The parameter is the chunk size both runs use.
class PlainRunShortcut : public ::testing::TestWithParam<size_t> {};

TEST_P(PlainRunShortcut, DoesWhatTheByteByByteStepsDo) {
    // Traffic that leaves and enters the shortcut everywhere: frames of every type with
    // packets inside, block delimiters good and shifted, a broken length, a two-part image,
    // a frame running past its buffer, and bytes with many 0xFF and 0x00 between frames.
    Bytes noise(3000);
    // Fixed seed and a linear congruential step make the noise identical in both runs; r below 80
    // gives 0xFF and 80 to 119 gives 0x00, about 31% and 16% of the bytes.
    uint32_t x = 7;
    for (uint8_t& b : noise) {
        x = x * 1103515245u + 12345u;
        const uint32_t r = (x >> 16) & 0xFF;
        b = r < 80 ? 0xFF : r < 120 ? 0x00 : static_cast<uint8_t>(r);
    }
    // The motion packet sits 1028 bytes into the second frame, the block delimiters are shifted at
    // 401 and word-aligned at 400, the type 3 frame ends early, and 151000 bytes follow a 0x41
    // delimiter.
    const Bytes wire = Concat({noise, BuildFrame({.camera = 1, .content_bytes = 5000, .seed = 2}),
                               InsertAt(BuildFrame({.camera = 2, .content_bytes = 3000, .seed = 3}), 1028,
                                        InStreamPacket(0x42, UnitCommand(4, {0x01, 0x20, 2}))),
                               WithBlockDelimiter(BuildFrame({.content_bytes = 900, .seed = 4}), 401, 0x82),
                               WithBlockDelimiter(BuildFrame({.content_bytes = 900, .seed = 5}), 400, 0x81),
                               BuildFrame({.type = 3, .content_bytes = 2000, .seed = 6, .length_adjust = 8}),
                               InStreamPacket(0x43, AnswerPacket(0x10, {1, 2, 3})),
                               TwoPartImage(3, 4000, 6000, 7), InStreamPacket(0x45, Bytes(200, 0x40)),
                               Delimiter(0x41), Bytes(151000, 0x12), noise,
                               BuildFrame({.camera = 5, .content_bytes = 7000, .seed = 8})});
    // Byte-by-byte steps first, as the reference for the shortcut run.
    const Trace reference = RunThrough(wire, GetParam(), false);
    const Trace shortcut = RunThrough(wire, GetParam(), true);
    EXPECT_EQ(shortcut.states, reference.states);
    EXPECT_EQ(shortcut.events, reference.events);
    EXPECT_EQ(shortcut.answers, reference.answers);
    EXPECT_TRUE(shortcut.taps == reference.taps);  // no printing of thousands of taps
    EXPECT_TRUE(shortcut.slots == reference.slots);
    EXPECT_EQ(shortcut.debug_lines, reference.debug_lines);
    // Makes sure the stream produced enough events for the comparison to mean something.
    EXPECT_GT(reference.events.size(), 20u);
}

// Chunk sizes from a single byte up to 100000.
INSTANTIATE_TEST_SUITE_P(ChunkSizes, PlainRunShortcut, ::testing::Values(1, 3, 64, 1024, 100000));

// ---- reset ----

// What a demultiplexer leaves after a stream: everything a test can see from outside.
struct Outcome {
    std::vector<RecordedEvent> events;
    std::vector<Bytes> answers;
    std::vector<Bytes> handed_over;  // per slot, empty when not busy
    // Counts since the baseline passed to Run.
    int32_t dropped = 0, started = 0;
    int64_t position = 0;
    bool corrupt = false;
    // Defaulted comparison, so a whole outcome is checked with one EXPECT_EQ.
    bool operator==(const Outcome&) const = default;
};

struct ResetCase {
    const char* name;
    Bytes before;       // fed before the reset
    bool line_error;    // the chunk before the reset came with a line error
};

// Feeds after a reset the same tail a fresh demultiplexer gets, and expects an identical outcome.
class ResetMidStream : public ::testing::TestWithParam<ResetCase> {
protected:
    // A few bytes before the first frame, then traffic of every kind. The lead shows a leftover
    // 0xFF run (43 00 00 00 would open a packet) or word phase (its block delimiter is at the
    // first byte of a word only from a fresh start); being shorter than a header, it leaves the
    // camera of the first start event to what the reset left.
    static Bytes After() {
        return Concat({{0x43, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0x81, 0x10, 0x20, 0x30},
                       BuildFrame({.camera = 2, .content_bytes = 300, .seed = 8}),
                       InStreamPacket(0x43, AnswerPacket(0x05, {0x30})),
                       BuildFrame({.camera = 3, .type = 2, .content_bytes = 700, .seed = 9}),
                       InStreamPacket(0x42, UnitCommand(6, {1, 2}))});
    }
    // dropped0 and started0 are the counters before the tail, so only what the tail caused is
    // compared.
    static Outcome Run(StreamDemux& d, FrameSlots& s, RecordingEvents& e, int32_t dropped0, int32_t started0) {
        // After() builds the stream twice; the copy whose data is read lives until the statement
        // ends, and both copies are equal.
        d.Feed(After().data(), After().size());
        Outcome o{e.events, e.answers, {}, d.FramesDropped() - dropped0, d.FramesStarted() - started0,
                  d.FramePosition(), d.FrameCorrupt()};
        // The word count runs 3 words past the end delimiter; those bytes are whatever was there.
        for (int k = 0; k < FrameSlots::kCount; ++k)
            o.handed_over.push_back(s.Busy(k) ? Bytes(s.Buffer(k), s.Buffer(k) + 4 * (s.WordCount(k) - 3)) : Bytes{});
        return o;
    }
};

TEST_P(ResetMidStream, LeavesNothingOfTheEarlierStream) {
    FrameSlots fresh_slots;
    RecordingEvents fresh_events;
    StreamDemux fresh(fresh_slots, &fresh_events, &fresh_events);
    // Reference outcome from a demultiplexer that never saw anything before.
    const Outcome want = Run(fresh, fresh_slots, fresh_events, 0, 0);

    FrameSlots slots;
    RecordingEvents events;
    StreamDemux demux(slots, &events, &events);
    // The lead-in chunk carries a line error only in the two cases marked so.
    demux.BeginChunk(GetParam().line_error);
    demux.Feed(GetParam().before.data(), GetParam().before.size());
    // A new port: no slot held by a decoder, a demultiplexer reset.
    slots.Reset();
    // Slots are reset first, then the demultiplexer, before the tail is fed.
    demux.Reset();
    demux.BeginChunk(false);
    // Recordings from before the reset are cleared; counters are handled by passing their current
    // values as the baseline.
    events.events.clear();
    events.answers.clear();
    EXPECT_EQ(Run(demux, slots, events, demux.FramesDropped(), demux.FramesStarted()), want);
}

// n must not exceed b.size().
Bytes FirstBytes(const Bytes& b, size_t n) { return Bytes(b.begin(), b.begin() + static_cast<long>(n)); }

// Each case stops the earlier stream in a different pending state: mid header, in an 0xFF run,
// before a packet or end delimiter completes, mid packet with or without a line error, after a
// drop-frame command, after an early end, in the first part of a two-part image, and past an
// overflowing frame's buffer.
INSTANTIATE_TEST_SUITE_P(
    Table, ResetMidStream,
    ::testing::Values(
        ResetCase{"MidHeader", FirstBytes(BuildFrame({.camera = 5, .type = 2, .content_bytes = 100}), 15), false},
        ResetCase{"MidWordAfterFFRun", {0x10, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, false},
        ResetCase{"PendingPacketDelimiter", {0xFF, 0xFF, 0xFF, 0xFF, 0x45, 0x00, 0x00}, false},
        ResetCase{"PendingEndDelimiter", {0xFF, 0xFF, 0xFF, 0xFF, 0x44, 0x00}, false},
        ResetCase{"MidAnswerPacket", FirstBytes(InStreamPacket(0x43, {1, 2, 3, 4, 5, 6, 7}), 12), false},
        ResetCase{"MidPacketAfterLineError", FirstBytes(InStreamPacket(0x42, UnitCommand(1, {5})), 10), true},
        ResetCase{"LineErrorOutsideAPacket", FirstBytes(BuildFrame({.content_bytes = 100}), 40), true},
        ResetCase{"DropFrameCommand",
                  FirstBytes(InsertAt(BuildFrame({.content_bytes = 200}), 40, InStreamPacket(0x42, UnitCommand(2, {}))),
                             80),
                  false},
        ResetCase{"EarlyEnd", BuildFrame({.content_bytes = 100, .length_adjust = 8}), false},
        ResetCase{"FirstPartOfTwoPartImage",
                  FirstBytes(BuildFrame({.type = 2, .two_part = 0, .content_bytes = 100}), 100), false},
        ResetCase{"OverflowingFrame", Concat({Delimiter(0x40), Bytes(150100, 0x12)}), false}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace quorvex::link

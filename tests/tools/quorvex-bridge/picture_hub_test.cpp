// The picture hub and the event bus: what many readers on their own threads get from one
// publisher, and what a reader too slow for it loses.
#include "tools/quorvex-bridge/picture_hub.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "control/decoder/picture_output.h"
#include "tools/quorvex-bridge/event_bus.h"

namespace quorvex::bridge {
namespace {

using std::chrono::milliseconds;

// A bottom-up BGR picture as the decoder delivers it, a flat grey of the given shade.
std::vector<uint8_t> Picture(int width, int height, uint8_t shade) {
    // The buffer holds height rows of RowPitch(width) bytes each, so any bytes the pitch adds past
    // the pixels get the shade too.
    return std::vector<uint8_t>(size_t(decoder::RowPitch(width)) * height, shade);
}

// Width and height from the JPEG's frame header.
bool JpegSize(const std::vector<uint8_t>& jpeg, int* width, int* height) {
    // The walk starts just past the two-byte start-of-image marker; the bound keeps every read, up
    // to jpeg[i + 8], inside the buffer, and a short tail means not found.
    for (size_t i = 2; i + 9 < jpeg.size();) {
        if (jpeg[i] != 0xFF) return false;
        const uint8_t marker = jpeg[i + 1];
        // The big-endian segment length counts its own two bytes but not the marker, hence the
        // step of 2 + length below.
        const size_t length = size_t(jpeg[i + 2]) << 8 | jpeg[i + 3];
        // 0xC0 is the baseline frame header: after the length and a precision byte come the height
        // and then the width, two bytes big-endian each; other frame-header kinds are not
        // recognised.
        if (marker == 0xC0) {
            *height = jpeg[i + 5] << 8 | jpeg[i + 6];
            *width = jpeg[i + 7] << 8 | jpeg[i + 8];
            return true;
        }
        // For example, an APP0 segment at i = 2 with length 16 moves i to 20.
        i += 2 + length;
    }
    return false;
}

const decoder::StampTime kStamp{2026, 12, 13, 0, 5, 50, 0};

TEST(PictureHub, ManyReadersShareOneEncoding) {
    PictureHub hub(85);
    const auto picture = Picture(360, 288, 90);
    // Each round, twelve readers wait for anything newer than the previous round's sequence (0,
    // then 1); a reader that starts only after Publish still returns at once, since the hub
    // already holds a newer picture.
    for (int round = 1; round <= 2; ++round) {
        constexpr int kReaders = 12;
        std::vector<std::shared_ptr<const EncodedPicture>> got(kReaders);
        std::vector<std::thread> readers;
        for (int i = 0; i < kReaders; ++i)
            readers.emplace_back([&, i] { got[size_t(i)] = hub.WaitNewer(2, uint64_t(round - 1), milliseconds(5000)); });
        hub.Publish(2, picture.data(), 360, 288, kStamp);
        for (std::thread& t : readers) t.join();
        for (const auto& p : got) {
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(p, got[0]);  // the same object, not equal copies
            EXPECT_EQ(p->sequence, uint64_t(round));
        }
        // One encoding per published picture, however many readers asked for it.
        EXPECT_EQ(hub.Counters(2).encodes, uint64_t(round));
        int width = 0, height = 0;
        ASSERT_TRUE(JpegSize(got[0]->jpeg, &width, &height));
        EXPECT_EQ(width, 360);
        EXPECT_EQ(height, 288);
    }
    // A zero wait for anything newer than 1 returns the held sequence-2 picture, the same object
    // Latest gives, and costs no further encoding.
    EXPECT_EQ(hub.Latest(2), hub.WaitNewer(2, 1, milliseconds(0)));
    EXPECT_EQ(hub.Counters(2).encodes, 2u);
    EXPECT_EQ(hub.Counters(2).pictures, 2u);
}

TEST(PictureHub, SlowReaderGetsTheNewestAndCountsWhatItSkipped) {
    PictureHub hub(85);
    for (uint8_t shade = 10; shade < 60; shade += 10) {
        const auto picture = Picture(90, 72, shade);
        hub.Publish(0, picture.data(), 90, 72, kStamp);
    }
    // Last sent picture 1: pictures 2 to 4 were never encoded nor sent.
    const auto newest = hub.WaitNewer(0, 1, milliseconds(0));
    ASSERT_NE(newest, nullptr);
    EXPECT_EQ(newest->sequence, 5u);
    EXPECT_EQ(newest->width, 90);
    // Five publishes yet a single encoding, the one for picture 5 handed out above.
    EXPECT_EQ(hub.Counters(0).encodes, 1u);
    // The reader works out its own gap, 5 - 1 - 1 = 3 pictures skipped (2, 3 and 4), and the hub's
    // counter records what it is told.
    hub.CountSkipped(0, newest->sequence - 1 - 1);
    EXPECT_EQ(hub.Counters(0).skipped, 3u);
}

// A 20 ms wait on an empty camera gives null, and Close must release a reader waiting up to 60 s,
// also with null.
TEST(PictureHub, WaitEndsByTimeoutOrClose) {
    PictureHub hub(85);
    EXPECT_EQ(hub.Latest(1), nullptr);
    EXPECT_EQ(hub.WaitNewer(1, 0, milliseconds(20)), nullptr);
    std::atomic<bool> returned{false};
    std::thread reader([&] {
        EXPECT_EQ(hub.WaitNewer(1, 0, milliseconds(60000)), nullptr);
        returned = true;
    });
    hub.Close();
    reader.join();
    EXPECT_TRUE(returned);
}

// Cameras -1 and 6, a 720 x 576 picture, a zero width, a negative height and null data are all
// refused; the big source buffer keeps every row read in bounds.
TEST(PictureHub, IgnoresPicturesItCannotHold) {
    PictureHub hub(85);
    const auto big = Picture(720, 576, 1);
    struct Row {
        int camera, width, height;
    } rows[] = {{-1, 360, 288}, {6, 360, 288}, {0, 720, 576}, {0, 0, 288}, {0, 360, -1}};
    for (const Row& r : rows) hub.Publish(r.camera, big.data(), r.width, r.height, kStamp);
    hub.Publish(0, nullptr, 360, 288, kStamp);
    for (int c = 0; c < kCameraCount; ++c) EXPECT_EQ(hub.Counters(c).pictures, 0u) << c;
}

// Events reach each subscriber in publish order as server-sent-event text (a name line, a data
// line, then a blank line), and one Next with a zero wait returns everything queued at once.
TEST(EventBus, EverySubscriberGetsEachEventInOrder) {
    EventBus bus;
    auto a = bus.Subscribe();
    auto b = bus.Subscribe();
    EXPECT_EQ(bus.Subscribers(), 2u);
    bus.Publish("sensor", "{\"sensor\":3,\"alarm\":true}");
    bus.Publish("relay", "{\"relay\":1,\"on\":true}");
    const std::string expected =
        "event: sensor\ndata: {\"sensor\":3,\"alarm\":true}\n\nevent: relay\ndata: {\"relay\":1,\"on\":true}\n\n";
    for (auto* s : {a.get(), b.get()}) {
        std::string text;
        ASSERT_TRUE(s->Next(&text, milliseconds(0)));
        EXPECT_EQ(text, expected);
        EXPECT_FALSE(s->Next(&text, milliseconds(0)));
    }
    b.reset();
    EXPECT_EQ(bus.Subscribers(), 1u);
}

// With room for three events, five publishes drop 1 and 2, and the reader is told once by an
// overflow event placed ahead of the three kept.
TEST(EventBus, FullQueueDropsTheOldestAndSaysSo) {
    EventBus bus(3);
    auto s = bus.Subscribe();
    for (int i = 1; i <= 5; ++i) bus.Publish("motion", "{\"n\":" + std::to_string(i) + "}");
    std::string text;
    ASSERT_TRUE(s->Next(&text, milliseconds(0)));
    EXPECT_EQ(text,
              "event: overflow\ndata: {}\n\n"
              "event: motion\ndata: {\"n\":3}\n\nevent: motion\ndata: {\"n\":4}\n\nevent: motion\ndata: {\"n\":5}\n\n");
    bus.Publish("motion", "{\"n\":6}");
    ASSERT_TRUE(s->Next(&text, milliseconds(0)));
    EXPECT_EQ(text, "event: motion\ndata: {\"n\":6}\n\n");  // told once
}

TEST(EventBus, PublishingWakesAWaiterAndCloseEndsIt) {
    EventBus bus;
    auto s = bus.Subscribe();
    std::string first;
    std::thread waiter([&] { EXPECT_TRUE(s->Next(&first, milliseconds(60000))); });
    bus.Publish("link", "{\"state\":\"up\",\"reason\":\"\"}");
    waiter.join();
    EXPECT_EQ(first, "event: link\ndata: {\"state\":\"up\",\"reason\":\"\"}\n\n");

    // The queue is empty now, so this wait lasts until Close, which ends it with false.
    std::thread closing([&] {
        std::string text;
        EXPECT_FALSE(s->Next(&text, milliseconds(60000)));
    });
    bus.Close();
    closing.join();
}

}  // namespace
}  // namespace quorvex::bridge

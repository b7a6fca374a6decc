// The unit's state over time and in its stream: snapshot memory accounting, previews paced by
// their acknowledgements, alarms from the sensor pattern (relays, reports, snapshots, motion),
// touring, switching and suspending, the PTZ record.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "tests/tools/quorvex-sim/sim/stream_receiver.h"
#include "tests/tools/quorvex-sim/sim/unit_driver.h"

namespace quorvex::sim {
namespace {

using namespace std::chrono_literals;
using testing::Bytes;
using testing::FramedRequest;
using testing::StreamReceiver;
using testing::UnitDriver;

constexpr uint8_t kOk = 0x30, kNo = 0x31;

Bytes Capture(uint8_t camera, bool preview = false) { return {0x19, camera, 1, 0x07, 0xD0, uint8_t(preview)}; }
Bytes MemoryAnswer(uint32_t pointer, uint8_t count) { return {uint8_t(pointer >> 8), uint8_t(pointer), count}; }

TEST(SnapshotMemory, FillsUpDeletesAndClears) {
    // Two parts of 32768 bytes: 4096 units a snapshot; 15 fit below the 16-bit pointer's end.
    UnitDriver d({"--synthetic", "--frame-bytes", "32768:32768"});
    for (uint8_t n = 1; n <= 15; ++n) ASSERT_EQ(d.Exchange(Capture(n % 6)), MemoryAnswer(4096u * n, n)) << int(n);
    EXPECT_EQ(d.Exchange(Capture(0)), Bytes{'2'}) << "memory full";
    EXPECT_EQ(d.Exchange({0x1D}), MemoryAnswer(61440, 15));
    EXPECT_EQ(d.Exchange({0x1B, 15}), Bytes{kNo});
    EXPECT_EQ(d.Exchange({0x1B, 0}), Bytes{kOk});
    EXPECT_EQ(d.Exchange({0x1D}), MemoryAnswer(57344, 14));
    EXPECT_EQ(d.unit->State().memory.At(0).camera, 2) << "later snapshots move down one number";
    EXPECT_EQ(d.Exchange(Capture(0)), MemoryAnswer(61440, 15)) << "room again after a delete";
    EXPECT_EQ(d.Exchange({0x1C}), Bytes{kOk});
    EXPECT_EQ(d.Exchange({0x1D}), MemoryAnswer(0, 0));
    EXPECT_EQ(d.Exchange({0x1A, 0}), Bytes{kNo});
}

TEST(SnapshotMemory, KeepsAtMost89Snapshots) {
    UnitDriver d({"--synthetic", "--frame-bytes", "64:64"});  // 128 bytes: 8 units each
    for (int n = 1; n <= 89; ++n) ASSERT_EQ(d.Exchange(Capture(0)), MemoryAnswer(8u * unsigned(n), uint8_t(n)));
    EXPECT_EQ(d.Exchange(Capture(0)), Bytes{'2'});
}

TEST(SnapshotMemory, PreviewsWaitForTheirAcknowledgement) {
    UnitDriver d({"--synthetic", "--frame-bytes", "256:256", "--field-rate", "20"});
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(d.Exchange(Capture(uint8_t(i))));
    ASSERT_EQ(d.Exchange({0x1E, 0x00}), Bytes{kOk});  // asked for before the stream, as the viewer does
    d.Send(FramedRequest({0x04, 0x01}));
    StreamReceiver pc;
    auto run = [&](std::chrono::milliseconds how_long) {
        for (auto t = 0ms; t < how_long; t += 50ms) {
            pc.Feed(d.Take());
            d.Advance(50ms);
        }
        return pc.OfType(3);
    };
    auto previews = run(1000ms);
    ASSERT_EQ(previews.size(), 1u) << "the second preview waits for the first one's acknowledgement";
    EXPECT_EQ(previews[0].camera(), 0);
    d.Send(FramedRequest({0x1F, 0}));
    previews = run(500ms);
    ASSERT_EQ(previews.size(), 2u);
    EXPECT_EQ(previews[1].camera(), 1);
    // No acknowledgement: the unit goes on after a while.
    previews = run(3500ms);
    ASSERT_EQ(previews.size(), 3u);
    EXPECT_EQ(previews[2].camera(), 2);

    // Disabled previews are not sent; a download still is.
    ASSERT_TRUE(std::count_if(pc.answers.begin(), pc.answers.end(), [](const auto& a) { return a[5] == 0x1F; }) == 1);
    d.Send(FramedRequest({0x1E, 0x02}));
    d.Send(FramedRequest({0x1E, 0x00}));
    d.Send(FramedRequest({0x1A, 2}));
    run(1000ms);
    EXPECT_EQ(pc.OfType(3).size(), 3u);
    EXPECT_EQ(pc.OfType(2).size(), 1u);
}

TEST(Sensors, AlarmSwitchesRelaysTakesSnapshotsAndRaisesMotion) {
    // Sensor 0: active, normal level 0, relay 1, camera 3, two images after one second;
    // relay 1 stays on for the time-out of index 2 (2 s). With a one-second pattern step,
    // sensor 0 leaves its normal level from 1 s to 2 s.
    UnitDriver d({"--synthetic", "--frame-bytes", "256:256", "--field-rate", "20", "--sensor-period", "1000"});
    Bytes rules(23, 0);
    rules[0] = 0x08;
    rules[1] = 0x01;          // active sensors: 0
    rules[3] = 0x23;          // sensor 0: relay bit 1, camera 3
    rules[11] = 0x21;         // sensor 0: two images, one second's delay
    rules[20] = 2;            // relay 1: 2 s
    ASSERT_EQ(d.Exchange(rules), Bytes{kOk});
    Bytes motion_start{0x06, 0x01, 50, 50, 50, 50, 50, 50, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(d.Exchange(motion_start), Bytes{kOk});
    d.Send(FramedRequest({0x04, 0x01}));
    StreamReceiver pc;
    std::vector<uint8_t> relays_seen;
    for (auto t = 0ms; t < 4500ms; t += 50ms) {
        pc.Feed(d.Take());
        d.Advance(50ms);
        relays_seen.push_back(d.unit->State().relays);
    }
    // Sensor reports: inputs low byte, relays high byte, each time either changed. At 3 s the
    // relay's time-out ends as sensor 1 (not active: no alarm) takes its turn off its level.
    std::vector<int32_t> reports;
    for (const auto& c : pc.commands)
        if (c.code == 1 && c.count == 2) reports.push_back(c.value);
    EXPECT_EQ(reports, (std::vector<int32_t>{0x0000, 0x0201, 0x0200, 0x0002, 0x0000}));
    EXPECT_EQ(relays_seen.back(), 0) << "the time-out switched the relay off";
    EXPECT_EQ(d.unit->State().memory.Count(), 2) << "two alarm snapshots";
    EXPECT_EQ(d.unit->State().memory.At(1).camera, 2);

    // Motion data for every live field; camera 2 over its threshold only during the alarm.
    std::set<int> cameras;
    int over_threshold = 0;
    for (const auto& m : pc.motion) {
        cameras.insert(m.camera_byte & 0x0F);
        if (m.camera_byte & 0x10) {
            EXPECT_EQ(m.camera_byte & 0x0F, 2);
            EXPECT_GE(m.value, 300u);
            ++over_threshold;
        }
    }
    EXPECT_EQ(cameras.size(), 6u);
    EXPECT_GT(over_threshold, 0);

    // Motion detection off: no more motion data.
    d.Send(FramedRequest({0x06, 0x02, 0, 0, 0, 0, 0, 0}));
    pc.Feed(d.Take());
    const size_t before = pc.motion.size();
    for (int i = 0; i < 10; ++i) {
        d.Advance(50ms);
        pc.Feed(d.Take());
    }
    EXPECT_EQ(pc.motion.size(), before);
}

TEST(Cameras, TouringSwitchingPrioritiesAndSuspend) {
    UnitDriver d({"--synthetic", "--frame-bytes", "128:128", "--cameras", "0,1,2:ntsc,4,5:none"});
    d.Send(FramedRequest({0x04, 0x01}));
    StreamReceiver pc;
    auto cameras_streamed = [&](int frames) {
        pc.frames.clear();
        pc.Feed(d.Take(size_t(frames) * 256));
        std::set<int> seen;
        for (const auto& f : pc.frames) seen.insert(f.camera());
        return seen;
    };
    EXPECT_EQ(cameras_streamed(40), (std::set<int>{0, 1, 2, 4}));
    d.Send(FramedRequest({0x16, 2}));
    pc.Feed(d.Take(512));  // the frame under way
    EXPECT_EQ(cameras_streamed(20), (std::set<int>{2}));
    d.Send(FramedRequest({0x16, 5}));  // nothing connected: reported, nothing changes
    pc.Feed(d.Take(512));
    EXPECT_EQ(cameras_streamed(20), (std::set<int>{2}));
    EXPECT_TRUE(std::any_of(pc.commands.begin(), pc.commands.end(),
                            [](const auto& c) { return c.code == 3 && c.value == 2; }));
    d.Send(FramedRequest({0x07, 0x01}));
    d.Send(FramedRequest({0x13, 0, 255, 0, 0, 255, 0}));  // cameras 1 and 4 leave the tour
    pc.Feed(d.Take(512));
    EXPECT_EQ(cameras_streamed(40), (std::set<int>{0, 2}));

    // Suspended: answers still come, pictures do not.
    d.Send(FramedRequest({0x05, 0x00}));
    pc.Feed(d.Take(512));
    pc.frames.clear();
    pc.answers.clear();
    d.Send(FramedRequest({0x0B}));
    pc.Feed(d.Take());
    EXPECT_TRUE(pc.frames.empty());
    ASSERT_EQ(pc.answers.size(), 1u);
    EXPECT_EQ(pc.answers[0][5], 0x0B);
    EXPECT_FALSE(d.unit->HasOutput(d.now)) << "nothing to send while suspended";
    d.Send(FramedRequest({0x05, 0x01}));
    EXPECT_FALSE(cameras_streamed(10).empty());
}

TEST(Ptz, PassThroughRecordsWhatItCarries) {
    UnitDriver d({"--synthetic"});
    ASSERT_EQ(d.Exchange({0x26, 3, 0, 0x81, 0x01, 0xFF}), Bytes{kOk});
    ASSERT_TRUE(d.Exchange({0x26, 2, 2, 0x88, 0x30}));
    ASSERT_EQ(d.Exchange({0x26, 1, 0}), Bytes{kNo});  // one byte announced, none sent
    EXPECT_EQ(d.unit->PtzReceived(), (std::vector<Bytes>{{0x81, 0x01, 0xFF}, {0x88, 0x30}}));
}

}  // namespace
}  // namespace quorvex::sim

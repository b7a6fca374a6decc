// The simulator's stream fed straight into the link's demultiplexer, without a line: both
// sides were written apart, so this pins them against each other byte for byte and
// deterministically (one thread, fixed seeds), with and without injected faults.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "control/link/frame_slots.h"
#include "control/link/link_events.h"
#include "control/link/stream_demux.h"
#include "tests/tools/quorvex-sim/sim/delivery_check.h"
#include "tests/tools/quorvex-sim/sim/unit_driver.h"
#include "tools/quorvex-sim/sim_launcher.h"
#include "tools/quorvex-sim/sim_options.h"
#include "tools/quorvex-sim/sim_unit.h"

namespace quorvex::sim {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Framed(const Bytes& payload) { return sim::testing::FramedRequest(payload); }

// The PC side: demultiplexer, slots released at every start of frame (a consumer that keeps
// up), unit commands and answers recorded.
class Receiver : public link::LinkEvents, public link::AnswerSink {
public:
    Receiver() : demux_(slots_, this, this) {}

    void Feed(const uint8_t* data, size_t n, bool line_error) {
        demux_.BeginChunk(line_error);
        demux_.Feed(data, n);
    }
    void Drain() {
        for (int k = 0; k < link::FrameSlots::kCount; ++k)
            if (slots_.Busy(k)) {
                deliveries.AddSlot(slots_.Words(k), slots_.WordCount(k));
                slots_.ReleaseSlot(k);
            }
    }
    void ProgressData2(int32_t, int32_t data, int32_t max) override {
        if (data == 0 && max == 0) Drain();
    }
    void CommandFromQX(int32_t code, int32_t, int32_t) override { ++commands[code]; }
    void MotionEvent(int32_t, const uint8_t*, int32_t) override { ++motion; }
    void ReplaceAnswer(const uint8_t* payload, size_t count) override { answers.emplace_back(payload, payload + count); }

    link::StreamDemux& Demux() { return demux_; }

    testing::Deliveries deliveries;
    std::map<int, int> commands;
    int motion = 0;
    std::vector<Bytes> answers;

private:
    link::FrameSlots slots_;
    link::StreamDemux demux_;
};

struct Case {
    const char* name;
    std::vector<const char*> args;
    int line_error_every = 0;         // chunks between line errors on the PC side
    bool altered_if_spoiled = false;  // bit errors inside picture data reach the receiver
    bool exact = false;               // no faults: counters must match exactly
};

class SimIntoDemux : public ::testing::TestWithParam<Case> {};

TEST_P(SimIntoDemux, IntactFramesArriveOnceAndUnaltered) {
    const Case& c = GetParam();
    TempHome home;
    const std::string manifest_path = home.Path() + "/manifest.txt";
    std::vector<const char*> args{"quorvex-sim", "--synthetic", "--frames", "3000", "--frame-bytes", "64:3000", "--snapshots", "0.1",
                                  "--unit-commands", "0.3", "--audio", "0.3", "--drop-commands", "0.05"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    SimOptions options;
    std::string error;
    ASSERT_TRUE(ParseSimOptions(int(args.size()), args.data(), &options, &error)) << error;
    std::FILE* manifest = std::fopen(manifest_path.c_str(), "w");
    ASSERT_NE(manifest, nullptr);
    auto unit = std::make_unique<SimUnit>(
        options, std::make_unique<SyntheticFrameSource>(options.frame_min, options.frame_max, options.seed), manifest,
        nullptr);

    Receiver pc;
    auto now = SimUnit::Clock::now();
    const Bytes start = Framed({0x04, 0x01});
    unit->Receive(start.data(), start.size(), now);
    Bytes chunk(1024);
    int chunks = 0, requests = 0, line_errors = 0;
    while (!unit->StreamEnded()) {
        // A request now and then; its answer comes back inside the stream.
        if (chunks % 40 == 0) {
            const Bytes relay = Framed({0x0A, uint8_t(requests++ & 0x0F)});  // four relays
            unit->Receive(relay.data(), relay.size(), now);
        }
        const size_t n = unit->TakeOutput(chunk.data(), chunk.size(), now);
        ASSERT_GT(n, 0u) << "the unit stopped sending before its last frame";
        ++chunks;
        const bool line_error = c.line_error_every && chunks % c.line_error_every == 0;
        line_errors += line_error;
        pc.Feed(chunk.data(), n, line_error);
    }
    pc.Drain();
    const StreamCounts counts = unit->Counts();
    unit.reset();
    std::fclose(manifest);

    const auto entries = ReadManifest(manifest_path);
    ASSERT_EQ(entries.size(), 3000u);
    const testing::DeliveryReport r = testing::CheckDeliveries(entries, pc.deliveries, c.altered_if_spoiled);
    SCOPED_TRACE(r.Summary());
    // A line error spoils the one frame under way when it comes; the simulator cannot know.
    EXPECT_LE(r.missing, line_errors);
    EXPECT_EQ(r.duplicated, 0);
    EXPECT_EQ(r.altered, 0);
    if (c.line_error_every) {
        // A line error makes the receiver ignore the packets of its chunk, a drop-frame command
        // among them; the frame that command was for may then arrive whole.
        EXPECT_LE(r.resurrected, line_errors);
    } else {
        EXPECT_EQ(r.resurrected, 0);
    }
    EXPECT_EQ(r.unknown, 0);
    EXPECT_EQ(r.end_byte_missing, 0) << "a slot must hold the frame exactly as it came, end delimiter included";
    if (c.altered_if_spoiled) {
        EXPECT_LE(r.unreadable, r.spoiled);
    } else {
        EXPECT_EQ(r.unreadable, 0);
    }
    // Enough frames were clean for the check to mean something.
    EXPECT_GE(r.must_arrive, r.frames * 7 / 10);
    // Every frame started was handed over or dropped, never lost in between.
    if (c.line_error_every) {
        EXPECT_GT(line_errors, 10);
        EXPECT_EQ(pc.deliveries.Total() + pc.Demux().FramesDropped(), pc.Demux().FramesStarted());
    }

    if (c.exact) {
        EXPECT_EQ(r.spoiled, 0);
        EXPECT_EQ(pc.Demux().FramesStarted(), 3000);
        // Drop-frame commands are the only drops: none for lack of a slot.
        EXPECT_EQ(pc.Demux().FramesDropped(), r.dropped);
        EXPECT_EQ(pc.deliveries.Total(), 3000 - r.dropped);
        EXPECT_EQ(uint64_t(pc.commands[1]), counts.unit_commands[1]);
        EXPECT_EQ(uint64_t(pc.commands[2]), counts.unit_commands[2]);
        EXPECT_EQ(uint64_t(pc.commands[3]), counts.unit_commands[3]);
        EXPECT_EQ(uint64_t(pc.motion), counts.unit_commands[4]);
        EXPECT_GT(counts.audio, 0u);
        // Every answer arrived whole and in order: the start's, then each relay echo.
        ASSERT_EQ(pc.answers.size(), size_t(requests) + 1);
        for (int i = 0; i < requests; ++i) {
            const Bytes& a = pc.answers[size_t(i) + 1];
            ASSERT_EQ(a.size(), 10u);
            EXPECT_EQ(a[5], 0x0A);
            EXPECT_EQ(a[6], uint8_t(i & 0x0F));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Faults, SimIntoDemux,
    ::testing::Values(Case{"clean", {}, 0, false, true},
                      Case{"bit_errors", {"--bit-error-rate", "0.000005"}, 0, true, false},
                      Case{"dropped_bytes", {"--drop-bytes", "0.00003"}, 0, false, false},
                      Case{"inserted_bytes", {"--insert-bytes", "0.00003"}, 0, false, false},
                      Case{"line_errors", {}, 97, false, false}),
    [](const ::testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

}  // namespace
}  // namespace quorvex::sim

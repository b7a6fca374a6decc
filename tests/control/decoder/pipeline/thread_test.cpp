// Starting and stopping the decompressor thread, and its end on a blocked link.
#include <gtest/gtest.h>

#include "control/link/unit_link.h"
#include "tests/control/decoder/pipeline/pipeline_fixture.h"

namespace quorvex::decoder {
namespace {

using Clock = std::chrono::steady_clock;

TEST_F(PipelineTest, StartsOnceAndStopsPromptlyWithNothingToDo) {
    EXPECT_EQ(decompressor.StartThread(), ThreadStart::kRunning);  // not running: the body ends at once
    ASSERT_TRUE(WaitThreadEnd());
    EXPECT_FALSE(source.VideoMode());  // an ended thread leaves video mode on an open link
    source.SetVideoMode(true);

    Start();
    EXPECT_EQ(decompressor.StartThread(), ThreadStart::kRunning);  // already running: no second thread
    EXPECT_TRUE(decompressor.ThreadAlive());
    std::this_thread::sleep_for(std::chrono::milliseconds(450));  // a few 200 ms waits
    EXPECT_TRUE(decompressor.ThreadAlive());
    EXPECT_EQ(source.DroppedResets(), 2);
    const auto t0 = Clock::now();
    decompressor.StopThread();
    EXPECT_LT(Clock::now() - t0, std::chrono::seconds(2));
    EXPECT_FALSE(decompressor.ThreadAlive());
    EXPECT_FALSE(decompressor.Running());
    EXPECT_FALSE(source.VideoMode());
}

TEST_F(PipelineTest, BlockedLinkEndsTheThreadAndLeavesSlotsAlone) {
    decompressor.SetExpectedScaleLevel(0, 1);
    source.SetLinkBlocked(true);
    Put(0, Encode(Frame(0, encoder::kLive, 1)));
    Start();
    ASSERT_TRUE(WaitThreadEnd());
    EXPECT_FALSE(decompressor.Running());
    EXPECT_TRUE(slots.Busy(0));          // neither taken nor released
    EXPECT_TRUE(source.VideoMode());     // not touched on a blocked link
    EXPECT_EQ(source.DroppedResets(), 0);
    EXPECT_TRUE(events.Events().empty());

    // Open again: the pending slot is delivered by the next thread.
    source.SetLinkBlocked(false);
    Start();
    ASSERT_TRUE(events.WaitFor(1));
    ASSERT_TRUE(WaitAllFree());
}

TEST_F(PipelineTest, BlockingWhileRunningEndsTheThread) {
    Start();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    source.SetLinkBlocked(true);
    ASSERT_TRUE(WaitThreadEnd(1000));
    EXPECT_FALSE(decompressor.Running());
}

TEST_F(PipelineTest, StopFromAnEventHandlerLeavesTheNextSlotBusyForTheNextStart) {
    decompressor.SetExpectedScaleLevel(0, 2);
    events.after_event = [this](const PictureEvent&) { decompressor.StopDecoding(); };
    Put(0, Encode(Frame(0, encoder::kLive, 2)));
    Put(1, Encode(Frame(0, encoder::kLive, 2)));
    Start();
    ASSERT_TRUE(events.WaitFor(1));
    ASSERT_TRUE(WaitThreadEnd());
    EXPECT_EQ(events.Events().size(), 1u);
    EXPECT_FALSE(slots.Busy(0));
    EXPECT_TRUE(slots.Busy(1));  // the stop came before its header: not decoded, not released

    events.after_event = nullptr;
    Start();
    ASSERT_TRUE(events.WaitFor(2));
    ASSERT_TRUE(WaitAllFree());
}

TEST_F(PipelineTest, StartFromAHandlerDoesNotUndoAStopWaitingForIt) {
    decompressor.SetExpectedScaleLevel(0, 2);
    std::atomic<bool> in_handler{false};
    events.after_event = [&](const PictureEvent&) {
        in_handler.store(true);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        EXPECT_TRUE(decompressor.StartDecoding());
    };
    Put(0, Encode(Frame(0, encoder::kLive, 2)));
    Start();
    while (!in_handler.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const auto t0 = Clock::now();
    decompressor.StopThread();
    EXPECT_LT(Clock::now() - t0, std::chrono::seconds(2));
    EXPECT_FALSE(decompressor.ThreadAlive());
    EXPECT_FALSE(decompressor.Running());
}

TEST_F(PipelineTest, StopWhileFramesKeepComingEndsWithinTheLimit) {
    decompressor.SetExpectedScaleLevel(0, 1);
    const std::vector<uint32_t> words = Encode(Frame(0, encoder::kLive, 1));
    Start();
    std::atomic<bool> feeding{true};
    std::thread feeder([&] {
        while (feeding.load()) {
            const int k = slots.FindFree();
            if (k >= 0) Put(k, words);
            std::this_thread::yield();
        }
    });
    const bool delivered = events.WaitFor(3);
    const auto t0 = Clock::now();
    decompressor.StopThread();
    EXPECT_LT(Clock::now() - t0, std::chrono::seconds(2));
    feeding.store(false);
    feeder.join();
    EXPECT_TRUE(delivered);
    EXPECT_FALSE(decompressor.ThreadAlive());
}

// A stand-in transport that is no serial port: the link is open but has no frame slots.
class NoSlotsTransport : public link::LinkTransport {
public:
    bool HasLine() const override { return true; }
    int32_t Transfer(const uint8_t*, int32_t, int32_t, uint8_t*, int32_t) override { return 0; }
};

TEST(UnitLinkFrameSource, FollowsTheLinkState) {
    link::UnitLink unit_link;
    UnitLinkFrameSource link_source(unit_link);
    RecordingEvents recorder;
    Decompressor decompressor(&recorder, link_source);
    recorder.Attach(&decompressor);

    // No port: blocked, the thread ends at once.
    EXPECT_TRUE(link_source.LinkBlocked());
    EXPECT_FALSE(link_source.WithSlots([](link::FrameSlots&) { ADD_FAILURE(); }));
    ASSERT_TRUE(decompressor.StartDecoding());
    for (int i = 0; i < 500 && decompressor.ThreadAlive(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_FALSE(decompressor.ThreadAlive());

    // Open but without slots: the thread waits and stops on request.
    ASSERT_TRUE(unit_link.InstallTransport(std::make_unique<NoSlotsTransport>()));
    EXPECT_FALSE(link_source.LinkBlocked());
    EXPECT_FALSE(link_source.WithSlots([](link::FrameSlots&) { ADD_FAILURE(); }));
    ASSERT_TRUE(decompressor.StartDecoding());
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    EXPECT_TRUE(decompressor.ThreadAlive());
    decompressor.StopThread();
    EXPECT_FALSE(decompressor.ThreadAlive());
    unit_link.ClosePort();
}

}  // namespace
}  // namespace quorvex::decoder

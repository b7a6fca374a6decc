// Posting to the GUI thread through Qt's event loop: jobs from other threads run on the GUI
// thread in order, die with their context, and carry the picture hand-over of a live stream.
#include "viewer/shell/events/qt_post.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <atomic>
#include <thread>
#include <vector>

#include "tests/viewer/shell/events/event_fixtures.h"
#include "viewer/shell/events/viewer_events.h"

namespace quorvex::viewer {
namespace {

// Each test gets its own QCoreApplication, so the test thread has an event loop and acts as the
// GUI thread. Members are built in declaration order, so argc_ and argv_ are ready before app_
// takes them.
class QtPostTest : public ::testing::Test {
protected:
    // Runs the event loop until done() or a generous limit.
    template <class Done>
    bool Spin(Done done) {
        QElapsedTimer timer;
        timer.start();
        while (!done() && timer.elapsed() < 20000) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // One more pass runs events still pending when the loop ended, before the final check.
        QCoreApplication::processEvents();
        return done();
    }

    int argc_ = 1;
    char name_[16] = "qt_post_test";
    char* argv_[2] = {name_, nullptr};
    QCoreApplication app_{argc_, argv_};
};

TEST_F(QtPostTest, JobsRunOnTheGuiThreadInOrder) {
    QObject context;
    const PostToGui post = QtPostToGui(&context);
    std::vector<int> ran;
    // onGui starts true and is ANDed with each job's check, so a single job run off the test
    // thread leaves it false.
    bool onGui = true;
    const auto gui = std::this_thread::get_id();
    // The posting thread is joined before the loop spins, so all 100 jobs are queued before any of
    // them runs.
    std::thread other([&] {
        for (int i = 0; i < 100; ++i)
            post([&, i] {
                onGui = onGui && std::this_thread::get_id() == gui;
                ran.push_back(i);
            });
    });
    other.join();
    ASSERT_TRUE(Spin([&] { return ran.size() == 100; }));
    EXPECT_TRUE(onGui);
    for (int i = 0; i < 100; ++i) EXPECT_EQ(ran[static_cast<size_t>(i)], i);
}

TEST_F(QtPostTest, JobsDieWithTheirContext) {
    int ran = 0;
    PostToGui post;
    {
        QObject context;
        post = QtPostToGui(&context);
        post([&] { ++ran; });
    }
    post([&] { ++ran; });  // after the context is gone: not even queued
    QCoreApplication::processEvents();
    EXPECT_EQ(ran, 0);
}

TEST_F(QtPostTest, EveryLivePictureOfADecoderThreadIsDrawn) {
    testing::ViewerRig rig;
    // Level 2 reads the tables at index 2: 180 wide and 144 high for PAL. The decoder's buffer is
    // sized to match.
    rig.set.SCALE_LEVEL[2] = 2;
    rig.set.PAL_NTSC_MASK[2] = kPal;
    std::vector<int> firstBytes;
    rig.windows.onPicture = [&](int, const HeldPicture& picture) { firstBytes.push_back(picture.pixels[0]); };
    QObject context;
    std::unique_ptr<ViewerEvents> made = rig.MakeEvents(QtPostToGui(&context));
    ViewerEvents& events = *made;

    constexpr int kPictures = 200;
    std::atomic<bool> done{false};
    std::thread decoder([&] {
        std::vector<uint8_t> buffer(PictureBytes(180, 144));
        for (int n = 0; n < kPictures; ++n) {
            // The first byte drawn names the picture. n stays below 200, so n % 256 equals n.
            std::fill(buffer.begin(), buffer.end(), static_cast<uint8_t>(n));
            events.Decompressed(2, buffer.data(), 100);
        }
        done = true;
    });
    // Decompressed waits for the GUI side to take each picture. The decoder only gets ahead while
    // this thread spins the loop and runs the posted draws.
    const bool finished = Spin([&] { return done.load(); });
    decoder.join();
    ASSERT_TRUE(finished);
    ASSERT_EQ(firstBytes.size(), static_cast<size_t>(kPictures));
    for (int n = 0; n < kPictures; ++n) EXPECT_EQ(firstBytes[static_cast<size_t>(n)], n % 256);
    // Zero means no picture ran out its wait, which is why all 200 were drawn.
    EXPECT_EQ(events.LivePictures(2).GivenUp(), 0u);
}

}  // namespace
}  // namespace quorvex::viewer

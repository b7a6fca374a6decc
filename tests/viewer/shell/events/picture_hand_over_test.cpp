// The picture hand-over between a decoder thread and a GUI thread: a GUI that keeps up draws
// every picture whole; a GUI that comes late never reads the control's buffer after the event
// has returned (the buffer is overwritten at once, as the decoder does; ThreadSanitizer and
// the pixel checks would both see a late read).
#include "viewer/shell/events/picture_hand_over.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <random>
#include <thread>
#include <vector>

#include "tests/viewer/shell/events/event_fixtures.h"
#include "viewer/shell/events/viewer_events.h"

namespace quorvex::viewer {
namespace {

using namespace std::chrono_literals;
using testing::GuiQueue;

// Runs a GuiQueue on a thread of its own until destroyed.
class GuiThread {
public:
    explicit GuiThread(GuiQueue& queue)
        : queue_(queue), thread_([this] {
              while (queue_.RunOne([this] { return stop_.load(); })) {
              }
          }) {}
    ~GuiThread() {
        stop_.store(true);
        queue_.Wake();
        thread_.join();
    }

private:
    GuiQueue& queue_;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

constexpr int kWidth = 360;
constexpr int kHeight = 288;
constexpr uint8_t kPoison = 0xEE;

// Frame n is the byte n (never the poison) in every pixel; its number rides in `camera`.
uint8_t Pattern(int n) { return static_cast<uint8_t>(n % 200); }

PictureTicket Ticket(int n, const std::vector<uint8_t>& buffer) {
    return PictureTicket{n, buffer.data(), 1, kPal, kWidth, kHeight};
}

bool Whole(const HeldPicture& picture) {
    const uint8_t want = Pattern(picture.camera);
    const size_t bytes = PictureBytes(picture.width, picture.height);
    return std::all_of(picture.pixels, picture.pixels + bytes, [want](uint8_t b) { return b == want; });
}

TEST(PictureHandOverTest, AGuiThatKeepsUpDrawsEveryPictureWhole) {
    GuiQueue queue;
    PictureHandOver pictures(PictureBytes(kWidth, kHeight));
    std::vector<int> drawn;  // GUI thread only until it stops
    std::vector<uint8_t> buffer(PictureBytes(kWidth, kHeight));
    constexpr int kFrames = 300;
    int delivered = 0;
    {
        GuiThread gui(queue);
        const PostToGui post = queue.Poster();
        for (int n = 1; n <= kFrames; ++n) {
            std::fill(buffer.begin(), buffer.end(), Pattern(n));
            const bool copied = pictures.Deliver(Ticket(n, buffer), 10s, [&] {
                post([&] {
                    if (!pictures.Collect()) return;
                    EXPECT_TRUE(Whole(pictures.Latest())) << pictures.Latest().camera;
                    drawn.push_back(pictures.Latest().camera);
                });
            });
            delivered += copied ? 1 : 0;
        }
    }
    EXPECT_EQ(delivered, kFrames);
    ASSERT_EQ(drawn.size(), static_cast<size_t>(kFrames));
    for (int n = 1; n <= kFrames; ++n) EXPECT_EQ(drawn[static_cast<size_t>(n - 1)], n);
    EXPECT_EQ(pictures.Copied(), static_cast<uint64_t>(kFrames));
    EXPECT_EQ(pictures.GivenUp(), 0u);
}

TEST(PictureHandOverTest, ALateGuiNeverReadsTheBufferAfterTheEventReturned) {
    GuiQueue queue;
    PictureHandOver pictures(PictureBytes(kWidth, kHeight));
    std::vector<uint8_t> buffer(PictureBytes(kWidth, kHeight));
    std::mt19937 random(9);
    std::vector<int> delaysUs(120);
    for (int& d : delaysUs) d = static_cast<int>(random() % 6000);
    std::atomic<size_t> next{0};
    std::vector<int> drawn;
    std::vector<int> inTime;
    {
        GuiThread gui(queue);
        const PostToGui post = queue.Poster();
        for (int n = 1; n <= static_cast<int>(delaysUs.size()); ++n) {
            std::fill(buffer.begin(), buffer.end(), Pattern(n));
            // The GUI comes after 0 to 6 ms; the event waits 3 ms.
            const bool copied = pictures.Deliver(Ticket(n, buffer), 3ms, [&] {
                post([&] {
                    std::this_thread::sleep_for(std::chrono::microseconds(delaysUs[next++ % delaysUs.size()]));
                    if (!pictures.Collect()) return;
                    EXPECT_TRUE(Whole(pictures.Latest())) << pictures.Latest().camera;
                    drawn.push_back(pictures.Latest().camera);
                });
            });
            // The event has returned: the decoder writes its next picture into the buffer now,
            // and takes a while over it.
            std::fill(buffer.begin(), buffer.end(), kPoison);
            std::this_thread::sleep_for(2ms);
            if (copied) inTime.push_back(n);
        }
    }
    EXPECT_EQ(drawn, inTime);  // exactly the pictures the events saw copied, nothing later
    EXPECT_EQ(pictures.Copied() + pictures.GivenUp(), delaysUs.size());
    EXPECT_GT(pictures.GivenUp(), 0u);
    EXPECT_GT(pictures.Copied(), 0u);
}

TEST(PictureHandOverTest, OneDrawRequestOnItsWayAtATime) {
    GuiQueue queue;
    const PostToGui post = queue.Poster();
    PictureHandOver pictures(PictureBytes(kWidth, kHeight));
    std::vector<uint8_t> buffer(PictureBytes(kWidth, kHeight), Pattern(1));
    auto ask = [&] { post([&] { pictures.Collect(); }); };
    for (int n = 1; n <= 3; ++n) EXPECT_FALSE(pictures.Deliver(Ticket(n, buffer), 1ms, ask));
    EXPECT_EQ(queue.posted, 1);
    // The late request finds nothing valid and copies nothing.
    EXPECT_EQ(queue.RunAll(), 1);
    EXPECT_EQ(pictures.Copied(), 0u);
    EXPECT_EQ(pictures.Latest().pixels, nullptr);
    // Collected, so the next picture asks again.
    EXPECT_FALSE(pictures.Deliver(Ticket(4, buffer), 1ms, ask));
    EXPECT_EQ(queue.posted, 2);
}

TEST(PictureHandOverTest, RevokeAndCloseEndTheWait) {
    PictureHandOver pictures(PictureBytes(kWidth, kHeight));
    std::vector<uint8_t> buffer(PictureBytes(kWidth, kHeight), Pattern(1));
    std::atomic<bool> asked{false};
    std::thread other([&] {
        while (!asked.load()) std::this_thread::yield();
        pictures.Revoke();
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(pictures.Deliver(Ticket(1, buffer), 60s, [&] { asked.store(true); }));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);
    other.join();
    EXPECT_FALSE(pictures.Collect());
    EXPECT_EQ(pictures.GivenUp(), 1u);

    // Revoked, the next picture is handed over as usual; closed, none is.
    asked = false;
    EXPECT_FALSE(pictures.Deliver(Ticket(2, buffer), 1ms, [&] { asked.store(true); }));
    EXPECT_TRUE(asked.load());
    pictures.Close();
    asked = false;
    const auto closed = std::chrono::steady_clock::now();
    EXPECT_FALSE(pictures.Deliver(Ticket(3, buffer), 60s, [&] { asked.store(true); }));
    EXPECT_LT(std::chrono::steady_clock::now() - closed, 30s);
    EXPECT_FALSE(asked.load());
}

TEST(PictureHandOverTest, RefusesWhatItCannotHold) {
    PictureHandOver pictures(PictureBytes(kWidth, kHeight));
    std::vector<uint8_t> buffer(PictureBytes(720, 576));
    int asked = 0;
    const auto ask = [&] { ++asked; };
    EXPECT_FALSE(pictures.Deliver(PictureTicket{0, buffer.data(), 0, kPal, 720, 576}, 1s, ask));
    EXPECT_FALSE(pictures.Deliver(PictureTicket{0, nullptr, 1, kPal, kWidth, kHeight}, 1s, ask));
    EXPECT_FALSE(pictures.Deliver(PictureTicket{0, buffer.data(), 1, kPal, 0, kHeight}, 1s, ask));
    EXPECT_FALSE(pictures.Deliver(PictureTicket{0, buffer.data(), 1, kPal, kWidth, -1}, 1s, ask));
    EXPECT_EQ(asked, 0);
    EXPECT_EQ(PictureStride(23), 72u);  // rows padded to four bytes
    EXPECT_EQ(PictureBytes(720, 576), 1244160u);
}

// The whole path with the real one-second wait: a camera window stuck for longer loses that
// picture and never draws it from the overwritten buffer; the next one, in time, is drawn.
TEST(PictureEventsThreadedTest, ASlowCameraWindowLosesThePictureNotTheBuffer) {
    testing::ViewerRig rig;
    rig.set.SCALE_LEVEL[0] = 1;
    rig.set.PAL_NTSC_MASK[0] = kPal;
    GuiQueue queue;
    std::vector<int> drawnPatterns;
    rig.windows.onPicture = [&](int, const HeldPicture& picture) { drawnPatterns.push_back(picture.pixels[0]); };
    std::unique_ptr<ViewerEvents> made = rig.MakeEvents(queue.Poster());
    ViewerEvents& events = *made;
    std::vector<uint8_t> buffer(PictureBytes(kWidth, kHeight), Pattern(1));
    {
        GuiThread gui(queue);
        const PostToGui post = queue.Poster();
        post([] { std::this_thread::sleep_for(1300ms); });  // the GUI is busy elsewhere
        const auto start = std::chrono::steady_clock::now();
        events.Decompressed(0, buffer.data(), 100);
        EXPECT_GE(std::chrono::steady_clock::now() - start, kLivePictureTimeout);
        std::fill(buffer.begin(), buffer.end(), kPoison);
        std::this_thread::sleep_for(500ms);  // the late draw request runs and finds nothing
        std::fill(buffer.begin(), buffer.end(), Pattern(2));
        events.Decompressed(0, buffer.data(), 100);
        std::fill(buffer.begin(), buffer.end(), kPoison);
    }
    EXPECT_EQ(drawnPatterns, std::vector<int>{Pattern(2)});
    EXPECT_EQ(events.LivePictures(0).GivenUp(), 1u);
    EXPECT_EQ(events.LivePictures(0).Copied(), 1u);
}

}  // namespace
}  // namespace quorvex::viewer

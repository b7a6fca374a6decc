/*
 * Checks the logic behind the image properties pop-up: where it is placed inside the image area,
 * the frames it unfolds through, how slider drags are thinned out in time, and how a changed
 * brightness, contrast or saturation value is stored per camera. DragForwarder reads time from an
 * injected function, so FakeClock lets the tests step time by hand instead of waiting.
 */
#include "viewer/shell/panels/image_properties_core.h"

#include <gtest/gtest.h>

#include "viewer/shell/panels/motion_panel_core.h"

namespace quorvex::viewer {
namespace {

// A 170 x 100 pop-up in 800 x 600 is pulled back to at most (630, 500), and each axis is clamped
// on its own.
TEST(ImagePropertiesPlacement, StaysInsideTheImageArea) {
    struct Case {
        const char* what;
        int left, top;
        PopupRect expected;
    } cases[] = {
        {"room enough", 100, 50, {100, 50, 170, 100}},
        {"near the bottom-right corner: up and left", 780, 590, {630, 500, 170, 100}},
        {"near the right edge only", 700, 50, {630, 50, 170, 100}},
        {"near the bottom only", 100, 560, {100, 500, 170, 100}},
        {"exactly fitting", 630, 500, {630, 500, 170, 100}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PlacePopup(c.left, c.top, 170, 100, 800, 600), c.expected) << c.what;
}

// Unfolding starts 5 px up and left of the origin at 18 x 13 and grows by fixed steps. It ends
// exactly at the full size, so the loop leaves the last step out. A zero size gives no frames.
TEST(ImagePropertiesUnfold, GrowsByStepsToTheFullSize) {
    const std::vector<PopupRect> steps = UnfoldSteps({100, 50, 170, 100});
    ASSERT_FALSE(steps.empty());
    EXPECT_EQ(steps.front(), (PopupRect{95, 45, 18, 13}));
    EXPECT_EQ(steps.back(), (PopupRect{95, 45, 170, 100}));
    for (size_t i = 1; i + 1 < steps.size(); ++i) {
        EXPECT_EQ(steps[i].width, steps[i - 1].width + kUnfoldStepX);
        EXPECT_EQ(steps[i].height, steps[i - 1].height + kUnfoldStepY);
    }
    EXPECT_EQ(steps.size(), 13u);  // 5 + 13 * 13 = 174 reaches 170 at the 13th step
    EXPECT_TRUE(UnfoldSteps({0, 0, 0, 0}).empty());
}

// A clock the test moves.
struct FakeClock {
    int64_t now = 1000;
    // The lambda holds this, so the clock must outlive the forwarder, and setting now moves time.
    std::function<int64_t()> Fn() {
        return [this] { return now; };
    }
};

TEST(ImagePropertiesDrag, FastDraggingSendsAtMostTwoChangesPerSecondAndTheFinalValueAlways) {
    FakeClock clock;
    DragForwarder forwarder(clock.Fn());
    std::vector<std::pair<int64_t, int>> sent;  // time, value
    // value rises with each move, so a logged value shows which move went. After the loop it is
    // one past the last move, hence final = value - 1.
    int value = -128;
    // Two seconds of dragging, a move every 20 ms, then the release.
    for (int t = 0; t < 2000; t += 20, ++value) {
        clock.now = 1000 + t;
        if (forwarder.Forward(kSliderBrightness, kScrollThumbTrack)) sent.emplace_back(clock.now, value);
    }
    const int final = value - 1;
    ASSERT_TRUE(forwarder.Forward(kSliderBrightness, kScrollEndTrack));
    sent.emplace_back(clock.now, final);

    ASSERT_GE(sent.size(), 2u);
    EXPECT_EQ(sent.front().second, -128);  // the first move goes at once
    EXPECT_EQ(sent.back().second, final);
    // For each send, count the sends within the next second. The release, which is the last entry,
    // is outside the counted range.
    for (size_t i = 0; i + 1 < sent.size(); ++i) {
        int inSecond = 0;
        for (size_t j = i; j + 1 < sent.size() && sent[j].first < sent[i].first + 1000; ++j) ++inSecond;
        EXPECT_LE(inSecond, 2) << "from " << sent[i].first;
    }
    EXPECT_EQ(sent.size(), 5u);  // moves at 0, 500, 1000, 1500 ms and the release
}

// The 500 ms window is shared across sliders, and a passed end-track does not restart it.
// Saturation's drag at 1500 goes through because it is 500 ms after contrast's at 1000, even
// though an end-track passed at 1100.
TEST(ImagePropertiesDrag, OtherCodesAndSlidersDoNotGoOn) {
    FakeClock clock;
    DragForwarder forwarder(clock.Fn());
    EXPECT_FALSE(forwarder.Forward(kSliderContrast, 0));
    EXPECT_FALSE(forwarder.Forward(150, kScrollEndTrack));
    EXPECT_FALSE(forwarder.Forward(90, kScrollThumbTrack));
    // One pop-up, one time: a drag on another slider within 500 ms waits too.
    EXPECT_TRUE(forwarder.Forward(kSliderContrast, kScrollThumbTrack));
    clock.now += 100;
    EXPECT_FALSE(forwarder.Forward(kSliderSaturation, kScrollThumbTrack));
    EXPECT_TRUE(forwarder.Forward(kSliderSaturation, kScrollEndTrack));
    clock.now += 400;
    EXPECT_TRUE(forwarder.Forward(kSliderSaturation, kScrollThumbTrack));
}

// Cases run in order on one record. Contrast is index 1, as the seeded 10 shows. The stored check
// is skipped for an unknown slider and for camera 6.
TEST(ImagePropertiesApply, StoresAndSendsOnlyAChangedValueWhileStreaming) {
    CCurentSet set;
    set.BCS_SET[2][1] = 10;
    struct Case {
        const char* what;
        bool streaming;
        int camera, slider, value;
        bool sent;
        int stored;  // BCS_SET[camera][index] afterwards
    } cases[] = {
        {"same value: nothing", true, 2, kSliderContrast, 10, false, 10},
        {"not streaming: nothing", false, 2, kSliderContrast, 20, false, 10},
        {"changed while streaming", true, 2, kSliderContrast, -20, true, -20},
        {"brightness", true, 2, kSliderBrightness, 127, true, 127},
        {"saturation", true, 2, kSliderSaturation, -128, true, -128},
        {"unknown slider", true, 2, 150, 5, false, 0},
        {"camera out of range", true, 6, kSliderBrightness, 5, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ApplyImageProperty(nullptr, set, c.streaming, c.camera, c.slider, c.value), c.sent);
        const int index = ImagePropertyIndex(c.slider);
        if (index >= 0 && c.camera < kCameraCount) {
            EXPECT_EQ(set.BCS_SET[c.camera][index], c.stored);
        }
    }
}

}  // namespace
}  // namespace quorvex::viewer

// The camera-window layout: the sticking grid's arrangements and retries, the free layout,
// and what follows either one; checked on the known cases and, for invariants, over common
// screens with one to six cameras of mixed standards and levels.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "viewer/shell/layout/camera_layout.h"
#include "viewer/shell/layout/scale_levels.h"

namespace quorvex::viewer::layout {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

struct Cam {
    int32_t standard;
    int32_t level;
    int32_t applied;
};

// The settings record's frame tables.
const LevelSizes kFrameSizes{{720, 360, 180, 90, 45, 23}, {576, 288, 144, 72, 36, 18}, {486, 243, 122, 61, 31, 16}};

LayoutResult Lay(const LayoutInput& in) { return LayoutCameras(in, kFrameSizes); }

// A main window with a 100-px right panel and a 110-px sensors panel; cameras shown in index
// order, as the connection flow fills the display order.
LayoutInput Screen(int width, int height, const std::vector<Cam>& cams) {
    LayoutInput in;
    in.screenWidth = width;
    in.screenHeight = height;
    in.rightPanelWidth = 100;
    in.sensorsPanelHeight = 110;
    in.bottomPanelHeight = 110;
    in.minWidth = 640;
    in.minHeight = 481;
    for (size_t i = 0; i < cams.size(); ++i) {
        in.cameras[i] = {cams[i].standard, true, cams[i].level, cams[i].applied, {}};
        in.cameraOrder.push_back(static_cast<int>(i));
    }
    return in;
}

std::vector<Cam> Same(int count, int32_t standard, int32_t level) {
    return std::vector<Cam>(count, Cam{standard, level, level});
}

int Count(const std::vector<std::string>& lines, const char* line) {
    return static_cast<int>(std::count(lines.begin(), lines.end(), std::string(line)));
}

std::vector<int32_t> Levels(const LayoutResult& r, int count) {
    std::vector<int32_t> levels;
    for (int i = 0; i < count; ++i) levels.push_back(r.cameras[i].scaleLevel);
    return levels;
}

bool Overlap(const win::RECT& a, const win::RECT& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}
bool Inside(const win::RECT& inner, const win::RECT& outer) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

TEST(StickingLayout, ArrangementsOfTheKnownCases) {
    const std::vector<Cam> smallAndLarge = {{kPal, 2, 2}, {kPal, 1, 1}, {kPal, 1, 1},
                                            {kPal, 2, 2}, {kPal, 2, 2}, {kPal, 2, 2}};
    const std::vector<Cam> largeThenSmall = {{kPal, 1, 1}, {kNtsc, 1, 1}, {kPal, 1, 1},
                                             {kNtsc, 2, 2}, {kPal, 2, 2}, {kNtsc, 2, 2}};
    struct Case {
        const char* what;
        LayoutInput in;
        int attempts;
        std::vector<int> columnOf;
        std::vector<int32_t> levels;
        int stickingFailedLines;
    } cases[] = {
        {"three small cameras: three columns of one", Screen(1024, 768, Same(3, kPal, 2)), 1, {0, 0, 0}, {2, 2, 2}, 0},
        {"three small cameras, too wide for three columns: [2,1]", Screen(600, 600, Same(3, kPal, 2)), 2,
         {1, 1, 0}, {2, 2, 2}, 0},
        {"six at level 1: one camera to level 2 per cycle, lowest index first, until it fits",
         Screen(1024, 768, Same(6, kPal, 1)), 10, {1, 1, 2, 2, 3, 3}, {2, 2, 2, 2, 1, 1}, 4},
        {"a lone camera takes no column number", Screen(1920, 1080, smallAndLarge), 1, {0, 0, 0, 1, 1, 1},
         {2, 1, 1, 2, 2, 2}, 0},
        {"small runs are numbered before large runs", Screen(1920, 1080, largeThenSmall), 1, {2, 2, 0, 1, 1, 1},
         {1, 1, 1, 2, 2, 2}, 0},
        {"five small cameras stacked on the second attempt: [2,2,1]", Screen(900, 768, Same(5, kNtsc, 2)), 2,
         {1, 1, 2, 2, 0}, {2, 2, 2, 2, 2}, 0},
        {"six small cameras: [2,2,2] then [3,3]", Screen(700, 768, Same(6, kNtsc, 2)), 2, {1, 1, 1, 2, 2, 2},
         {2, 2, 2, 2, 2, 2}, 0},
    };
    for (const Case& c : cases) {
        const LayoutResult r = Lay(c.in);
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(r.fitted);
        EXPECT_FALSE(r.gaveUp);
        EXPECT_EQ(r.attempts, c.attempts);
        EXPECT_THAT(r.columnOf, ElementsAreArray(c.columnOf));
        EXPECT_THAT(Levels(r, static_cast<int>(c.levels.size())), ElementsAreArray(c.levels));
        EXPECT_EQ(Count(r.debugLines, kStickingFailedLine), c.stickingFailedLines);
        for (size_t i = 0; i < c.levels.size(); ++i) {
            const bool lowered = c.levels[i] != c.in.cameras[i].scaleLevel;
            EXPECT_EQ(r.cameras[i].sizeFace == SizeButtonFace::kIncrease, lowered) << "camera " << i;
            EXPECT_EQ(r.cameras[i].sendLevel, lowered) << "camera " << i;
        }
    }
}

TEST(StickingLayout, ThreeSmallCamerasPlacedToThePixel) {
    const LayoutResult r = Lay(Screen(1024, 768, Same(3, kPal, 2)));
    // Three columns of 180 + 20 from x = 20; the grid is raised to 481 - 70 - 25 - 110 = 276
    // and each 144 + 20 high window centred in it.
    EXPECT_EQ(r.cameras[0].imageRect.left, 20);
    EXPECT_EQ(r.cameras[1].imageRect.left, 220);
    EXPECT_EQ(r.cameras[2].imageRect.left, 420);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(r.cameras[i].imageRect.top, 106);
        EXPECT_EQ(r.cameras[i].imageRect.right - r.cameras[i].imageRect.left, 180);
        EXPECT_EQ(r.cameras[i].imageRect.bottom - r.cameras[i].imageRect.top, 144);
        EXPECT_EQ(r.cameras[i].windowRect.top, 106 - 20);
        EXPECT_EQ(r.cameras[i].windowRect.bottom, 106 + 144 + 20);
    }
    EXPECT_EQ(r.cameraArea.right, 610);
    EXPECT_EQ(r.cameraArea.bottom, 290);
    // 620 grid + 100 panel wide; 289 high, raised to the minimum 481; centred.
    ASSERT_TRUE(r.mainWindow);
    EXPECT_EQ(r.mainWindow->left, 152);
    EXPECT_EQ(r.mainWindow->top, 143);
    EXPECT_EQ(r.mainWindow->right, 872);
    EXPECT_EQ(r.mainWindow->bottom, 624);
}

TEST(StickingLayout, StackedMembersAreSpacedEvenlyAndCentredInTheirColumn) {
    // Camera 0 alone at level 1 sets the height; cameras 1 and 2 (levels 2 and 3) share a column
    // 180 wide: spacing = (308 - column height) / 3 with column height 144 + 20 + 10 + 61.
    LayoutInput in = Screen(1280, 1024, {{kPal, 1, 1}, {kPal, 2, 2}, {kNtsc, 3, 3}});
    const LayoutResult r = Lay(in);
    ASSERT_TRUE(r.fitted);
    EXPECT_THAT(r.columnOf, ElementsAre(0, 1, 1));
    const int spacing = (308 - (144 + 20 + 10 + 61)) / 3;
    EXPECT_EQ(r.cameras[1].imageRect.left, 20 + 360 + 20);
    EXPECT_EQ(r.cameras[1].imageRect.top, 50 + spacing);
    EXPECT_EQ(r.cameras[2].imageRect.left, 400 + (180 - 90) / 2);
    EXPECT_EQ(r.cameras[2].imageRect.top, 50 + spacing + 144 + 10 + 40 + spacing);
    EXPECT_EQ(r.cameras[2].imageRect.bottom - r.cameras[2].imageRect.top, 61);
}

TEST(StickingLayout, CamerasWithoutAStandardOrNotShownAreHiddenAndTakeNoPlace) {
    LayoutInput in = Screen(1280, 1024, {{kPal, 2, 2}, {kNoCamera, 2, 2}, {kNtsc, 2, 2}, {7, 2, 2}});
    in.cameras[4] = {kPal, false, 2, 2, {900, 900, 1080, 1044}};
    in.cameraOrder.push_back(4);
    in.cameraOrder.push_back(2);  // repeated
    in.cameraOrder.push_back(9);  // out of range
    const LayoutResult r = Lay(in);
    EXPECT_THAT(r.columnOf, ElementsAre(0, 0));
    const bool visible[kCameraCount] = {true, false, true, false, false, false};
    for (int i = 0; i < kCameraCount; ++i) EXPECT_EQ(r.cameras[i].visible, visible[i]) << "camera " << i;
    // The hidden camera's old rectangle is not part of the camera area.
    EXPECT_EQ(r.cameraArea.right, r.cameras[2].imageRect.right + 10);
}

TEST(StickingLayout, GivesUpWhenNothingFitsEvenAtLevelTwo) {
    // Not even one small camera fits 240 - 120 high: every cycle overflows.
    std::vector<Cam> cams = {{kPal, 0, 0}, {kPal, 1, 1}, {kNtsc, 1, 1}, {kPal, 3, 3}, {kNtsc, 2, 2}, {kPal, 1, 0}};
    const LayoutResult r = Lay(Screen(320, 240, cams));
    EXPECT_TRUE(r.gaveUp);
    EXPECT_FALSE(r.fitted);
    // Two arrangements per cycle: before the first lowering, after each of the 7 lowerings
    // (the seventh puts every camera to level 2).
    EXPECT_EQ(r.attempts, 16);
    EXPECT_EQ(Count(r.debugLines, kStickingFailedLine), 7);
    EXPECT_EQ(Count(r.debugLines, kColumnOverflowLine), 16);
    EXPECT_THAT(Levels(r, 6), ElementsAre(2, 2, 2, 2, 2, 2));
    // The last arrangement is kept: every camera placed, none over another.
    for (int i = 0; i < 6; ++i) {
        EXPECT_TRUE(r.cameras[i].visible);
        EXPECT_GT(r.cameras[i].imageRect.right, r.cameras[i].imageRect.left);
        for (int j = 0; j < i; ++j) EXPECT_FALSE(Overlap(r.cameras[i].windowRect, r.cameras[j].windowRect));
    }
    // Screens with no room at all (or none reported) end the same way; an empty grid fits any.
    const struct {
        int width, height, cameras;
        bool gaveUp;
        int attempts;
    } empty[] = {{0, 0, 6, true, 16}, {100, 50, 1, true, 16}, {-5, -5, 3, true, 16}, {0, 0, 0, false, 1}};
    for (const auto& e : empty) {
        const LayoutResult none = Lay(Screen(e.width, e.height, Same(e.cameras, kNtsc, 1)));
        EXPECT_EQ(none.gaveUp, e.gaveUp) << e.width << "x" << e.height;
        EXPECT_EQ(none.attempts, e.attempts) << e.width << "x" << e.height;
    }
}

TEST(StickingLayout, OnlyCamerasAtRequestedAndAppliedLevelOneAreLowered) {
    // Camera 0 asks for 1 but was applied at 2 (a change on its way): it is passed over, and
    // cameras 1 to 5 go to level 2 one per cycle until the grid fits.
    std::vector<Cam> cams = Same(6, kPal, 1);
    cams[0].applied = 2;
    const LayoutResult r = Lay(Screen(1024, 768, cams));
    ASSERT_TRUE(r.fitted);
    EXPECT_THAT(Levels(r, 6), ElementsAre(1, 2, 2, 2, 2, 2));
    EXPECT_EQ(Count(r.debugLines, kStickingFailedLine), 5);
    EXPECT_EQ(r.cameras[0].sizeFace, SizeButtonFace::kUnchanged);
    EXPECT_TRUE(r.cameras[0].sendLevel);
}

TEST(AfterLayout, LevelsToSendMainWindowAndClampedLevels) {
    LayoutInput in = Screen(1920, 1080, {{kPal, 2, 1}, {kNtsc, 9, 2}, {kPal, -3, 0}});
    in.cameras[3] = {kNoCamera, true, 1, 2, {}};  // no camera, level still sent
    const LayoutResult r = Lay(in);
    EXPECT_THAT(Levels(r, 4), ElementsAre(2, 5, 0, 1));
    const bool send[] = {true, true, false, true};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(r.cameras[i].sendLevel, send[i]) << "camera " << i;
    EXPECT_FALSE(r.cameras[4].sendLevel);

    in.maximised = true;
    EXPECT_FALSE(Lay(in).mainWindow);

    in.maximised = false;
    in.bottomPanelOpen = true;
    const LayoutResult withPanel = Lay(in);
    ASSERT_TRUE(withPanel.mainWindow && r.mainWindow);
    const int height = withPanel.mainWindow->bottom - withPanel.mainWindow->top;
    EXPECT_EQ(height, ((withPanel.cameraArea.bottom + 110) & ~3) + 1);
    EXPECT_GE(height, r.mainWindow->bottom - r.mainWindow->top);
}

TEST(AfterLayout, MainWindowTallerThanTheScreenKeepsItsTitleStripOnIt) {
    // Four cameras end at level 2, two at level 1 stacked 676 high; with the 110-px panel the
    // window is 825 high on a 768 screen.
    LayoutInput in = Screen(1024, 768, Same(6, kPal, 1));
    in.bottomPanelOpen = true;
    const LayoutResult r = Lay(in);
    ASSERT_TRUE(r.fitted && r.mainWindow);
    EXPECT_EQ(r.mainWindow->bottom - r.mainWindow->top, 825);
    EXPECT_EQ(r.mainWindow->top, 0);
    EXPECT_EQ(r.mainWindow->left, (1024 - 900) / 2);
}

TEST(StickingLayout, MaximisedGridIsCentredInTheUsableScreen) {
    LayoutInput in = Screen(1920, 1080, Same(2, kPal, 1));
    in.maximised = true;
    const LayoutResult r = Lay(in);
    ASSERT_TRUE(r.fitted);
    // Two columns: 20 + 2 x 380 = 780 of the usable 1820; 308 tall of the usable 960.
    EXPECT_EQ(r.cameras[0].imageRect.left, 20 + (1820 - 780) / 2);
    EXPECT_EQ(r.cameras[0].imageRect.top, (960 - 308) / 2 + 50);
}

TEST(FreeLayout, OnlyChangedLevelsMoveAndOnlyBackInsideTheScreen) {
    // Usable screen 1024 - 100 wide, 768 - 120 high.
    LayoutInput in = Screen(1024, 768, {{kPal, 1, 2}, {kPal, 1, 2}, {kNtsc, 2, 2}, {kPal, 0, 1}});
    in.sticking = false;
    in.recompute = true;
    in.cameras[0].imageRect = {10, 60, 190, 204};     // grows in place
    in.cameras[1].imageRect = {700, 500, 880, 644};   // would cross right and bottom
    in.cameras[2].imageRect = {850, 600, 1030, 722};  // level unchanged: stays where dragged
    in.cameras[3].imageRect = {400, 300, 490, 372};   // level 0 crosses both edges
    const LayoutResult r = Lay(in);
    struct Expect {
        win::RECT rect;
    } expected[] = {
        {{10, 60, 370, 348}},
        {{924 - 4 - 360, 648 - 2 - 288, 924 - 4, 648 - 2}},
        {{850, 600, 1030, 722}},
        {{924 - 4 - 720, 648 - 2 - 576, 924 - 4, 648 - 2}},
    };
    for (int i = 0; i < 4; ++i) {
        const win::RECT& got = r.cameras[i].imageRect;
        const win::RECT& want = expected[i].rect;
        EXPECT_TRUE(got.left == want.left && got.top == want.top && got.right == want.right &&
                    got.bottom == want.bottom)
            << "camera " << i << ": " << got.left << "," << got.top << "," << got.right << "," << got.bottom;
    }
    // Camera area from the largest right and bottom; main window 4 wider plus the panel.
    EXPECT_EQ(r.cameraArea.right, 1030 + 10);
    EXPECT_EQ(r.cameraArea.bottom, 722 + 40);
    ASSERT_TRUE(r.mainWindow);
    EXPECT_EQ(r.mainWindow->right - r.mainWindow->left, 1040 + 4 + 100);

    in.recompute = false;
    const LayoutResult kept = Lay(in);
    EXPECT_FALSE(kept.mainWindow);
    EXPECT_EQ(kept.cameras[1].imageRect.left, 700);
    EXPECT_TRUE(kept.cameras[1].sendLevel);
}

TEST(FreeLayout, PictureLargerThanTheScreenPutsItsWindowInTheCorner) {
    // 720 x 576 does not fit 800 - 100 by 600 - 120: pulled back, it would start outside.
    LayoutInput in = Screen(800, 600, {{kPal, 0, 1}});
    in.sticking = false;
    in.recompute = true;
    in.cameras[0].imageRect = {300, 200, 660, 488};
    const CameraPlacement c = Lay(in).cameras[0];
    EXPECT_EQ(c.windowRect.left, 0);
    EXPECT_EQ(c.windowRect.top, 0);
    EXPECT_EQ(c.imageRect.top, 20);
    EXPECT_EQ(c.imageRect.right, 720);
    EXPECT_EQ(c.imageRect.bottom, 20 + 576);
}

TEST(SettingsRecord, LayoutReadsTheRecordAndKeepsItsResultThere) {
    CCurentSet set;
    set.minWidth = 640;
    set.ENABLE_AUTORESIZE = 1;
    std::copy(kFrameSizes.width.begin(), kFrameSizes.width.end(), set.frameWidth);
    std::copy(kFrameSizes.palHeight.begin(), kFrameSizes.palHeight.end(), set.palHeight);
    std::copy(kFrameSizes.ntscHeight.begin(), kFrameSizes.ntscHeight.end(), set.ntscHeight);
    const int32_t standard[] = {kPal, kPal, kNtsc, kPal, kNoCamera, kNoCamera};
    const int32_t shown[] = {1, 1, 0, 1, 1, 1};
    const int32_t level[] = {1, 1, 2, 7, 2, 2};
    for (int i = 0; i < kCameraCount; ++i) {
        set.PAL_NTSC_MASK[i] = standard[i];
        set.CAMERASHOWN[i] = shown[i];
        set.SCALE_LEVEL[i] = level[i];
        set.appliedLevel[i] = 2;
        set.IM_RECT[i] = {5, 6, 7, 8};
    }
    LayoutInput in = Screen(1920, 1080, {});
    FillFromSettings(in, set);
    in.cameraOrder = {0, 1, 3};
    const LayoutResult r = LayoutCameras(in, LevelSizesOf(set));
    StoreInSettings(set, r);
    EXPECT_THAT(set.SCALE_LEVEL, ElementsAre(1, 1, 2, 5, 2, 2));
    EXPECT_THAT(set.appliedLevel, ElementsAre(1, 1, 2, 5, 2, 2));
    EXPECT_EQ(set.IM_RECT[0].left, 20);
    EXPECT_EQ(set.IM_RECT[1].left, 20 + 360 + 20);
    EXPECT_EQ(set.IM_RECT[2].left, 5);  // hidden: left where it was
    EXPECT_EQ(set.IM_RECT[3].right - set.IM_RECT[3].left, 23);
}

// Every screen, one to six cameras of mixed standards and levels, normal and maximised.
TEST(StickingLayout, InvariantsOverScreensAndCameraSets) {
    const struct {
        int width, height;
    } screens[] = {{800, 600}, {1024, 768}, {1280, 1024}, {1920, 1080}, {2560, 1440}, {3840, 2160}};
    const int32_t levelSets[][kCameraCount] = {
        {1, 1, 1, 1, 1, 1}, {2, 2, 2, 2, 2, 2}, {0, 1, 2, 3, 1, 2}, {3, 2, 1, 0, 2, 3},
        {1, 2, 1, 2, 1, 2}, {0, 0, 0, 0, 0, 0}, {3, 3, 3, 3, 3, 3}, {2, 1, 1, 1, 1, 2},
    };
    for (const auto& screen : screens) {
        for (int count = 1; count <= kCameraCount; ++count) {
            for (const auto& levels : levelSets) {
                for (int variant = 0; variant < 4; ++variant) {
                    std::vector<Cam> cams;
                    for (int i = 0; i < count; ++i) {
                        const int32_t standard = ((i + variant) % 3 == 0) ? kNtsc : kPal;
                        cams.push_back({standard, levels[i], levels[i]});
                    }
                    LayoutInput in = Screen(screen.width, screen.height, cams);
                    in.maximised = variant == 3;
                    in.bottomPanelOpen = variant == 2;
                    in.bottomStripHeight = 40;
                    const LayoutResult r = Lay(in);
                    SCOPED_TRACE(testing::Message() << screen.width << "x" << screen.height << " cameras " << count
                                                    << " levels " << levels[0] << levels[1] << levels[2]
                                                    << levels[3] << levels[4] << levels[5] << " variant " << variant);
                    // The loop ends by fitting or by giving up, within its bound.
                    EXPECT_TRUE(r.fitted != r.gaveUp);
                    EXPECT_LE(r.attempts, 16);
                    for (int i = 0; i < count; ++i) {
                        const CameraPlacement& a = r.cameras[i];
                        ASSERT_TRUE(a.visible);
                        // Lowered only to 2, and only from 1 unless every camera went to 2.
                        if (a.scaleLevel != levels[i]) {
                            EXPECT_EQ(a.scaleLevel, 2);
                            if (!r.gaveUp && levels[i] != 1) {
                                EXPECT_TRUE(std::all_of(r.cameras.begin(), r.cameras.begin() + count,
                                                        [](const CameraPlacement& p) { return p.scaleLevel == 2; }));
                            }
                        }
                        const ImageSize s = ImageSizeOf(kFrameSizes, a.scaleLevel, cams[i].standard);
                        EXPECT_EQ(a.imageRect.right - a.imageRect.left, s.width);
                        EXPECT_EQ(a.imageRect.bottom - a.imageRect.top, s.height);
                        EXPECT_EQ(a.imageRect.top - a.windowRect.top, 20);
                        EXPECT_EQ(a.windowRect.bottom - a.imageRect.bottom, 20);
                        for (int j = 0; j < i; ++j) {
                            EXPECT_FALSE(Overlap(a.windowRect, r.cameras[j].windowRect)) << i << " over " << j;
                        }
                        EXPECT_TRUE(Inside(a.windowRect, r.cameraArea)) << "camera " << i;
                    }
                    if (in.maximised) {
                        EXPECT_FALSE(r.mainWindow);
                        if (!r.fitted) continue;
                        const win::RECT usable{0, 0, screen.width - 100, screen.height};
                        for (int i = 0; i < count; ++i) EXPECT_TRUE(Inside(r.cameras[i].windowRect, usable));
                        continue;
                    }
                    ASSERT_TRUE(r.mainWindow);
                    const win::RECT& m = *r.mainWindow;
                    EXPECT_EQ((m.right - m.left) % 2, 0);
                    EXPECT_EQ((m.bottom - m.top) % 4, 1);
                    EXPECT_GE(m.right - m.left, in.minWidth);
                    EXPECT_GE(m.bottom - m.top, in.minHeight);
                    // Centred, but never above or left of the screen: the title strip stays reachable.
                    EXPECT_GE(m.left, 0);
                    EXPECT_GE(m.top, 0);
                    // A bottom panel opened below the grid may reach past the screen's bottom.
                    if (!r.fitted || in.bottomPanelOpen) continue;
                    const win::RECT screenRect{0, 0, screen.width, screen.height};
                    EXPECT_TRUE(Inside(m, screenRect));
                    EXPECT_GE(m.right - m.left, r.cameraArea.right + 100);
                    for (int i = 0; i < count; ++i) {
                        const win::RECT& w = r.cameras[i].windowRect;
                        // Above the main window's bottom strip, not under it.
                        EXPECT_TRUE(Inside(w, {0, 0, m.right - m.left, m.bottom - m.top - in.bottomStripHeight}))
                            << "camera " << i;
                        const win::RECT onScreen{m.left + w.left, m.top + w.top, m.left + w.right, m.top + w.bottom};
                        EXPECT_TRUE(Inside(onScreen, screenRect)) << "camera " << i;
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace quorvex::viewer::layout

/*
 * Checks MotionPanelCore against a settings record. The core gives a row to each camera with a
 * video standard set, turns motion reports into a level and a mark on that row, switches
 * monitoring in the record, and picks which threshold slider messages go on.
 */
#include "viewer/shell/panels/motion_panel_core.h"

#include <gtest/gtest.h>

namespace quorvex::viewer {
namespace {

// Cameras 0, 1 and 3 connected (PAL, NTSC, PAL); 3 monitored.
class MotionPanelCoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        set_.PAL_NTSC_MASK[0] = kPal;
        set_.PAL_NTSC_MASK[1] = kNtsc;
        set_.PAL_NTSC_MASK[3] = kPal;
        set_.CAMERA_MOTION_ACTIVE[3] = 1;
        set_.MOTION_THRESHOLD[3] = 40;
        core_.Load();
    }
    CCurentSet set_;
    // core_ is built after set_ and writes it on Toggle. SetUp must fill set_ before Load.
    MotionPanelCore core_{set_};
};

TEST_F(MotionPanelCoreTest, RowsFollowTheSettings) {
    // Cameras 2, 4 and 5 have no standard and so get no row.
    const bool shown[kCameraCount] = {true, true, false, true, false, false};
    for (int i = 0; i < kCameraCount; ++i) EXPECT_EQ(core_.Row(i).shown, shown[i]) << i;
    EXPECT_TRUE(core_.Row(3).monitoring);
    EXPECT_FALSE(core_.Row(0).monitoring);
    EXPECT_EQ(core_.Row(3).threshold, 40);
}

TEST_F(MotionPanelCoreTest, Reports) {
    struct Case {
        const char* what;
        uint32_t level, param;
        int changed;  // camera whose row changed, -1 none
        int level3;
        bool motion3;
    };
    // Applied in order to one panel.
    const Case cases[] = {
        {"0x13 marks motion on camera index 3", 37, 0x13, 3, 37, true},
        {"0x03 shows the level and clears the mark", 12, 0x03, 3, 12, false},
        {"above 100 is shown at 100", 150, 0x03, 3, 100, false},
        {"nDataBytes in the high word does not matter", 20, (4u << 16) | 0x13, 3, 20, true},
        {"camera with monitoring off: nothing", 90, 0x10, -1, 20, true},
        {"camera word of no camera (index 6): nothing", 90, 0x16, -1, 20, true},
        {"index 15: nothing", 90, 0x1F, -1, 20, true},
        {"level with the top bit set is no negative", 0x80000000u, 0x03, 3, 100, false},
    };
    // Cases run in order on one core, so a case that changes nothing leaves camera 3 at 20 with
    // the mark set. Camera 0's row must never move.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const MotionRow before0 = core_.Row(0);
        EXPECT_EQ(core_.Report(c.level, c.param), c.changed);
        EXPECT_EQ(core_.Row(3).level, c.level3);
        EXPECT_EQ(core_.Row(3).motion, c.motion3);
        EXPECT_EQ(core_.Row(0).level, before0.level);
        EXPECT_EQ(core_.Row(0).motion, before0.motion);
    }
}

TEST_F(MotionPanelCoreTest, TogglesChangeTheSettingsRecord) {
    // Turning monitoring off clears the level and the mark, and later reports for that camera
    // return -1.
    core_.Report(60, 0x13);
    // Off: the flag, the level marker and the motion mark go.
    EXPECT_TRUE(core_.Toggle(3));
    EXPECT_EQ(set_.CAMERA_MOTION_ACTIVE[3], 0);
    EXPECT_FALSE(core_.Row(3).monitoring);
    EXPECT_EQ(core_.Row(3).level, 0);
    EXPECT_FALSE(core_.Row(3).motion);
    EXPECT_EQ(core_.Report(60, 0x13), -1);
    // On again, and a camera without a row cannot be toggled.
    EXPECT_TRUE(core_.Toggle(3));
    EXPECT_EQ(set_.CAMERA_MOTION_ACTIVE[3], 1);
    EXPECT_TRUE(core_.Row(3).monitoring);
    EXPECT_FALSE(core_.Toggle(2));
    EXPECT_EQ(set_.CAMERA_MOTION_ACTIVE[2], 0);
    EXPECT_FALSE(core_.Toggle(-1));
    EXPECT_FALSE(core_.Toggle(kCameraCount));
}

// Threshold sliders are ids 90 to 95, one per camera.
TEST(MotionPanelSliders, OnlyTheEndOfAChangeOfAThresholdSliderGoesOn) {
    struct Case {
        int id, code;
        bool forwarded;
    } cases[] = {
        {90, kScrollEndTrack, true},    {95, kScrollEndTrack, true},    {90, kScrollThumbTrack, false},
        {89, kScrollEndTrack, false},   {96, kScrollEndTrack, false},   {92, 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MotionPanelCore::ForwardsSlider(c.id, c.code), c.forwarded) << c.id << " " << c.code;
}

}  // namespace
}  // namespace quorvex::viewer

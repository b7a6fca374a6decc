// The main window's frame rules: hit testing, the minimum size while sizing, the size after a
// layout or a panel change.
#include <gtest/gtest.h>

#include "viewer/shell/layout/window_frame.h"

namespace quorvex::viewer::layout {
namespace {

// An 800 x 600 window at (100, 100).
constexpr win::RECT kWindow{100, 100, 900, 700};

// The window is 800 x 600 at (100, 100), with right and bottom exclusive. The caption strip covers
// rows 100 to 119 and reaches x 820, which is 80 px short of the right edge, so x 821 is left to
// the strip's buttons. Hits inside the strip become caption. The left edge, the top-right corner
// and the bottom-left corner become plain border. The right edge, the bottom edge and a grip with
// x above 880 and y above 680 size.
TEST(FrameHitTest, CaptionStripDragsRightAndBottomSizeOtherEdgesAreBorder) {
    struct Case {
        int x, y, defaultHit, expected;
        const char* what;
    } cases[] = {
        {400, 100, kHtTop, kHtCaption, "top edge inside the title strip drags"},
        {400, 119, kHtClient, kHtCaption, "last row of the strip"},
        {400, 120, kHtClient, kHtClient, "first row below the strip"},
        {820, 110, kHtClient, kHtCaption, "80 px from the right edge is still strip"},
        {821, 110, kHtClient, kHtClient, "the strip's buttons stay clickable"},
        {898, 102, kHtTopRight, kHtBorder, "top-right corner does not size"},
        {102, 102, kHtTopLeft, kHtCaption, "top-left corner drags"},
        {102, 400, kHtLeft, kHtBorder, "left edge does not size"},
        {102, 698, kHtBottomLeft, kHtBorder, "bottom-left corner does not size"},
        {898, 400, kHtRight, kHtRight, "right edge sizes"},
        {400, 698, kHtBottom, kHtBottom, "bottom edge sizes"},
        {881, 681, kHtClient, kHtBottomRight, "20 x 20 grip inside the client sizes"},
        {899, 699, kHtBottomRight, kHtBottomRight, "frame corner sizes"},
        {880, 690, kHtClient, kHtClient, "20 px from the right edge: outside the grip"},
        {890, 680, kHtClient, kHtClient, "20 px from the bottom edge: outside the grip"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FrameHitTest(kWindow, c.x, c.y, c.defaultHit), c.expected) << c.what;
    }
}

// DefaultFrameHit's result goes unchanged into FrameHitTest, so together they must reproduce the
// skinned codes above. x 99 and x 900 fall outside the half-open rectangle and give kHtNowhere,
// which the skin rules keep.
TEST(FrameHitTest, DefaultOfAFramelessWindowFeedsTheSkinRules) {
    struct Case {
        int x, y, defaultHit, skinned;
    } cases[] = {
        {101, 400, kHtLeft, kHtBorder},         {898, 400, kHtRight, kHtRight},
        {400, 101, kHtTop, kHtCaption},         {400, 698, kHtBottom, kHtBottom},
        {101, 101, kHtTopLeft, kHtCaption},     {898, 101, kHtTopRight, kHtBorder},
        {101, 698, kHtBottomLeft, kHtBorder},   {898, 698, kHtBottomRight, kHtBottomRight},
        {400, 400, kHtClient, kHtClient},       {99, 400, kHtNowhere, kHtNowhere},
        {900, 400, kHtNowhere, kHtNowhere},
    };
    for (const Case& c : cases) {
        const int hit = DefaultFrameHit(kWindow, c.x, c.y, 4);
        EXPECT_EQ(hit, c.defaultHit) << c.x << "," << c.y;
        EXPECT_EQ(FrameHitTest(kWindow, c.x, c.y, hit), c.skinned) << c.x << "," << c.y;
    }
}

// The cases fill the rules as minimum width, minimum height, camera area, right panel width, panel
// open and panel height. Width ends even, rounded up: 701 + 100 = 801 becomes 802. Height ends at
// 4k+1. A multiple of four gains one (404 to 405), and anything else drops to the 4k+1 below (407
// to 405). The camera area's bottom plus 5 is a floor (505), and an open panel adds its height:
// 615 drops to 613.
TEST(MinimumSize, SixStepsInOrder) {
    struct Case {
        int width, height;  // proposed
        MinimumSize rules;
        int expectedWidth, expectedHeight;
        const char* what;
    } cases[] = {
        {641, 403, {640, 400, {}, 0, false, 0}, 642, 401, "odd width up, height down to 4k+1"},
        {500, 300, {640, 481, {}, 0, false, 0}, 640, 481, "stored minimum"},
        {641, 481, {640, 481, {0, 0, 701, 300}, 100, false, 0}, 802, 481, "camera area and right panel, then even"},
        {700, 401, {640, 401, {0, 0, 500, 500}, 100, false, 0}, 700, 505, "camera area height + 5"},
        {700, 401, {640, 401, {0, 0, 500, 500}, 100, true, 110}, 700, 613, "plus the open panel"},
        {700, 401, {640, 401, {0, 0, 500, 500}, 100, false, 110}, 700, 505, "a closed panel takes no room"},
        {700, 404, {640, 0, {}, 0, false, 0}, 700, 405, "404 is 4 x 101: plus one"},
        {700, 406, {640, 0, {}, 0, false, 0}, 700, 405, ""},
        {700, 407, {640, 0, {}, 0, false, 0}, 700, 405, ""},
        {700, 408, {640, 0, {}, 0, false, 0}, 700, 409, ""},
    };
    for (const Case& c : cases) {
        // The origin (30, 40) must survive, so only right and bottom may move.
        const win::RECT proposed{30, 40, 30 + c.width, 40 + c.height};
        const win::RECT r = ApplyMinimumSize(proposed, c.rules);
        EXPECT_EQ(r.left, 30) << c.what;
        EXPECT_EQ(r.top, 40) << c.what;
        EXPECT_EQ(r.right - r.left, c.expectedWidth) << c.what;
        EXPECT_EQ(r.bottom - r.top, c.expectedHeight) << c.what;
    }
}

// The area bottom, plus the panel height when open, is brought to 4k+1 as above (710 to 709). A
// higher minimum gives the first 4k+1 not below it (482 to 485).
TEST(MainWindowSize, EvenWidthAndHeightOfFourKPlusOneAboveTheMinimum) {
    struct Case {
        int areaBottom;
        bool panelOpen;
        int panelHeight, minHeight, expected;
    } heights[] = {
        {600, false, 110, 0, 601},   {603, false, 110, 0, 601},   {600, true, 110, 0, 709},
        {300, false, 110, 481, 481}, {300, false, 110, 480, 481}, {300, false, 110, 482, 485},
    };
    for (const Case& c : heights) {
        EXPECT_EQ(MainWindowHeight(c.areaBottom, c.panelOpen, c.panelHeight, c.minHeight), c.expected)
            << c.areaBottom << " min " << c.minHeight;
    }
    // A plain width rounds down to even (801 to 800), but a minimum rounds up (641 to 642).
    struct WidthCase {
        int width, minWidth, expected;
    } widths[] = {{801, 640, 800}, {800, 640, 800}, {500, 640, 640}, {500, 641, 642}};
    for (const WidthCase& c : widths) EXPECT_EQ(MainWindowWidth(c.width, c.minWidth), c.expected) << c.width;
}

// Only the bottom moves. With the panel open it gets 400 + 110 = 510, brought down to 509. With
// the panel closed it goes back to 401, but never below the minimum.
TEST(MainWindowSize, PanelSelectionGrowsAndShrinksBelowTheCameraArea) {
    const win::RECT window{50, 60, 850, 461};
    struct Case {
        bool open;
        int panelHeight, minHeight, expectedHeight;
    } cases[] = {
        {true, 110, 401, 509},   // 400 + 110 = 510 -> 509
        {false, 110, 401, 401},  // back to the camera area
        {false, 110, 481, 481},  // never below the minimum
    };
    for (const Case& c : cases) {
        const win::RECT r = MainWindowForPanel(window, 400, c.open, c.panelHeight, c.minHeight);
        EXPECT_EQ(r.left, window.left);
        EXPECT_EQ(r.top, window.top);
        EXPECT_EQ(r.right, window.right);
        EXPECT_EQ(r.bottom - r.top, c.expectedHeight) << c.open << " min " << c.minHeight;
    }
}

}  // namespace
}  // namespace quorvex::viewer::layout

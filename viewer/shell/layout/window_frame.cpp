/*
 * Works out the main window's frame rules on rectangles alone. Hit-testing first asks
 * DefaultFrameHit for the plain edge or corner, then FrameHitTest lays the skin's title strip,
 * size grip and border rules over that result. The sizing functions share one rule: width even,
 * height of the form 4k + 1. So ApplyMinimumSize, MainWindowHeight and MainWindowForPanel all
 * produce heights on the same grid.
 */
#include "viewer/shell/layout/window_frame.h"

#include <algorithm>

namespace quorvex::viewer::layout {
namespace {

// 4k + 1: rounded down to a multiple of 4, plus one.
int QuadPlusOneDown(int height) { return (height & ~3) + 1; }
// The smallest 4k + 1 not below height.
int QuadPlusOneUp(int height) { return QuadPlusOneDown(height + 2); }

}  // namespace

// Top and bottom bands are tested before left and right, so a point lying in both a horizontal and
// a vertical band is a corner; the right and bottom edges are exclusive. With window (0,0,100,100)
// and frame 4, the point (2,1) gives kHtTopLeft and (2,50) gives kHtLeft.
int DefaultFrameHit(const win::RECT& window, int x, int y, int frame) {
    if (x < window.left || x >= window.right || y < window.top || y >= window.bottom) return kHtNowhere;
    const bool left = x < window.left + frame;
    const bool right = x >= window.right - frame;
    const bool top = y < window.top + frame;
    const bool bottom = y >= window.bottom - frame;
    if (top) return left ? kHtTopLeft : (right ? kHtTopRight : kHtTop);
    if (bottom) return left ? kHtBottomLeft : (right ? kHtBottomRight : kHtBottom);
    if (left) return kHtLeft;
    if (right) return kHtRight;
    return kHtClient;
}

int FrameHitTest(const win::RECT& window, int x, int y, int defaultHit) {
    // The title strip wins over the default result, except for its rightmost 80 pixels where the
    // buttons lie; for a window whose right edge is 500, x = 420 drags and x = 430 does not.
    if (y - window.top < kCaptionStripHeight && window.right - x >= kCaptionButtonsWidth) return kHtCaption;
    if (window.bottom - y < kSizeGripSize && window.right - x < kSizeGripSize) return kHtBottomRight;
    switch (defaultHit) {
        case kHtLeft:
        case kHtTop:
        case kHtTopLeft:
        case kHtTopRight:
        case kHtBottomLeft: return kHtBorder;
        default: return defaultHit;
    }
}

win::RECT ApplyMinimumSize(const win::RECT& proposed, const MinimumSize& rules) {
    // Every maximum is taken before rounding; an odd width then grows by one, while the height is
    // rounded down to 4k + 1, so 507 becomes 505.
    int width = std::max(proposed.right - proposed.left, rules.minWidth);
    int height = std::max(proposed.bottom - proposed.top, rules.minHeight);
    width = std::max(width, rules.cameraArea.right - rules.cameraArea.left + rules.rightPanelWidth);
    height = std::max(height, rules.cameraArea.bottom - rules.cameraArea.top + 5 +
                                  (rules.bottomPanelOpen ? rules.bottomPanelHeight : 0));
    if (width & 1) ++width;
    height = QuadPlusOneDown(height);
    return {proposed.left, proposed.top, proposed.left + width, proposed.top + height};
}

int MainWindowHeight(int cameraAreaBottom, bool bottomPanelOpen, int bottomPanelHeight, int minHeight) {
    // A camera area ending at 480 with an open 150-pixel panel gives 630, rounded down to 629; a
    // minHeight of 700 then gives QuadPlusOneUp(700) = 701.
    const int height = QuadPlusOneDown(cameraAreaBottom + (bottomPanelOpen ? bottomPanelHeight : 0));
    // A minimum that is not 4k + 1 itself must not undo the rounding.
    return height < minHeight ? QuadPlusOneUp(minHeight) : height;
}

int MainWindowWidth(int width, int minWidth) {
    // Width 633 with minWidth 641: 632 is below the minimum, so the result is (641 + 1) & ~1 =
    // 642.
    width &= ~1;
    return width < minWidth ? (minWidth + 1) & ~1 : width;
}

win::RECT MainWindowForPanel(const win::RECT& window, int cameraAreaBottom, bool bottomPanelOpen, int bottomPanelHeight,
                             int minHeight) {
    const int height = MainWindowHeight(cameraAreaBottom, bottomPanelOpen, bottomPanelHeight, minHeight);
    return {window.left, window.top, window.right, window.top + height};
}

}  // namespace quorvex::viewer::layout

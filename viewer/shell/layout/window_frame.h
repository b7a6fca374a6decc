#pragma once
// The main window's frame rules, without a window: which part of the frame a point is (the
// skinned window is dragged by its title strip and sized only at its right and bottom), the
// minimum size while the user sizes it, the size it takes after a layout or when a bottom
// panel opens or closes. Pure functions; any thread.
#include "platform/win_types.h"

namespace quorvex::viewer::layout {

// Hit-test results, numbered as the window system numbers them.
enum HitTest : int {
    kHtNowhere = 0,
    kHtClient = 1,
    kHtCaption = 2,
    kHtLeft = 10,
    kHtRight = 11,
    kHtTop = 12,
    kHtTopLeft = 13,
    kHtTopRight = 14,
    kHtBottom = 15,
    kHtBottomLeft = 16,
    kHtBottomRight = 17,
    kHtBorder = 18,
};

inline constexpr int kCaptionStripHeight = 20;   // the skin's title strip drags the window
inline constexpr int kCaptionButtonsWidth = 80;  // the title strip's buttons at the right end
inline constexpr int kSizeGripSize = 20;         // bottom-right corner that sizes the window

// What a sizing frame of `frame` pixels around `window` reports for a point (screen
// coordinates) before the skin's rules: edges and corners, the client inside, nowhere outside.
// A window without a system frame uses this as its default.
int DefaultFrameHit(const win::RECT& window, int x, int y, int frame);

// The skin's rules over the default result: the title strip drags, the bottom-right corner
// sizes, and the left and top edges and the other corners become a plain border.
int FrameHitTest(const win::RECT& window, int x, int y, int defaultHit);

struct MinimumSize {
    int minWidth = 640;
    int minHeight = 0;
    win::RECT cameraArea{};
    int rightPanelWidth = 0;
    bool bottomPanelOpen = false;
    int bottomPanelHeight = 0;
};

// A rectangle proposed while the user sizes the window, made acceptable: at least the minimum
// width and height, room for the camera area and the panels, an even width and a height of
// 4k + 1. Only the right and bottom edges move (the window is sized only there).
win::RECT ApplyMinimumSize(const win::RECT& proposed, const MinimumSize& rules);

// The main window's height for a camera area ending at cameraAreaBottom, with the open bottom
// panel below it: rounded down to 4k + 1, then at least minHeight (rounded up to 4k + 1).
int MainWindowHeight(int cameraAreaBottom, bool bottomPanelOpen, int bottomPanelHeight, int minHeight);
// Width made even by dropping its last bit, then at least minWidth (rounded up to even).
int MainWindowWidth(int width, int minWidth);

// The main window after a bottom panel was selected (or closed): same place and width, height
// so that the panel fits below the camera area.
win::RECT MainWindowForPanel(const win::RECT& window, int cameraAreaBottom, bool bottomPanelOpen, int bottomPanelHeight,
                             int minHeight);

}  // namespace quorvex::viewer::layout

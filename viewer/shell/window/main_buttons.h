#pragma once
// The skin buttons of the main window: which they are, their tool tips (string ids of the
// two faces) and where they sit. Qt-free, so that the geometry is tested without a window.
//
// Geometry (ours; only the behaviour is fixed): the title strip is 20 pixels high and drags
// the window; minimise, maximise/restore and close sit in its last 80 pixels, where a press
// is a click and not a drag. The right panel column holds the connect button, the five panel
// buttons, the three snapshot sizes (a radio group), help and about. The bottom strip holds
// the status line.
#include <array>
#include <cstddef>

#include "platform/win_types.h"

namespace quorvex::viewer {

enum class MainButton : int {
    kConnect,
    kProperties,
    kMotion,
    kSensors,
    kImageMemory,
    kPtz,
    kSnapshotLarge,   // snapshot scale level 0
    kSnapshotMedium,  // 1
    kSnapshotSmall,   // 2
    kHelp,
    kAbout,
    kMinimise,
    kMaximise,
    kClose,
    kCount,
};
constexpr int kMainButtonCount = static_cast<int>(MainButton::kCount);

struct MainButtonRow {
    MainButton id;
    int tipText1;  // string id of face 1's tool tip, 0 none
    int tipText2;  // of face 2
};

inline constexpr std::array<MainButtonRow, kMainButtonCount> kMainButtonRows{{
    {MainButton::kConnect, 3096, 3107},  // "Connect to Quorvex" / "Break connection"
    {MainButton::kProperties, 3091, 3091},
    {MainButton::kMotion, 3092, 3092},
    {MainButton::kSensors, 3093, 3093},
    {MainButton::kImageMemory, 3095, 3095},
    {MainButton::kPtz, 3094, 3094},
    {MainButton::kSnapshotLarge, 3099, 3099},
    {MainButton::kSnapshotMedium, 3098, 3098},
    {MainButton::kSnapshotSmall, 3097, 3097},
    {MainButton::kHelp, 0, 0},
    {MainButton::kAbout, 0, 0},
    {MainButton::kMinimise, 0, 0},
    {MainButton::kMaximise, 0, 0},
    {MainButton::kClose, 0, 0},
}};

// The frame's fixed strips.
constexpr int kTitleStripHeight = 20;
constexpr int kTitleTileWidth = 50;
constexpr int kRightPanelWidth = 96;
constexpr int kBottomStripHeight = 40;
constexpr int kBottomTileWidth = 4;
constexpr int kStatusLineWidth = 300;
constexpr int kStatusLineHeight = 30;
// The lowest client height that shows every button of the right column.
constexpr int kMainMinHeight = 437;

// The snapshot scale level a snapshot-size button selects, -1 for other buttons.
constexpr int SnapshotLevelOf(MainButton id) {
    switch (id) {
        case MainButton::kSnapshotLarge: return 0;
        case MainButton::kSnapshotMedium: return 1;
        case MainButton::kSnapshotSmall: return 2;
        default: return -1;
    }
}

// Rectangles of every button for a client area of width x height.
std::array<win::RECT, kMainButtonCount> MainButtonRects(int width, int height);

// The status line's rectangle in the bottom strip.
win::RECT StatusLineRect(int width, int height);

}  // namespace quorvex::viewer

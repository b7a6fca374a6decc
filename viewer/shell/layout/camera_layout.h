#pragma once
// Where the camera windows go inside the main window and how large the main window becomes
// around them: the sticking layout (a grid of columns that fits the screen, lowering scale
// levels when it does not), the free layout (windows stay where the user put them), and what
// follows either one (levels to send, camera area, main-window rectangle, which windows show).
//
// LayoutCameras is a pure function: it reads only its input and changes nothing; the caller
// applies the result (stores levels and rectangles, sends levels to the unit, moves windows,
// writes the debug lines). It allocates a few small vectors; any thread may call it.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/win_types.h"
#include "viewer/media/curent_set.h"
#include "viewer/shell/layout/scale_levels.h"

namespace quorvex::viewer::layout {

// Fixed geometry of the grid.
inline constexpr int kStackGap = 10;           // between windows stacked in a column
inline constexpr int kColumnGap = 20;          // left margin and between columns
inline constexpr int kTopMargin = 50;          // below the main window's title strip
inline constexpr int kScreenBottomKeep = 120;  // kept free at the bottom of the screen

inline constexpr char kStickingFailedLine[] = "Not successful sticking,scale level was decreased!!!!!\n";
inline constexpr char kColumnOverflowLine[] = "We Can't stick all in one column\n";

struct LayoutCamera {
    int32_t standard = kNoCamera;  // kPal, kNtsc; anything else is no camera
    bool shown = false;            // CAMERASHOWN
    int32_t scaleLevel = 2;        // SCALE_LEVEL: the level asked for
    int32_t appliedLevel = 2;      // the level last sent to the unit
    win::RECT imageRect{};         // IM_RECT: the picture, in main-window client coordinates
};

struct LayoutInput {
    int screenWidth = 0;  // client area of a full-screen window
    int screenHeight = 0;
    int screenX = 0;  // where that area starts on the desktop (the main window is centred in it)
    int screenY = 0;
    int rightPanelWidth = 0;
    bool bottomPanelOpen = false;
    int bottomPanelHeight = 0;   // the open bottom panel
    int sensorsPanelHeight = 0;  // the sensors-and-relays panel, kept room for below the grid
    int minWidth = 640;          // of the main window
    int minHeight = 0;
    bool maximised = false;
    bool sticking = true;       // ENABLE_AUTORESIZE
    bool recompute = false;     // after a level change or maximise/restore
    int captionBarHeight = 20;  // camera window bars, from their skin pictures
    int bottomBarHeight = 20;
    // The main window's own strip below the camera area (the status line): the camera area ends
    // above it, so no camera window's bottom bar lies under it.
    int bottomStripHeight = 0;
    int clientLeft = 0;  // main window's outer left edge to its client area (0 without a frame)
    std::array<LayoutCamera, kCameraCount> cameras{};
    // Camera indices in display order (the shown cameras with a standard). Entries that are out
    // of range, repeated, without a standard or not shown take no place in the grid.
    std::vector<int> cameraOrder;
};

// Face of a camera's size button after the layout lowered its level.
enum class SizeButtonFace { kUnchanged, kIncrease };

struct CameraPlacement {
    bool visible = false;    // has a standard and is shown; otherwise its window is hidden
    win::RECT imageRect{};   // new IM_RECT: where the picture is drawn, at the picture's size
    win::RECT windowRect{};  // the camera window: its caption bar above the picture, its bottom bar below
    int32_t scaleLevel = 0;  // SCALE_LEVEL after the layout (lowered, or clamped into 0..5)
    SizeButtonFace sizeFace = SizeButtonFace::kUnchanged;
    // SCALE_LEVEL differs from appliedLevel: the caller stops recording if it runs, sends the
    // level to the unit when streaming, sets appliedLevel = scaleLevel and restarts recording.
    bool sendLevel = false;
};

struct LayoutResult {
    std::array<CameraPlacement, kCameraCount> cameras{};
    win::RECT cameraArea{};
    // New main-window rectangle in screen coordinates, centred; none: keep the window as it is
    // (maximised, or the free layout without recompute).
    std::optional<win::RECT> mainWindow;
    // Sticking layout: the last arrangement fits the screen. Free layout: always true.
    bool fitted = true;
    // Nothing fitted even with every camera at level 2; the last arrangement was kept. The
    // caller says so on the debug channel.
    bool gaveUp = false;
    int attempts = 0;  // arrangements tried by the sticking layout
    // Per display position: 0 a column of its own, n >= 1 member of stacked column n.
    std::vector<int> columnOf;
    std::vector<std::string> debugLines;  // for the debug channel, in order
};

// sizes: the settings record's frame tables (LevelSizesOf).
LayoutResult LayoutCameras(const LayoutInput& in, const LevelSizes& sizes);

// The settings record's share of the input: standards (PAL_NTSC_MASK), CAMERASHOWN,
// SCALE_LEVEL, appliedLevel, IM_RECT, ENABLE_AUTORESIZE and the minimum width. The screen,
// panels, window state and display order are the caller's.
void FillFromSettings(LayoutInput& in, const CCurentSet& set);
// Keeps the result in the record: SCALE_LEVEL, IM_RECT, and appliedLevel = SCALE_LEVEL. Call it
// once the levels marked sendLevel have gone to the unit.
void StoreInSettings(CCurentSet& set, const LayoutResult& result);

}  // namespace quorvex::viewer::layout

/*
 * Computes each skin button's rectangle from the client width alone, as left, top, right and
 * bottom with right = left + width.
 */
#include "viewer/shell/window/main_buttons.h"

namespace quorvex::viewer {

namespace {

win::RECT Rect(int left, int top, int width, int height) { return {left, top, left + width, top + height}; }

}  // namespace

std::array<win::RECT, kMainButtonCount> MainButtonRects(int width, int height) {
    (void)height;
    std::array<win::RECT, kMainButtonCount> rects{};
    auto at = [&](MainButton id) -> win::RECT& { return rects[static_cast<std::size_t>(id)]; };

    // Title strip: three 20 x 16 buttons ending 4 pixels inside the right edge, all within the
    // last 80 pixels, which the frame does not treat as caption.
    at(MainButton::kClose) = Rect(width - 24, 2, 20, 16);
    at(MainButton::kMaximise) = Rect(width - 46, 2, 20, 16);
    at(MainButton::kMinimise) = Rect(width - 68, 2, 20, 16);

    // Right panel column.
    const int x = width - kRightPanelWidth + 8;
    const int w = kRightPanelWidth - 16;
    at(MainButton::kConnect) = Rect(x, 30, w, 48);
    const MainButton panels[] = {MainButton::kProperties, MainButton::kMotion, MainButton::kSensors,
                                 MainButton::kImageMemory, MainButton::kPtz};
    int y = 88;
    for (MainButton id : panels) {
        at(id) = Rect(x, y, w, 28);
        y += 32;
    }
    y += 8;
    const int sizeWidth = (w - 4) / 3;
    at(MainButton::kSnapshotLarge) = Rect(x, y, sizeWidth, 28);
    at(MainButton::kSnapshotMedium) = Rect(x + sizeWidth + 2, y, sizeWidth, 28);
    at(MainButton::kSnapshotSmall) = Rect(x + 2 * (sizeWidth + 2), y, sizeWidth, 28);
    y += 40;
    const int halfWidth = (w - 4) / 2;
    at(MainButton::kHelp) = Rect(x, y, halfWidth, 28);
    at(MainButton::kAbout) = Rect(x + halfWidth + 4, y, halfWidth, 28);
    return rects;
}

win::RECT StatusLineRect(int width, int height) {
    (void)width;
    // The status line is anchored 5 pixels above the bottom edge: height 480 puts its top at 445.
    return Rect(10, height - kStatusLineHeight - 5, kStatusLineWidth, kStatusLineHeight);
}

}  // namespace quorvex::viewer

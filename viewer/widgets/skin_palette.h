#pragma once
// The six colours a skin is painted in, as the settings record keeps them (0x00BBGGRR), in
// the record's order. Qt-free, so the settings record can hand them over as they are.
#include <cstdint>

#include "platform/win_types.h"

namespace quorvex::viewer {

using COLORREF = win::DWORD;

constexpr COLORREF RGBColour(int r, int g, int b) {
    return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}
constexpr int RedOf(COLORREF c) { return static_cast<int>(c & 0xFF); }
constexpr int GreenOf(COLORREF c) { return static_cast<int>((c >> 8) & 0xFF); }
constexpr int BlueOf(COLORREF c) { return static_cast<int>((c >> 16) & 0xFF); }

struct SkinPalette {
    COLORREF caption;     // title strip, camera caption bars, the pressed look
    COLORREF highlight;   // hover look, bevel light
    COLORREF frame;       // outlines of buttons, panels and bars
    COLORREF face;        // panels, bottom strip, buttons at rest
    COLORREF background;  // behind pictures: image areas without a picture, the status bar
    COLORREF text;        // icons and texts on the skin's face
};

// The two skins' colours as the settings record sets them at start-up (skin 1, else skin 2).
constexpr SkinPalette kSkin1Palette{0xFF6600, 0xCCCCCC, 0x666666, 0x999999, 0x000000, 0x000000};
constexpr SkinPalette kSkin2Palette{0x666666, 0x00FF00, 0xFFFFFF, 0x4A4A4A, 0x474747, 0xCCCCCC};

}  // namespace quorvex::viewer

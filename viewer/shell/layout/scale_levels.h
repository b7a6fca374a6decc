#pragma once
// Picture size of each scale level, for the layout of the camera windows. The sizes are the
// settings record's fixed tables (frameWidth, palHeight, ntscHeight), copied into LevelSizes so
// that the layout stays a function of its arguments. No allocation; any thread.
#include <array>
#include <cstdint>

#include "viewer/media/curent_set.h"

namespace quorvex::viewer::layout {

struct ImageSize {
    int width = 0;
    int height = 0;
};

// Width by scale level 0..5, and height for 576-line (PAL) and 486-line (NTSC) cameras.
struct LevelSizes {
    std::array<int32_t, kScaleLevelCount> width{};
    std::array<int32_t, kScaleLevelCount> palHeight{};
    std::array<int32_t, kScaleLevelCount> ntscHeight{};
};

LevelSizes LevelSizesOf(const CCurentSet& set);

// A level read from the settings may be anything; the tables only know 0..5.
constexpr int32_t ClampLevel(int32_t level) {
    return level < 0 ? 0 : (level >= kScaleLevelCount ? kScaleLevelCount - 1 : level);
}

// Only the two codes of the camera search are cameras; anything else is treated as none.
constexpr bool HasStandard(int32_t standard) { return standard == kPal || standard == kNtsc; }

// Size of a camera's picture at a level (clamped into 0..5); NTSC heights for kNtsc.
constexpr ImageSize ImageSizeOf(const LevelSizes& sizes, int32_t level, int32_t standard) {
    const int l = ClampLevel(level);
    return {sizes.width[l], standard == kPal ? sizes.palHeight[l] : sizes.ntscHeight[l]};
}

// Levels 0 and 1 are laid out as large windows, 2 and beyond as small ones.
constexpr bool IsLargeLevel(int32_t level) { return level <= 1; }

}  // namespace quorvex::viewer::layout

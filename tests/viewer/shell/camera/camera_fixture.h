#pragma once
// A settings record holding only the fixed picture-size tables the camera window reads.
#include "viewer/media/curent_set.h"

namespace quorvex::viewer::test {

inline CCurentSet SetWithTables() {
    CCurentSet set;
    const int widths[] = {720, 360, 180, 90, 45, 23};
    const int pal[] = {576, 288, 144, 72, 36, 18};
    const int ntsc[] = {486, 243, 122, 61, 31, 16};
    for (int level = 0; level < kScaleLevelCount; ++level) {
        set.frameWidth[level] = widths[level];
        set.palHeight[level] = pal[level];
        set.ntscHeight[level] = ntsc[level];
    }
    return set;
}

}  // namespace quorvex::viewer::test

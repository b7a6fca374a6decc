/*
 * Works out where each camera picture sits on the main window and how big that window should be.
 * In sticking mode StickingLayout packs the shown cameras into columns in display order. It tries
 * two column splits per cycle and changes levels between cycles until the grid fits the screen.
 * Otherwise FreeLayout keeps each picture in place and only pulls back those whose level changed.
 * LayoutCameras clamps the levels, runs one of the two on a shared levels array, then derives
 * window rectangles, the camera area and the main window rectangle. FillFromSettings and
 * LevelSizesOf build the input from the settings record, and StoreInSettings writes the result
 * back.
 */
#include "viewer/shell/layout/camera_layout.h"

#include <algorithm>
#include <cstdint>
#include <iterator>

#include "viewer/shell/layout/scale_levels.h"
#include "viewer/shell/layout/window_frame.h"

namespace quorvex::viewer::layout {
namespace {

// How many cameras each column of a run takes, left to right (0 ends the list). The first
// attempt of a cycle spreads the cameras wide, the second stacks them.
struct ColumnSplit {
    // In every table entry the counts add up to the run length that indexes it, so the columns
    // cover the run exactly; entry 0 has no counts and adds no column.
    uint8_t firstAttempt[kCameraCount];
    uint8_t laterAttempt[kCameraCount];
};
// By run length: small cameras when the run holds every camera in the grid ...
constexpr ColumnSplit kSmallWholeGrid[kCameraCount + 1] = {
    {{}, {}},
    {{1}, {1}},
    {{1, 1}, {1, 1}},
    {{1, 1, 1}, {2, 1}},
    {{2, 2}, {2, 2}},
    {{1, 1, 1, 1, 1}, {2, 2, 1}},
    {{2, 2, 2}, {3, 3}},
};
// ... and when large cameras share the grid with them,
constexpr ColumnSplit kSmallBesideLarge[kCameraCount + 1] = {
    {{}, {}}, {{1}, {1}}, {{2}, {2}}, {{3}, {3}}, {{2, 2}, {2, 2}}, {{3, 2}, {3, 2}}, {{6}, {6}},
};
// large cameras.
constexpr ColumnSplit kLarge[kCameraCount + 1] = {
    {{}, {}},
    {{1}, {1}},
    {{1, 1}, {2}},
    {{2, 1}, {2, 1}},
    {{2, 2}, {2, 2}},
    {{2, 2, 1}, {2, 2, 1}},
    {{2, 2, 2}, {2, 2, 2}},
};

// A maximal stretch of consecutive display positions whose levels are all large, or all small, by
// IsLargeLevel.
struct LevelRun {
    int start = 0;  // display position
    int length = 0;
};

struct Column {
    int start = 0;  // display position of its first camera
    int count = 0;
    // Sum of the picture heights plus one caption bar and stack gap between each pair; computed
    // for single-camera columns too, but only stacked ones use it.
    int height = 0;  // stacked columns only
};

struct Arrangement {
    std::vector<Column> columns;  // in the order they were built
    // By display position: 0 for a camera alone in its column, otherwise a number from 1 shared by
    // the cameras of one stacked column, counted in build order (small runs before large), not
    // left to right.
    std::vector<int> columnOf;
    // Set once any column reaches the usable height; reported with one debug line per arrangement.
    bool overflow = false;
};

// The result of placing one arrangement: grid width with its gaps, whether it fits the usable
// width, and picture rectangles indexed by camera.
struct Placement {
    int totalWidth = 0;
    bool fits = true;
    std::array<win::RECT, kCameraCount> imageRect{};
};

// Changes the caller's levels array in place, so later cycles and LayoutCameras see the lowered
// levels.
class StickingLayout {
public:
    StickingLayout(const LayoutInput& in, const LevelSizes& sizes, std::array<int32_t, kCameraCount>& levels,
                   LayoutResult& out)
        : in_(in), sizes_(sizes), levels_(levels), out_(out) {
        for (int camera : in.cameraOrder) {
            if (camera < 0 || camera >= kCameraCount) continue;
            // Cameras without a standard or not shown get no place, and a camera listed twice
            // keeps its first position.
            if (!HasStandard(in.cameras[camera].standard) || !in.cameras[camera].shown) continue;
            if (std::find(order_.begin(), order_.end(), camera) != order_.end()) continue;
            order_.push_back(camera);
        }
    }

    // Tries arrangements until one fits, lowering levels between cycles; returns the total
    // width of the grid that was kept.
    int Run() {
        const int count = static_cast<int>(order_.size());
        int attempt = 0;
        int reductions = 0;
        bool everyCameraAtTwo = false;
        Arrangement arrangement;
        Placement placement;
        for (;;) {
            ++attempt;
            // Attempts 1 and 2 of a cycle use the first and the later split of each table; a third
            // attempt starts a new cycle.
            if (attempt > 2) {
                // Both arrangements of this cycle failed after every camera was put to level 2:
                // nothing smaller is left to try, so the last one stays.
                if (everyCameraAtTwo) {
                    out_.gaveUp = true;
                    break;
                }
                out_.debugLines.emplace_back(kStickingFailedLine);
                // Only cameras in the grid: a hidden camera's level would not make it smaller.
                for (int camera = 0; camera < kCameraCount; ++camera) {
                    // Lowers at most one camera per cycle: the lowest-numbered grid camera at
                    // level 1 whose applied level is 1 as well.
                    if (InGrid(camera) && levels_[camera] == 1 && in_.cameras[camera].appliedLevel == 1) {
                        LowerToTwo(camera);
                        break;
                    }
                }
                // Counts the cycle even when no camera qualified, so a grid with nothing to lower
                // still reaches the step below.
                ++reductions;
                attempt = 1;
                // On the seventh reduction every grid camera goes to level 2; after that, one more
                // failed cycle gives up.
                if (reductions > 6) {
                    for (int camera : order_) LowerToTwo(camera);
                    reductions = 0;
                    everyCameraAtTwo = true;
                }
            }
            ++out_.attempts;
            arrangement = Arrange(attempt, count);
            placement = Place(arrangement);
            if (!arrangement.overflow && placement.fits) break;
        }
        // On giving up, the last arrangement is kept and its rectangles are written, with fitted
        // false.
        out_.fitted = !arrangement.overflow && placement.fits;
        out_.columnOf = arrangement.columnOf;
        // Only grid cameras get new rectangles; the others keep the ones LayoutCameras copied from
        // the input.
        for (int p = 0; p < count; ++p) out_.cameras[order_[p]].imageRect = placement.imageRect[order_[p]];
        return placement.totalWidth;
    }

private:
    bool InGrid(int camera) const { return std::find(order_.begin(), order_.end(), camera) != order_.end(); }

    void LowerToTwo(int camera) {
        levels_[camera] = 2;
        out_.cameras[camera].sizeFace = SizeButtonFace::kIncrease;
    }

    ImageSize SizeAt(int position) const {
        const int camera = order_[position];
        return ImageSizeOf(sizes_, levels_[camera], in_.cameras[camera].standard);
    }

    Arrangement Arrange(int attempt, int count) {
        Arrangement a;
        a.columnOf.assign(count, 0);
        std::vector<LevelRun> small;
        std::vector<LevelRun> large;
        // For levels by position large, large, small, small, small this gives a large run {0, 2}
        // and a small run {2, 3}.
        for (int p = 0; p < count;) {
            const bool isLarge = IsLargeLevel(levels_[order_[p]]);
            LevelRun run{p, 0};
            while (p < count && IsLargeLevel(levels_[order_[p]]) == isLarge) ++p, ++run.length;
            (isLarge ? large : small).push_back(run);
        }
        int column = 1;
        for (const LevelRun& run : small) {
            // A small run covering the whole grid spreads wide on the first attempt (5 cameras:
            // five single columns, then 2, 2, 1); beside large cameras the other table is used.
            const ColumnSplit* table = run.length == count ? kSmallWholeGrid : kSmallBesideLarge;
            AddColumns(a, run, table[run.length], attempt, column);
        }
        for (const LevelRun& run : large) AddColumns(a, run, kLarge[run.length], attempt, column);
        // Columns were built small runs first; sorting by start puts them back in display order
        // for placing.
        std::sort(a.columns.begin(), a.columns.end(),
                  [](const Column& x, const Column& y) { return x.start < y.start; });
        return a;
    }

    void AddColumns(Arrangement& a, const LevelRun& run, const ColumnSplit& split, int attempt, int& column) {
        const uint8_t* counts = attempt == 1 ? split.firstAttempt : split.laterAttempt;
        const int usableHeight = in_.screenHeight - kScreenBottomKeep;
        int position = run.start;
        for (int k = 0; k < kCameraCount && counts[k] != 0; ++k) {
            Column c{position, counts[k], 0};
            for (int m = 0; m < c.count; ++m) {
                // Two pictures 288 high with a caption bar of 20 and a gap of 4 reach 312, then
                // 624; the overflow check sees the trailing bar and gap.
                c.height += SizeAt(position + m).height + in_.captionBarHeight + kStackGap;
                // The whole arrangement is still built, so that it can be kept if nothing fits.
                if (c.height >= usableHeight && !a.overflow) {
                    out_.debugLines.emplace_back(kColumnOverflowLine);
                    a.overflow = true;
                }
            }
            // Drops the trailing bar and gap: 624 becomes 600 in that example.
            c.height -= in_.captionBarHeight + kStackGap;
            // Single-camera columns keep columnOf 0 and use no column number.
            if (c.count > 1) {
                for (int m = 0; m < c.count; ++m) a.columnOf[position + m] = column;
                ++column;
            }
            a.columns.push_back(c);
            position += c.count;
        }
    }

    int ColumnWidth(const Column& c) const {
        int width = 0;
        for (int m = 0; m < c.count; ++m) width = std::max(width, SizeAt(c.start + m).width);
        return width;
    }

    Placement Place(const Arrangement& a) const {
        const int usableWidth = in_.screenWidth - in_.rightPanelWidth;
        const int usableHeight = in_.screenHeight - kScreenBottomKeep;
        Placement pl;
        pl.totalWidth = kColumnGap;
        int tallest = 0;
        for (const Column& c : a.columns) {
            pl.totalWidth += ColumnWidth(c) + kColumnGap;
            // A single picture counts its caption bar; a stacked column counts its computed
            // height.
            tallest = std::max(tallest, c.count == 1 ? SizeAt(c.start).height + in_.captionBarHeight : c.height);
            // Only the width is checked here; a column too tall shows up as the arrangement's
            // overflow.
            if (pl.totalWidth > usableWidth) pl.fits = false;
        }
        // Room for the title strip, the status line and the sensors panel under a short grid.
        tallest = std::max(tallest, in_.minHeight - 70 - 25 - in_.sensorsPanelHeight);
        int x = kColumnGap;
        int top = kTopMargin;
        // A narrow grid is centred in the minimum width: minWidth 800, right panel 200, grid 450
        // moves x by 75 and reports 600.
        if (pl.totalWidth < in_.minWidth - in_.rightPanelWidth) {
            x += (in_.minWidth - in_.rightPanelWidth - pl.totalWidth) / 2;
            pl.totalWidth = in_.minWidth - in_.rightPanelWidth;
        }
        // Maximised, the grid is centred again in the usable width and vertically in the usable
        // height.
        if (in_.maximised) {
            x += (usableWidth - pl.totalWidth) / 2;
            top = (usableHeight - tallest) / 2 + kTopMargin;
        }
        const int bars = in_.captionBarHeight + in_.bottomBarHeight;
        for (const Column& c : a.columns) {
            const int width = ColumnWidth(c);
            if (c.count == 1) {
                const ImageSize s = SizeAt(c.start);
                const int left = x + (width - s.width) / 2;
                // Centres the picture and its caption bar in the tallest column's height.
                const int y = top + (tallest - s.height - in_.captionBarHeight) / 2;
                pl.imageRect[order_[c.start]] = {left, y, left + s.width, y + s.height};
            } else {
                // Splits the leftover height equally above, between and below the pictures; a
                // column taller than tallest never occurs, as tallest includes it.
                const int spacing = (tallest - c.height) / (c.count + 1);
                int y = top + spacing;
                for (int m = 0; m < c.count; ++m) {
                    const ImageSize s = SizeAt(c.start + m);
                    const int left = x + (width - s.width) / 2;
                    pl.imageRect[order_[c.start + m]] = {left, y, left + s.width, y + s.height};
                    // Steps past the picture, its caption and bottom bars, the stack gap and one
                    // spacing.
                    y += s.height + kStackGap + bars + spacing;
                }
            }
            x += width + kColumnGap;
        }
        return pl;
    }

    const LayoutInput& in_;
    const LevelSizes& sizes_;
    std::array<int32_t, kCameraCount>& levels_;
    LayoutResult& out_;
    std::vector<int> order_;  // the cameras in the grid, by display position
};

// Free layout: a camera whose level changes keeps its place, pulled back inside the usable
// screen if its new size would cross it.
void FreeLayout(const LayoutInput& in, const LevelSizes& sizes, const std::array<int32_t, kCameraCount>& levels,
                LayoutResult& out) {
    // Without recompute every rectangle stays as copied from the input.
    if (!in.recompute) return;
    const int usableWidth = in.screenWidth - in.rightPanelWidth;
    const int usableHeight = in.screenHeight - kScreenBottomKeep;
    for (int i = 0; i < kCameraCount; ++i) {
        const LayoutCamera& cam = in.cameras[i];
        if (!HasStandard(cam.standard) || !cam.shown || levels[i] == cam.appliedLevel) continue;
        const ImageSize s = ImageSizeOf(sizes, levels[i], cam.standard);
        win::RECT& r = out.cameras[i].imageRect;
        // Usable width 1000, picture 720, left 400: the right edge 1120 crosses, so left becomes
        // 276.
        if (r.left + s.width > usableWidth) r.left = usableWidth - 4 - s.width;
        if (r.top + s.height > usableHeight) r.top = usableHeight - 2 - s.height;
        // A picture wider or taller than the screen puts its window in the corner, not outside.
        r.left = std::max(r.left, 0);
        r.top = std::max(r.top, in.captionBarHeight);
        r.right = r.left + s.width;
        r.bottom = r.top + s.height;
    }
}

}  // namespace

LayoutResult LayoutCameras(const LayoutInput& in, const LevelSizes& sizes) {
    LayoutResult out;
    std::array<int32_t, kCameraCount> levels{};
    for (int i = 0; i < kCameraCount; ++i) {
        // Levels outside the valid range are clamped before either layout sees them.
        levels[i] = ClampLevel(in.cameras[i].scaleLevel);
        out.cameras[i].imageRect = in.cameras[i].imageRect;
    }

    int gridWidth = 0;
    if (in.sticking) {
        gridWidth = StickingLayout(in, sizes, levels, out).Run();
    } else {
        FreeLayout(in, sizes, levels, out);
    }

    int right = 0;
    int bottom = 0;
    for (int i = 0; i < kCameraCount; ++i) {
        CameraPlacement& cam = out.cameras[i];
        cam.scaleLevel = levels[i];
        // True when the layout or the input level differs from the level last applied, so the
        // caller knows the control still needs it.
        cam.sendLevel = levels[i] != in.cameras[i].appliedLevel;
        cam.visible = HasStandard(in.cameras[i].standard) && in.cameras[i].shown;
        const win::RECT& r = cam.imageRect;
        // The window rectangle adds the caption bar above the picture and the bottom bar below it;
        // hidden cameras get one too.
        cam.windowRect = {r.left, r.top - in.captionBarHeight, r.right, r.bottom + in.bottomBarHeight};
        if (!cam.visible) continue;
        right = std::max(right, r.right);
        bottom = std::max(bottom, r.bottom);
    }
    // Spans the visible pictures only, plus a right margin of 10 and the bars and strip under the
    // lowest picture.
    out.cameraArea = {0, 0, right + 10, bottom + in.captionBarHeight + in.bottomBarHeight + in.bottomStripHeight};

    // A maximised window, or a free layout without recompute, leaves mainWindow as the result's
    // default.
    if (!in.maximised && (in.sticking || in.recompute)) {
        // Sticking sizes by the grid width from Run; free layout by the camera area's width plus
        // 4.
        const int width = in.sticking ? in.clientLeft + gridWidth + in.rightPanelWidth
                                      : out.cameraArea.right - out.cameraArea.left + 4 + in.rightPanelWidth;
        const int w = MainWindowWidth(width, in.minWidth);
        const int h = MainWindowHeight(out.cameraArea.bottom, in.bottomPanelOpen, in.bottomPanelHeight, in.minHeight);
        // Centred; a window taller or wider than the screen (a bottom panel below a full grid)
        // keeps its title strip on the screen, where it can still be dragged.
        const int left = in.screenX + std::max(0, (in.screenWidth - w) / 2);
        const int top = in.screenY + std::max(0, (in.screenHeight - h) / 2);
        out.mainWindow = win::RECT{left, top, left + w, top + h};
    }
    return out;
}

LevelSizes LevelSizesOf(const CCurentSet& set) {
    LevelSizes sizes;
    std::copy(std::begin(set.frameWidth), std::end(set.frameWidth), sizes.width.begin());
    std::copy(std::begin(set.palHeight), std::end(set.palHeight), sizes.palHeight.begin());
    std::copy(std::begin(set.ntscHeight), std::end(set.ntscHeight), sizes.ntscHeight.begin());
    return sizes;
}

void FillFromSettings(LayoutInput& in, const CCurentSet& set) {
    for (int i = 0; i < kCameraCount; ++i) {
        in.cameras[i] = {set.PAL_NTSC_MASK[i], set.CAMERASHOWN[i] != 0, set.SCALE_LEVEL[i], set.appliedLevel[i],
                         set.IM_RECT[i]};
    }
    in.sticking = set.ENABLE_AUTORESIZE != 0;
    in.minWidth = set.minWidth;
}

// Stores each level as both requested and applied, so the next layout marks sendLevel only for
// levels changed after this.
void StoreInSettings(CCurentSet& set, const LayoutResult& result) {
    for (int i = 0; i < kCameraCount; ++i) {
        set.SCALE_LEVEL[i] = result.cameras[i].scaleLevel;
        set.appliedLevel[i] = result.cameras[i].scaleLevel;
        set.IM_RECT[i] = result.cameras[i].imageRect;
    }
}

}  // namespace quorvex::viewer::layout

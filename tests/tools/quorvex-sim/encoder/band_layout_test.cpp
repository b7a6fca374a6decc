// Band geometry of the encoder: the codec's worked examples, and that the bands a scale level
// sends tile each component plane exactly once.
#include "tools/quorvex-sim/encoder/band_layout.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace quorvex::encoder {
namespace {

struct RectCase {
    int band;
    BandRect rect;
};

// Scale level 1 on the 576 standard codes one field of 720 x 288.
TEST(BandLayout, FullFieldExamples) {
    const BandLayout layout(1, Standard::k576);  // coded field 720 x 288
    EXPECT_EQ(layout.CodedWidth(), 720);
    EXPECT_EQ(layout.CodedHeight(), 288);
    // Each step halves the previous size, rounding up: 45 gives 23 and 23 gives 12.
    const int xs[] = {720, 360, 180, 90, 45, 23, 12};
    const int ys[] = {288, 144, 72, 36, 18};
    for (int i = 0; i < 7; ++i) EXPECT_EQ(layout.X(i), xs[i]);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(layout.Y(i), ys[i]);
    // Band 1 is the right half of the field, 360 wide; band 23 starts at x 23 with width 45-23 =
    // 22; bands 40 to 42 are the smallest corner, 23 wide for component 0 and 12 wide for the two
    // chroma components.
    const RectCase cases[] = {
        {1, {360, 0, 360, 288}}, {2, {180, 0, 180, 288}}, {3, {180, 0, 180, 288}}, {4, {180, 144, 180, 144}},
        {23, {23, 36, 22, 36}},  {40, {0, 0, 23, 18}},    {41, {0, 0, 12, 18}},    {42, {0, 0, 12, 18}},
    };
    for (const RectCase& c : cases) {
        const BandRect& r = layout.Rect(c.band);
        EXPECT_EQ(r.x, c.rect.x) << "band " << c.band;
        EXPECT_EQ(r.y, c.rect.y) << "band " << c.band;
        EXPECT_EQ(r.width, c.rect.width) << "band " << c.band;
        EXPECT_EQ(r.height, c.rect.height) << "band " << c.band;
    }
}

// The plane of a scale level has the field size of its output: each level halves the width,
// rounding up, and heights come from FieldHeight, so scale 0 and 1 share 288 lines on 576 and 243
// halves to 122, 61, 31, 16 on 486.
TEST(BandLayout, PlanesAreTheOutputPicture) {
    struct Case {
        int scale;
        Standard standard;
        int width, height;  // of one field
    };
    const Case cases[] = {
        {0, Standard::k576, 720, 288}, {1, Standard::k576, 360, 288}, {2, Standard::k486, 180, 122},
        {3, Standard::k486, 90, 61},   {4, Standard::k486, 45, 31},   {4, Standard::k576, 45, 36},
        {5, Standard::k576, 23, 18},   {5, Standard::k486, 23, 16},   {0, Standard::k486, 720, 243},
    };
    for (const Case& c : cases) {
        const BandLayout layout(c.scale, c.standard);
        EXPECT_EQ(layout.PlaneWidth(0), c.width) << c.scale;
        // Chroma planes are half as wide, rounding up: 45 luma columns give 23.
        EXPECT_EQ(layout.PlaneWidth(1), (c.width + 1) / 2) << c.scale;
        EXPECT_EQ(layout.PlaneHeight(), c.height) << c.scale;
        EXPECT_EQ(FieldHeight(c.scale, c.standard), c.height) << c.scale;
    }
}

// At scale s only bands of level s or higher are sent, and they must cover each sample of each
// component plane exactly once, neither leaving gaps nor overlapping.
TEST(BandLayout, BandsOfTheScaleTileEachPlane) {
    for (Standard standard : {Standard::k576, Standard::k486}) {
        for (int scale = 0; scale <= 5; ++scale) {
            const BandLayout layout(scale, standard);
            for (int component = 0; component < 3; ++component) {
                const int w = layout.PlaneWidth(component), h = layout.PlaneHeight();
                std::vector<int> cover(size_t(w) * h, 0);
                for (int band = 1; band <= kBandCount; ++band) {
                    // Bands of other components, and bands of levels below the scale that are not
                    // sent, are skipped.
                    if (BandComponent(band) != component || BandLevel(band) < scale) continue;
                    const BandRect& r = layout.Rect(band);
                    ASSERT_GE(r.x, 0);
                    ASSERT_GE(r.y, 0);
                    ASSERT_LE(r.x + r.width, w) << "band " << band << " scale " << scale;
                    ASSERT_LE(r.y + r.height, h) << "band " << band << " scale " << scale;
                    for (int y = r.y; y < r.y + r.height; ++y)
                        for (int x = r.x; x < r.x + r.width; ++x) ++cover[size_t(y) * w + x];
                }
                // A count of 0 marks a gap and a count of 2 or more an overlap; either fails at
                // the first such sample.
                for (size_t i = 0; i < cover.size(); ++i)
                    ASSERT_EQ(cover[i], 1) << "scale " << scale << " component " << component << " sample " << i;
            }
        }
    }
}

// The order holds kBandCount distinct bands, from 1 to kBandCount, beginning with band 7 and with
// band 4 at index 41.
TEST(BandLayout, TransmissionOrderHoldsEveryBandOnce) {
    std::set<int> seen(kTransmissionOrder.begin(), kTransmissionOrder.end());
    EXPECT_EQ(seen.size(), size_t(kBandCount));
    EXPECT_EQ(*seen.begin(), 1);
    EXPECT_EQ(*seen.rbegin(), kBandCount);
    EXPECT_EQ(kTransmissionOrder[0], 7);
    EXPECT_EQ(kTransmissionOrder[41], 4);
}

// Bands 1 to 3 are level 0, 4 to 12 level 1, from 13 on level 2, 39 is level 4 and 40 to 42 are
// level 5, one per component.
TEST(BandLayout, LevelsComponentsAndKinds) {
    EXPECT_EQ(BandLevel(1), 0);
    EXPECT_EQ(BandLevel(3), 0);
    EXPECT_EQ(BandLevel(4), 1);
    EXPECT_EQ(BandLevel(12), 1);
    EXPECT_EQ(BandLevel(13), 2);
    EXPECT_EQ(BandLevel(39), 4);
    EXPECT_EQ(BandLevel(40), 5);
    EXPECT_EQ(BandComponent(40), 0);
    EXPECT_EQ(BandComponent(41), 1);
    EXPECT_EQ(BandComponent(42), 2);
    EXPECT_EQ(BandKindOf(4), BandKind::kHighHigh);
    EXPECT_EQ(BandKindOf(9), BandKind::kHorizontalHigh);
    EXPECT_EQ(BandKindOf(10), BandKind::kVerticalHigh);
    EXPECT_EQ(BandKindOf(42), BandKind::kLowLow);
}

}  // namespace
}  // namespace quorvex::encoder

/*
 * Checks the layout MakeFieldLayout builds: exact band rectangles, strides and plane offsets at
 * full PAL size; band levels, components and a transmission order listing each band once; output
 * and coded sizes per scale level and standard; and, for every scale and standard, that decoded
 * bands tile the planes once while all storage regions stay disjoint and inside the allocation.
 */
#include "control/decoder/band_geometry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace quorvex::decoder {
namespace {

// A plain four-field rectangle lets EXPECT_EQ compare whole band rectangles; operator== and
// PrintTo sit in this namespace so gtest finds them by argument-dependent lookup and prints
// failures as (x, y, width, height).
struct Rect {
    int x, y, width, height;
};

Rect RectOf(const BandDescriptor& b) { return {b.x, b.y, b.width, b.height}; }
bool operator==(const Rect& a, const Rect& b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}
void PrintTo(const Rect& r, std::ostream* os) {
    *os << "(" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << ")";
}

TEST(BandGeometry, ExamplesAt720x288) {
    const FieldLayout l = MakeFieldLayout(0, kStandardPal);
    EXPECT_EQ(l.coded_width, 720);
    EXPECT_EQ(l.coded_height, 288);
    // Widths halve rounding up: 45 gives 23 and 23 gives 12.
    EXPECT_EQ(l.x, (std::array<int, 7>{720, 360, 180, 90, 45, 23, 12}));
    EXPECT_EQ((std::array<int, 5>{l.y[0], l.y[1], l.y[2], l.y[3], l.y[4]}),
              (std::array<int, 5>{288, 144, 72, 36, 18}));
    EXPECT_EQ(RectOf(l.bands[1]), (Rect{360, 0, 360, 288}));
    EXPECT_EQ(RectOf(l.bands[2]), (Rect{180, 0, 180, 288}));
    EXPECT_EQ(RectOf(l.bands[3]), (Rect{180, 0, 180, 288}));
    EXPECT_EQ(RectOf(l.bands[4]), (Rect{180, 144, 180, 144}));
    // Band 23 is the upper part of a 45-wide split starting at x = 23, so its width is 45 − 23 =
    // 22.
    EXPECT_EQ(RectOf(l.bands[23]), (Rect{23, 36, 22, 36}));
    EXPECT_EQ(RectOf(l.bands[40]), (Rect{0, 0, 23, 18}));
    // Bands 41 and 42, the Cb and Cr counterparts of luma band 40, are 12 wide rather than 23, the
    // chroma stride being half the luma one.
    EXPECT_EQ(RectOf(l.bands[41]), (Rect{0, 0, 12, 18}));
    EXPECT_EQ(RectOf(l.bands[42]), (Rect{0, 0, 12, 18}));
    EXPECT_EQ(RectOf(l.bands[7]), (Rect{180, 0, 180, 144}));   // horizontal-high, level 1
    EXPECT_EQ(RectOf(l.bands[10]), (Rect{0, 144, 180, 144}));  // vertical-high, level 1
    EXPECT_EQ(RectOf(l.bands[38]), (Rect{0, 18, 12, 18}));     // Cb vertical-high, level 4
    EXPECT_EQ(l.bands[2].stride, 360);
    // Bands 2 and 3 share one rectangle and differ only in plane: band 2's plane begins 720 × 288
    // samples in, band 3's twice that.
    EXPECT_EQ(l.bands[2].plane_offset, 720 * 288);
    EXPECT_EQ(l.bands[3].plane_offset, 2 * 720 * 288);
}

TEST(BandGeometry, LevelsComponentsAndTransmissionOrder) {
    EXPECT_EQ(BandLevel(1), 0);
    EXPECT_EQ(BandLevel(3), 0);
    EXPECT_EQ(BandLevel(4), 1);
    EXPECT_EQ(BandLevel(12), 1);
    EXPECT_EQ(BandLevel(13), 2);
    EXPECT_EQ(BandLevel(30), 3);
    EXPECT_EQ(BandLevel(31), 4);
    EXPECT_EQ(BandLevel(39), 4);
    EXPECT_EQ(BandLevel(40), 5);
    EXPECT_EQ(BandComponent(40), kLuma);
    EXPECT_EQ(BandComponent(41), kBlue);
    EXPECT_EQ(BandComponent(42), kRed);
    // Indexed by band number, which runs from 1, so each of bands 1 to kBandCount must occur
    // exactly once in the transmission order.
    std::vector<int> seen(kBandCount + 1, 0);
    for (uint8_t b : kTransmissionOrder) ++seen[b];
    for (int b = 1; b <= kBandCount; ++b) EXPECT_EQ(seen[b], 1) << b;
    EXPECT_EQ(kTransmissionOrder[0], 7);
    EXPECT_EQ(kTransmissionOrder[41], 4);
}

TEST(BandGeometry, OutputSizesAndCodedFields) {
    // s is the scale level, w and h the output size, field the field height, coded_w and coded_h
    // the coded size, which can exceed the field: at scale 5 NTSC codes 736 × 256 for a 23 × 16
    // output.
    struct Case {
        int s;
        uint8_t standard;
        int w, h, field, coded_w, coded_h;
    } cases[] = {
        {0, kStandardPal, 720, 576, 288, 720, 288}, {1, kStandardPal, 360, 288, 288, 720, 288},
        {4, kStandardPal, 45, 36, 36, 720, 288},    {5, kStandardPal, 23, 18, 18, 736, 288},
        {0, kStandardNtsc, 720, 486, 243, 720, 243}, {1, kStandardNtsc, 360, 243, 243, 720, 243},
        {2, kStandardNtsc, 180, 122, 122, 720, 244}, {3, 0, 90, 61, 61, 720, 244},
        {4, kStandardNtsc, 45, 31, 31, 720, 248},   {5, kStandardNtsc, 23, 16, 16, 736, 256},
    };
    for (const Case& c : cases) {
        const FieldLayout l = MakeFieldLayout(c.s, c.standard);
        SCOPED_TRACE(::testing::Message() << "scale " << c.s << " standard " << int(c.standard));
        EXPECT_EQ(l.width, c.w);
        EXPECT_EQ(l.height, c.h);
        EXPECT_EQ(l.field_height, c.field);
        EXPECT_EQ(l.coded_width, c.coded_w);
        EXPECT_EQ(l.coded_height, c.coded_h);
    }
    EXPECT_EQ(MakeFieldLayout(1, kStandardNtsc).y[1], 122);  // 243 lines halve to 122, not 121
}

// At every scale level and standard the bands that are decoded tile the planes' picture
// regions exactly once, stay inside the planes and fit the work buffers; the others are unused.
TEST(BandGeometry, DecodedBandsTileThePlanes) {
    for (uint8_t standard : {kStandardPal, kStandardNtsc}) {
        for (int s = 0; s <= kMaxScaleLevel; ++s) {
            const FieldLayout l = MakeFieldLayout(s, standard);
            SCOPED_TRACE(::testing::Message() << "scale " << s << " standard " << int(standard));
            ASSERT_LE(static_cast<size_t>(l.plane_offset[2]) + static_cast<size_t>(l.chroma_stride) * l.field_height,
                      kPlaneSamples);
            // The bands' storage, the two stage buffers and the level-0 field lie one after the
            // other, apart, inside the allocation.
            std::vector<std::pair<int32_t, int32_t>> regions;  // first sample, one past the last
            for (int band = 1; band <= kBandCount; ++band) {
                const BandDescriptor& b = l.bands[band];
                // Only bands at or above the scale level are decoded, so only their storage, plus
                // kBandSlack samples each, has to stay clear of the others.
                if (b.level >= s)
                    regions.push_back({b.storage_offset, b.storage_offset + b.width * b.height + kBandSlack});
            }
            for (const auto& stage : l.stage_offset) {
                for (int c : {kLuma, kBlue, kRed}) {
                    const int stride = c == kLuma ? l.stage_luma_stride : l.stage_chroma_stride;
                    regions.push_back({stage[c], stage[c] + stride * l.y[0] + kStagePadding});
                }
            }
            for (int c : {kLuma, kBlue, kRed}) {
                const int stride = c == kLuma ? l.luma_stride : l.chroma_stride;
                regions.push_back({l.field_offset[c], l.field_offset[c] + stride * l.field_height + kStagePadding});
            }
            // Once sorted by start, checking each region against the next one is enough to show
            // that no two overlap.
            std::sort(regions.begin(), regions.end());
            EXPECT_GE(regions.front().first, kBandSlack);
            for (size_t k = 1; k < regions.size(); ++k) EXPECT_LE(regions[k - 1].second, regions[k].first) << k;
            ASSERT_LE(static_cast<size_t>(regions.back().second), kPlaneSamples);
            // Counts, for each sample of the three planes, how many decoded bands write it.
            std::vector<int> cover(static_cast<size_t>(l.plane_offset[2]) + l.chroma_stride * l.field_height, 0);
            for (int band = 1; band <= kBandCount; ++band) {
                const BandDescriptor& b = l.bands[band];
                EXPECT_EQ(b.level, BandLevel(band));
                if (b.level < s) {
                    // Bands below the scale level must carry kUnusedBand in all four fields.
                    EXPECT_EQ(RectOf(b), (Rect{kUnusedBand, kUnusedBand, kUnusedBand, kUnusedBand})) << band;
                    continue;
                }
                ASSERT_LE(b.x + b.width, b.stride) << band;
                ASSERT_LE(b.y + b.height, l.field_height) << band;
                EXPECT_LE(size_t(b.width) * b.height, kBandSamples) << band;
                for (int r = 0; r < b.height; ++r) {
                    for (int c = 0; c < b.width; ++c) ++cover[b.plane_offset + (b.y + r) * b.stride + b.x + c];
                }
            }
            // Rows below this count must be covered exactly once across the full stride, and rows
            // from it up to field_height not at all; PAL at scale 2 expects y[1] = 144 covered
            // rows.
            const int rows = s == 0 ? l.y[0] : l.y[s - 1];
            for (int comp = 0; comp < 3; ++comp) {
                const int stride = comp == kLuma ? l.luma_stride : l.chroma_stride;
                for (int r = 0; r < l.field_height; ++r) {
                    for (int c = 0; c < stride; ++c) {
                        ASSERT_EQ(cover[l.plane_offset[comp] + r * stride + c], r < rows ? 1 : 0)
                            << "component " << comp << " row " << r << " column " << c;
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace quorvex::decoder

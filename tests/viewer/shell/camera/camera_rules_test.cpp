// The camera window's rules without widgets: geometry and crops, the size button rule,
// picture quality and JPEG saving as calls on the control, and the cropped copy.
#include "viewer/shell/camera/camera_rules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "tests/viewer/shell/camera/recording_control.h"

namespace quorvex::viewer {
namespace {

using control::LONG;
using test::RecordedCall;
using test::RecordingControl;

// ---- geometry ----

struct GeometryCase {
    int32_t standard;
    int level;
    int width, height, shown_width, shown_height;
};

// The record is default-constructed, so every expected size here is what GeometryFor reads from
// such a record. The shown size is the picture minus its crops. For PAL level 1 that is 360 − 13
// columns = 347 and 288 − 6 rows = 282. Levels 4 and 5 are shown uncropped.
TEST(CameraGeometry, SizesAndCropsByStandardAndLevel) {
    const CCurentSet set;
    const GeometryCase cases[] = {
        {kPal, 0, 720, 576, 720, 576},
        {kPal, 1, 360, 288, 347, 282},
        {kPal, 2, 180, 144, 171, 140},
        {kPal, 3, 90, 72, 87, 71},
        {kPal, 4, 45, 36, 45, 36},
        {kPal, 5, 23, 18, 23, 18},
        {kNtsc, 0, 720, 486, 720, 486},
        {kNtsc, 1, 360, 243, 347, 238},
        {kNtsc, 2, 180, 122, 171, 118},
        {kNtsc, 3, 90, 61, 87, 60},
        {kNtsc, 5, 23, 16, 23, 16},
        // A camera without a known standard takes the NTSC table, as the drawing always did.
        {kNoCamera, 1, 360, 243, 347, 238},
    };
    for (const auto& c : cases) {
        const PictureGeometry g = GeometryFor(set, c.standard, c.level);
        SCOPED_TRACE(testing::Message() << "standard " << c.standard << " level " << c.level);
        EXPECT_TRUE(g.Valid());
        EXPECT_EQ(g.width, c.width);
        EXPECT_EQ(g.height, c.height);
        EXPECT_EQ(g.ShownWidth(), c.shown_width);
        EXPECT_EQ(g.ShownHeight(), c.shown_height);
        // Rows are padded to a multiple of 4 bytes. For example, a 45-pixel row holds 135 bytes of
        // BGR, so its pitch is at least 136.
        EXPECT_EQ(g.Pitch() % 4, 0);
        EXPECT_GE(g.Pitch(), 3 * g.width);
    }
    // Only levels 0 to 5 have a geometry. Any level outside that range yields an invalid one
    // instead of reading past the tables.
    for (int level : {-1, 6, 100}) EXPECT_FALSE(GeometryFor(set, kPal, level).Valid()) << level;
}

// ---- size button ----

TEST(CameraLevels, SizeButtonRuleAndFaces) {
    // Each row gives the level before a press, the level after it, whether the windows must be
    // laid out again, and the face shown at the starting level.
    struct Row {
        int level, next;
        bool relayout;
        SizeFace face_before;
    };
    // Taken together, the rows say this. Levels 1 and 2 swap with a relayout. Level 3 steps to 2
    // without one. Levels 0, 4 and 5 stay where they are. The face is kDecrease at levels 0 and 1
    // and kIncrease at levels 2 to 5.
    const Row rows[] = {
        {1, 2, true, SizeFace::kDecrease},  {2, 1, true, SizeFace::kIncrease},  {3, 2, false, SizeFace::kIncrease},
        {0, 0, false, SizeFace::kDecrease}, {4, 4, false, SizeFace::kIncrease}, {5, 5, false, SizeFace::kIncrease},
    };
    for (const auto& r : rows) {
        const SizeStep step = NextSizeLevel(r.level);
        EXPECT_EQ(step.level, r.next) << r.level;
        EXPECT_EQ(step.relayout, r.relayout) << r.level;
        EXPECT_EQ(SizeFaceFor(r.level), r.face_before) << r.level;
    }
    // After a press the face says where the next press goes.
    EXPECT_EQ(SizeFaceFor(NextSizeLevel(1).level), SizeFace::kIncrease);
    EXPECT_EQ(SizeFaceFor(NextSizeLevel(2).level), SizeFace::kDecrease);
}

// ---- picture quality ----

TEST(CameraQuality, SendsComplementedMaskThenQualityOfTheLevelsIndex) {
    // Every quality row gets its own value, 100 + q, and every mask byte encodes both its row and
    // its place (q * 16 + k), so a wrong row or order shows in the recorded bytes.
    CCurentSet set;
    for (int q = 0; q < kQualityLevelCount; ++q) {
        set.IMAGE_QUALITY_ARR[q] = 100 + q;
        for (int k = 0; k < 6; ++k) set.BL_SK_MASK_ARR[q][k] = static_cast<uint8_t>(q * 16 + k);
    }
    // Camera 3 is at level 1, so its index comes from row 1 of P_BL_SK_MASK_ARR and is 6. Mask row
    // 6 is then sent complemented: 0xFF→0x00, 0x61→0x9E, 0x62→0x9D, 0x63→0x9C, 0x64→0x9B,
    // 0x00→0xFF. Quality row 6 gives 106.
    set.SCALE_LEVEL[3] = 1;
    set.P_BL_SK_MASK_ARR[1][3] = 6;
    set.P_BL_SK_MASK_ARR[2][3] = 2;  // another level's index: not used
    // Overwriting both ends with 0xFF and 0x00 shows that the complement is taken byte by byte
    // over all six bytes, including the first and last.
    set.BL_SK_MASK_ARR[6][0] = 0xFF;
    set.BL_SK_MASK_ARR[6][5] = 0x00;

    RecordingControl control;
    ASSERT_TRUE(ApplyCameraQuality(&control, set, 3));
    // The mask goes out before the quality, with the camera number first in each call.
    const std::vector<RecordedCall> expected = {
        {"QX_SetCamBlockSkipMask", {3, 0x00, 0x9E, 0x9D, 0x9C, 0x9B, 0xFF}, {}},
        {"QX_SetCamQuality", {3, 106}, {}},
    };
    EXPECT_EQ(control.calls, expected);
    EXPECT_EQ(control.unexpected, 0);
}

// A damaged record still gives every camera a quality from inside the tables, never a read
// past them.
TEST(CameraQuality, DamagedLevelsAndIndexesStayInsideTheTables) {
    struct Row {
        const char* what;
        int level;           // SCALE_LEVEL of camera 1
        int row, index;      // where the index is stored
        int expected_index;  // selects mask and value
    };
    // The rows show the clamping. A level above 3 reads index row 3, and a negative level reads
    // row 0. An index above 9 is taken as 9. For example, index 255 gives mask bytes ~9 = 0xF6 and
    // quality 109.
    const Row rows[] = {
        {"level 4 takes the last row", 4, 3, 2, 2},
        {"level 5", 5, 3, 1, 1},
        {"negative level takes the first row", -7, 0, 4, 4},
        {"index 10", 1, 1, 10, 9},
        {"index 255", 2, 2, 255, 9},
    };
    for (const auto& r : rows) {
        CCurentSet set;
        for (int q = 0; q < kQualityLevelCount; ++q) {
            set.IMAGE_QUALITY_ARR[q] = 100 + q;
            // Every byte of mask row q equals q, so all six sent bytes equal the complement of the
            // chosen index.
            for (int k = 0; k < 6; ++k) set.BL_SK_MASK_ARR[q][k] = static_cast<uint8_t>(q);
        }
        set.SCALE_LEVEL[1] = r.level;
        set.P_BL_SK_MASK_ARR[r.row][1] = static_cast<uint8_t>(r.index);
        EXPECT_EQ(QualityIndexOf(set, 1), r.expected_index) << r.what;
        RecordingControl control;
        ASSERT_TRUE(ApplyCameraQuality(&control, set, 1)) << r.what;
        // The complement is truncated to one byte. For example, index 2 gives 0xFD.
        const LONG mask = static_cast<uint8_t>(~r.expected_index);
        const std::vector<RecordedCall> expected = {
            {"QX_SetCamBlockSkipMask", {1, mask, mask, mask, mask, mask, mask}, {}},
            {"QX_SetCamQuality", {1, 100 + r.expected_index}, {}},
        };
        EXPECT_EQ(control.calls, expected) << r.what;
    }
}

// Cameras are numbered 0 to 5. The rows show that −1 and 6 get index −1 and send nothing, and that
// a null control is refused before any call.
TEST(CameraQuality, NothingSentWithoutAControlOrForCamerasOutsideTheUnit) {
    RecordingControl control;
    for (int camera : {-1, 6}) {
        EXPECT_EQ(QualityIndexOf(CCurentSet(), camera), -1);
        EXPECT_FALSE(ApplyCameraQuality(&control, CCurentSet(), camera));
    }
    EXPECT_TRUE(control.calls.empty());
    EXPECT_FALSE(ApplyCameraQuality(nullptr, CCurentSet(), 0));
}

// ---- JPEG saving ----

class CameraJpeg : public testing::Test {
protected:
    // Each test gets a folder named after itself, cleared first so files left by an earlier run
    // cannot make the directory checks pass. The trailing "/" matches what JpegFolder expects of a
    // stored path.
    void SetUp() override {
        root_ = std::filesystem::path(testing::TempDir()) /
                ("camera_jpeg_" + std::string(testing::UnitTest::GetInstance()->current_test_info()->name()));
        std::filesystem::remove_all(root_);
        std::filesystem::create_directories(root_);
        SetPath(root_.string() + "/");
    }
    void TearDown() override { std::filesystem::remove_all(root_); }
    // The buffer is zeroed first, and at most its size is copied. A path as long as the buffer
    // therefore leaves no terminating zero, which the last check of
    // FolderTakesASeparatorAndSurvivesAFullPathBuffer relies on.
    void SetPath(const std::string& path) {
        std::memset(set_.PATH_JPG, 0, sizeof(set_.PATH_JPG));
        std::memcpy(set_.PATH_JPG, path.data(), std::min(path.size(), sizeof(set_.PATH_JPG)));
    }
    // Folders are numbered from 1 while cameras are numbered from 0. For example, camera 2 saves
    // into ".../Cam3/".
    std::string Folder(int camera) const { return root_.string() + "/Cam" + std::to_string(camera + 1) + "/"; }

    std::filesystem::path root_;
    CCurentSet set_;
    RecordingControl control_;
};

// The rows show the order of calls. If continuous saving was on, a call with flag 1 and no folder
// comes first, then the single save with flag 0 and the folder. Either way the flag ends at 0, the
// look is normal and the folder exists.
TEST_F(CameraJpeg, SingleSaveStopsContinuousSavingFirst) {
    struct Row {
        int continuous_before;
        std::vector<RecordedCall> calls;
    };
    for (const Row& r : {Row{0, {{"QX_SaveJpg", {2, 0}, Folder(2)}}},
                         Row{1, {{"QX_SaveJpg", {2, 1}, "(none)"}, {"QX_SaveJpg", {2, 0}, Folder(2)}}}}) {
        control_.calls.clear();
        set_.SAVEJPGENABLE[2] = r.continuous_before;
        EXPECT_EQ(SaveOneJpeg(&control_, set_, 2), JpegButtonLook::kNormal);
        EXPECT_EQ(control_.calls, r.calls) << r.continuous_before;
        EXPECT_EQ(set_.SAVEJPGENABLE[2], 0);
        EXPECT_TRUE(std::filesystem::is_directory(Folder(2)));
    }
}

// Switching on sends the folder, sets the flag to 1 and presses the button. Switching off sends
// the same camera and flag with no folder and clears the flag.
TEST_F(CameraJpeg, DoubleClickTogglesContinuousSaving) {
    EXPECT_EQ(ToggleContinuousJpeg(&control_, set_, 5), JpegButtonLook::kPressed);
    EXPECT_EQ(set_.SAVEJPGENABLE[5], 1);
    EXPECT_TRUE(std::filesystem::is_directory(Folder(5)));
    EXPECT_EQ(ToggleContinuousJpeg(&control_, set_, 5), JpegButtonLook::kNormal);
    EXPECT_EQ(set_.SAVEJPGENABLE[5], 0);
    const std::vector<RecordedCall> expected = {{"QX_SaveJpg", {5, 1}, Folder(5)}, {"QX_SaveJpg", {5, 1}, "(none)"}};
    EXPECT_EQ(control_.calls, expected);
    // A flag loaded as any non-zero value counts as on.
    set_.SAVEJPGENABLE[0] = 7;
    EXPECT_EQ(ToggleContinuousJpeg(&control_, set_, 0), JpegButtonLook::kNormal);
    EXPECT_EQ(set_.SAVEJPGENABLE[0], 0);
}

// Out-of-range cameras make neither save nor toggle send anything. A null control still leaves the
// button looking normal.
TEST_F(CameraJpeg, CamerasOutsideTheUnitAreIgnored) {
    for (int camera : {-1, 6}) {
        EXPECT_EQ(SaveOneJpeg(&control_, set_, camera), JpegButtonLook::kNormal);
        EXPECT_EQ(ToggleContinuousJpeg(&control_, set_, camera), JpegButtonLook::kNormal);
    }
    EXPECT_TRUE(control_.calls.empty());
    EXPECT_EQ(SaveOneJpeg(nullptr, set_, 0), JpegButtonLook::kNormal);
}

// An empty path gives the relative folder "Cam1/".
TEST_F(CameraJpeg, FolderTakesASeparatorAndSurvivesAFullPathBuffer) {
    struct Row {
        std::string path, folder;
    };
    const Row rows[] = {
        {"/pictures/", "/pictures/Cam1/"},
        {"/pictures", "/pictures/Cam1/"},  // the control appends names without a separator
        {"", "Cam1/"},
    };
    for (const auto& r : rows) {
        SetPath(r.path);
        EXPECT_EQ(JpegFolder(set_, 0), r.folder) << r.path;
    }
    // A stored path fills all 260 bytes without a terminating zero.
    std::memset(set_.PATH_JPG, 'a', sizeof(set_.PATH_JPG));
    // The stored path is read up to the buffer's end and no further, and the separator is still
    // added before the camera folder.
    EXPECT_EQ(JpegFolder(set_, 3), std::string(sizeof(set_.PATH_JPG), 'a') + "/Cam4/");
}

// ---- cropped copy ----

// Source pixel (x, row from the picture's top) encoded in its colour.
std::vector<uint8_t> CoordinatePicture(const PictureGeometry& g) {
    // Filling with 0xEE keeps the row padding non-zero. Rows are stored bottom-up: picture row 0
    // is the last row in memory.
    std::vector<uint8_t> bits(g.Bytes(), 0xEE);
    for (int top_row = 0; top_row < g.height; ++top_row) {
        uint8_t* row = bits.data() + static_cast<size_t>(g.height - 1 - top_row) * g.Pitch();
        for (int x = 0; x < g.width; ++x) {
            row[3 * x + 0] = static_cast<uint8_t>(x);                           // blue
            row[3 * x + 1] = static_cast<uint8_t>(top_row);                     // green
            // The low 8 bits of x go in blue and of the row in green. Red carries the high bits, x
            // in its low nibble and the row in its high nibble. For example, x = 700 (0x2BC) and
            // row 300 (0x12C) give blue 0xBC, green 0x2C and red 0x12.
            row[3 * x + 2] = static_cast<uint8_t>(x >> 8 | top_row >> 8 << 4);  // red
        }
    }
    return bits;
}

struct SourceXY {
    int x, y;
};
// Reverses CoordinatePicture on a 0xAARRGGBB pixel. For example, 0xFF122CBC gives x = 0xBC | 0x2
// << 8 = 700 and y = 0x2C | 0x1 << 8 = 300.
SourceXY Decode(uint32_t pixel) {
    const int red = pixel >> 16 & 0xFF;
    return {static_cast<int>(pixel & 0xFF) | (red & 0x0F) << 8, static_cast<int>(pixel >> 8 & 0xFF) | (red >> 4) << 8};
}

TEST(CroppedCopy, TakesExactlyTheShownWindowInOrderAtAnyTargetSize) {
    const CCurentSet set;
    for (int32_t standard : {kPal, kNtsc}) {
        for (int level = 0; level < 6; ++level) {
            const PictureGeometry g = GeometryFor(set, standard, level);
            const std::vector<uint8_t> bits = CoordinatePicture(g);
            // The targets are the full picture, the shown window 1:1, a picture enlarged to more
            // than twice its size, and one reduced in both directions.
            const int targets[][2] = {{g.width, g.height},
                                      {g.ShownWidth(), g.ShownHeight()},
                                      {2 * g.width + 1, 2 * g.height},
                                      {g.width / 2 + 1, g.height / 3 + 1}};
            for (const auto& t : targets) {
                SCOPED_TRACE(testing::Message()
                             << "standard " << standard << " level " << level << " target " << t[0] << "x" << t[1]);
                CroppedPictureCopier copier;
                ASSERT_TRUE(copier.Prepare(g, t[0], t[1]));
                // The stride is 3 pixels wider than the target and the buffer is zero-filled, so a
                // write past a row's end shows as a non-zero pixel just after it.
                const int stride = t[0] + 3;  // a target wider than its image
                std::vector<uint32_t> out(static_cast<size_t>(stride) * t[1], 0);
                ASSERT_TRUE(copier.Copy(bits.data(), bits.size(), out.data(), stride));
                std::set<int> xs, ys;
                SourceXY previous{-1, -1};
                for (int y = 0; y < t[1]; ++y) {
                    for (int x = 0; x < t[0]; ++x) {
                        const uint32_t pixel = out[static_cast<size_t>(y) * stride + x];
                        // Every written pixel must be opaque, with alpha 0xFF.
                        ASSERT_EQ(pixel >> 24, 0xFFu);
                        const SourceXY s = Decode(pixel);
                        // The source column must lie inside the left and right crops. The source
                        // row must lie between the picture's top and the bottom crop, since no
                        // rows are cropped at the top.
                        ASSERT_GE(s.x, g.crop.left);
                        ASSERT_LT(s.x, g.width - g.crop.right);
                        ASSERT_GE(s.y, 0);
                        ASSERT_LT(s.y, g.height - g.crop.bottom);
                        // Samples never go backwards, along a row or down the first column.
                        if (x > 0) {
                            ASSERT_GE(s.x, previous.x);
                        }
                        if (x == 0 && y > 0) {
                            ASSERT_GE(s.y, previous.y);
                        }
                        xs.insert(s.x);
                        ys.insert(s.y);
                        previous = s;
                    }
                    ASSERT_EQ(out[static_cast<size_t>(y) * stride + t[0]], 0u) << "wrote past the row";
                }
                // Enlarged or shown 1:1, every shown source pixel appears.
                if (t[0] >= g.ShownWidth()) {
                    EXPECT_EQ(static_cast<int>(xs.size()), g.ShownWidth());
                }
                if (t[1] >= g.ShownHeight()) {
                    EXPECT_EQ(static_cast<int>(ys.size()), g.ShownHeight());
                }
                // Reduced, the first and last samples lie within one step of the window's edges.
                const int step_x = (g.ShownWidth() + t[0] - 1) / t[0];
                const int step_y = (g.ShownHeight() + t[1] - 1) / t[1];
                EXPECT_LT(*xs.begin() - g.crop.left, step_x);
                EXPECT_LT(g.width - g.crop.right - 1 - *xs.rbegin(), step_x);
                EXPECT_LT(*ys.begin(), step_y);
                EXPECT_LT(g.height - g.crop.bottom - 1 - *ys.rbegin(), step_y);
            }
        }
    }
}

// The same pseudo-random picture is copied by both paths for every level, standard and target
// size, and the outputs must be equal pixel for pixel.
TEST(CroppedCopy, FastCopyEqualsTheReference) {
    const CCurentSet set;
    int compared = 0;
    for (int32_t standard : {kPal, kNtsc}) {
        for (int level = 0; level < 6; ++level) {
            const PictureGeometry g = GeometryFor(set, standard, level);
            std::vector<uint8_t> bits(g.Bytes());
            // i * 131 + (i >> 7) makes neighbouring bytes differ and varies the pattern between
            // rows, so a swapped channel or a shifted row would show.
            for (size_t i = 0; i < bits.size(); ++i) bits[i] = static_cast<uint8_t>(i * 131 + (i >> 7));
            // The widths include very small ones, a width one above the picture's, and odd sizes.
            // The heights include one above the picture's height.
            for (int w : {1, 3, 4, 5, g.ShownWidth(), g.width, g.width + 1, 2 * g.width + 3, g.width / 2 + 1}) {
                for (int h : {1, g.ShownHeight(), g.height + 5}) {
                    CroppedPictureCopier copier;
                    ASSERT_TRUE(copier.Prepare(g, w, h));
                    std::vector<uint32_t> fast(static_cast<size_t>(w) * h), reference(fast.size());
                    ASSERT_TRUE(copier.Copy(bits.data(), bits.size(), fast.data(), w));
                    ASSERT_TRUE(copier.CopyReference(bits.data(), bits.size(), reference.data(), w));
                    ASSERT_EQ(fast, reference) << "standard " << standard << " level " << level << " " << w << "x" << h;
                    ++compared;
                }
            }
        }
    }
    // 2 standards × 6 levels × 9 widths × 3 heights = 324 comparisons, so at least 300 confirms
    // that no loop was skipped.
    EXPECT_GT(compared, 300);
}

TEST(CroppedCopy, RefusesABufferSmallerThanTheLevelNeeds) {
    const CCurentSet set;
    // The control's live buffer holds level 1 at most; a level-0 picture from it would be read
    // far past its end.
    const std::vector<uint8_t> live(360 * 288 * 3, 0);
    CroppedPictureCopier copier;
    ASSERT_TRUE(copier.Prepare(GeometryFor(set, kPal, 0), 720, 576));
    std::vector<uint32_t> out(720 * 576);
    EXPECT_FALSE(copier.Copy(live.data(), live.size(), out.data(), 720));
    EXPECT_FALSE(copier.Copy(nullptr, live.size(), out.data(), 720));
    ASSERT_TRUE(copier.Prepare(GeometryFor(set, kPal, 1), 360, 288));
    EXPECT_TRUE(copier.Copy(live.data(), live.size(), out.data(), 360));
    // A failed Prepare, for an invalid level or a zero width, also discards the earlier successful
    // preparation, so the next Copy fails.
    EXPECT_FALSE(copier.Prepare(GeometryFor(set, kPal, 9), 360, 288));
    EXPECT_FALSE(copier.Prepare(GeometryFor(set, kPal, 1), 0, 288));
    EXPECT_FALSE(copier.Copy(live.data(), live.size(), out.data(), 360)) << "an unprepared copier copies nothing";
}

}  // namespace
}  // namespace quorvex::viewer

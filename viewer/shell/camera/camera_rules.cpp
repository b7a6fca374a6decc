#include "viewer/shell/camera/camera_rules.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace quorvex::viewer {

using control::AddressArg;
using control::LONG;

namespace {

// The copy loads a pixel's blue, green and red as one little-endian word.
static_assert(std::endian::native == std::endian::little);

constexpr int kCropLevels = 4;
// Per level 0..3: left, right, bottom.
constexpr std::array<PictureCrop, kCropLevels> kPalCrops{{{0, 0, 0}, {6, 7, 6}, {4, 5, 4}, {2, 1, 1}}};
constexpr std::array<PictureCrop, kCropLevels> kNtscCrops{{{0, 0, 0}, {8, 5, 5}, {5, 4, 4}, {3, 0, 1}}};

bool ValidCamera(int camera) { return camera >= 0 && camera < kCameraCount; }
bool ValidLevel(int level) { return level >= 0 && level < kScaleLevelCount; }

// Target coordinate t of n taken from the source coordinate under its centre, in 0..m-1.
int CentreSample(int t, int n, int m) {
    return static_cast<int>((static_cast<int64_t>(2 * t + 1) * m) / (2 * static_cast<int64_t>(n)));
}

// Stops continuous saving of a camera; the control takes no folder for that.
void StopContinuousJpeg(control::IQX30Control* control, int camera) {
    LONG result = 0;
    control->QX_SaveJpg(camera, 0, 1, &result);
}

// The folder as the control needs it: created here, since the control's own creation is
// quiet about failures and a save into a missing folder would be lost without a word.
std::string PreparedJpegFolder(const CCurentSet& set, int camera) {
    std::string folder = JpegFolder(set, camera);
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    return folder;
}

}  // namespace

PictureCrop CropFor(int32_t standard, int level) {
    if (level < 0 || level >= kCropLevels) return {};
    return standard == kPal ? kPalCrops[level] : kNtscCrops[level];
}

PictureGeometry GeometryFor(const CCurentSet& set, int32_t standard, int level) {
    if (!ValidLevel(level)) return {};
    PictureGeometry g;
    g.width = set.frameWidth[level];
    g.height = standard == kPal ? set.palHeight[level] : set.ntscHeight[level];
    g.crop = CropFor(standard, level);
    if (g.ShownWidth() <= 0 || g.ShownHeight() <= 0) return {};
    return g;
}

SizeFace SizeFaceFor(int level) { return level >= 2 ? SizeFace::kIncrease : SizeFace::kDecrease; }

SizeStep NextSizeLevel(int level) {
    switch (level) {
        case 1: return {2, true};
        case 2: return {1, true};
        case 3: return {2, false};
        default: return {level, false};
    }
}

int QualityIndexOf(const CCurentSet& set, int camera) {
    if (!ValidCamera(camera)) return -1;
    static_assert(sizeof(set.P_BL_SK_MASK_ARR) / sizeof(set.P_BL_SK_MASK_ARR[0]) == kLevelsWithQuality);
    const int row = std::clamp<int>(set.SCALE_LEVEL[camera], 0, kLevelsWithQuality - 1);
    return std::min<int>(set.P_BL_SK_MASK_ARR[row][camera], kQualityLevelCount - 1);
}

bool ApplyCameraQuality(control::IQX30Control* control, const CCurentSet& set, int camera) {
    const int quality = QualityIndexOf(set, camera);
    if (control == nullptr || quality < 0) return false;
    std::array<LONG, 6> masks{};
    for (size_t k = 0; k < masks.size(); ++k) masks[k] = static_cast<uint8_t>(~set.BL_SK_MASK_ARR[quality][k]);
    LONG result = 0;
    control->QX_SetCamBlockSkipMask(camera, AddressArg(masks.data()), &result);
    control->QX_SetCamQuality(camera, set.IMAGE_QUALITY_ARR[quality], &result);
    return true;
}

std::string JpegFolder(const CCurentSet& set, int camera) {
    // A stored path may fill its buffer without a terminating zero.
    std::string folder(set.PATH_JPG, strnlen(set.PATH_JPG, sizeof(set.PATH_JPG)));
    if (!folder.empty() && folder.back() != '/') folder += '/';
    char name[16];
    std::snprintf(name, sizeof(name), "Cam%d/", camera + 1);
    return folder + name;
}

JpegButtonLook SaveOneJpeg(control::IQX30Control* control, CCurentSet& set, int camera) {
    if (control == nullptr || !ValidCamera(camera)) return JpegButtonLook::kNormal;
    if (set.SAVEJPGENABLE[camera] != 0) {
        StopContinuousJpeg(control, camera);
        set.SAVEJPGENABLE[camera] = 0;
    }
    const std::string folder = PreparedJpegFolder(set, camera);
    LONG result = 0;
    control->QX_SaveJpg(camera, AddressArg(folder.c_str()), 0, &result);
    return JpegButtonLook::kNormal;
}

JpegButtonLook ToggleContinuousJpeg(control::IQX30Control* control, CCurentSet& set, int camera) {
    if (control == nullptr || !ValidCamera(camera)) return JpegButtonLook::kNormal;
    set.SAVEJPGENABLE[camera] = set.SAVEJPGENABLE[camera] == 0 ? 1 : 0;
    if (set.SAVEJPGENABLE[camera] == 0) {
        StopContinuousJpeg(control, camera);
        return JpegButtonLook::kNormal;
    }
    const std::string folder = PreparedJpegFolder(set, camera);
    LONG result = 0;
    control->QX_SaveJpg(camera, AddressArg(folder.c_str()), 1, &result);
    return JpegButtonLook::kPressed;
}

// ---- picture copy ----

bool CroppedPictureCopier::Prepare(const PictureGeometry& geometry, int target_width, int target_height) {
    if (!geometry.Valid() || target_width <= 0 || target_height <= 0) {
        column_offsets_.clear();
        row_offsets_.clear();
        return false;
    }
    if (Prepared() && geometry.width == geometry_.width && geometry.height == geometry_.height &&
        geometry.crop.left == geometry_.crop.left && geometry.crop.right == geometry_.crop.right &&
        geometry.crop.bottom == geometry_.crop.bottom && target_width == target_width_ &&
        target_height == target_height_) {
        return true;
    }
    geometry_ = geometry;
    target_width_ = target_width;
    target_height_ = target_height;
    column_offsets_.resize(static_cast<size_t>(target_width));
    row_offsets_.resize(static_cast<size_t>(target_height));
    for (int x = 0; x < target_width; ++x) {
        column_offsets_[x] = 3 * (geometry.crop.left + CentreSample(x, target_width, geometry.ShownWidth()));
    }
    four_byte_columns_ = 0;
    while (four_byte_columns_ < target_width && column_offsets_[four_byte_columns_] + 4 <= geometry.Pitch()) {
        ++four_byte_columns_;
    }
    // Leading groups of four columns whose pixels lie within 16 bytes of the row (a picture
    // shown at its size or enlarged; a reduced one falls back to single loads).
    groups_.clear();
    groups_.reserve(static_cast<size_t>(target_width / 4));
    for (int x = 0; x + 3 < target_width; x += 4) {
        const int offset = column_offsets_[x];
        if (column_offsets_[x + 3] - offset > 13 || offset + 16 > geometry.Pitch()) break;
        Group group;
        group.offset = offset;
        for (int k = 0; k < 4; ++k) {
            const int d = column_offsets_[x + k] - offset;
            for (int c = 0; c < 3; ++c) group.shuffle[4 * k + c] = static_cast<uint8_t>(d + c);
            group.shuffle[4 * k + 3] = 0x80;  // zero: the alpha goes here
        }
        groups_.push_back(group);
    }
    shuffled_groups_ = static_cast<int>(groups_.size());
    // Shown row 0 is the picture's top row, the last row of the bottom-up buffer; the bottom
    // crop drops rows at the picture's foot, the start of the buffer.
    for (int y = 0; y < target_height; ++y) {
        const int shown_row = CentreSample(y, target_height, geometry.ShownHeight());
        row_offsets_[y] = (geometry.height - 1 - shown_row) * geometry.Pitch();
    }
    return true;
}

namespace {

uint32_t PixelAt(const uint8_t* p) {
    return 0xFF000000u | static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[1]) << 8 | p[0];
}

#if defined(__x86_64__)
// Four target pixels from one 16-byte load: the shuffle picks each pixel's blue, green and red
// and clears the fourth byte, which the alpha fills.
__attribute__((target("ssse3"))) void CopyGroups(const uint8_t* row, const CroppedPictureCopier::Group* groups,
                                                 int count, uint32_t* out) {
    const __m128i alpha = _mm_set1_epi32(static_cast<int>(0xFF000000u));
    for (int g = 0; g < count; ++g) {
        const CroppedPictureCopier::Group& group = groups[g];
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + group.offset));
        const __m128i mask = _mm_load_si128(reinterpret_cast<const __m128i*>(group.shuffle));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 4 * g), _mm_or_si128(_mm_shuffle_epi8(bytes, mask), alpha));
    }
}
const bool kHaveShuffle = __builtin_cpu_supports("ssse3");
#endif

}  // namespace

bool CroppedPictureCopier::CopyReference(const uint8_t* source, size_t source_bytes, uint32_t* target,
                                         int target_stride) const {
    if (!Prepared() || source == nullptr || target == nullptr || source_bytes < geometry_.Bytes()) return false;
    for (int y = 0; y < target_height_; ++y) {
        const uint8_t* row = source + row_offsets_[y];
        uint32_t* out = target + static_cast<ptrdiff_t>(y) * target_stride;
        for (int x = 0; x < target_width_; ++x) out[x] = PixelAt(row + column_offsets_[x]);
    }
    return true;
}

bool CroppedPictureCopier::Copy(const uint8_t* source, size_t source_bytes, uint32_t* target, int target_stride) const {
    if (!Prepared() || source == nullptr || target == nullptr || source_bytes < geometry_.Bytes()) return false;
    const int* columns = column_offsets_.data();
    int first = 0;  // first column after the shuffled groups
#if defined(__x86_64__)
    if (kHaveShuffle) first = 4 * shuffled_groups_;
#endif
    for (int y = 0; y < target_height_; ++y) {
        const uint8_t* row = source + row_offsets_[y];
        uint32_t* out = target + static_cast<ptrdiff_t>(y) * target_stride;
#if defined(__x86_64__)
        if (first > 0) CopyGroups(row, groups_.data(), shuffled_groups_, out);
#endif
        // One 4-byte load per pixel: blue, green, red and a byte of the next pixel, which the
        // alpha overwrites. Columns whose fourth byte would leave the row go byte by byte.
        int x = first;
        for (; x < four_byte_columns_; ++x) {
            uint32_t bgrx;
            std::memcpy(&bgrx, row + columns[x], sizeof(bgrx));
            out[x] = 0xFF000000u | bgrx;
        }
        for (; x < target_width_; ++x) out[x] = PixelAt(row + columns[x]);
    }
    return true;
}

}  // namespace quorvex::viewer

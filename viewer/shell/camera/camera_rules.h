#pragma once
// What a camera window decides without drawing anything: the picture geometry of a scale level
// and standard (with the unreliable edges the window crops), the copy of the control's
// bottom-up BGR picture into a 32-bit image with those crops, the size button's level rule,
// the camera's quality index, and the calls on the control for picture quality
// (ApplyCameraQuality, also sent by the connection flow) and JPEG saving. No Qt; nothing
// allocates except CroppedPictureCopier's maps (once per size) and the JPEG folder text.
//
// Threads: the thread that owns the settings record (the GUI's); the control serialises the
// calls made on it.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "control/link/component/iqx30control.h"
#include "viewer/media/curent_set.h"

namespace quorvex::viewer {

// Child control id of camera window i.
constexpr int kCameraControlIdBase = 58;

// Notifications of a camera window to the main window (message 0x800A, code in lParam).
enum CameraNotification : int {
    kCameraResizing = 0,         // image rectangle changes while the user sizes the window
    kCameraSizeReleased = 1,     // size button released
    kCameraJpegReleased = 4,     // JPEG button released: save one picture
    kCameraJpegDoubleClick = 5,  // JPEG button double-clicked: toggle continuous saving
    kCameraMoveSizeEnded = 6,    // the user let go of the window after moving or sizing it
    kCameraMoving = 7,           // the window is being dragged
};

// Command notifications of a camera window (WM_COMMAND with its id).
enum CameraCommand : int {
    kCameraImageClicked = 0,  // take a snapshot of this camera
    kCameraImageEntered = 6,  // stop camera touring
    kCameraImageLeft = 7,     // start camera touring
};

// Edge columns and rows the camera leaves unreliable, cut before drawing.
struct PictureCrop {
    int left = 0;
    int right = 0;
    int bottom = 0;
};

// A live picture as the control delivers it and the part of it a camera window shows.
struct PictureGeometry {
    int width = 0;  // 0: no such level
    int height = 0;
    PictureCrop crop;

    bool Valid() const { return width > 0 && height > 0; }
    int ShownWidth() const { return width - crop.left - crop.right; }
    int ShownHeight() const { return height - crop.bottom; }
    // Bytes per row of the control's buffer (rows padded to 4 bytes) and in all.
    int Pitch() const { return (3 * width + 3) & ~3; }
    size_t Bytes() const { return static_cast<size_t>(Pitch()) * static_cast<size_t>(height); }
};

// Crops by standard (kPal, else NTSC) for levels 0..3; none for smaller levels.
PictureCrop CropFor(int32_t standard, int level);
// Size of level 0..5 from the record's fixed tables (PAL height for kPal, NTSC otherwise),
// with its crops; an invalid geometry for any other level.
PictureGeometry GeometryFor(const CCurentSet& set, int32_t standard, int level);

// The size button face: which way the next press goes.
enum class SizeFace { kIncrease, kDecrease };
SizeFace SizeFaceFor(int level);

// What a released size button does to a requested level: 1 <-> 2 with a new layout, 3 -> 2
// without one, anything else stays.
struct SizeStep {
    int level;
    bool relayout;
};
SizeStep NextSizeLevel(int level);

// Scale levels that have a quality index per camera (P_BL_SK_MASK_ARR).
constexpr int kLevelsWithQuality = 4;

// The camera's quality index (0..9) at its requested level: levels past the table's rows use
// the last row and an index past the quality tables (a damaged record) the last level; -1
// only for a camera outside 0..5.
int QualityIndexOf(const CCurentSet& set, int camera);

// Sends the camera's block-skip mask (each byte complemented) and then the quality value that
// its quality index selects. False, and nothing sent, without a control or for a camera
// outside 0..5.
bool ApplyCameraQuality(control::IQX30Control* control, const CCurentSet& set, int camera);

// Folder of a camera's JPEG files: PATH_JPG, a separator when it has none, "Cam<i+1>/".
std::string JpegFolder(const CCurentSet& set, int camera);

enum class JpegButtonLook { kNormal, kPressed };
// JPEG button released: stop continuous saving if it runs, then save one picture.
JpegButtonLook SaveOneJpeg(control::IQX30Control* control, CCurentSet& set, int camera);
// JPEG button double-clicked: continuous saving on or off (SAVEJPGENABLE).
JpegButtonLook ToggleContinuousJpeg(control::IQX30Control* control, CCurentSet& set, int camera);

// Copies the shown part of a picture into a 32-bit image (0xFFRRGGBB, rows top-down) of any
// target size, each target pixel taken from the source pixel under its centre. The maps are
// built by Prepare and kept until the geometry or the target size changes.
class CroppedPictureCopier {
public:
    // False for an invalid geometry or an empty target.
    bool Prepare(const PictureGeometry& geometry, int target_width, int target_height);
    bool Prepared() const { return !column_offsets_.empty(); }
    const PictureGeometry& Geometry() const { return geometry_; }
    // source: the bottom-up BGR buffer of source_bytes bytes; refused (false) when it is
    // smaller than the geometry needs. target_stride in pixels. Uses the processor's byte
    // shuffle where it has one.
    bool Copy(const uint8_t* source, size_t source_bytes, uint32_t* target, int target_stride) const;
    // The same pixel by pixel, byte by byte: the reference the fast copy is tested against.
    bool CopyReference(const uint8_t* source, size_t source_bytes, uint32_t* target, int target_stride) const;

    // Four target columns copied with one load and one shuffle.
    struct Group {
        alignas(16) uint8_t shuffle[16];
        int offset;  // of the group's first source pixel in a row
    };

private:
    PictureGeometry geometry_;
    int target_width_ = 0;
    int target_height_ = 0;
    std::vector<int> column_offsets_;  // byte offset in a source row per target column
    std::vector<int> row_offsets_;     // byte offset of the source row per target row
    int four_byte_columns_ = 0;        // leading columns whose pixel can be loaded as a word
    std::vector<Group> groups_;        // leading column groups for the shuffle
    int shuffled_groups_ = 0;
};

}  // namespace quorvex::viewer

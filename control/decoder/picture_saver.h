#pragma once
// Saving a picture as an annotated JPEG file: the picture's unreliable edges trimmed, the rest
// centred on a black canvas of the same size, stamped with the camera label and the date
// line (black shadow, then green), written at baseline quality into the camera's folder under
// a name from the PC's clock. One object per decompressor; its canvas (the save buffer) is
// allocated once. Not thread-safe: the decompressor's image lock serialises its use.
#include <cstdint>
#include <memory>
#include <string>

#include "control/decoder/jpeg_writer.h"
#include "control/decoder/picture_texts.h"
#include "control/decoder/stamp_font.h"

namespace quorvex::decoder {

constexpr size_t kSaveBufferBytes = 1'245'184;
constexpr int kMaxCanvasWidth = 720;
constexpr int kMaxCanvasHeight = 576;

struct TrimMargins {
    int left = 0, right = 0, top = 0;
};
// Pixels cut off each edge; levels 4 and 5 (45 and 23 pixels wide) keep a pixel or two.
TrimMargins TrimMarginsFor(int scale_level);
// Scale level of a picture width (720 -> 0 ... 23 -> 5); -1 for other widths.
int ScaleLevelOfWidth(int width);

constexpr Rgb8 kStampGreen{0, 200, 0};
constexpr Rgb8 kStampShadow{0, 0, 0};

struct PictureToSave {
    const uint8_t* pixels = nullptr;  // bottom-up rows of blue, green, red, padded to 4 bytes
    int width = 0;
    int height = 0;
    int camera = 0;
    StampTime stamp;  // what the date line shows
};

class PictureSaver {
public:
    PictureSaver();
    bool HasBuffer() const { return canvas_ != nullptr; }

    // The annotated picture into the canvas (top-down red, green, blue rows, Pitch() bytes
    // apart): kSaved, or kNoPicture, kNoCanvas, or kTooLarge for a picture larger than
    // 720 x 576 (after the box "INVALID lpbiDst->biWidth*lpbiDst->biHeight" titled "ERROR").
    SaveResult Prepare(const PictureToSave& picture);
    const uint8_t* Canvas() const { return canvas_.get(); }
    int Pitch() const { return pitch_; }
    // Where the date line's and the camera label's tops went in the last Prepare.
    int DateLineTop() const { return date_top_; }
    int LabelTop() const { return label_top_; }
    int TextLeft() const { return text_left_; }

    // Prepare, then write folder + name + ".jpg" (name from now and the repeat counter);
    // *path receives the file name built. Creates the folder when the file cannot be created.
    SaveResult Save(const PictureToSave& picture, const std::string& folder, const StampTime& now, int quality,
                    std::string* path);

    const StampFont& Font() const { return font_; }

private:
    std::unique_ptr<uint8_t[]> canvas_;
    int pitch_ = 0;
    int date_top_ = 0;
    int label_top_ = 0;
    int text_left_ = 0;
    JpegFileNamer namer_;
    StampFont font_;
};

}  // namespace quorvex::decoder

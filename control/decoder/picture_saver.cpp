/*
 * Turns a decoded bottom-up BGR picture into a stamped JPEG file. Prepare trims the margins of the
 * picture's scale level, centres the rest on a zeroed canvas as top-down RGB rows, and draws the
 * camera label and the date line. Save runs Prepare, takes a name from the namer and writes the
 * canvas. The canvas, its pitch and the text positions are state that each Prepare overwrites.
 */
#include "control/decoder/picture_saver.h"

#include <fcntl.h>

#include <cstring>
#include <filesystem>
#include <new>
#include <system_error>

#include "control/decoder/band_geometry.h"
#include "control/decoder/jpeg_writer.h"
#include "control/decoder/picture_output.h"
#include "platform/debug/debug_output.h"
#include "platform/posix/unique_fd.h"
#include "platform/ui/message_box.h"

namespace quorvex::decoder {

TrimMargins TrimMarginsFor(int scale_level) {
    switch (scale_level) {
        case 0: return {15, 0, 8};
        case 1: return {8, 7, 6};
        case 2: return {5, 5, 4};
        case 3: return {3, 1, 1};
        case 4: return {2, 1, 1};
        case 5: return {1, 0, 0};
        default: return {};
    }
}

int ScaleLevelOfWidth(int width) {
    for (int level = 0; level <= kMaxScaleLevel; ++level) {
        if (OutputWidth(level) == width) return level;
    }
    return -1;
}

// The nothrow allocation leaves canvas_ null on failure, which Prepare reports as kNoCanvas
// instead of throwing.
PictureSaver::PictureSaver() : canvas_(new (std::nothrow) uint8_t[kSaveBufferBytes]()) {}

SaveResult PictureSaver::Prepare(const PictureToSave& picture) {
    if (picture.pixels == nullptr) {
        debug::Output("Can't find source buffer for saving\n");
        return SaveResult::kNoPicture;
    }
    if (!canvas_) return SaveResult::kNoCanvas;
    const int w = picture.width;
    const int h = picture.height;
    if (w > kMaxCanvasWidth || h > kMaxCanvasHeight || w <= 0 || h <= 0) {
        // Going on would write past the canvas.
        win::MessageBoxA(nullptr, "INVALID lpbiDst->biWidth*lpbiDst->biHeight", "ERROR", win::MB_OK);
        return SaveResult::kTooLarge;
    }
    pitch_ = RowPitch(w);
    // The whole buffer is zeroed, so the trimmed strips and any bytes left from a larger earlier
    // picture come out black.
    std::memset(canvas_.get(), 0, kSaveBufferBytes);

    TrimMargins m = TrimMarginsFor(ScaleLevelOfWidth(w));
    // Margins that would leave no column or no row are dropped, so columns never goes to zero or
    // below.
    if (m.left + m.right >= w || m.top >= h) m = {};
    // Half the trimmed width goes to the left and half the trimmed top goes above, which centres
    // the rest: at width 720, trimming 15 + 0 columns leaves 705 columns starting at x 7.
    const int x0 = (m.left + m.right) / 2;
    const int y0 = m.top / 2;
    const int columns = w - m.left - m.right;
    const int src_pitch = RowPitch(w);
    for (int r = m.top; r < h; ++r) {  // r counts from the top of the source
        const uint8_t* src = picture.pixels + static_cast<size_t>(h - 1 - r) * src_pitch + 3 * m.left;
        uint8_t* dst = canvas_.get() + static_cast<size_t>(y0 + r - m.top) * pitch_ + 3 * x0;
        for (int c = 0; c < columns; ++c) {
            // Blue and red trade places, so the canvas holds red, green, blue.
            dst[3 * c + 0] = src[3 * c + 2];
            dst[3 * c + 1] = src[3 * c + 1];
            dst[3 * c + 2] = src[3 * c + 0];
        }
    }

    StampText label;
    StampText date_line;
    FormatCameraLabel(picture.camera, label);
    if (w <= 180) {
        FormatTimeText(picture.stamp, date_line);
    } else {
        FormatDateTimeText(picture.stamp, date_line);
    }
    text_left_ = x0 + (w <= 180 ? 5 : 10);
    // Without the font's height, a fixed allowance of 22 rows places the date line near the
    // bottom.
    date_top_ = font_.Available() ? h - font_.TextHeight() - m.top / 2 - 5 : h - m.top / 2 - 22;
    label_top_ = m.top / 2;
    uint8_t* canvas = canvas_.get();
    // Each text is drawn twice, first the shadow two pixels to the right and then the green over
    // it, so the green stays on top.
    font_.Draw(canvas, w, h, pitch_, text_left_ + 2, date_top_, date_line.data(), kStampShadow);
    font_.Draw(canvas, w, h, pitch_, text_left_ + 2, label_top_, label.data(), kStampShadow);
    font_.Draw(canvas, w, h, pitch_, text_left_, date_top_, date_line.data(), kStampGreen);
    font_.Draw(canvas, w, h, pitch_, text_left_, label_top_, label.data(), kStampGreen);
    return SaveResult::kSaved;
}

namespace {

// Opens (creating if need be) and closes the file, as a check that it can be written.
bool CanCreate(const std::string& path) {
    // The check leaves an empty file behind if none existed; the descriptor is closed when the
    // UniqueFd is destroyed.
    return posix::UniqueFd(::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644)).valid();
}

}  // namespace

SaveResult PictureSaver::Save(const PictureToSave& picture, const std::string& folder, const StampTime& now,
                              int quality, std::string* path) {
    if (const SaveResult prepared = Prepare(picture); prepared != SaveResult::kSaved) return prepared;
    // folder is joined without a separator, so it must end in one; the namer's counter advances
    // even when the write later fails.
    std::string file = folder + namer_.NextName(now, picture.camera) + ".jpg";
    if (path != nullptr) *path = file;
    if (!CanCreate(file)) {
        std::error_code ec;
        std::filesystem::create_directories(folder, ec);
        if (ec || !std::filesystem::is_directory(folder, ec)) return SaveResult::kNoFolder;
    }
    return WriteJpegFile(file, canvas_.get(), picture.width, picture.height, pitch_, quality);
}

}  // namespace quorvex::decoder

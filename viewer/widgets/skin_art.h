#pragma once
// The viewer's two skins, painted with QPainter at start-up (and again on a skin switch or a
// new screen scale): every skin button's strip of three looks (normal, hover, pressed) per
// face, the bars and tiles the windows are drawn with, and the program and tray icons. No
// files: the pictures are ours and sharp at the device pixel ratio asked for.
// Build on the GUI thread (it makes QPixmaps); the result is immutable and shared by handle,
// so buttons keep their strips alive across a skin switch until they load the new ones.
#include <QIcon>
#include <QPixmap>
#include <QSize>
#include <array>
#include <memory>

#include "viewer/widgets/skin_button.h"
#include "viewer/widgets/skin_palette.h"

namespace quorvex::viewer {

// Picture ids double as the resource ids buttons load their faces by.
enum SkinPictureId : int {
    // Main-window buttons.
    kPicConnect = 1,
    kPicDisconnect,
    kPicProperties,
    kPicMotion,
    kPicSensors,
    kPicImageMemory,
    kPicPtz,
    kPicSnapshotLarge,
    kPicSnapshotMedium,
    kPicSnapshotSmall,
    kPicHelp,
    kPicAbout,
    kPicMinimise,
    kPicMaximise,
    kPicRestore,
    kPicClose,
    // Camera-window buttons.
    kPicCycleOn,
    kPicCycleOff,
    kPicSizeIncrease,
    kPicSizeDecrease,
    kPicAviRecord,
    kPicAviStop,
    kPicJpeg,
    // Image-memory panel buttons.
    kPicDownloadMode,
    kPicDownloadAll,
    kPicDeleteMode,
    kPicDeleteAll,
    kPicScrollBack,
    kPicScrollForward,
    // Bars and tiles: one picture each.
    kPicTitleTile,      // tiled along the top in 50-pixel steps
    kPicRightPanel,     // the right panel column; the same in every row, so it may be stretched
    kPicBottomTile,     // tiled along the bottom in 4-pixel steps
    kPicStatusBar,      // the status line's background
    kPicCameraCaption,  // camera window caption bar; the same in every column, stretch it
    kPicCameraBottom,   // camera window bottom bar; likewise
    kPicProgramIcon,
    kPicTrayIcon,
    kPicEnd
};

constexpr int kFirstButtonPicture = kPicConnect;
constexpr int kFirstBarPicture = kPicTitleTile;
constexpr int kButtonLooks = 3;
constexpr int kLookGreyed = 3;  // for Image(): a disabled button's picture

// A strip as the skin button holds it: the looks side by side, plus the greyed normal look
// that a disabled button is drawn with.
struct SkinStrip final : SkinPicture {
    QPixmap strip;    // kButtonLooks images (one for a bar), at the art's device pixel ratio
    QPixmap greyed;   // normal look greyed; null for bars
    QSize imageSize;  // one image, in device-independent pixels
};

class SkinArt {
public:
    // skin 1 is the first skin, any other number the second (as the SKIN setting reads).
    static std::shared_ptr<const SkinArt> Build(int skin, const SkinPalette& palette, qreal dpr);

    // Size of one image of a picture in device-independent pixels: a button's size, a bar's.
    static QSize ImageSize(int id);
    static bool IsButton(int id) { return id >= kFirstButtonPicture && id < kFirstBarPicture; }

    // Handle for SkinButton::LoadFaceBitmap (through the owner); null for an unknown id.
    SkinBitmap Bitmap(int id) const;
    // The whole picture (a button's strip: the looks side by side). Null for an unknown id.
    const QPixmap& Pixmap(int id) const;
    // One look of a button (0..2, or kLookGreyed), or a bar, as a pixmap of its own.
    QPixmap Image(int id, int look = 0) const;
    // Program or tray icon painted at the usual icon sizes.
    QIcon Icon(int id) const;

    int skin() const { return skin_; }
    const SkinPalette& palette() const { return palette_; }
    qreal devicePixelRatio() const { return dpr_; }

private:
    SkinArt(int skin, const SkinPalette& palette, qreal dpr) : skin_(skin), palette_(palette), dpr_(dpr) {}

    int skin_;
    SkinPalette palette_;
    qreal dpr_;
    std::array<std::shared_ptr<SkinStrip>, kPicEnd> pictures_{};
};

}  // namespace quorvex::viewer

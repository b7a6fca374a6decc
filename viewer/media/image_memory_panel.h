#pragma once
// The image-memory panel's widgets over SnapshotMemory: the memory bar, the four mode buttons,
// the two scroll buttons and one preview window ("PREVIEWIMAGE") per visible entry. The
// widgets keep no list of their own: they draw what the ThumbnailList holds and send every
// click to SnapshotMemory as its command id (280 + n for entry n). GUI thread only.
#include <QImage>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <vector>

#include "viewer/media/snapshot_memory.h"
#include "viewer/media/thumbnail_list.h"
#include "viewer/widgets/skin_button.h"
#include "viewer/widgets/skin_button_host.h"

namespace quorvex::viewer {

// Copies the rectangle `source` of a bottom-up 24-bit BGR picture (rows of `stride` bytes,
// `rows` of them) into a top-down image of the rectangle's size, reusing the image's memory
// while its size stays.
void CopyBottomUpBgr(const uint8_t* pixels, size_t stride, int rows, const QRect& source, QImage* image);

// A preview picture: 45 pixels wide, rows padded to 4 bytes; 36 rows (PAL) or 31 (NTSC).
constexpr int kPreviewWidth = 45;
constexpr size_t kPreviewStride = 136;
constexpr int kPreviewRowsPal = 36;
constexpr int kPreviewRowsNtsc = 31;

// One entry's window: the picture (columns 2 to 44) stretched to its inner rectangle, the
// label, and the mouse looks.
class PreviewImage : public QWidget {
public:
    enum Look { kNormal = 0, kHover = 1, kPressed = 2, kDisabled = 3, kSelected = 4 };

    PreviewImage(QWidget* parent, std::function<void(int id)> clicked);
    // Shows entry n (its id is 280 + n) with its rows per picture; n < 0 hides the window.
    void Show(int n, const SnapshotThumbnail& entry, int rows);
    int Number() const { return number_; }
    int Id() const { return kCmdFirstEntry + number_; }
    Look CurrentLook() const { return look_; }
    const QImage& Picture() const { return picture_; }
    QString Label() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    std::function<void(int)> clicked_;
    int number_ = -1;
    bool loaded_ = false;
    bool selected_ = false;
    int32_t level_ = 0;
    Look look_ = kNormal;
    QImage picture_;
};

class ImageMemoryPanel : public QWidget {
public:
    // Size of one preview window and the gap between two.
    static constexpr int kPreviewW = 90, kPreviewH = 76, kPreviewGap = 6;
    // The left column (bar and mode buttons) ends here.
    static constexpr int kColumnWidth = 92;

    // rowsOf(camera): the rows of that camera's preview pictures (PAL or NTSC).
    ImageMemoryPanel(QWidget* parent, ThumbnailList& list, SnapshotMemory& memory, std::function<int(int)> rowsOf);

    void SetArt(std::shared_ptr<const SkinArt> art);
    // The entries, the scroll position or the mode changed.
    void Refresh();
    void RedrawEntry(int n);
    void RedrawBar();

    int VisibleSlots() const { return int(previews_.size()); }
    PreviewImage* Preview(int slot) const { return previews_.at(size_t(slot)); }
    QString ToolTipAt(const QPoint& p) const { return host_.ToolTipAt(p); }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    enum Button { kDownloadMode, kDownloadAll, kDeleteMode, kDeleteAll, kScrollBack, kScrollForward, kButtons };
    void PlaceChildren();
    QRect BarRect() const;

    ThumbnailList& list_;
    SnapshotMemory& memory_;
    std::function<int(int)> rowsOf_;
    std::shared_ptr<const SkinArt> art_;
    std::array<SkinButton, kButtons> buttons_;
    SkinButtonHost host_;  // after the buttons: it goes first
    std::vector<PreviewImage*> previews_;
    QColor face_{0x99, 0x99, 0x99}, frame_{0x66, 0x66, 0x66}, text_{Qt::black};
};

// The snapshot window ("FOTO"): the snapshot being downloaded, its caption line and the
// progress of the next one.
class SnapshotWindow : public QWidget {
public:
    explicit SnapshotWindow(QWidget* owner);

    // A bottom-up BGR picture (rows of stride bytes), copied now.
    void ShowPicture(const uint8_t* pixels, int width, int height, size_t stride);
    // "Cam%d,%d bytes,time:" and the unit's time text when it is 1 to 49 characters long.
    void SetCaptionLine(int camera, int comprSize, const std::string& time);
    void SetProgress(int x, int maxx);
    const QImage& Picture() const { return picture_; }
    const QString& CaptionLine() const { return caption_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QImage picture_;
    QString caption_;
    int permille_ = 0;
};

// The caption line's text (exposed for tests).
std::string SnapshotCaptionLine(int camera, int comprSize, const std::string& time);

}  // namespace quorvex::viewer

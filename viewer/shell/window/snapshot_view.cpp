/*
 * Shows one held picture scaled into a tool window, with a caption line and a progress bar below
 * it. CopyHeldPicture turns the picture's bottom-up rows into a QImage. paintEvent draws that
 * image 5 pixels in from the sides and the top, leaving the lowest 40 pixels for the caption and
 * the bar.
 */
#include "viewer/shell/window/snapshot_view.h"

#include <QPainter>
#include <cstring>

namespace quorvex::viewer {

void CopyHeldPicture(const HeldPicture& picture, QImage* image) {
    // A picture without pixels, or with no width or height, leaves the image as it was.
    if (!picture.pixels || picture.width <= 0 || picture.height <= 0) return;
    if (image->width() != picture.width || image->height() != picture.height ||
        image->format() != QImage::Format_BGR888)
        *image = QImage(picture.width, picture.height, QImage::Format_BGR888);
    // Only width times 3 bytes are copied from each row, because the stride may be larger. The
    // last source row becomes the image's first.
    const size_t rowBytes = size_t(picture.width) * 3;
    for (int y = 0; y < picture.height; ++y)
        std::memcpy(image->scanLine(y), picture.pixels + size_t(picture.height - 1 - y) * picture.stride, rowBytes);
}

SnapshotView::SnapshotView(QWidget* owner) : QWidget(owner, Qt::Tool) {
    setObjectName("SNAPSHOTWINDOW");
    setWindowTitle(QStringLiteral("Snapshot"));
}

void SnapshotView::ShowHeldPicture(const HeldPicture& picture) {
    CopyHeldPicture(picture, &picture_);
    update();
}

void SnapshotView::SetProgress(int x, int maxx) {
    // Progress is kept in thousandths of maxx, clamped to 0 to 1000. For example, x 300 of 1200
    // gives 250; a negative x gives 0; an x beyond maxx gives 1000. A maxx of 0 or less empties
    // the bar.
    permille_ = maxx > 0 ? int(std::min<long long>(1000, 1000LL * std::max(0, x) / maxx)) : 0;
    update();
}

void SnapshotView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0x47, 0x47, 0x47));
    const QRect image(5, 5, width() - 10, height() - 40);
    if (!picture_.isNull()) painter.drawImage(image, picture_);
    painter.setPen(Qt::white);
    painter.drawText(QRect(5, height() - 34, width() - 10, 16), Qt::AlignLeft | Qt::AlignVCenter, caption_);
    const QRect bar(5, height() - 14, width() - 10, 8);
    painter.fillRect(bar, QColor(0x22, 0x22, 0x22));
    // The blue part is the bar width scaled by permille_, rounded down: 250 on a 390-pixel bar
    // gives 97 pixels.
    painter.fillRect(QRect(bar.left(), bar.top(), bar.width() * permille_ / 1000, bar.height()),
                     QColor(0x00, 0x99, 0xFF));
}

}  // namespace quorvex::viewer

// Renders every picture of both skins at 100 % and 200 % into one PNG per skin and scale, for
// a person to look at: skin_art_sheet <folder>  (writes skin1@1x.png, skin1@2x.png, ...).
#include <QApplication>
#include <QDir>
#include <QPainter>
#include <cstdio>

#include "viewer/widgets/skin_art.h"

using namespace quorvex::viewer;

namespace {

// Buttons one per row with their three looks and the greyed one, then the bars.
QImage Sheet(const SkinArt& art) {
    const qreal dpr = art.devicePixelRatio();
    const int width = 420, rowGap = 6;
    int height = 10;
    for (int id = kFirstButtonPicture; id < kFirstBarPicture; ++id) height += SkinArt::ImageSize(id).height() + rowGap;
    for (int id = kFirstBarPicture; id < kPicEnd; ++id) {
        height += std::min(SkinArt::ImageSize(id).height(), 120) + rowGap;
    }
    QImage sheet(QSize(width, height) * dpr, QImage::Format_ARGB32_Premultiplied);
    sheet.setDevicePixelRatio(dpr);
    sheet.fill(QColor(0x80, 0x80, 0x80));
    QPainter p(&sheet);
    int y = 5;
    for (int id = kFirstButtonPicture; id < kFirstBarPicture; ++id) {
        const QSize size = SkinArt::ImageSize(id);
        for (int look = 0; look <= kLookGreyed; ++look) {
            p.drawPixmap(QPoint(5 + look * (size.width() + 8), y), art.Image(id, look));
        }
        y += size.height() + rowGap;
    }
    for (int id = kFirstBarPicture; id < kPicEnd; ++id) {
        const QSize size = SkinArt::ImageSize(id);
        const int shown = std::min(size.height(), 120);
        // Tiles are repeated the way the windows repeat them, to show the seams.
        for (int x = 5; x < width - 5; x += size.width()) {
            p.drawPixmap(QPointF(x, y), art.Image(id), QRectF(0, 0, size.width() * dpr, shown * dpr));
            if (id == kPicProgramIcon || id == kPicTrayIcon || id == kPicStatusBar) break;
        }
        y += shown + rowGap;
    }
    return sheet;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    QDir().mkpath(folder);
    for (int skin : {1, 2}) {
        for (qreal dpr : {1.0, 2.0}) {
            auto art = SkinArt::Build(skin, skin == 1 ? kSkin1Palette : kSkin2Palette, dpr);
            const QString path = QStringLiteral("%1/skin%2@%3x.png").arg(folder).arg(skin).arg(int(dpr));
            if (!Sheet(*art).save(path)) {
                std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
                return 1;
            }
            std::printf("%s\n", qPrintable(path));
            if (dpr == 1.0) {
                // The small buttons' 1x pixels magnified, to judge their sharpness by eye.
                const QImage sheet = Sheet(*art).copy(0, 405, 120, 320);
                const QString zoom = QStringLiteral("%1/skin%2@1x-zoom.png").arg(folder).arg(skin);
                sheet.scaled(sheet.size() * 3, Qt::IgnoreAspectRatio, Qt::FastTransformation).save(zoom);
                std::printf("%s\n", qPrintable(zoom));
            }
        }
    }
    return 0;
}

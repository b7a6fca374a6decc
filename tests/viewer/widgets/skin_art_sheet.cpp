// Renders every picture of both skins at 100 % and 200 % into one PNG per skin and scale, for
// a person to look at, with a main window put together from them:
//   skin_art_sheet <folder>   writes skin1@1x.png, skin1-window@1x.png, skin1@1x-zoom.png, ...
#include <QApplication>
#include <QDir>
#include <QLinearGradient>
#include <QPainter>
#include <cstdio>

#include "viewer/widgets/skin_art.h"

using namespace quorvex::viewer;

namespace {

constexpr int kRowGap = 6;

// Buttons one per row with their three looks and the greyed one, then the bars.
QImage Sheet(const SkinArt& art) {
    const qreal dpr = art.devicePixelRatio();
    const int width = 420, rowGap = kRowGap;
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

// A main window put together from the pictures the way its owner draws them, to judge them
// side by side: title strip, right panel column and its buttons, bottom strip with the status
// line, and two camera windows with their caption and bottom bars.
QImage MockWindow(const SkinArt& art) {
    const qreal dpr = art.devicePixelRatio();
    const QSize size(560, 440);
    QImage image(size * dpr, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    const QColor background =
        QColor(RedOf(art.palette().background), GreenOf(art.palette().background), BlueOf(art.palette().background));
    image.fill(background);
    QPainter p(&image);
    auto draw = [&](int id, QPointF at, int look = 0) { p.drawPixmap(at, art.Image(id, look)); };
    const int panel = SkinArt::ImageSize(kPicRightPanel).width(), bottom = SkinArt::ImageSize(kPicBottomTile).height();
    const int right = size.width() - panel;
    p.drawPixmap(QRectF(right, 20, panel, size.height() - 20 - bottom), art.Pixmap(kPicRightPanel),
                 QRectF(QPointF(0, 0), art.Pixmap(kPicRightPanel).size()));
    for (int x = 0; x < size.width(); x += 50) draw(kPicTitleTile, QPointF(x, 0));
    for (int x = 0; x < size.width(); x += 4) draw(kPicBottomTile, QPointF(x, size.height() - bottom));
    draw(kPicStatusBar, QPointF(8, size.height() - bottom + 1));
    p.setPen(QColor(0x80, 0xFF, 0x80));
    p.drawText(QRectF(18, size.height() - bottom + 1, 280, 30), Qt::AlignVCenter,
               QStringLiteral("Disconnected; Ready..."));
    int x = size.width() - 4;
    for (int id : {kPicClose, kPicMaximise, kPicMinimise}) {
        x -= SkinArt::ImageSize(id).width() + 2;
        draw(id, QPointF(x, 2), id == kPicMaximise ? 1 : 0);
    }
    // The right column: connect, the five panels, the snapshot sizes in a row, help and about.
    const int left = right + 8;
    int y = 30;
    for (int id : {kPicConnect, kPicProperties, kPicMotion, kPicSensors, kPicImageMemory, kPicPtz}) {
        draw(id, QPointF(left, y), id == kPicMotion ? 2 : 0);
        y += SkinArt::ImageSize(id).height() + (id == kPicConnect ? 10 : 4);
    }
    y += 4;
    x = left;
    for (int id : {kPicSnapshotLarge, kPicSnapshotMedium, kPicSnapshotSmall}) {
        draw(id, QPointF(x, y), id == kPicSnapshotMedium ? 2 : 0);
        x += SkinArt::ImageSize(id).width() + 2;
    }
    y += 40;
    draw(kPicHelp, QPointF(left, y));
    draw(kPicAbout, QPointF(left + SkinArt::ImageSize(kPicHelp).width() + 4, y), 1);
    // Camera windows of 180 x 144 below a caption bar and above a bottom bar.
    for (int cam = 0; cam < 2; ++cam) {
        const QRectF image(20 + cam * 200, 50 + 20, 180, 144);
        p.drawPixmap(QRectF(image.left(), image.top() - 20, image.width(), 20), art.Pixmap(kPicCameraCaption),
                     QRectF(QPointF(0, 0), art.Pixmap(kPicCameraCaption).size()));
        p.drawPixmap(QRectF(image.left(), image.bottom(), image.width(), 20), art.Pixmap(kPicCameraBottom),
                     QRectF(QPointF(0, 0), art.Pixmap(kPicCameraBottom).size()));
        QLinearGradient sky(image.topLeft(), image.bottomLeft());
        sky.setColorAt(0, QColor(0x70, 0x90, 0xB0));
        sky.setColorAt(1, QColor(0x40, 0x50, 0x40));
        p.fillRect(image, cam == 0 ? QBrush(sky) : QBrush(background));
        int bx = int(image.left()) + 2;
        const int cycle = cam == 0 ? kPicCycleOn : kPicCycleOff;
        for (int id : std::initializer_list<int>{cycle, kPicSizeIncrease, kPicAviRecord, kPicJpeg}) {
            draw(id, QPointF(bx, image.top() - 19));
            bx += SkinArt::ImageSize(id).width() + 1;
        }
        p.setPen(QColor(Qt::white));
        p.drawText(QRectF(bx + 4, image.top() - 20, 60, 20), Qt::AlignVCenter, QStringLiteral("Cam %1").arg(cam + 1));
    }
    draw(kPicProgramIcon, QPointF(20, 300));
    draw(kPicTrayIcon, QPointF(60, 300));
    return image;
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
            const QString window = QStringLiteral("%1/skin%2-window@%3x.png").arg(folder).arg(skin).arg(int(dpr));
            MockWindow(*art).save(window);
            std::printf("%s\n", qPrintable(window));
            if (dpr == 1.0) {
                // The small buttons' 1x pixels magnified, to judge their sharpness by eye.
                int top = 5, bottom = 5;  // the rows of the window and camera buttons
                for (int id = kFirstButtonPicture; id < kFirstBarPicture; ++id) {
                    (id < kPicMinimise ? top : bottom) += SkinArt::ImageSize(id).height() + kRowGap;
                }
                const QImage sheet = Sheet(*art).copy(0, top - 2, 120, bottom);
                const QString zoom = QStringLiteral("%1/skin%2@1x-zoom.png").arg(folder).arg(skin);
                sheet.scaled(sheet.size() * 3, Qt::IgnoreAspectRatio, Qt::FastTransformation).save(zoom);
                std::printf("%s\n", qPrintable(zoom));
            }
        }
    }
    return 0;
}

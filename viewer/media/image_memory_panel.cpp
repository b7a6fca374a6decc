/*
 * Draws the image-memory panel and the snapshot window from state held elsewhere: the panel reads
 * entries from the ThumbnailList and the scroll position from SnapshotMemory, and sends each
 * button or preview click to SnapshotMemory::OnCommand. PlaceChildren lays out the six skin
 * buttons, creates or deletes PreviewImage windows to fit the width, and reports that slot count
 * as the viewport. Refresh then fills slot i with entry FirstVisible + i. Each PreviewImage keeps
 * a mouse look and turns a left release inside itself into its entry's command id. Both windows
 * convert bottom-up BGR pictures with CopyBottomUpBgr.
 */
#include "viewer/media/image_memory_panel.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <cstring>
#include <iterator>

#include "viewer/resources/string_table.h"
#include "viewer/widgets/skin_art.h"

namespace quorvex::viewer {

namespace {

constexpr int kScrollButtonW = 20;
constexpr int kStrPanelTitle = 3095;

// Per button of the panel (in the order of ImageMemoryPanel::Button): picture, command, tip.
struct ButtonRow {
    int picture;
    int command;
    int tip;
};
// Indexed by the Button enum, so the rows must stay in that order; the constructor's static_assert
// checks only the count. A tip of 0 means the button gets no tooltip.
constexpr ButtonRow kButtonRows[] = {
    {kPicDownloadMode, kCmdDownloadMode, 3143}, {kPicDownloadAll, kCmdDownloadAll, 3144},
    {kPicDeleteMode, kCmdDeleteMode, 3145},     {kPicDeleteAll, kCmdDeleteAll, 3146},
    {kPicScrollBack, kCmdScrollBack, 0},        {kPicScrollForward, kCmdScrollForward, 0},
};

// Unpacks 0x00BBGGRR with red in the low byte: 0x0000EF gives red 0xEF, green 0, blue 0.
QColor FromColourRef(uint32_t c) { return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF)); }

// Draws the text in the bottom 12 pixels of a widget of the given height, clipped to 200 pixels
// wide.
void DrawLabel(QPainter& painter, int height, const QString& text) {
    QFont font(QStringLiteral("serif"));
    font.setPixelSize(11);
    painter.setFont(font);
    // The shadow one pixel down and right, then the text.
    painter.setPen(Qt::black);
    painter.drawText(QRect(5, height - 12, 200, 12), Qt::AlignLeft | Qt::AlignTop, text);
    painter.setPen(Qt::white);
    painter.drawText(QRect(4, height - 11, 200, 12), Qt::AlignLeft | Qt::AlignTop, text);
}

}  // namespace

void CopyBottomUpBgr(const uint8_t* pixels, size_t stride, int rows, const QRect& source, QImage* image) {
    // On a null buffer, an empty rectangle, a rectangle below the last row or left of column 0, or
    // a right edge past the stride, the image is left unchanged.
    if (!pixels || source.width() <= 0 || source.height() <= 0 || source.bottom() >= rows || source.left() < 0 ||
        size_t(source.right() + 1) * 3 > stride)
        return;
    // Reallocates only when the size or format differs, so repeated copies of the same size reuse
    // the buffer.
    if (image->size() != source.size() || image->format() != QImage::Format_BGR888)
        *image = QImage(source.size(), QImage::Format_BGR888);
    const size_t rowBytes = size_t(source.width()) * 3;
    for (int y = 0; y < source.height(); ++y) {
        // Rows are stored bottom-up, so output row y comes from stored row rows - 1 - (top + y):
        // with 36 rows and top 0, row 0 reads stored row 35.
        const int from = rows - 1 - (source.top() + y);
        std::memcpy(image->scanLine(y), pixels + size_t(from) * stride + size_t(source.left()) * 3, rowBytes);
    }
}

// ---- preview window ----

PreviewImage::PreviewImage(QWidget* parent, std::function<void(int)> clicked)
    : QWidget(parent), clicked_(std::move(clicked)) {
    setObjectName(QStringLiteral("PREVIEWIMAGE"));
    setMouseTracking(true);
    setCursor(Qt::ArrowCursor);
    hide();
}

void PreviewImage::Show(int n, const SnapshotThumbnail& entry, int rows) {
    number_ = n;
    // number_ becomes -1 here, so a later release on the hidden window sends no click.
    if (n < 0) {
        hide();
        return;
    }
    loaded_ = entry.loaded;
    selected_ = entry.selected;
    level_ = entry.scaleLevel;
    if (loaded_) {
        // Keeps rows * kPreviewStride within kThumbnailBytes, so the copy cannot read past the
        // thumbnail buffer.
        rows = std::clamp(rows, 1, int(kThumbnailBytes / kPreviewStride));
        // Copies columns 2 to 44 (43 pixels); the bounds check passes because (44 + 1) * 3 = 135
        // fits the 136-byte stride.
        CopyBottomUpBgr(entry.image.data(), kPreviewStride, rows, QRect(2, 0, kPreviewWidth - 2, rows), &picture_);
    }
    // Hover, pressed and disabled looks are kept; only the normal and selected looks follow the
    // selection flag.
    if (look_ == kNormal || look_ == kSelected) look_ = selected_ ? kSelected : kNormal;
    setToolTip(QString());
    show();
    update();
}

QString PreviewImage::Label() const { return QString::fromLatin1(PreviewLabel(loaded_, level_)); }

void PreviewImage::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QRect all = rect();
    QColor border(0x30, 0x30, 0x30);
    if (look_ == kHover) border = QColor(0xC8, 0xC8, 0xC8);
    if (look_ == kPressed) border = QColor(0x10, 0x10, 0x10);
    // A selected entry shows its colour even while hovered, but a press overrides it with the dark
    // border.
    if (look_ == kSelected || (selected_ && look_ != kPressed)) border = QColor(0xFF, 0xD0, 0x20);
    painter.fillRect(all, border);
    const QRect inner = all.adjusted(2, 2, -2, -2);
    if (loaded_ && !picture_.isNull()) painter.drawImage(inner, picture_);
    else painter.fillRect(inner, QColor(0x47, 0x47, 0x47));
    DrawLabel(painter, height(), Label());
}

// Only the normal look turns to hover, so a selected or pressed entry is not changed by moving
// over it.
void PreviewImage::mouseMoveEvent(QMouseEvent*) {
    if (look_ == kNormal) {
        look_ = kHover;
        update();
    }
}

void PreviewImage::mousePressEvent(QMouseEvent* event) {
    if (look_ == kDisabled || event->button() != Qt::LeftButton) return;
    look_ = kPressed;
    update();
}

void PreviewImage::mouseReleaseEvent(QMouseEvent* event) {
    if (look_ == kDisabled || event->button() != Qt::LeftButton) return;
    // The click fires only if the release lands inside the window, so pressing and dragging out
    // cancels it.
    look_ = selected_ ? kSelected : kNormal;
    update();
    if (number_ >= 0 && rect().contains(event->position().toPoint())) clicked_(Id());
}

// Only hover is undone; a pressed look stays until the release.
void PreviewImage::leaveEvent(QEvent*) {
    if (look_ == kHover) {
        look_ = kNormal;
        update();
    }
}

// ---- panel ----

ImageMemoryPanel::ImageMemoryPanel(QWidget* parent, ThumbnailList& list, SnapshotMemory& memory,
                                   std::function<int(int)> rowsOf)
    : QWidget(parent), list_(list), memory_(memory), rowsOf_(std::move(rowsOf)), host_(this) {
    setObjectName(QStringLiteral("PANEL3"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    static_assert(std::size(kButtonRows) == kButtons);
    for (int b = 0; b < kButtons; ++b) {
        const ButtonRow& row = kButtonRows[b];
        SkinButton& button = buttons_[size_t(b)];
        if (row.tip != 0) button.SetToolTipTexts(row.tip, row.tip);
        std::function<bool()> latched;
        // These latched checks make the two mode buttons appear held while the memory is in their
        // mode; the other buttons have none.
        if (b == kDownloadMode) latched = [this] { return memory_.Mode() == SnapshotMode::kDownload; };
        if (b == kDeleteMode) latched = [this] { return memory_.Mode() == SnapshotMode::kDelete; };
        // A click on any button sends that button's command id to the memory.
        host_.Add(
            button, row.picture, 0, [this, id = row.command] { memory_.OnCommand(id); }, latched);
    }
    PlaceChildren();
}

void ImageMemoryPanel::SetArt(std::shared_ptr<const SkinArt> art) {
    art_ = std::move(art);
    host_.SetArt(art_);
    host_.Reload();
    host_.RestoreLooks();
    if (art_) {
        face_ = FromColourRef(art_->palette().face);
        frame_ = FromColourRef(art_->palette().frame);
        text_ = FromColourRef(art_->palette().text);
        // If text and face lightness differ by less than 96, the text becomes white on a dark face
        // or black on a light one: face 100 and text 150 differ by 50, so the text turns white.
        if (std::abs(text_.lightness() - face_.lightness()) < 96)
            text_ = face_.lightness() < 128 ? Qt::white : Qt::black;
    }
    update();
}

QRect ImageMemoryPanel::BarRect() const {
    const MemoryBarGeometry g;
    // A QRect built from two points includes both corners, so subtracting 1 makes right and bottom
    // exclusive: x 4 to 83 and y 12 to 18, which is 80 by 7.
    return QRect(QPoint(g.left, g.top), QPoint(g.right - 1, g.bottom - 1));
}

void ImageMemoryPanel::PlaceChildren() {
    const int h = height();
    auto place = [&](Button b, int x, int y) {
        const QSize size = SkinArt::ImageSize(kButtonRows[size_t(b)].picture);
        buttons_[size_t(b)].SetRect(ToRect(QRect(QPoint(x, y), size)));
        // Registered again after every move, because the button's rectangle has just changed.
        buttons_[size_t(b)].RegisterToolTip();
    };
    place(kDownloadMode, 4, 26);
    place(kDownloadAll, 46, 26);
    place(kDeleteMode, 4, 60);
    place(kDeleteAll, 46, 60);
    const int scrollY = std::max(0, (h - 28) / 2 + 6);
    place(kScrollBack, kColumnWidth + 2, scrollY);
    // The forward button sits 4 pixels from the right edge but never left of the back button's
    // right edge.
    place(kScrollForward, std::max(kColumnWidth + 2 + kScrollButtonW, width() - kScrollButtonW - 4), scrollY);

    // As many previews as fit between the scroll buttons.
    const int room = width() - (kColumnWidth + 2 + kScrollButtonW + 4) - (kScrollButtonW + 8);
    // n previews need n * W + (n - 1) * gap pixels, which gives (room + gap) / (W + gap): room 300
    // gives 306 / 96 = 3 previews using 282 pixels.
    const int slotCount = std::clamp((room + kPreviewGap) / (kPreviewW + kPreviewGap), 1, kMaxThumbnails);
    while (int(previews_.size()) < slotCount)
        previews_.push_back(new PreviewImage(this, [this](int id) { memory_.OnCommand(id); }));
    while (int(previews_.size()) > slotCount) {
        delete previews_.back();
        previews_.pop_back();
    }
    const int top = std::max(0, (h - kPreviewH) / 2 + 6);
    for (size_t i = 0; i < previews_.size(); ++i)
        previews_[i]->setGeometry(kColumnWidth + 2 + kScrollButtonW + 4 + int(i) * (kPreviewW + kPreviewGap), top,
                                  kPreviewW, kPreviewH);
    // A page equals the slot count, so one scroll step moves a whole page; SetViewport also clamps
    // the scroll position to the new size.
    memory_.SetViewport(slotCount, slotCount);
}

void ImageMemoryPanel::resizeEvent(QResizeEvent*) {
    // The slot count may have changed, so the previews are filled again for the new layout.
    PlaceChildren();
    Refresh();
}

void ImageMemoryPanel::Refresh() {
    SnapshotThumbnail entry;
    for (size_t i = 0; i < previews_.size(); ++i) {
        const int n = memory_.FirstVisible() + int(i);
        // Without rowsOf_ the PAL row count is used; an index past the list hides its slot.
        if (list_.Read(n, &entry)) previews_[i]->Show(n, entry, rowsOf_ ? rowsOf_(entry.camera) : kPreviewRowsPal);
        else previews_[i]->Show(-1, entry, 0);
    }
    // A command may have changed the mode, so the latched buttons' looks are updated again.
    host_.RestoreLooks();
    update();
}

void ImageMemoryPanel::RedrawEntry(int n) {
    const int slot = n - memory_.FirstVisible();
    SnapshotThumbnail entry;
    // Entries outside the visible page or unreadable from the list are ignored.
    if (slot < 0 || slot >= int(previews_.size()) || !list_.Read(n, &entry)) return;
    previews_[size_t(slot)]->Show(n, entry, rowsOf_ ? rowsOf_(entry.camera) : kPreviewRowsPal);
}

// The 2-pixel margin covers the trough border, which is drawn one pixel outside the bar.
void ImageMemoryPanel::RedrawBar() { update(BarRect().adjusted(-2, -2, 2, 2)); }

void ImageMemoryPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The panel is marked opaque, so every pixel must be painted here.
    painter.fillRect(rect(), face_);
    painter.setPen(frame_);
    painter.drawRect(rect().adjusted(0, 0, -1, -1));

    QFont font = painter.font();
    font.setPixelSize(10);
    painter.setFont(font);
    painter.setPen(text_);
    painter.drawText(QRect(kColumnWidth + 4, 1, width() - kColumnWidth - 8, 14), Qt::AlignLeft | Qt::AlignVCenter,
                     QString::fromLatin1(ViewerString(kStrPanelTitle)));

    // The memory bar: a sunken trough, then the filled length as four lines from the top inset.
    const MemoryBarGeometry g;
    const QRect bar = BarRect();
    painter.fillRect(bar, QColor(0x20, 0x20, 0x20));
    painter.setPen(frame_.darker(150));
    painter.drawRect(bar.adjusted(-1, -1, 0, 0));
    // The fill is held between 0 and kMemoryGaugeLength; with 0 the loop below draws nothing.
    const int length = std::clamp(list_.GaugeFill(), 0, kMemoryGaugeLength);
    for (int i = 0; i < 4 && length > 0; ++i)
        painter.fillRect(QRect(g.left, g.top + g.inset - 1 + i, length, 1), FromColourRef(kMemoryBarColours[i]));

    // Buttons are painted last, on top of the panel background.
    host_.Paint(painter);
}

// ---- snapshot window ----

std::string SnapshotCaptionLine(int camera, int comprSize, const std::string& time) {
    // Cameras count from 0 but are shown from 1: camera 1, 800 bytes and an empty time give
    // "Cam2,800 bytes,time:".
    std::string line = "Cam" + std::to_string(camera + 1);
    line += ',';
    line += std::to_string(comprSize);
    line += " bytes,time:";
    if (!time.empty() && time.size() < 50) line += time;
    return line;
}

SnapshotWindow::SnapshotWindow(QWidget* owner) : QWidget(owner, Qt::Tool) {
    setObjectName(QStringLiteral("FOTO"));
    setWindowTitle(QStringLiteral("Snapshot"));
}

void SnapshotWindow::ShowPicture(const uint8_t* pixels, int width, int height, size_t stride) {
    CopyBottomUpBgr(pixels, stride, height, QRect(0, 0, width, height), &picture_);
    update();
}

void SnapshotWindow::SetCaptionLine(int camera, int comprSize, const std::string& time) {
    caption_ = QString::fromLatin1(SnapshotCaptionLine(camera, comprSize, time).c_str());
    update();
}

void SnapshotWindow::SetProgress(int x, int maxx) {
    // Negative progress counts as 0, values past maxx are capped at 1000, and maxx of 0 or less
    // gives 0; the 64-bit product keeps large x from overflowing: 3 of 8 gives 375.
    permille_ = maxx > 0 ? int(std::min<long long>(1000, 1000LL * std::max(0, x) / maxx)) : 0;
    update();
}

void SnapshotWindow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0x47, 0x47, 0x47));
    // The bottom 40 pixels are kept for the caption and the progress bar.
    const QRect image(5, 5, width() - 10, height() - 40);
    if (!picture_.isNull()) painter.drawImage(image, picture_);
    painter.setPen(Qt::white);
    painter.drawText(QRect(5, height() - 34, width() - 10, 16), Qt::AlignLeft | Qt::AlignVCenter, caption_);
    const QRect bar(5, height() - 14, width() - 10, 8);
    painter.fillRect(bar, QColor(0x22, 0x22, 0x22));
    painter.fillRect(QRect(bar.left(), bar.top(), bar.width() * permille_ / 1000, bar.height()),
                     QColor(0x00, 0x99, 0xFF));
}

}  // namespace quorvex::viewer

/*
 * Draws the status line: either the background picture stretched over the widget or a plain fill,
 * then, while shown, one line of text in a COLORREF colour. SetText and SetGeometry store what
 * paintEvent reads.
 */
#include "viewer/shell/window/info_line.h"

#include <QPainter>

namespace quorvex::viewer {

QColor ColorFromColorRef(uint32_t colour) {
    // Red is in the low byte: 0x0000FF00 gives green 255.
    return QColor(int(colour & 0xFF), int((colour >> 8) & 0xFF), int((colour >> 16) & 0xFF));
}

InfoLine::InfoLine(QWidget* parent) : QWidget(parent) {
    setObjectName("NEWINFO");
    setAttribute(Qt::WA_OpaquePaintEvent);
    setCursor(Qt::ArrowCursor);
}

void InfoLine::SetText(int show, const QString& text, uint32_t colour) {
    // Show 0 only hides the text; the previous text and colour are kept, not cleared.
    if (show == 0) {
        show_ = false;
    } else {
        show_ = true;
        // Text is cut to 255 characters. repaint draws at once, not when the event loop next runs.
        text_ = text.left(255);
        colour_ = colour;
    }
    repaint();
}

void InfoLine::SetBackground(const QPixmap& picture) {
    background_ = picture;
    update();
}

void InfoLine::SetGeometry(const QRect& rect, const QRect* textRect) {
    if (textRect) textRect_ = *textRect;
    setGeometry(rect);
}

void InfoLine::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (background_.isNull()) painter.fillRect(rect(), QColor(0x20, 0x24, 0x28));
    else painter.drawPixmap(rect(), background_);
    if (!show_) return;
    QFont font = painter.font();
    // The font is as high as the bar, less a margin so that descenders stay inside.
    font.setPixelSize(std::max(8, height() * 11 / 20));
    painter.setFont(font);
    painter.setPen(ColorFromColorRef(colour_));
    // Only the text rectangle's top-left corner is used; the area runs to 4 pixels short of the
    // right edge and down to the bottom.
    const QRect area(textRect_.left(), textRect_.top(), width() - textRect_.left() - 4, height() - textRect_.top());
    painter.drawText(area, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, text_);
}

}  // namespace quorvex::viewer

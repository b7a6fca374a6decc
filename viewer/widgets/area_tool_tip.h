#pragma once
// Tool tips for areas a widget paints itself (lamps, switches, toggles): the first area under
// the pointer shows its text, anywhere else hides the tip.
#include <QHelpEvent>
#include <QRect>
#include <QString>
#include <QToolTip>
#include <QWidget>
#include <initializer_list>
#include <utility>

namespace quorvex::viewer {

struct TipArea {
    QRect rect;
    QString text;
};

// Call from event() for QEvent::ToolTip; areaAt(point) gives the area there, or an empty rect.
template <typename AreaAt>
bool ShowAreaToolTip(QWidget* widget, QEvent* event, AreaAt&& areaAt) {
    auto* help = static_cast<QHelpEvent*>(event);
    const TipArea area = std::forward<AreaAt>(areaAt)(help->pos());
    if (!area.rect.isEmpty()) {
        QToolTip::showText(help->globalPos(), area.text, widget, area.rect);
    } else {
        QToolTip::hideText();
        event->ignore();
    }
    return true;
}

}  // namespace quorvex::viewer

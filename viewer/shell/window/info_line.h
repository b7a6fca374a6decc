#pragma once
// The status line ("NEWINFO"): a skin bar with one line of text in a colour of its own.
// The background picture is drawn stretched over the whole widget; the text sits at the
// top-left corner of the text rectangle, its font as high as the bar. GUI thread only.
#include <QPixmap>
#include <QString>
#include <QWidget>
#include <cstdint>

namespace quorvex::viewer {

class InfoLine : public QWidget {
public:
    explicit InfoLine(QWidget* parent);

    // show 0 clears the text; colour is a COLORREF (0x00BBGGRR). Repaints at once.
    void SetText(int show, const QString& text, uint32_t colour);
    // A new background picture (the previous one is dropped).
    void SetBackground(const QPixmap& picture);
    // New geometry; when a text rectangle is given, the text moves there.
    void SetGeometry(const QRect& rect, const QRect* textRect = nullptr);

    bool TextShown() const { return show_; }
    const QString& Text() const { return text_; }
    uint32_t Colour() const { return colour_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap background_;
    QRect textRect_{10, 0, 0, 0};
    bool show_ = false;
    QString text_;
    uint32_t colour_ = 0;
};

// COLORREF (0x00BBGGRR) as a colour.
QColor ColorFromColorRef(uint32_t colour);

}  // namespace quorvex::viewer

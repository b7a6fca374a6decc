#pragma once
// The owner side of skin buttons for a QWidget: it loads the buttons' strips from the current
// SkinArt, repaints their rectangles, keeps their tool tips, and turns the widget's mouse into
// the buttons' calls: the pointer over a button hovers it and off it leaves it, a press presses
// the button under it, and a release over the same button runs that button's action once
// (a release elsewhere runs nothing). Leaving the widget leaves every button.
// The host watches its widget through an event filter, so an owner only adds its buttons and
// draws them (Paint) in its paintEvent. Declare the host after the buttons it is given, so that
// it goes first and unhooks them. GUI thread only.
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "viewer/widgets/skin_art.h"
#include "viewer/widgets/skin_button.h"

class QPainter;
class QWidget;

namespace quorvex::viewer {

// Draws a button as its owner paints: the image of its look from the current strip, or the
// greyed normal image while it is disabled. Nothing for a button without a picture. Give
// buttons rectangles of their picture's size (SkinArt::ImageSize); another size gets the
// picture centred, and shrunk to fit, never distorted.
void DrawSkinButton(QPainter& painter, const SkinButton& button);

QRect ToQRect(const win::RECT& r);
win::RECT ToRect(const QRect& r);

class SkinButtonHost final : public QObject, public ISkinButtonOwner, public ISkinToolTips {
    Q_OBJECT
public:
    using Action = std::function<void()>;

    explicit SkinButtonHost(QWidget* owner);
    ~SkinButtonHost() override;

    // The pictures buttons load their faces from; Reload() loads every button's faces again
    // (after a skin switch) and repaints.
    void SetArt(std::shared_ptr<const SkinArt> art) { art_ = std::move(art); }
    const std::shared_ptr<const SkinArt>& art() const { return art_; }

    // Adds a button (not owned; it must outlive the host or be removed) with the pictures of its
    // two faces (0 = none) and its action. `latched`, when given, says whether the button stays
    // pressed after a release (a toggle that is on, the chosen one of a radio group).
    void Add(SkinButton& button, int picture1, int picture2, Action action, std::function<bool()> latched = nullptr);
    // A second action run instead of the first on a double click's release.
    void SetDoubleClickAction(SkinButton& button, Action action);
    void Remove(SkinButton& button);
    void Reload();

    // Looks from the owner's state: each latched button pressed, the others normal.
    void RestoreLooks();

    // Mouse calls, in owner coordinates (the event filter makes them; an owner may call them
    // itself). Press and Release return whether a button took the event: a press on a button's
    // rectangle, greyed or not, and the release that ends it.
    void MouseMove(QPoint pos);
    bool MousePress(QPoint pos, bool doubleClick = false);
    bool MouseRelease(QPoint pos);
    void MouseLeave();

    void Paint(QPainter& painter) const;

    // The tool tip at a point, "" for none.
    QString ToolTipAt(QPoint pos) const;

    // ISkinButtonOwner
    SkinBitmap LoadSkinBitmap(int resourceId) override;
    void InvalidateButtonRect(const win::RECT& rect, bool updateNow) override;
    // ISkinToolTips
    void AddTool(int toolId, const std::string& text, const win::RECT& rect) override;
    void DeleteTool(int toolId) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Entry {
        SkinButton* button;
        int picture1, picture2;
        Action action, doubleAction;
        std::function<bool()> latched;
    };
    struct Tool {
        int id;
        QString text;
        QRect rect;
    };
    Entry* EntryOf(SkinButton& button);
    Entry* EntryAt(QPoint pos);
    void RestoreLook(Entry& e);

    QPointer<QWidget> owner_;
    std::shared_ptr<const SkinArt> art_;
    std::vector<Entry> entries_;
    std::vector<Tool> tools_;
    SkinButton* pressed_ = nullptr;  // the enabled button a press went down on
    bool pressedOnButton_ = false;   // the press went down on a button's rectangle, enabled or not
    bool pressedByDoubleClick_ = false;
};

}  // namespace quorvex::viewer

/*
 * Connects one QWidget's mouse, painting and tool-tip events to the skin buttons it hosts. The
 * event filter turns left-button presses, releases, moves and the widget's Leave into MousePress,
 * MouseRelease, MouseMove and MouseLeave, which drive each button's Press, Hover, Leave and
 * SetNormal; the buttons call back through LoadSkinBitmap, InvalidateButtonRect, AddTool and
 * DeleteTool. pressed_ and pressedOnButton_ carry one press from its down event to its release.
 * Strips come from art_, so SetArt must come before Add or Reload, or every face loads as null and
 * draws nothing.
 */
#include "viewer/widgets/skin_button_host.h"

#include <QEvent>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QToolTip>
#include <QWidget>
#include <algorithm>

namespace quorvex::viewer {

// RECT right and bottom are exclusive, as in Contains, so width is right minus left: {10, 20, 60,
// 45} becomes QRect(10, 20, 50, 25), and ToRect turns it back.
QRect ToQRect(const win::RECT& r) { return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top); }

win::RECT ToRect(const QRect& r) { return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }

void DrawSkinButton(QPainter& painter, const SkinButton& button) {
    // Disable resets currentBitmap, so a greyed button is drawn from its face's strip instead.
    const SkinBitmap& picture = button.enabled() ? button.currentBitmap() : button.faceBitmap(button.face());
    // A null picture, or one not built as a SkinStrip, fails the cast and draws nothing.
    const auto* strip = dynamic_cast<const SkinStrip*>(picture.get());
    if (strip == nullptr) return;
    // A rectangle of another size than the picture gets the picture centred in it, shrunk (never
    // stretched or squashed) when it does not fit.
    const QRectF rect(ToQRect(button.rect()));
    const QSizeF image(strip->imageSize);
    // A 40x30 image in a 20x30 rectangle gives scale 0.5 and is drawn 20x15, centred; in a 60x60
    // rectangle the scale stays 1.
    const qreal scale = std::min({1.0, rect.width() / image.width(), rect.height() / image.height()});
    QRectF target(QPointF(), image * scale);
    target.moveCenter(rect.center());
    if (!button.enabled()) {
        painter.drawPixmap(target, strip->greyed, QRectF(strip->greyed.rect()));
        return;
    }
    // The strip holds device pixels, so the source is measured in them: a 24-wide image at ratio 2
    // puts look index 2 at x = 96.
    const qreal dpr = strip->strip.devicePixelRatio();
    const qreal w = strip->imageSize.width() * dpr;
    const QRectF source(button.imageIndex(button.look()) * w, 0, w, strip->imageSize.height() * dpr);
    painter.drawPixmap(target, strip->strip, source);
}

SkinButtonHost::SkinButtonHost(QWidget* owner) : owner_(owner) {
    // Without tracking, moves arrive only while a button is held, and hover would never show.
    owner_->setMouseTracking(true);
    owner_->installEventFilter(this);
}

SkinButtonHost::~SkinButtonHost() {
    // owner_ is a QPointer, so a widget destroyed first is not touched.
    if (owner_) owner_->removeEventFilter(this);
    // Buttons may outlive the host; clearing their pointers stops later calls into it.
    for (Entry& e : entries_) {
        e.button->SetToolTipWindow(nullptr);
        e.button->SetOwner(nullptr);
    }
}

void SkinButtonHost::Add(SkinButton& button, int picture1, int picture2, Action action, std::function<bool()> latched) {
    // Adding a button twice leaves one entry and one tool.
    Remove(button);
    button.SetOwner(this);
    button.SetToolTipWindow(this);
    entries_.push_back({&button, picture1, picture2, std::move(action), nullptr, std::move(latched)});
    if (picture1 != 0) button.LoadFaceBitmap(picture1, 1);
    if (picture2 != 0) button.LoadFaceBitmap(picture2, 2);
    button.RegisterToolTip();
    // Gives the new button its first look from its latched state.
    RestoreLook(entries_.back());
}

void SkinButtonHost::SetDoubleClickAction(SkinButton& button, Action action) {
    if (Entry* e = EntryOf(button)) e->doubleAction = std::move(action);
}

void SkinButtonHost::Remove(SkinButton& button) {
    Entry* e = EntryOf(button);
    if (e == nullptr) return;
    // Tools are keyed by tipText1, as RegisterToolTip adds them.
    DeleteTool(button.tipText1());
    button.SetToolTipWindow(nullptr);
    button.SetOwner(nullptr);
    if (pressed_ == &button) pressed_ = nullptr;
    // Erasing shifts later entries, so pointers from EntryOf are stale afterwards.
    entries_.erase(entries_.begin() + (e - entries_.data()));
}

void SkinButtonHost::Reload() {
    for (Entry& e : entries_) {
        // LoadFaceBitmap replaces the current strip only for an enabled button showing that face;
        // a disabled one picks it up on Enable.
        if (e.picture1 != 0) e.button->LoadFaceBitmap(e.picture1, 1);
        if (e.picture2 != 0) e.button->LoadFaceBitmap(e.picture2, 2);
    }
    if (owner_) owner_->update();
}

SkinButtonHost::Entry* SkinButtonHost::EntryOf(SkinButton& button) {
    auto it = std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.button == &button; });
    return it == entries_.end() ? nullptr : &*it;
}

SkinButtonHost::Entry* SkinButtonHost::EntryAt(QPoint pos) {
    for (Entry& e : entries_) {
        // Where rectangles overlap, the earliest-added enabled button gets the press.
        if (e.button->enabled() && e.button->Contains(pos.x(), pos.y())) return &e;
    }
    return nullptr;
}

void SkinButtonHost::RestoreLook(Entry& e) {
    if (e.latched && e.latched()) {
        e.button->Press();
    } else {
        e.button->SetNormal();
    }
}

void SkinButtonHost::RestoreLooks() {
    for (Entry& e : entries_) RestoreLook(e);
}

void SkinButtonHost::MouseMove(QPoint pos) {
    for (Entry& e : entries_) {
        SkinButton& b = *e.button;
        const bool latched = e.latched && e.latched();
        if (b.Contains(pos.x(), pos.y())) {
            // Dragged back onto the button the press went down on: pressed again.
            if (pressed_ == &b) {
                b.Press();
            } else {
                b.Hover();
            }
        } else {
            b.Leave();
            if (pressed_ == &b && !latched) b.SetNormal();  // dragged off: no longer pushed in
        }
    }
}

bool SkinButtonHost::MousePress(QPoint pos, bool doubleClick) {
    // A greyed button takes the press too and does nothing with it: the owner must not read a
    // click on it as one on what lies behind (a caption bar that drags the window, a picture).
    const auto on = std::find_if(entries_.begin(), entries_.end(),
                                 [&](const Entry& e) { return e.button->Contains(pos.x(), pos.y()); });
    // This counts greyed buttons too, while pressed_ below comes from EntryAt and holds only an
    // enabled one.
    pressedOnButton_ = on != entries_.end();
    Entry* e = EntryAt(pos);
    pressed_ = e != nullptr ? e->button : nullptr;
    pressedByDoubleClick_ = doubleClick;
    if (e != nullptr) e->button->Press();
    return pressedOnButton_;
}

bool SkinButtonHost::MouseRelease(QPoint pos) {
    SkinButton* down = pressed_;
    const bool taken = pressedOnButton_;
    pressed_ = nullptr;
    pressedOnButton_ = false;
    // No enabled button was pressed: nothing runs, and the release is taken only if the press fell
    // on a greyed button.
    if (down == nullptr) return taken;
    Entry* e = EntryOf(*down);
    // run is a copy, so it keeps running even if the action removes the button and its entry.
    Action run;
    if (e != nullptr && down->enabled() && down->Contains(pos.x(), pos.y())) {
        // An action is chosen only when the release falls on the same still-enabled button that
        // was pressed.
        run = pressedByDoubleClick_ && e->doubleAction ? e->doubleAction : e->action;
    }
    // The action may change what the looks show (a toggle, the radio group) or even end the
    // owner (close): looks are restored after it, and only while the host still exists.
    QPointer<SkinButtonHost> alive(this);
    RestoreLooks();
    if (run) run();
    if (alive) {
        RestoreLooks();
        // RestoreLooks leaves unlatched buttons normal, so the move brings back the hover under
        // the pointer.
        MouseMove(pos);
    }
    // Taken even when released elsewhere: the press began on an enabled button, so the owner never
    // sees half of it.
    return true;
}

void SkinButtonHost::MouseLeave() {
    for (Entry& e : entries_) e.button->Leave();
}

void SkinButtonHost::Paint(QPainter& painter) const {
    for (const Entry& e : entries_) DrawSkinButton(painter, *e.button);
}

QString SkinButtonHost::ToolTipAt(QPoint pos) const {
    for (const Tool& t : tools_) {
        if (t.rect.contains(pos)) return t.text;
    }
    return {};
}

SkinBitmap SkinButtonHost::LoadSkinBitmap(int resourceId) { return art_ ? art_->Bitmap(resourceId) : nullptr; }

void SkinButtonHost::InvalidateButtonRect(const win::RECT& rect, bool /*updateNow*/) {
    // Qt paints the region at the end of this event's turn, before the next input is handled:
    // what an immediate update asks for, without painting from inside a mouse handler.
    if (owner_) owner_->update(ToQRect(rect));
}

void SkinButtonHost::AddTool(int toolId, const std::string& text, const win::RECT& rect) {
    // Deleting first keeps one tool per id.
    DeleteTool(toolId);
    // RegisterToolTip already cut the text to kMaxTipChars bytes; each byte becomes one Latin-1
    // character.
    tools_.push_back({toolId, QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size())), ToQRect(rect)});
}

void SkinButtonHost::DeleteTool(int toolId) {
    std::erase_if(tools_, [&](const Tool& t) { return t.id == toolId; });
}

bool SkinButtonHost::eventFilter(QObject* watched, QEvent* event) {
    // Only the owner widget's events are handled; other objects' pass through untouched.
    if (watched != owner_) return false;
    switch (event->type()) {
        // Moves are never consumed, so the owner still sees them.
        case QEvent::MouseMove: MouseMove(static_cast<QMouseEvent*>(event)->position().toPoint()); return false;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            auto* me = static_cast<QMouseEvent*>(event);
            // Other mouse buttons go to the owner unchanged.
            if (me->button() != Qt::LeftButton) return false;
            return MousePress(me->position().toPoint(), event->type() == QEvent::MouseButtonDblClick);
        }
        case QEvent::MouseButtonRelease: {
            auto* me = static_cast<QMouseEvent*>(event);
            if (me->button() != Qt::LeftButton) return false;
            return MouseRelease(me->position().toPoint());
        }
        case QEvent::Leave: MouseLeave(); return false;
        case QEvent::ToolTip: {
            auto* he = static_cast<QHelpEvent*>(event);
            for (const Tool& t : tools_) {
                if (t.rect.contains(he->pos())) {
                    // Passing the tool's rectangle keeps the tip shown while the pointer stays
                    // inside it.
                    QToolTip::showText(he->globalPos(), t.text, owner_, t.rect);
                    return true;
                }
            }
            // Outside every tool the owner's own tool-tip handling applies.
            return false;
        }
        default: return false;
    }
}

}  // namespace quorvex::viewer

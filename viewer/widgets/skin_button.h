#pragma once
// A skin button: a rectangle inside its owner window, drawn from a strip of pictures, with the
// looks normal (0), hover (1) and pressed (2), two faces (say, start and stop recording) and a
// tool tip whose text follows the face. It is not a window: the owner forwards the mouse to it
// (SetNormal, Press, Hover, Leave) and draws it when it paints; the button keeps the state and
// asks the owner to repaint its rectangle. No Qt here: pictures are opaque handles the owner
// loads, texts come from a string lookup (the viewer's string table by default).
// One thread (the owner's) calls everything; nothing allocates after construction except the
// tool-tip text handed to the owner.
#include <array>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/win_types.h"

namespace quorvex::viewer {

// A picture of the skin: a strip of images side by side, each as wide as the button. The
// button only compares and keeps these; the owner's drawing code knows what is inside.
class SkinPicture {
public:
    virtual ~SkinPicture() = default;
};
using SkinBitmap = std::shared_ptr<const SkinPicture>;

// What a button asks of the window it lives in.
class ISkinButtonOwner {
public:
    virtual ~ISkinButtonOwner() = default;
    // The strip of a picture id of the current skin (null when there is none).
    virtual SkinBitmap LoadSkinBitmap(int resourceId) = 0;
    // Repaint `rect`; updateNow asks for it before the next input rather than whenever.
    virtual void InvalidateButtonRect(const win::RECT& rect, bool updateNow) = 0;
};

// The owner's tool-tip window: tools keyed by id, each a rectangle with its text.
class ISkinToolTips {
public:
    virtual ~ISkinToolTips() = default;
    virtual void AddTool(int toolId, const std::string& text, const win::RECT& rect) = 0;
    virtual void DeleteTool(int toolId) = 0;
};

// Text of a string id; "" or null for an unknown id.
using SkinStringLookup = const char* (*)(int id);

class SkinButton {
public:
    static constexpr int kLookNormal = 0;
    static constexpr int kLookHover = 1;
    static constexpr int kLookPressed = 2;
    static constexpr size_t kMaxTipChars = 255;  // a tool-tip text buffer of 256 characters

    explicit SkinButton(SkinStringLookup strings = nullptr);

    // Wiring by the owner. The tool-tip window may be set to null at shutdown ("forget").
    void SetOwner(ISkinButtonOwner* owner) { ownerWindow_ = owner; }
    void SetToolTipWindow(ISkinToolTips* tips) { toolTipWindow_ = tips; }
    void SetRect(const win::RECT& rect) { rect_ = rect; }
    void SetToolTipTexts(int tipText1, int tipText2) {
        tipText1_ = tipText1;
        tipText2_ = tipText2;
    }
    void SetImageIndex(int look, int index) { imageIndex_.at(static_cast<size_t>(look)) = index; }

    // Loads the strip of `resourceId` through the owner as the picture of face 1 or 2.
    void LoadFaceBitmap(int resourceId, int face);
    void SetFace(int face);

    void SetNormal();
    void Press();
    void Hover();
    void Leave();

    void Disable();
    void Enable();
    void RegisterToolTip();

    bool Contains(int x, int y) const {
        return x >= rect_.left && x < rect_.right && y >= rect_.top && y < rect_.bottom;
    }

    int face() const { return face_; }
    bool enabled() const { return enabled_ != 0; }
    bool locked() const { return locked_ != 0; }
    int tipFace() const { return tipFace_; }
    int tipText1() const { return tipText1_; }
    int tipText2() const { return tipText2_; }
    int look() const { return look_; }
    int savedLook() const { return savedLook_; }
    bool normalSet() const { return normalSet_ != 0; }
    bool pressed() const { return pressed_ != 0; }
    bool hoverSet() const { return hoverSet_ != 0; }
    const win::RECT& rect() const { return rect_; }
    int shownIndex() const { return shownIndex_; }
    int imageIndex(int look) const { return imageIndex_.at(static_cast<size_t>(look)); }
    // The strip in use; null while disabled.
    const SkinBitmap& currentBitmap() const { return currentBitmap_; }
    // The strip of a face, whatever the state (a disabled button is drawn greyed from it).
    const SkinBitmap& faceBitmap(int face) const { return face == 2 ? bitmap2_ : bitmap1_; }

private:
    // Moves to `look`; repaints when the image shown changes.
    void ShowLook(int look, bool updateNow);

    SkinStringLookup strings_;
    int32_t face_ = 1;
    int32_t enabled_ = 1;
    int32_t locked_ = 0;
    int32_t tipFace_ = 1;
    int32_t tipText2_ = 0;
    int32_t tipText1_ = 0;
    SkinBitmap bitmap2_;
    SkinBitmap bitmap1_;
    SkinBitmap currentBitmap_;
    ISkinToolTips* toolTipWindow_ = nullptr;
    ISkinButtonOwner* ownerWindow_ = nullptr;
    int32_t look_ = kLookNormal;
    int32_t savedLook_ = kLookNormal;
    std::array<int32_t, 3> imageIndex_{0, 1, 2};
    int32_t normalSet_ = 0;
    int32_t pressed_ = 0;
    int32_t hoverSet_ = 0;
    win::RECT rect_{};
    int32_t shownIndex_ = 0;
};

}  // namespace quorvex::viewer

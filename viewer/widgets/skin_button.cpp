#include "viewer/widgets/skin_button.h"

#include <cstring>

#include "viewer/resources/string_table.h"

namespace quorvex::viewer {

SkinButton::SkinButton(SkinStringLookup strings) : strings_(strings != nullptr ? strings : &ViewerString) {}

void SkinButton::LoadFaceBitmap(int resourceId, int face) {
    if (ownerWindow_ == nullptr) return;
    SkinBitmap& slot = face == 2 ? bitmap2_ : bitmap1_;
    slot = ownerWindow_->LoadSkinBitmap(resourceId);  // the old strip goes with its last holder
    if (enabled_ && face_ == face) currentBitmap_ = slot;
}

void SkinButton::SetFace(int face) {
    if (!enabled_) {
        // The picture waits for Enable: a disabled button keeps no current strip, so that Enable
        // sees a change and repaints the rectangle it greyed.
        face_ = tipFace_ = face;
        return;
    }
    const SkinBitmap& wanted = faceBitmap(face);
    // Two faces may share one strip and differ only in their tool tip; the tip must still follow.
    if (wanted == currentBitmap_ && face == face_) return;
    face_ = tipFace_ = face;
    currentBitmap_ = wanted;
    if (ownerWindow_ != nullptr) ownerWindow_->InvalidateButtonRect(rect_, false);
    RegisterToolTip();
    locked_ = 1;
}

void SkinButton::ShowLook(int look, bool updateNow) {
    look_ = look;
    const int index = imageIndex_[static_cast<size_t>(look)];
    if (index == shownIndex_) return;
    shownIndex_ = index;
    if (ownerWindow_ != nullptr) ownerWindow_->InvalidateButtonRect(rect_, updateNow);
}

void SkinButton::SetNormal() {
    if (!enabled_ || hoverSet_ || normalSet_) return;
    pressed_ = 0;
    normalSet_ = 1;
    ShowLook(kLookNormal, true);
}

void SkinButton::Press() {
    if (!enabled_ || pressed_) return;
    normalSet_ = 0;
    hoverSet_ = 0;
    pressed_ = 1;
    ShowLook(kLookPressed, false);
}

void SkinButton::Hover() {
    if (!enabled_ || pressed_ || hoverSet_ || locked_) return;
    savedLook_ = look_;
    normalSet_ = 0;
    hoverSet_ = 1;
    ShowLook(kLookHover, true);
}

void SkinButton::Leave() {
    if (!enabled_) return;
    locked_ = 0;
    if (!hoverSet_) return;
    hoverSet_ = 0;
    if (savedLook_ != kLookNormal) {
        pressed_ = 1;
        ShowLook(kLookPressed, true);
    } else {
        normalSet_ = 1;
        ShowLook(kLookNormal, true);
    }
}

void SkinButton::Disable() {
    // A hover would outlive the disabled time: the pointer's leaving is not seen meanwhile, and
    // the button would come back lit with the pointer elsewhere.
    Leave();
    enabled_ = 0;
    currentBitmap_.reset();
    if (ownerWindow_ != nullptr) ownerWindow_->InvalidateButtonRect(rect_, true);
    RegisterToolTip();
}

void SkinButton::Enable() {
    enabled_ = 1;
    SetFace(face_);
    RegisterToolTip();
}

void SkinButton::RegisterToolTip() {
    if (ownerWindow_ == nullptr || toolTipWindow_ == nullptr) return;
    // The tool goes in every case: a face whose text id is 0 has no tool tip, rather than
    // keeping the other face's.
    toolTipWindow_->DeleteTool(tipText1_);
    const int textId = tipFace_ == 1 ? tipText1_ : tipText2_;
    if (textId == 0 || !enabled_) return;
    const char* text = strings_(textId);
    if (text == nullptr) text = "";
    toolTipWindow_->AddTool(tipText1_, std::string(text, strnlen(text, kMaxTipChars)), rect_);
}

}  // namespace quorvex::viewer

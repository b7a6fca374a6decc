/*
 * Holds the pop-up's rules apart from any widget. kProperties ties each slider id to the
 * IQX30Control setter for its property, and a row's index is both the slider number and the slot
 * in a camera's BCS_SET row. PlacePopup and UnfoldSteps give the rectangles the pop-up shows,
 * DragForwarder throttles drag notifications, and ApplyImageProperty stores and sends a forwarded
 * value.
 */
#include "viewer/shell/panels/image_properties_core.h"

#include <algorithm>

namespace quorvex::viewer {
namespace {

using Setter = win::HRESULT (control::IQX30Control::*)(win::LONG, win::LONG, win::LONG*);

struct PropertyRow {
    int sliderId;
    Setter send;
};

// This order gives indices 0..2; the pop-up's slider tables and the BCS_SET slots follow it.
constexpr PropertyRow kProperties[] = {
    {kSliderBrightness, &control::IQX30Control::QX_SetCamBrightness},
    {kSliderContrast, &control::IQX30Control::QX_SetCamContrast},
    {kSliderSaturation, &control::IQX30Control::QX_SetCamSaturation},
};

}  // namespace

PopupRect PlacePopup(int left, int top, int width, int height, int rightLimit, int bottomLimit) {
    // The corner only ever moves up or left: left 700, width 215 and limit 800 give left 585.
    if (left + width > rightLimit) left = rightLimit - width;
    if (top + height > bottomLimit) top = bottomLimit - height;
    return {left, top, width, height};
}

std::vector<PopupRect> UnfoldSteps(const PopupRect& placed) {
    std::vector<PopupRect> steps;
    // Left and top stay at the start square's corner. Each step adds 13 to the width and 8 to the
    // height until the width reaches the target, when both take the target size and the loop ends;
    // a width of 215 takes 17 steps.
    PopupRect r{placed.left - kUnfoldStartSize, placed.top - kUnfoldStartSize, kUnfoldStartSize, kUnfoldStartSize};
    // A non-positive target size gives no steps at all.
    if (placed.width <= 0 || placed.height <= 0) return steps;
    do {
        r.width += kUnfoldStepX;
        r.height += kUnfoldStepY;
        if (r.width >= placed.width) {
            r.width = placed.width;
            r.height = placed.height;
        }
        steps.push_back(r);
    } while (r.width != placed.width);
    return steps;
}

int ImagePropertyIndex(int sliderId) {
    for (size_t i = 0; i < std::size(kProperties); ++i)
        if (kProperties[i].sliderId == sliderId) return int(i);
    return -1;
}

bool DragForwarder::Forward(int sliderId, int code) {
    if (ImagePropertyIndex(sliderId) < 0) return false;
    if (code == kScrollEndTrack) return true;
    if (code != kScrollThumbTrack) return false;
    const int64_t now = nowMs_();
    // A drag passes if none was forwarded yet or 500 ms have gone by: drags at 0, 300 and 600 ms
    // are forwarded at 0 and 600. The end of a change does not restart the wait.
    if (lastForwarded_ && now - *lastForwarded_ < kDragForwardMs) return false;
    lastForwarded_ = now;
    return true;
}

bool ApplyImageProperty(control::IQX30Control* control, CCurentSet& set, bool streaming, int camera, int sliderId,
                        int value) {
    const int index = ImagePropertyIndex(sliderId);
    if (index < 0 || camera < 0 || camera >= kCameraCount || !streaming) return false;
    // The value is clamped into -128..127 before narrowing, so 200 is stored as 127.
    const auto byte = static_cast<int8_t>(std::clamp(value, kImagePropertyMin, kImagePropertyMax));
    if (set.BCS_SET[camera][index] == byte) return false;
    set.BCS_SET[camera][index] = byte;
    // Without a control the value is still stored and true is returned; the setter's result is not
    // read.
    if (control) {
        win::LONG result = 0;
        (control->*kProperties[index].send)(camera, byte, &result);
    }
    return true;
}

}  // namespace quorvex::viewer

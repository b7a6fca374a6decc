#pragma once
// The image properties pop-up's rules, without widgets: where it opens, how it unfolds, which
// slider notifications reach the main window, and what the main window does with a value.
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "control/link/component/iqx30control.h"
#include "viewer/media/curent_set.h"
#include "viewer/shell/panels/slider_codes.h"

namespace quorvex::viewer {

constexpr int kSliderBrightness = 149;
constexpr int kSliderContrast = 151;
constexpr int kSliderSaturation = 153;
constexpr int kImagePropertyMin = -128;
constexpr int kImagePropertyMax = 127;
constexpr int kDragForwardMs = 500;   // while dragging, at most one change per this time
constexpr int kUnfoldDelayMs = 50;    // from showing to unfolding
constexpr int kUnfoldStepX = 13, kUnfoldStepY = 8, kUnfoldStartSize = 5;

struct PopupRect {
    int left = 0, top = 0, width = 0, height = 0;
    bool operator==(const PopupRect&) const = default;
};

// The wanted top-left corner moved up and left so that the full pop-up ends within the
// image area's right and bottom limits.
PopupRect PlacePopup(int left, int top, int width, int height, int rightLimit, int bottomLimit);

// The rectangles the unfolding pop-up takes, from the first step to the full size. It starts
// as a small square whose bottom-right corner is the placed top-left corner.
std::vector<PopupRect> UnfoldSteps(const PopupRect& placed);

// Slider index 0..2 (brightness, contrast, saturation) of a pop-up slider id, or -1.
int ImagePropertyIndex(int sliderId);

// Which of the pop-up's slider notifications go on to the main window: a drag at most once
// per kDragForwardMs, the end of a change always.
class DragForwarder {
public:
    explicit DragForwarder(std::function<int64_t()> nowMs) : nowMs_(std::move(nowMs)) {}
    bool Forward(int sliderId, int code);

private:
    std::function<int64_t()> nowMs_;
    std::optional<int64_t> lastForwarded_;
};

// The main window's side: a value that differs from the stored byte is stored and sent to the
// unit, only while streaming. Returns true when it was sent.
bool ApplyImageProperty(control::IQX30Control* control, CCurentSet& set, bool streaming, int camera, int sliderId,
                        int value);

}  // namespace quorvex::viewer

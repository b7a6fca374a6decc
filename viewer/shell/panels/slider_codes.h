#pragma once
// Slider notification codes as the panels' sliders report them to the main window.
namespace quorvex::viewer {

constexpr int kScrollThumbTrack = 5;  // the thumb is being dragged
constexpr int kScrollEndTrack = 8;    // a change has ended

}  // namespace quorvex::viewer

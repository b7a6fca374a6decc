#pragma once
// The handlers' calls on the real control. The control's methods may be called from the
// threads its events come on (a picture event acknowledges its thumbnail from the decoder
// thread); the control serialises its requests itself.
#include "control/link/component/iqx30control.h"
#include "viewer/shell/events/viewer_windows.h"

namespace quorvex::viewer {

class QX30ControlCalls final : public EventControlCalls {
public:
    // control must outlive this (the viewer holds it until the sink is detached).
    explicit QX30ControlCalls(control::IQX30Control* control) : control_(control) {}

    int32_t RateConnect() override;
    void SnapshotPreviewAck(int32_t fileNum) override;

private:
    control::IQX30Control* const control_;
};

}  // namespace quorvex::viewer

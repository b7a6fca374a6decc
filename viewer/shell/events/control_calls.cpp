/*
 * Carries the event handlers' two requests to the control: it returns the connect rate and
 * discards the acknowledgement's result.
 */
#include "viewer/shell/events/control_calls.h"

namespace quorvex::viewer {

int32_t QX30ControlCalls::RateConnect() {
    win::LONG rate = 0;
    control_->QX_GetRateConnect(&rate);
    return rate;
}

void QX30ControlCalls::SnapshotPreviewAck(int32_t fileNum) {
    win::LONG result = 0;
    control_->QX_SnapshotPreviewAck(fileNum, &result);  // a failure is not reported
}

}  // namespace quorvex::viewer

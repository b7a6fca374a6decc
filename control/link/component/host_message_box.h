#pragma once
// Inside the control library: sends the library's message boxes to a host's function.
#include "control/link/component/control_host.h"

namespace quorvex::control {

// Null gives the boxes back to the library's own presenter.
void RouteMessageBoxesTo(HostMessageBoxFunction show);

}  // namespace quorvex::control

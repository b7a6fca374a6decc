#pragma once
// --device PATH: the control opens ports by COM number, and "COM<N>" is whatever
// $QUORVEX_HOME/devices/com<N> links to. A device named by path gets such a link.
#include <string>

namespace quorvex::cli {

// Links device as $QUORVEX_HOME/devices/com<N> and returns N (0 with a reason on failure).
// N is a link that already names the device, else the lowest number whose link is missing or
// names a device that is gone. The link stays for later runs (and for the viewer).
int LinkDeviceAsComPort(const std::string& device, std::string* error);

}  // namespace quorvex::cli

// Where "COM<n>" lives on this machine.
#include <sys/stat.h>

#include <cstdlib>
#include <string>

#include "platform/home/quorvex_home.h"
#include "platform/serial/serial_line.h"

namespace quorvex::serial {

std::string DevicePathForComPort(int port_number) {
    // No device has a number below 1; the empty path makes every open fail.
    if (port_number < 1) return std::string();
    const std::string link = home::QuorvexHome() + "/devices/com" + std::to_string(port_number);
    struct stat st {};
    if (lstat(link.c_str(), &st) == 0) {
        // The link decides even when its target is gone (a simulator that stopped): falling
        // back to a real port the user did not name would be worse than a clear failure.
        if (char* resolved = realpath(link.c_str(), nullptr)) {
            std::string target(resolved);
            std::free(resolved);
            return target;
        }
        return link;
    }
    return "/dev/ttyS" + std::to_string(port_number - 1);
}

}  // namespace quorvex::serial

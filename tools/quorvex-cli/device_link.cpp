/*
 * Gives a device path a COM number by keeping a com<N> symlink in the devices directory under the
 * Quorvex home. LinkDeviceAsComPort scans com1 to com255 once. It returns at once a number whose
 * link already resolves to the device; otherwise it remembers the lowest number that is missing or
 * dangling and points that link at the device.
 */
#include "tools/quorvex-cli/device_link.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

#include "platform/home/quorvex_home.h"

namespace quorvex::cli {

namespace fs = std::filesystem;

namespace {
constexpr int kHighestPort = 255;
}

int LinkDeviceAsComPort(const std::string& device, std::string* error) {
    std::error_code ec;
    const fs::path target = fs::absolute(device, ec);
    struct stat st {};
    // The device must exist; stat follows links, so a dangling path fails here.
    if (ec || ::stat(target.c_str(), &st) != 0) {
        *error = "no device " + device;
        return 0;
    }
    const fs::path dir = fs::path(home::QuorvexHome()) / "devices";
    fs::create_directories(dir, ec);
    if (ec) {
        *error = "cannot create " + dir.string() + ": " + ec.message();
        return 0;
    }
    // The canonical form is compared with each link's canonical target, so two paths to the same
    // device match.
    const fs::path wanted = fs::weakly_canonical(target, ec);
    int free_port = 0;
    for (int port = 1; port <= kHighestPort; ++port) {
        const fs::path link = dir / ("com" + std::to_string(port));
        // A regular file or directory under a com name is neither free nor a match, and its number
        // is skipped.
        if (!fs::is_symlink(fs::symlink_status(link, ec))) {
            if (!fs::exists(fs::symlink_status(link, ec)) && free_port == 0) free_port = port;
            continue;
        }
        std::error_code resolve_error;
        const fs::path names = fs::canonical(link, resolve_error);
        if (resolve_error) {
            if (free_port == 0) free_port = port;  // its device is gone: the number is free again
            continue;
        }
        // An existing match wins even when a lower free number was seen earlier.
        if (names == wanted) return port;
    }
    if (free_port == 0) {
        *error = "no free COM number in " + dir.string();
        return 0;
    }
    const fs::path link = dir / ("com" + std::to_string(free_port));
    // Removes a dangling link that may sit there. The new link stores the absolute path, not the
    // canonical one.
    fs::remove(link, ec);
    fs::create_symlink(target, link, ec);
    if (ec) {
        *error = "cannot link " + link.string() + ": " + ec.message();
        return 0;
    }
    return free_port;
}

}  // namespace quorvex::cli

/*
 * Resolves the settings directory from the environment. When $HOME is empty or unset it falls back
 * to the password database, and then to /tmp.
 */
#include "platform/home/quorvex_home.h"

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

#include <vector>

namespace quorvex::home {
namespace {

const char* NonEmptyEnv(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && value[0] != '\0' ? value : nullptr;
}

std::string UserHome() {
    if (const char* home = NonEmptyEnv("HOME")) return home;
    // No $HOME (e.g. started by a service manager): ask the password database.
    passwd entry{};
    passwd* found = nullptr;
    // The buffer has a fixed 16384 bytes. If the entry needs more, getpwuid_r fails and the /tmp
    // fallback is used.
    std::vector<char> buffer(16384);
    if (::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 &&
        found != nullptr && found->pw_dir != nullptr) {
        return found->pw_dir;
    }
    return "/tmp";
}

}  // namespace

std::string QuorvexHome() {
    if (const char* explicit_home = NonEmptyEnv("QUORVEX_HOME")) return explicit_home;
    if (const char* xdg = NonEmptyEnv("XDG_CONFIG_HOME")) return std::string(xdg) + "/quorvex";
    return UserHome() + "/.config/quorvex";
}

}  // namespace quorvex::home

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <optional>

#include "platform/serial/serial_line.h"
#include "tests/platform/serial/pty_fixture.h"

namespace quorvex::serial {
namespace {

using testing::TempHome;

TEST(DevicePathForComPort, ResolvesLinksElseFallsBackToTtyS) {
    TempHome home;
    const std::string target = home.Path() + "/device-file";
    std::filesystem::create_directory(target);  // any existing node will do for resolution
    home.LinkComPort(3, target);
    home.LinkComPort(4, home.Path() + "/gone");  // dangling: the simulator stopped

    struct Case {
        int port;
        std::string expected;
    };
    const Case cases[] = {
        {3, target},                              // link present: followed to its device
        {4, home.Path() + "/devices/com4"},       // dangling link still decides, open fails on it
        {5, "/dev/ttyS4"},                        // no link
        {1, "/dev/ttyS0"},
        {0, ""},                                  // no such port number
        {-2, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(DevicePathForComPort(c.port), c.expected) << "COM" << c.port;
}

TEST(QuorvexHome, FollowsTheEnvironmentOnEveryCall) {
    struct Case {
        std::optional<std::string> quorvex_home, xdg, home;
        std::string expected;
    };
    const Case cases[] = {
        {"/q", "/x", "/h", "/q"},
        {std::nullopt, "/x", "/h", "/x/quorvex"},
        {"", "/x", "/h", "/x/quorvex"},  // empty counts as unset
        {std::nullopt, std::nullopt, "/h", "/h/.config/quorvex"},
    };
    auto set = [](const char* name, const std::optional<std::string>& v) {
        if (v)
            setenv(name, v->c_str(), 1);
        else
            unsetenv(name);
    };
    const char* old_home = getenv("HOME");
    const std::string saved_home = old_home ? old_home : "";
    for (const Case& c : cases) {
        set("QUORVEX_HOME", c.quorvex_home);
        set("XDG_CONFIG_HOME", c.xdg);
        set("HOME", c.home);
        EXPECT_EQ(QuorvexHome(), c.expected);
    }
    setenv("HOME", saved_home.c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("QUORVEX_HOME");
}

}  // namespace
}  // namespace quorvex::serial

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "platform/home/quorvex_home.h"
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

// The folder rule itself is the home module's; here: links are looked up under whatever
// folder the environment names at the moment of the call.
TEST(DevicePathForComPort, LooksUnderTheCurrentSettingsFolder) {
    TempHome home;  // also a stand-in for $XDG_CONFIG_HOME
    std::filesystem::create_directories(home.Path() + "/quorvex/devices");
    std::filesystem::create_symlink(home.Path(), home.Path() + "/quorvex/devices/com2");

    EXPECT_EQ(DevicePathForComPort(2), "/dev/ttyS1");  // $QUORVEX_HOME has no com2
    unsetenv("QUORVEX_HOME");
    setenv("XDG_CONFIG_HOME", home.Path().c_str(), 1);
    EXPECT_EQ(home::QuorvexHome(), home.Path() + "/quorvex");
    EXPECT_EQ(DevicePathForComPort(2), home.Path());
    unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace quorvex::serial

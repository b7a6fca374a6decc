#include "viewer/resources/string_table.h"

#include <gtest/gtest.h>

#include <string>

namespace quorvex::viewer {
namespace {

// Texts that other parts of the viewer compare, show or use as a path: byte for byte.
TEST(ViewerString, KnownIdsGiveTheirExactText) {
    const struct {
        int id;
        const char* text;
    } cases[] = {
        {kStrTitle, "Quorvex"},
        {kStrRegistryPath, "software\\Brennic\\Quorvex"},
        {kStrTrayTip, "Quorvex in waiting mode"},
        {kStrDisconnected, "Disconnected; Ready..."},
        {kStrDisconnecting, "Disconnecting...."},
        {3090, "Invalid new password input! 30 chars - max."},
        {3099, "720x576 PAL 720x486 NTSC"},
        {3102, "Start save as  AVI file"},  // two spaces
        {3152, "Enable/Disable motion monitoring on cam 6"},
        {kStrImageMemoryFull, "Quorvex's image memory is full. Do you wish to save all snapshots?"},
    };
    for (const auto& c : cases) EXPECT_EQ(std::string(ViewerString(c.id)), c.text) << c.id;
}

// An id without a text loads as an empty string, never a null pointer: callers format it.
TEST(ViewerString, UnknownIdsGiveAnEmptyString) {
    for (int id : {0, -1, 30, 32, 3003, 3083, 3153, 3165, 1 << 30}) {
        const char* text = ViewerString(id);
        ASSERT_NE(text, nullptr) << id;
        EXPECT_STREQ(text, "") << id;
    }
}

}  // namespace
}  // namespace quorvex::viewer

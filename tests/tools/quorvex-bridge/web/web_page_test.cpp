// The embedded page is the file, byte for byte, and a complete document.
#include <gtest/gtest.h>

#include <string>

#include "tools/quorvex-bridge/web/web_page.h"

namespace quorvex::bridge {
namespace {

TEST(WebPageTest, IsACompleteSelfContainedDocument) {
    const std::string page(WebPage());
    EXPECT_EQ(page.rfind("<!DOCTYPE html>", 0), 0u);
    EXPECT_NE(page.find("</html>"), std::string::npos);
    // No outside fonts, scripts or styles: the site network may have no internet.
    EXPECT_EQ(page.find("http://"), std::string::npos);
    EXPECT_EQ(page.find("https://"), std::string::npos);
}

}  // namespace
}  // namespace quorvex::bridge

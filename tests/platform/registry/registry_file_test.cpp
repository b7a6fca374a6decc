// The text format of a root file: exact round trips and refusal of malformed text.
#include <gtest/gtest.h>

#include <string>

#include "platform/registry/registry_file.h"

namespace quorvex::win::registry_detail {
namespace {

using namespace std::string_literals;

// Builds a tree with every byte value, odd names, class strings and the types 0 to 4 and
// 0xffffffff. It then checks that parsing the formatted text gives back an equal tree and that
// formatting that tree again gives the same text.
TEST(RegistryFile, EveryByteAndNameRoundTrips) {
    RegKey root;
    std::string all_bytes;
    for (int i = 0; i < 256; ++i) all_bytes.push_back(static_cast<char>(i));
    root.SetValue("root value", 3, "r");
    // The names contain %, brackets, control bytes and high bytes, and the class contains quotes
    // and a backslash, so the format has to escape all of them.
    RegKey* k = root.AddSubkey("Soft ware", "", nullptr)
                    ->AddSubkey("odd%name]\x01\xe9[", "class \"quoted\" \\ \x7f", nullptr);
    k->SetValue("", 1, all_bytes);
    k->SetValue("bin", 3, all_bytes);
    k->SetValue("dw", 4, "\x01\x02\x03\x04"s);
    // A type-4 value of five bytes must round-trip just like the four-byte one.
    k->SetValue("dw5", 4, "\x01\x02\x03\x04\x05"s);
    k->SetValue("none", 0, "");
    k->SetValue("big type", 0xffffffff, "\0"s);
    // The name includes a quote, an @, a backslash, a NUL and 0xff; the s literal keeps the NUL
    // inside the string.
    k->SetValue("\"@\"\\\x00\xff"s, 2, "x");
    root.AddSubkey("empty key", "", nullptr);

    std::string text = FormatRegistryFile(root);
    RegKey back;
    std::string error;
    ASSERT_TRUE(ParseRegistryFile(text, &back, &error)) << error << "\n" << text;
    EXPECT_TRUE(back == root) << text;
    EXPECT_EQ(FormatRegistryFile(back), text);
    // Every byte of the text is either a newline or printable ASCII, so every other byte must have
    // been escaped.
    for (char c : text) {
        auto b = static_cast<unsigned char>(c);
        EXPECT_TRUE(c == '\n' || (b >= 0x20 && b < 0x7f)) << "not plain text: " << int(b);
    }
}

TEST(RegistryFile, MalformedTextIsRefusedWithTheLine) {
    struct Case {
        const char* name;
        std::string text;
        std::string error_start;
    };
    const std::string h = "QUORVEX-REGISTRY 1\n";
    const Case cases[] = {
        {"no END", h + "[a]\n", "line 3: truncated"},
        {"text after END", h + "END\nx\n", "line 3:"},
        {"value before a section", h + "\"x\"=hex:01\nEND\n", "line 2:"},
        {"section twice (any case)", h + "[a]\n[A]\nEND\n", "line 3:"},
        {"empty key name", h + "[a\\\\b]\nEND\n", "line 2:"},
        {"separator escaped into a name", h + "[a%5cb]\nEND\n", "line 2:"},
        {"bad percent escape", h + "[a%z1]\nEND\n", "line 2:"},
        {"unterminated string", h + "[a]\n\"x=hex:01\nEND\n", "line 3:"},
        {"short dword", h + "[a]\n\"x\"=dword:123\nEND\n", "line 3:"},
        {"odd hex list", h + "[a]\n\"x\"=hex:0,1\nEND\n", "line 3:"},
        {"trailing comma", h + "[a]\n\"x\"=hex:01,\nEND\n", "line 3:"},
        {"empty hex type", h + "[a]\n\"x\"=hex():01\nEND\n", "line 3:"},
        {"huge hex type", h + "[a]\n\"x\"=hex(123456789):01\nEND\n", "line 3:"},
        {"unknown type", h + "[a]\n\"x\"=str:\"a\"\nEND\n", "line 3:"},
        {"class after values", h + "[a]\n\"x\"=hex:01\nclass=\"c\"\nEND\n", "line 4:"},
        {"text after string", h + "[a]\n\"x\"=sz:\"a\" \nEND\n", "line 3:"},
        {"key name too long", h + "[" + std::string(256, 'k') + "]\nEND\n", "line 2:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RegKey root;
        // Filling root before parsing checks that a refused file also clears what was there, not
        // merely that it adds nothing.
        root.SetValue("stale", 3, "x");
        std::string error;
        EXPECT_FALSE(ParseRegistryFile(c.text, &root, &error));
        EXPECT_TRUE(error.starts_with(c.error_start)) << error;
        EXPECT_TRUE(root == RegKey()) << "a refused file yields nothing";
    }
}

TEST(RegistryFile, DepthIsBounded) {
    std::string path = "k";
    // The path ends up with exactly kMaxKeyDepth components; the second parse below adds one more
    // and must be refused.
    for (size_t i = 1; i < kMaxKeyDepth; ++i) path += "\\k";
    RegKey root;
    std::string error;
    EXPECT_TRUE(ParseRegistryFile("QUORVEX-REGISTRY 1\n[" + path + "]\nEND\n", &root, &error)) << error;
    EXPECT_FALSE(ParseRegistryFile("QUORVEX-REGISTRY 1\n[" + path + "\\k]\nEND\n", &root, &error));
}

}  // namespace
}  // namespace quorvex::win::registry_detail

/*
 * Tests GUID construction, parsing, formatting and comparison. MakeGuid builds constants at
 * compile time. The parse tests check that only the exact braced 38-character form is accepted, in
 * any letter case, by both the narrow and wide entry points, and that rejected text zeroes the
 * output. Formatting gives upper-case hex in braces, and parsing that text yields the same GUID.
 */
#include "platform/com/guid.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "platform/com/bstr.h"
#include "platform/com/interfaces.h"

namespace win = quorvex::win;
using win::GUID;

namespace {

// Each test starts its outputs from this value, so a zeroed or unchanged result is visible.
constexpr GUID kControl = win::MakeGuid("{E6F9D616-22BC-4864-B3FD-7FB1227C3737}");

TEST(Guid, ConstantsHaveTheWindowsFieldsAndValues) {
    // Data1 takes the first eight hex digits as one number, and Data4 takes the last sixteen as
    // bytes in text order.
    static_assert(kControl.Data1 == 0xE6F9D616u && kControl.Data2 == 0x22BC &&
                  kControl.Data3 == 0x4864);
    static_assert(kControl.Data4[0] == 0xB3 && kControl.Data4[1] == 0xFD &&
                  kControl.Data4[7] == 0x37);
    // The field offsets match the platform's binary layout, so the structure can be exchanged with
    // other binaries.
    static_assert(offsetof(GUID, Data2) == 4 && offsetof(GUID, Data3) == 6 &&
                  offsetof(GUID, Data4) == 8);
    // The well-known interface identifiers must be the real ones: other binaries compare them.
    EXPECT_EQ(win::GuidToString(win::IID_IUnknown), "{00000000-0000-0000-C000-000000000046}");
    EXPECT_EQ(win::GuidToString(win::IID_IDispatch), "{00020400-0000-0000-C000-000000000046}");
    EXPECT_EQ(win::GuidToString(win::IID_IClassFactory), "{00000001-0000-0000-C000-000000000046}");
    EXPECT_EQ(win::GuidToString(win::IID_IConnectionPointContainer),
              "{B196B284-BAB4-101A-B69C-00AA00341D07}");
    EXPECT_EQ(win::GuidToString(win::IID_IConnectionPoint),
              "{B196B286-BAB4-101A-B69C-00AA00341D07}");
}

struct ParseCase {
    const char* text;
    bool valid;
};

TEST(Guid, ParsesOnlyTheStrictBracedForm) {
    const ParseCase cases[] = {
        {"{E6F9D616-22BC-4864-B3FD-7FB1227C3737}", true},
        {"{e6f9d616-22bc-4864-b3fd-7fb1227c3737}", true},
        {"{e6F9d616-22Bc-4864-B3fd-7FB1227c3737}", true},
        {"E6F9D616-22BC-4864-B3FD-7FB1227C3737", false},      // no braces
        {"{E6F9D616-22BC-4864-B3FD-7FB1227C3737", false},     // no closing brace
        {"(E6F9D616-22BC-4864-B3FD-7FB1227C3737)", false},
        {"{E6F9D616-22BC-4864-B3FD-7FB1227C373}", false},     // one digit short
        {"{E6F9D616-22BC-4864-B3FD-7FB1227C37371}", false},   // one digit long
        {"{E6F9D616-22BC-4864-B3FD-7FB1227C3737}x", false},   // trailing text
        {"{E6F9D61G-22BC-4864-B3FD-7FB1227C3737}", false},    // bad hex
        {"{E6F9D616-22BC-4864-B3FD-7FB1227C373 }", false},
        {"{E6F9D616-22BC-4864-B3FD+7FB1227C3737}", false},    // wrong separator
        {"{E6F9D61622BC-4864-B3FD-7FB1227C37-37}", false},    // hyphen moved
        {"{-E6F9D616-22BC-4864-B3FD-7FB1227C373}", false},
        {"", false},
        {"{}", false},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.text);
        GUID clsid = kControl;
        GUID iid = kControl;
        // On rejection the CLSID form returns CO_E_CLASSSTRING and the IID form returns
        // E_INVALIDARG, but both zero their output.
        const win::HRESULT hr_clsid = win::CLSIDFromString(c.text, &clsid);
        const win::HRESULT hr_iid = win::IIDFromString(c.text, &iid);
        // The wide entry points must agree with the narrow ones.
        const std::u16string wide = win::Utf16FromUtf8(c.text);
        GUID wide_clsid = kControl;
        EXPECT_EQ(win::CLSIDFromString(wide.c_str(), &wide_clsid), hr_clsid);
        EXPECT_EQ(wide_clsid, clsid);
        if (c.valid) {
            EXPECT_EQ(hr_clsid, win::S_OK);
            EXPECT_EQ(hr_iid, win::S_OK);
            EXPECT_EQ(clsid, kControl);
            EXPECT_EQ(iid, kControl);
        } else {
            EXPECT_EQ(hr_clsid, win::CO_E_CLASSSTRING);
            EXPECT_EQ(hr_iid, win::E_INVALIDARG);
            EXPECT_EQ(clsid, win::GUID_NULL) << "output must be zeroed";
            EXPECT_EQ(iid, win::GUID_NULL);
        }
    }
}

TEST(Guid, EverySingleCharacterChangeIsJudgedByItsPosition) {
    const std::string valid = "{E6F9D616-22BC-4864-B3FD-7FB1227C3737}";
    const std::string alphabet = std::string("0123456789abcdefABCDEFgG{}-x ") + '\0';
    for (std::size_t pos = 0; pos < valid.size(); ++pos) {
        // In the 38-character form only positions 0 and 37 (the braces) and 9, 14, 19 and 24 (the
        // hyphens) are not hex digits; for example, "{E6F9D616-" puts the first hyphen at position
        // 9.
        const bool hex_place = pos != 0 && pos != 37 && pos != 9 && pos != 14 && pos != 19 && pos != 24;
        for (char c : alphabet) {
            std::string text = valid;
            text[pos] = c;
            // A hex place accepts any hex digit of either case, and every other place accepts only
            // its original character, so an embedded '\0' is rejected wherever it lands.
            const bool expect_valid = hex_place ? std::isxdigit(static_cast<unsigned char>(c)) != 0 : c == valid[pos];
            GUID g{};
            // Parse a terminated copy so an embedded zero shortens the text.
            EXPECT_EQ(win::CLSIDFromString(text.c_str(), &g) == win::S_OK, expect_valid) << text;
            if (expect_valid) {
                // Formatting is upper case, so a valid variant must format as the upper-cased text
                // it was parsed from.
                EXPECT_EQ(win::GuidToString(g), [&] {
                    std::string upper = text;
                    for (char& u : upper) u = static_cast<char>(std::toupper(static_cast<unsigned char>(u)));
                    return upper;
                }());
            }
        }
    }
}

TEST(Guid, NullArguments) {
    GUID g = kControl;
    // A null string is accepted and yields GUID_NULL, while a null output pointer is rejected.
    EXPECT_EQ(win::CLSIDFromString(static_cast<const char*>(nullptr), &g), win::S_OK);
    EXPECT_EQ(g, win::GUID_NULL);
    EXPECT_EQ(win::IIDFromString("{E6F9D616-22BC-4864-B3FD-7FB1227C3737}", nullptr), win::E_INVALIDARG);
}

TEST(Guid, FormatsUpperCaseWithBracesAndRoundTrips) {
    const GUID g = win::MakeGuid("{0a2200e1-f62c-45dc-85cc-755c90bec534}");
    EXPECT_EQ(win::GuidToString(g), "{0A2200E1-F62C-45DC-85CC-755C90BEC534}");

    win::OLECHAR buf[39];
    // 38 characters plus the terminator need 39 OLECHARs, and the return value counts the
    // terminator.
    EXPECT_EQ(win::StringFromGUID2(g, buf, 39), 39);
    EXPECT_EQ(std::u16string(buf), u"{0A2200E1-F62C-45DC-85CC-755C90BEC534}");
    GUID back{};
    EXPECT_EQ(win::IIDFromString(buf, &back), win::S_OK);
    EXPECT_EQ(back, g);

    win::OLECHAR small[38];
    small[0] = u'x';
    // A buffer one short of 39 returns 0 without being written.
    EXPECT_EQ(win::StringFromGUID2(g, small, 38), 0);
    EXPECT_EQ(small[0], u'x') << "a too small buffer must stay untouched";
}

TEST(Guid, EqualityLooksAtEveryByte) {
    GUID a = kControl;
    GUID b = kControl;
    EXPECT_TRUE(win::IsEqualGUID(a, b));
    // Flipping the lowest bit of the last Data4 byte, or one bit of Data3, must make the two GUIDs
    // differ.
    b.Data4[7] ^= 1;
    EXPECT_FALSE(win::IsEqualGUID(a, b));
    b = a;
    b.Data3 ^= 0x100;
    EXPECT_FALSE(a == b);
}

}  // namespace

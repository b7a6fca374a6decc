/*
 * Checks the BSTR helpers and the VARIANT subset. For strings it covers the byte-length prefix
 * stored before the pointer, how null and empty inputs behave, and UTF-8/UTF-16 conversion in both
 * directions with replacement characters for malformed input. A seeded random pass checks that any
 * converted output is stable on a second round trip. For VARIANTs it covers integer coercion with
 * range checks, parsing of text, and the ownership of strings by VariantChangeType, VariantCopy
 * and VariantClear. The Coerced helper always starts from a freshly initialised destination, so a
 * failed coercion can be seen as VT_EMPTY.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "platform/com/bstr.h"
#include "platform/com/variant.h"

namespace win = quorvex::win;

namespace {

// Four UTF-16 units with a zero at index 1. The prefix holds 4 * 2 = 8 bytes, and every length
// comes from that count, not from scanning for a zero, so "a\0bc" converts back as 4 bytes.
TEST(Bstr, LengthPrefixSitsBeforeThePointerAndZerosAreKept) {
    const char16_t text[] = {u'a', 0, u'b', u'c'};
    win::UniqueBstr s(win::SysAllocStringLen(text, 4));
    ASSERT_NE(s, nullptr);
    uint32_t prefix = 0;
    // Reads the four bytes directly in front of the returned pointer, where the length prefix
    // sits.
    std::memcpy(&prefix, reinterpret_cast<const char*>(s.get()) - 4, 4);
    EXPECT_EQ(prefix, 8u) << "byte length, as Windows stores it";
    EXPECT_EQ(win::SysStringLen(s.get()), 4u);
    EXPECT_EQ(win::SysStringByteLen(s.get()), 8u);
    EXPECT_EQ(s.get()[1], 0);
    EXPECT_EQ(s.get()[3], u'c');
    EXPECT_EQ(s.get()[4], 0) << "terminator after the counted characters";
    EXPECT_EQ(win::Utf8FromBstr(s.get()), std::string("a\0bc", 4));
}

// A null BSTR reads as length 0 and as empty text, and freeing it must not fail. An empty string,
// in contrast, is a real allocation.
TEST(Bstr, NullAndEmpty) {
    EXPECT_EQ(win::SysAllocString(nullptr), nullptr);
    EXPECT_EQ(win::SysStringLen(nullptr), 0u);
    EXPECT_EQ(win::Utf8FromBstr(nullptr), "");
    win::SysFreeString(nullptr);

    win::UniqueBstr empty(win::SysAllocString(u""));
    ASSERT_NE(empty, nullptr) << "an empty string is not null";
    EXPECT_EQ(win::SysStringLen(empty.get()), 0u);
    win::UniqueBstr from_utf8(win::BstrFromUtf8(""));
    ASSERT_NE(from_utf8, nullptr);
    EXPECT_EQ(win::SysStringLen(from_utf8.get()), 0u);

    // A null source with length 3 still allocates 3 units and reports length 3. Only the first
    // unit is checked for zero.
    win::UniqueBstr zeroed(win::SysAllocStringLen(nullptr, 3));
    ASSERT_NE(zeroed, nullptr);
    EXPECT_EQ(zeroed.get()[0], 0);
    EXPECT_EQ(win::SysStringLen(zeroed.get()), 3u);

    win::UniqueBstr copied(win::SysAllocString(u"COM1"));
    EXPECT_EQ(win::SysStringLen(copied.get()), 4u);
}

TEST(Bstr, Utf8ConversionBothWays) {
    // "Disconnect " is 11 units. The 2-byte é and the 3-byte € become one unit each, and the
    // 4-byte camera becomes two, giving 15.
    const std::string text = "Disconnect \xC3\xA9\xE2\x82\xAC\xF0\x9F\x93\xB7";  // é € camera
    win::UniqueBstr s(win::BstrFromUtf8(text));
    // é and € are one unit each, the camera a surrogate pair.
    EXPECT_EQ(win::SysStringLen(s.get()), 11u + 1 + 1 + 2);
    // Index 11 is the first unit after "Disconnect ", so it holds é as U+00E9, followed by € as
    // U+20AC.
    EXPECT_EQ(s.get()[11], 0xE9);
    EXPECT_EQ(s.get()[12], 0x20AC);
    EXPECT_EQ(win::Utf8FromBstr(s.get()), text);
}

// Each malformed UTF-8 input becomes exactly one U+FFFD, while valid text around it, such as the
// leading "a", is kept.
TEST(Bstr, MalformedInputBecomesReplacementCharacters) {
    struct Case {
        std::string utf8;
        std::u16string utf16;
    };
    const Case cases[] = {
        {"\xFF", u"\uFFFD"},
        {"a\xC3", u"a\uFFFD"},                 // truncated sequence
        {"\xC0\xAF", u"\uFFFD"},               // overlong form of "/"
        {"\xED\xA0\x80", u"\uFFFD"},           // encoded surrogate
        {"\xF4\x90\x80\x80", u"\uFFFD"},       // above U+10FFFF
    };
    for (const Case& c : cases) {
        EXPECT_EQ(win::Utf16FromUtf8(c.utf8), c.utf16);
    }
    // In the UTF-16 direction a lone high surrogate, or a low surrogate with no high one before
    // it, is written as U+FFFD. It encodes to the three bytes EF BF BD, and the following "x" is
    // kept.
    EXPECT_EQ(win::Utf8FromUtf16(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
    EXPECT_EQ(win::Utf8FromUtf16(u"\xDC00x"), "\xEF\xBF\xBDx");
}

// The fixed seed keeps the 2000 inputs the same on every run; each is 0 to 11 random bytes. The
// first conversion may replace bytes, but converting its result again must change nothing.
TEST(Bstr, RandomBytesConvertSafelyAndValidTextRoundTrips) {
    std::mt19937 rng(1234);
    for (int round = 0; round < 2000; ++round) {
        std::string bytes(rng() % 12, '\0');
        for (char& c : bytes) c = static_cast<char>(rng());
        const std::string once = win::Utf8FromUtf16(win::Utf16FromUtf8(bytes));
        // Whatever came in, the output is valid UTF-8 and therefore stable.
        EXPECT_EQ(win::Utf8FromUtf16(win::Utf16FromUtf8(once)), once);
    }
}

// out is set to VT_EMPTY before the call, so a failed coercion can be checked as leaving it empty.
// The flags argument is 0.
win::VARIANT Coerced(const win::VARIANT& src, win::VARTYPE vt, win::HRESULT* hr) {
    win::VARIANT out;
    win::VariantInit(&out);
    *hr = win::VariantChangeType(&out, &src, 0, vt);
    return out;
}

// Covers the range limits. 40000 does not fit I2, -1 does not fit UI4, 256 does not fit UI1, and
// 2^40 does not fit I4. Boundary -32768 fits I2 and UI1 200 widens. True becomes -1, EMPTY becomes
// 0, and NULL is a type mismatch.
TEST(Variant, IntegerCoercionWithRangeChecks) {
    struct Case {
        win::VARIANT src;
        win::VARTYPE vt;
        win::HRESULT hr;
        int64_t value;
    };
    win::VARIANT big;
    win::VariantInit(&big);
    big.vt = win::VT_I8;
    big.llVal = int64_t{1} << 40;
    win::VARIANT ui1;
    win::VariantInit(&ui1);
    ui1.vt = win::VT_UI1;
    ui1.bVal = 200;
    win::VARIANT empty;
    win::VariantInit(&empty);
    win::VARIANT null_value;
    win::VariantInit(&null_value);
    null_value.vt = win::VT_NULL;
    const Case cases[] = {
        {win::MakeVariantI2(-5), win::VT_I4, win::S_OK, -5},
        {win::MakeVariantI4(40000), win::VT_I2, win::DISP_E_OVERFLOW, 0},
        {win::MakeVariantI4(-1), win::VT_UI4, win::DISP_E_OVERFLOW, 0},
        {win::MakeVariantI4(-32768), win::VT_I2, win::S_OK, -32768},
        {ui1, win::VT_I2, win::S_OK, 200},
        {win::MakeVariantI4(256), win::VT_UI1, win::DISP_E_OVERFLOW, 0},
        {big, win::VT_I4, win::DISP_E_OVERFLOW, 0},
        {big, win::VT_I8, win::S_OK, int64_t{1} << 40},
        {win::MakeVariantBool(true), win::VT_I4, win::S_OK, -1},
        {win::MakeVariantIntPtr(-7), win::VT_I4, win::S_OK, -7},
        {empty, win::VT_I4, win::S_OK, 0},
        {null_value, win::VT_I4, win::DISP_E_TYPEMISMATCH, 0},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        win::HRESULT hr;
        win::VARIANT out = Coerced(c.src, c.vt, &hr);
        EXPECT_EQ(hr, c.hr);
        if (c.hr == win::S_OK) {
            EXPECT_EQ(out.vt, c.vt);
            // Reads the field that matches the target type. VT_I8 is the only other successful
            // target here, so it falls to llVal.
            const int64_t got = c.vt == win::VT_I2 ? out.iVal : c.vt == win::VT_I4 ? out.lVal : out.llVal;
            EXPECT_EQ(got, c.value);
        } else {
            EXPECT_EQ(out.vt, win::VT_EMPTY) << "a failed coercion leaves dest as it was";
        }
    }
}

// Parsing allows surrounding spaces and a leading "+". Empty text, trailing characters and
// non-numbers are type mismatches, 11 digits overflow I4, and "True" becomes -1.
TEST(Variant, TextCoercion) {
    struct Case {
        const char* text;
        win::HRESULT hr;
        int32_t value;
    };
    const Case cases[] = {
        {"42", win::S_OK, 42},  {" -17 ", win::S_OK, -17}, {"+3", win::S_OK, 3},
        {"", win::DISP_E_TYPEMISMATCH, 0}, {"12x", win::DISP_E_TYPEMISMATCH, 0},
        {"COM1", win::DISP_E_TYPEMISMATCH, 0}, {"99999999999", win::DISP_E_OVERFLOW, 0},
        {"True", win::S_OK, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        win::VARIANT src = win::MakeVariantBstr(c.text);
        win::HRESULT hr;
        win::VARIANT out = Coerced(src, win::VT_I4, &hr);
        EXPECT_EQ(hr, c.hr);
        if (hr == win::S_OK) {
            EXPECT_EQ(out.lVal, c.value);
        }
        // The source owns the BSTR made by MakeVariantBstr and is cleared on every pass. out holds
        // only an I4 and needs no clearing.
        win::VariantClear(&src);
    }
    win::HRESULT hr;
    // The other direction: -300 held as I2 becomes the text "-300", and the result owns a new BSTR
    // that is cleared afterwards.
    win::VARIANT text = Coerced(win::MakeVariantI2(-300), win::VT_BSTR, &hr);
    ASSERT_EQ(hr, win::S_OK);
    EXPECT_EQ(win::Utf8FromBstr(text.bstrVal), "-300");
    win::VariantClear(&text);
}

TEST(Variant, InPlaceChangeCopyAndClearOwnTheirStrings) {
    win::VARIANT v = win::MakeVariantBstr("123");
    ASSERT_EQ(win::VariantChangeType(&v, &v, 0, win::VT_I2), win::S_OK);  // frees the text
    EXPECT_EQ(v.vt, win::VT_I2);
    EXPECT_EQ(v.iVal, 123);

    win::VARIANT a = win::MakeVariantBstr("Status");
    win::VARIANT b = win::MakeVariantBstr("old");
    ASSERT_EQ(win::VariantCopy(&b, &a), win::S_OK);  // frees "old", duplicates "Status"
    // The copy must hold its own allocation, so b stays readable after a is cleared.
    EXPECT_NE(a.bstrVal, b.bstrVal);
    EXPECT_EQ(win::VariantClear(&a), win::S_OK);
    EXPECT_EQ(win::Utf8FromBstr(b.bstrVal), "Status");
    EXPECT_EQ(win::VariantClear(&b), win::S_OK);
    EXPECT_EQ(b.vt, win::VT_EMPTY);

    win::VARIANT odd;
    win::VariantInit(&odd);
    odd.vt = 0x4003;  // by-reference I4 is outside the subset
    // Both VariantClear and VariantChangeType reject a type outside the subset with
    // DISP_E_BADVARTYPE rather than treating it as empty.
    EXPECT_EQ(win::VariantClear(&odd), win::DISP_E_BADVARTYPE);
    win::VARIANT dest;
    win::VariantInit(&dest);
    EXPECT_EQ(win::VariantChangeType(&dest, &odd, 0, win::VT_I4), win::DISP_E_BADVARTYPE);
}

TEST(Variant, PointerSizedIntegersKeepTheWholeAddress) {
    // VT_INT_PTR names VT_I8 when pointers are 8 bytes and VT_I4 otherwise, checked when
    // compiling.
    static_assert(sizeof(void*) == 8 ? win::VT_INT_PTR == win::VT_I8 : win::VT_INT_PTR == win::VT_I4);
    int cell = 0;
    const auto address = reinterpret_cast<win::INT_PTR>(&cell);
    win::VARIANT v = win::MakeVariantIntPtr(address);
    EXPECT_EQ(v.vt, win::VT_INT_PTR);
    // The full-width comparison through llVal is made only where pointers are 8 bytes.
    if constexpr (sizeof(void*) == 8) {
        EXPECT_EQ(v.llVal, address);
    }
}

}  // namespace

#pragma once
// Globally unique identifiers with the Windows layout, their registry text form
// "{xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx}" and compile-time constants.
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/com/com_types.h"

namespace quorvex::win {

struct GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];

    friend constexpr bool operator==(const GUID&, const GUID&) = default;
};
static_assert(sizeof(GUID) == 16, "GUID must keep the Windows layout");

using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;
using LPCLSID = CLSID*;
using LPIID = IID*;

constexpr GUID GUID_NULL{};
constexpr IID IID_NULL{};
constexpr CLSID CLSID_NULL{};

constexpr bool IsEqualGUID(REFGUID a, REFGUID b) { return a == b; }
constexpr bool IsEqualIID(REFIID a, REFIID b) { return a == b; }
constexpr bool IsEqualCLSID(REFCLSID a, REFCLSID b) { return a == b; }

// Length of the text form with braces, without a terminator.
constexpr std::size_t kGuidTextLength = 38;

namespace detail {

template <class Char>
constexpr int HexDigit(Char c) {
    if (c >= Char('0') && c <= Char('9')) return int(c - Char('0'));
    if (c >= Char('a') && c <= Char('f')) return int(c - Char('a')) + 10;
    if (c >= Char('A') && c <= Char('F')) return int(c - Char('A')) + 10;
    return -1;
}

// Strict parse of exactly 38 characters: braces, hyphens at their places, hex of either case.
template <class Char>
constexpr bool ParseGuidText(std::basic_string_view<Char> text, GUID* out) {
    if (text.size() != kGuidTextLength || text.front() != Char('{') || text.back() != Char('}')) {
        return false;
    }
    // Offsets of the 32 hex digits inside the braces, in order.
    constexpr std::size_t kHyphens[] = {9, 14, 19, 24};
    for (std::size_t h : kHyphens) {
        if (text[h] != Char('-')) return false;
    }
    BYTE digits[32] = {};
    std::size_t n = 0;
    for (std::size_t i = 1; i + 1 < text.size(); ++i) {
        if (i == 9 || i == 14 || i == 19 || i == 24) continue;
        int d = HexDigit(text[i]);
        if (d < 0) return false;
        digits[n++] = static_cast<BYTE>(d);
    }
    auto field = [&](std::size_t first, std::size_t count) {
        uint32_t v = 0;
        for (std::size_t i = 0; i < count; ++i) v = (v << 4) | digits[first + i];
        return v;
    };
    GUID g{};
    g.Data1 = field(0, 8);
    g.Data2 = static_cast<WORD>(field(8, 4));
    g.Data3 = static_cast<WORD>(field(12, 4));
    for (std::size_t i = 0; i < 8; ++i) g.Data4[i] = static_cast<BYTE>(field(16 + 2 * i, 2));
    *out = g;
    return true;
}

}  // namespace detail

// Compile-time GUID constant: constexpr CLSID CLSID_X = MakeGuid("{...}");
// A malformed text is a compile error.
consteval GUID MakeGuid(std::string_view text) {
    GUID g{};
    if (!detail::ParseGuidText(text, &g)) throw "malformed GUID text";
    return g;
}

// Braced text form to a GUID. Null text gives GUID_NULL and S_OK (as on Windows). Any other
// text must be the strict braced form; otherwise CO_E_CLASSSTRING (CLSIDFromString) or
// E_INVALIDARG (IIDFromString), with *out set to zero. A null *out gives E_INVALIDARG.
HRESULT CLSIDFromString(LPCOLESTR text, LPCLSID out);
HRESULT CLSIDFromString(const char* text, LPCLSID out);
HRESULT IIDFromString(LPCOLESTR text, LPIID out);
HRESULT IIDFromString(const char* text, LPIID out);

// Writes the upper-case braced form with a terminator; returns the characters written
// including the terminator (39), or 0 when max_chars is too small.
int StringFromGUID2(REFGUID guid, LPOLESTR out, int max_chars);
// The same text as a narrow string.
std::string GuidToString(REFGUID guid);

}  // namespace quorvex::win

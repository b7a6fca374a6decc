/*
 * Converts GUIDs between their binary form and the braced text, for both narrow and wide
 * characters. The parsing functions share ParseInto, which zeroes the output first and then runs
 * the strict header parser over a length-bounded view. The formatting functions share
 * GuidToString's upper-case layout.
 */
#include "platform/com/guid.h"

#include <cstdio>
#include <string_view>

namespace quorvex::win {
namespace {

template <class Char>
std::basic_string_view<Char> BoundedView(const Char* text) {
    // Never read past what a valid text needs: one character more shows it is too long.
    std::size_t n = 0;
    while (n <= kGuidTextLength && text[n] != Char(0)) ++n;
    return {text, n};
}

template <class Char>
HRESULT ParseInto(const Char* text, GUID* out, HRESULT bad_text) {
    if (out == nullptr) return E_INVALIDARG;
    *out = GUID_NULL;
    if (text == nullptr) return S_OK;
    GUID g{};
    // A text of 39 or more characters, or of fewer than 38, fails the size check in ParseGuidText,
    // and *out keeps the zero written above.
    if (!detail::ParseGuidText(BoundedView(text), &g)) return bad_text;
    *out = g;
    return S_OK;
}

}  // namespace

HRESULT CLSIDFromString(LPCOLESTR text, LPCLSID out) { return ParseInto(text, out, CO_E_CLASSSTRING); }
HRESULT CLSIDFromString(const char* text, LPCLSID out) { return ParseInto(text, out, CO_E_CLASSSTRING); }
HRESULT IIDFromString(LPCOLESTR text, LPIID out) { return ParseInto(text, out, E_INVALIDARG); }
HRESULT IIDFromString(const char* text, LPIID out) { return ParseInto(text, out, E_INVALIDARG); }

std::string GuidToString(REFGUID g) {
    // Holds the 38 characters plus the terminator that snprintf writes.
    char buf[kGuidTextLength + 1];
    std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}",
                  static_cast<unsigned>(g.Data1), unsigned{g.Data2}, unsigned{g.Data3},
                  unsigned{g.Data4[0]}, unsigned{g.Data4[1]}, unsigned{g.Data4[2]},
                  unsigned{g.Data4[3]}, unsigned{g.Data4[4]}, unsigned{g.Data4[5]},
                  unsigned{g.Data4[6]}, unsigned{g.Data4[7]});
    return std::string(buf, kGuidTextLength);
}

int StringFromGUID2(REFGUID guid, LPOLESTR out, int max_chars) {
    constexpr int kNeeded = static_cast<int>(kGuidTextLength) + 1;
    // The call needs 39 slots; a buffer of 38 gets nothing written and 0 back.
    if (out == nullptr || max_chars < kNeeded) return 0;
    const std::string text = GuidToString(guid);
    // Each character is ASCII hex, a brace or a hyphen, so widening byte by byte gives the same
    // text.
    for (std::size_t i = 0; i < text.size(); ++i) out[i] = static_cast<OLECHAR>(text[i]);
    out[text.size()] = 0;
    return kNeeded;
}

}  // namespace quorvex::win

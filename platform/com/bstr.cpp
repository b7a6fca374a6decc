/*
 * Implements BSTR strings on malloc. Each block holds a 32-bit byte count, then the UTF-16
 * characters, then a zero character, and callers get a pointer to the characters. PrefixOf steps
 * back from that pointer to reach the count and the block start. Lengths come from the count
 * rather than a scan, so embedded zeros survive. The conversions handle one code point at a time:
 * DecodeUtf8, or surrogate pairing, yields a char32_t that AppendUtf16 or AppendUtf8 then encodes.
 */
#include "platform/com/bstr.h"

#include <cstdlib>
#include <cstring>
#include <limits>

namespace quorvex::win {
namespace {

constexpr std::size_t kPrefix = sizeof(DWORD);
constexpr char32_t kReplacement = 0xFFFD;

// Valid only for pointers from SysAllocStringLen; the count is at the start of the malloc block,
// kPrefix bytes before the first character.
DWORD* PrefixOf(BSTR text) {
    return reinterpret_cast<DWORD*>(reinterpret_cast<char*>(text) - kPrefix);
}

void AppendUtf16(std::u16string& out, char32_t c) {
    // For example, U+1F600 minus 0x10000 is 0xF600, which gives the high unit 0xD800 + 0x3D =
    // 0xD83D and the low unit 0xDC00 + 0x200 = 0xDE00.
    if (c >= 0x10000) {
        c -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
    } else {
        out.push_back(static_cast<char16_t>(c));
    }
}

void AppendUtf8(std::string& out, char32_t c) {
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        // For example, U+00E9 becomes 0xC0|3 = 0xC3, then 0x80|0x29 = 0xA9.
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
}

// Decodes one UTF-8 sequence at text[i]; advances i past it (one byte for a malformed one).
char32_t DecodeUtf8(std::string_view text, std::size_t& i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) {
        ++i;
        return lead;
    }
    std::size_t count;
    char32_t c;
    char32_t min;
    // min rejects overlong forms: 0xC0 0x80 decodes to 0, which is below 0x80, so it gives U+FFFD.
    if ((lead & 0xE0) == 0xC0) {
        count = 1, c = lead & 0x1F, min = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        count = 2, c = lead & 0x0F, min = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        count = 3, c = lead & 0x07, min = 0x10000;
    } else {
        ++i;
        return kReplacement;
    }
    for (std::size_t k = 1; k <= count; ++k) {
        // A truncated or broken sequence consumes only the lead byte, so the next byte is decoded
        // on its own.
        if (i + k >= text.size() || (byte(i + k) & 0xC0) != 0x80) {
            ++i;
            return kReplacement;
        }
        c = (c << 6) | (byte(i + k) & 0x3F);
    }
    i += count + 1;
    // i has already passed the whole sequence, so an overlong, out-of-range or surrogate value
    // yields one U+FFFD for all its bytes.
    if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return kReplacement;
    return c;
}

}  // namespace

BSTR SysAllocStringLen(const OLECHAR* text, UINT len) {
    // The byte length must fit the 32-bit prefix.
    if (len > (std::numeric_limits<DWORD>::max() - kPrefix - sizeof(OLECHAR)) / sizeof(OLECHAR)) {
        // With 4-byte prefix and 2-byte characters the limit is (2^32 - 1 - 6) / 2 = 2147483644
        // characters.
        return nullptr;
    }
    const std::size_t bytes = std::size_t{len} * sizeof(OLECHAR);
    // One block holds the prefix, the characters and the terminator, so SysFreeString must free
    // the block start that PrefixOf recovers.
    auto* block = static_cast<char*>(std::malloc(kPrefix + bytes + sizeof(OLECHAR)));
    if (block == nullptr) return nullptr;
    // The prefix counts bytes, not characters: len 3 stores 6.
    const DWORD byte_len = static_cast<DWORD>(bytes);
    std::memcpy(block, &byte_len, kPrefix);
    auto* chars = reinterpret_cast<OLECHAR*>(block + kPrefix);
    if (text != nullptr) {
        std::memcpy(chars, text, bytes);
    } else {
        std::memset(chars, 0, bytes);
    }
    // Written even when len is 0, so every result is zero-terminated.
    chars[len] = 0;
    return chars;
}

BSTR SysAllocString(LPCOLESTR text) {
    if (text == nullptr) return nullptr;
    // Stops at the first zero, so embedded zeros can only enter through SysAllocStringLen.
    UINT len = 0;
    while (text[len] != 0) ++len;
    return SysAllocStringLen(text, len);
}

void SysFreeString(BSTR text) {
    if (text != nullptr) std::free(PrefixOf(text));
}

UINT SysStringByteLen(BSTR text) {
    if (text == nullptr) return 0;
    DWORD len;
    std::memcpy(&len, PrefixOf(text), kPrefix);
    return len;
}

UINT SysStringLen(BSTR text) { return SysStringByteLen(text) / sizeof(OLECHAR); }

std::u16string Utf16FromUtf8(std::string_view text) {
    std::u16string out;
    // The output never has more units than the input has bytes, because each 1–4 byte sequence or
    // rejected byte yields one or two units.
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) AppendUtf16(out, DecodeUtf8(text, i));
    return out;
}

std::string Utf8FromUtf16(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t c = text[i];
        // For example, 0xD83D followed by 0xDE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600,
        // and the low unit is then skipped.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (char32_t{text[i + 1]} - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = kReplacement;
        }
        AppendUtf8(out, c);
    }
    return out;
}

BSTR BstrFromUtf8(std::string_view text) {
    const std::u16string wide = Utf16FromUtf8(text);
    if (wide.size() > std::numeric_limits<UINT>::max()) return nullptr;
    return SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
}

std::string Utf8FromBstr(BSTR text) {
    // A null BSTR reads as empty with length 0; otherwise the prefix sets the length, so embedded
    // zeros are kept.
    return Utf8FromUtf16(std::u16string_view(text == nullptr ? u"" : text, SysStringLen(text)));
}

}  // namespace quorvex::win

#pragma once
// BSTR strings: UTF-16 characters preceded by their byte length (a 32-bit count stored just
// before the pointer, as on Windows) and followed by a zero character. Embedded zeros are
// allowed; the length prefix, not the terminator, gives the length. A null BSTR is the empty
// string for every function here.
#include <memory>
#include <string>
#include <string_view>

#include "platform/com/com_types.h"

namespace quorvex::win {

// Copies a zero-terminated string; null in gives null out.
BSTR SysAllocString(LPCOLESTR text);
// Allocates len characters (copied from text when it is not null, zeroed otherwise) plus a
// terminator. Null only when memory runs out.
BSTR SysAllocStringLen(const OLECHAR* text, UINT len);
void SysFreeString(BSTR text);
// Characters, from the length prefix (0 for null).
UINT SysStringLen(BSTR text);
UINT SysStringByteLen(BSTR text);

// UTF-8 <-> BSTR. Malformed input (invalid UTF-8, unpaired surrogates) becomes U+FFFD.
// Embedded zeros are kept both ways.
BSTR BstrFromUtf8(std::string_view text);
std::string Utf8FromBstr(BSTR text);
std::u16string Utf16FromUtf8(std::string_view text);
std::string Utf8FromUtf16(std::u16string_view text);

// Owns a BSTR.
struct BstrDeleter {
    void operator()(OLECHAR* text) const { SysFreeString(text); }
};
using UniqueBstr = std::unique_ptr<OLECHAR, BstrDeleter>;

}  // namespace quorvex::win

// Texts that reach the component layer from outside: class identifiers read from the
// registry, UTF-8 and UTF-16 strings, variant coercion of caller-supplied text.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/com/com.h"

using namespace quorvex::win;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);

    std::string narrow(bytes);
    CLSID clsid{};
    // Only bytes that parse as a class identifier get a round trip: formatted into a 39-unit
    // buffer and parsed again, they must give back the same identifier, or the process traps.
    if (SUCCEEDED(CLSIDFromString(narrow.c_str(), &clsid))) {
        OLECHAR text[39];
        if (StringFromGUID2(clsid, text, 39) == 39) {
            CLSID again{};
            if (FAILED(CLSIDFromString(text, &again)) || !(again == clsid)) __builtin_trap();
        }
    }

    std::u16string wide = Utf16FromUtf8(bytes);
    std::string back = Utf8FromUtf16(wide);
    (void)back;

    // Half the size rounded down, so an odd last byte is dropped; the raw bytes become UTF-16
    // units, which lets unpaired surrogates reach the converter.
    std::u16string raw(size / 2, u'\0');
    if (!raw.empty()) std::memcpy(raw.data(), data, raw.size() * 2);
    (void)Utf8FromUtf16(raw);

    VARIANT text = MakeVariantBstr(bytes);
    static const VARTYPE kTargets[] = {VT_I2, VT_I4, VT_I8, VT_UI1, VT_BOOL, VT_BSTR};
    for (VARTYPE vt : kTargets) {
        VARIANT out;
        VariantInit(&out);
        // The result of each coercion is ignored and the output cleared either way; only crashes
        // count here.
        VariantChangeType(&out, &text, 0, vt);
        VariantClear(&out);
    }
    VariantClear(&text);
    return 0;
}

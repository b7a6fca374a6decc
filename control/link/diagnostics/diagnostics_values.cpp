/*
 * Helpers for the diagnostics cores: fixed-size binary values under HKEY_CURRENT_USER, an error
 * message box, and parsing of one hex byte as typed in a box. Each read or write opens its key for
 * a single value and closes it again, so no handle is held between calls.
 */
#include "control/link/diagnostics/diagnostics_values.h"

#include <cctype>
#include <cstring>
#include <vector>

#include "platform/registry/registry.h"
#include "platform/ui/message_box.h"

namespace quorvex::diagnostics {

using namespace quorvex::win;

// Copies into data only when the stored value is exactly size bytes. A missing, shorter or longer
// value leaves data unchanged and returns false. The value's type is not checked.
bool ReadStoredBinary(const std::string& key, const char* name, void* data, size_t size) {
    HKEY k = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, KEY_ALL_ACCESS, &k) != ERROR_SUCCESS) return false;
    std::vector<BYTE> buffer(size);
    DWORD got = static_cast<DWORD>(size);
    DWORD type = 0;
    const bool ok = RegQueryValueExA(k, name, nullptr, &type, buffer.data(), &got) == ERROR_SUCCESS && got == size;
    RegCloseKey(k);
    if (ok) std::memcpy(data, buffer.data(), size);
    return ok;
}

// Creates the key when it is missing. The value is always stored as REG_BINARY.
bool WriteStoredBinary(const std::string& key, const char* name, const void* data, size_t size) {
    HKEY k = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                        nullptr, &k, nullptr) != ERROR_SUCCESS)
        return false;
    const bool ok = RegSetValueExA(k, name, 0, REG_BINARY, static_cast<const BYTE*>(data),
                                   static_cast<DWORD>(size)) == ERROR_SUCCESS;
    RegCloseKey(k);
    return ok;
}

void ShowErrorBox(const char* text, const char* caption) {
    MessageBoxA(nullptr, text, caption, MB_OK | MB_ICONERROR);
}

// Accepts one or two hex digits in either case, with white space around them: " a\n" gives 10 and
// "FF" gives 255. Empty text, three digits or any other character return false and leave value
// untouched.
bool ParseHexByte(const std::string& text, uint8_t* value) {
    size_t begin = 0, end = text.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(text[begin]))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(text[end - 1]))) --end;
    if (end == begin || end - begin > 2) return false;
    unsigned v = 0;
    for (size_t i = begin; i < end; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        if (!std::isxdigit(c)) return false;
        v = v * 16 + unsigned(std::isdigit(c) ? c - '0' : std::toupper(c) - 'A' + 10);
    }
    *value = static_cast<uint8_t>(v);
    return true;
}

}  // namespace quorvex::diagnostics

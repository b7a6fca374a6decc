/*
 * Reads and writes string values under registry keys through the A-suffixed registry calls. Each
 * call opens or creates the key, acts on one value and closes the key again.
 */
#include "platform/com/registry_text.h"

#include <algorithm>
#include <vector>

namespace quorvex::win::com_detail {

LONG WriteRegistryText(HKEY root, const std::string& sub_key, const char* name,
                       const std::string& text) {
    HKEY key = nullptr;
    LONG err = RegCreateKeyExA(root, sub_key.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                               KEY_WRITE, nullptr, &key, nullptr);
    if (err != ERROR_SUCCESS) return err;
    err = RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                         static_cast<DWORD>(text.size() + 1));
    RegCloseKey(key);
    return err;
}

LONG ReadRegistryText(HKEY root, const std::string& sub_key, const char* name, std::string* text) {
    HKEY key = nullptr;
    LONG err = RegOpenKeyExA(root, sub_key.c_str(), 0, KEY_READ, &key);
    if (err != ERROR_SUCCESS) return err;
    DWORD type = 0;
    DWORD size = 0;
    // The first call asks only for the size; a missing key value returns its error here, and the
    // loop below never runs.
    err = RegQueryValueExA(key, name, nullptr, &type, nullptr, &size);
    std::vector<BYTE> data;
    // The value may grow between the two calls (another process); retry a few times.
    for (int attempt = 0; err == ERROR_SUCCESS; ++attempt) {
        data.resize(size);
        DWORD got = size;
        err = RegQueryValueExA(key, name, nullptr, &type, data.data(), &got);
        if (err == ERROR_SUCCESS) {
            data.resize(std::min<std::size_t>(got, data.size()));
            break;
        }
        // ERROR_MORE_DATA reports the new size in got. After the fourth attempt the error is kept,
        // which ends the loop and is returned.
        if (err == ERROR_MORE_DATA && attempt < 3) {
            size = got;
            err = ERROR_SUCCESS;
        }
    }
    RegCloseKey(key);
    if (err != ERROR_SUCCESS) return err;
    // Any other value type is refused, even when it holds bytes.
    if (type != REG_SZ && type != REG_EXPAND_SZ) return ERROR_INVALID_DATA;
    while (!data.empty() && data.back() == 0) data.pop_back();
    text->assign(data.begin(), data.end());
    return ERROR_SUCCESS;
}

}  // namespace quorvex::win::com_detail

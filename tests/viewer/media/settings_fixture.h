#pragma once
// A settings test: an empty $QUORVEX_HOME of its own, the settings key, and byte builders for
// stored values written from the table of values rather than from the record's code.
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>

#include "tests/platform/registry/registry_fixture.h"
#include "viewer/media/curent_set.h"

namespace quorvex::viewer::testing {

using namespace quorvex::win;

constexpr const char* kSettingsKey = "software\\Brennic\\Quorvex";

// Little-endian 32-bit integers, as the stored values hold them.
inline std::string I32s(std::initializer_list<int32_t> values) {
    std::string bytes;
    for (int32_t v : values) {
        for (int shift = 0; shift < 32; shift += 8) bytes += static_cast<char>((uint32_t(v) >> shift) & 0xFF);
    }
    return bytes;
}
inline std::string Repeat(const std::string& one, int times) {
    std::string bytes;
    for (int i = 0; i < times; ++i) bytes += one;
    return bytes;
}
inline std::string Bytes(std::initializer_list<int> values) {
    std::string bytes;
    for (int v : values) bytes += static_cast<char>(v);
    return bytes;
}
// A zero-terminated text in a field of `size` bytes.
inline std::string Padded(const std::string& text, size_t size) {
    std::string bytes = text;
    bytes.resize(size, '\0');
    return bytes;
}
inline std::string CurrentDirectory() {
    char dir[4096];
    return std::string(::getcwd(dir, sizeof dir)) + "/";
}

class SettingsTest : public win::testing::RegistryTest {
protected:
    HKEY Key() { return key_ != nullptr ? key_ : (key_ = Create(kSettingsKey)); }
    LONG Store(const char* name, const std::string& bytes, DWORD type = REG_BINARY) {
        return Set(Key(), name, type, bytes);
    }
    // A record loaded the way the program starts: a fresh process reads the file.
    static CCurentSet Loaded(bool* found = nullptr) {
        registry_testing::DropCacheForTesting();
        CCurentSet set;
        const bool f = set.Load();
        if (found != nullptr) *found = f;
        return set;
    }
    std::string Stored(const char* name, DWORD* type = nullptr, LONG* rc = nullptr) {
        registry_testing::DropCacheForTesting();
        return Get(Key(), name, rc, type);
    }

private:
    HKEY key_ = nullptr;
};

}  // namespace quorvex::viewer::testing

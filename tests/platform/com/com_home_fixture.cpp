/*
 * Loads the test component library once, by path, and hands out its three exported entry points as
 * plain function pointers. Each ComHomeTest gets a new temporary directory, which SetUp sets as
 * QUORVEX_HOME before calling registry_testing::DropCacheForTesting, and which TearDown deletes.
 * The helpers read, test for and write text values under HKEY_CLASSES_ROOT through the same Reg*
 * calls a component would use.
 */
#include "tests/platform/com/com_home_fixture.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "platform/registry/registry_testing.h"

namespace quorvex::win::test {

const TestServerEntries& TestComponent() {
    // A static local, so the library is loaded the first time it is asked for and the pointers are
    // reused after that. The handle is never closed, which keeps the pointers valid. A failure
    // aborts, since no later test could run without the entry points.
    static const TestServerEntries entries = [] {
        void* handle = ::dlopen(QV_TEST_COMPONENT_PATH, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            ADD_FAILURE() << "cannot load the test component: " << ::dlerror();
            std::abort();
        }
        auto entry = [&](const char* name) {
            void* symbol = ::dlsym(handle, name);
            // A missing export aborts without a message of its own.
            if (symbol == nullptr) std::abort();
            return reinterpret_cast<HRESULT (*)()>(symbol);
        };
        return TestServerEntries{entry("DllRegisterServer"), entry("DllUnregisterServer"),
                                 entry("DllCanUnloadNow")};
    }();
    return entries;
}

void ComHomeTest::SetUp() {
    // The process id plus a per-process serial number makes the directory name unique for every
    // test, even across test processes running side by side. remove_all clears anything left over
    // under the same name.
    static int serial = 0;
    home_ = std::filesystem::temp_directory_path() /
            ("qv_com_test_" + std::to_string(::getpid()) + "_" + std::to_string(serial++));
    std::filesystem::remove_all(home_);
    std::filesystem::create_directories(home_);
    ::setenv("QUORVEX_HOME", home_.c_str(), 1);
    registry_testing::DropCacheForTesting();
}

void ComHomeTest::TearDown() {
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of TearDown.
    std::filesystem::remove_all(home_, ec);
}

LONG ComHomeTest::ReadClassesText(const std::string& key, const char* name, std::string* text) {
    HKEY h = nullptr;
    LONG err = RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &h);
    if (err != ERROR_SUCCESS) return err;
    char buf[1024];
    DWORD size = sizeof buf;
    DWORD type = 0;
    // size goes in as the 1024-byte capacity and comes back as the bytes stored. A larger value
    // makes the query fail, and that error code is returned.
    err = RegQueryValueExA(h, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
    RegCloseKey(h);
    if (err != ERROR_SUCCESS) return err;
    EXPECT_EQ(type, REG_SZ) << key;
    EXPECT_GE(size, 1u);
    EXPECT_EQ(buf[size - 1], '\0') << "text values keep their terminator: " << key;
    // The stored size counts the terminator, which the text drops. "COM1" is stored as 5 bytes and
    // returned as 4 characters.
    text->assign(buf, size > 0 ? size - 1 : 0);
    return ERROR_SUCCESS;
}

bool ComHomeTest::ClassesKeyExists(const std::string& key) {
    HKEY h = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
    RegCloseKey(h);
    return true;
}

void ComHomeTest::WriteClassesText(const std::string& key, const char* name, const std::string& text) {
    HKEY h = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr),
              ERROR_SUCCESS);
    // Stores size() + 1 bytes so the terminator is part of the value, as ReadClassesText expects.
    ASSERT_EQ(RegSetValueExA(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                             static_cast<DWORD>(text.size() + 1)),
              ERROR_SUCCESS);
    RegCloseKey(h);
}

}  // namespace quorvex::win::test

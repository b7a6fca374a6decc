/*
 * Test fixture for the registry. SetUp creates a fresh temporary directory, points QUORVEX_HOME at
 * it and drops the in-process cache, so no state carries over from an earlier test. TearDown
 * closes every handle that Create and Open recorded, drops the cache again and removes the
 * directory. RootFile gives the path of the per-root file under the registry subdirectory, and Set
 * and Get wrap the value calls so that tests work with std::string bytes.
 */
#pragma once
// Gives each test an empty $QUORVEX_HOME and helpers to look at the files underneath.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/registry/registry.h"
#include "platform/registry/registry_testing.h"

namespace quorvex::win::testing {

class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (std::filesystem::temp_directory_path() / "qv_reg_XXXXXX").string();
        // mkdtemp replaces the XXXXXX in place, which is why the buffer passed must be writable;
        // on failure the ASSERT stops SetUp.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        home_ = pattern;
        ::setenv("QUORVEX_HOME", home_.c_str(), 1);
        registry_testing::DropCacheForTesting();
    }

    void TearDown() override {
        // Handles are closed before the cache is dropped and the directory removed, so none
        // outlives the state it refers to.
        for (HKEY k : open_) RegCloseKey(k);
        registry_testing::DropCacheForTesting();
        // The error_code overload keeps TearDown from throwing when a test has left parts of the
        // directory unremovable.
        std::error_code ec;
        std::filesystem::remove_all(home_, ec);
        ::unsetenv("QUORVEX_HOME");
    }

    std::filesystem::path RegistryDir() const { return home_ / "registry"; }
    // Example: RootFile("HKEY_LOCAL_MACHINE") gives home_/registry/HKEY_LOCAL_MACHINE.reg.
    std::filesystem::path RootFile(const char* root = "HKEY_CURRENT_USER") const {
        return RegistryDir() / (std::string(root) + ".reg");
    }

    static std::string ReadFile(const std::filesystem::path& p) {
        std::ifstream in(p, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    static void WriteFile(const std::filesystem::path& p, const std::string& bytes) {
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
    }

    // Files in the registry directory whose names start with prefix.
    std::vector<std::filesystem::path> FilesStartingWith(const std::string& prefix) const {
        std::vector<std::filesystem::path> found;
        std::error_code ec;
        // With the error_code form, a registry directory that does not exist yields an empty list
        // instead of an exception.
        for (const auto& e : std::filesystem::directory_iterator(RegistryDir(), ec)) {
            if (e.path().filename().string().starts_with(prefix)) found.push_back(e.path());
        }
        return found;
    }

    // Creates (or opens) a key under HKEY_CURRENT_USER that is closed after the test.
    HKEY Create(const char* path, const char* class_name = nullptr, HKEY root = HKEY_CURRENT_USER) {
        HKEY k = nullptr;
        EXPECT_EQ(RegCreateKeyExA(root, path, 0, class_name, REG_OPTION_NON_VOLATILE,
                                  KEY_ALL_ACCESS, nullptr, &k, nullptr),
                  ERROR_SUCCESS);
        // Only handles that were actually returned are recorded, so a failed call adds nothing to
        // close.
        if (k != nullptr) open_.push_back(k);
        return k;
    }

    HKEY Open(const char* path, LONG expect = ERROR_SUCCESS, HKEY root = HKEY_CURRENT_USER) {
        HKEY k = nullptr;
        EXPECT_EQ(RegOpenKeyExA(root, path, 0, KEY_ALL_ACCESS, &k), expect) << path;
        if (k != nullptr) open_.push_back(k);
        return k;
    }

    static LONG Set(HKEY k, const char* name, DWORD type, const std::string& bytes) {
        return RegSetValueExA(k, name, 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                              static_cast<DWORD>(bytes.size()));
    }

    // Reads a value of any size; "" with the result code when it fails.
    static std::string Get(HKEY k, const char* name, LONG* rc = nullptr, DWORD* type = nullptr) {
        DWORD size = 0;
        // The first query, with a null buffer, only asks for the size. The second fills the
        // buffer, and the resize trims it to the size that call reports.
        LONG r = RegQueryValueExA(k, name, nullptr, type, nullptr, &size);
        std::string bytes(size, '\0');
        if (r == ERROR_SUCCESS) {
            r = RegQueryValueExA(k, name, nullptr, type, reinterpret_cast<BYTE*>(bytes.data()), &size);
            bytes.resize(size);
        }
        if (rc != nullptr) *rc = r;
        // Any failure gives an empty string, so callers that need to tell a failure from an empty
        // value must pass rc.
        return r == ERROR_SUCCESS ? bytes : std::string();
    }

    std::filesystem::path home_;
    std::vector<HKEY> open_;
};

}  // namespace quorvex::win::testing

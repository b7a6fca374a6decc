#pragma once
// Every test gets a fresh, empty $QUORVEX_HOME, so the registry starts empty.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/com/com_types.h"
#include "platform/registry/registry.h"

namespace quorvex::win::test {

// The test component library's entry points, loaded once as the registration tool would.
struct TestServerEntries {
    HRESULT (*DllRegisterServer)();
    HRESULT (*DllUnregisterServer)();
    HRESULT (*DllCanUnloadNow)();
};
const TestServerEntries& TestComponent();

class ComHomeTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Reads a text value of HKEY_CLASSES_ROOT with the registry's own calls; the error code
    // when it cannot. Checks that the value is REG_SZ with its terminator.
    static LONG ReadClassesText(const std::string& key, const char* name, std::string* text);
    static bool ClassesKeyExists(const std::string& key);
    static void WriteClassesText(const std::string& key, const char* name, const std::string& text);

    std::filesystem::path home_;
};

}  // namespace quorvex::win::test

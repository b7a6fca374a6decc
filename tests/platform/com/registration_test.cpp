/*
 * Tests the test component's DllRegisterServer and DllUnregisterServer against the fixture's
 * classes store, and CLSIDFromProgID's lookup through those keys. Registration writes the class
 * key with its InprocServer32 path and threading model, plus a versioned and a version-independent
 * program identifier. Unregistering removes only those keys, and it leaves a program identifier
 * whose CLSID value names another class.
 */
#include "platform/com/registration.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <string>

#include "tests/platform/com/com_home_fixture.h"
#include "tests/platform/com/test_component/calc_interface.h"

namespace win = quorvex::win;
using win::test::CLSID_TestCalc;

namespace {

// Resolves symlinks and relative parts, and returns an empty string when the path cannot be
// resolved.
std::string RealPath(const char* path) {
    char buf[PATH_MAX];
    return ::realpath(path, buf) != nullptr ? buf : "";
}

class Registration : public win::test::ComHomeTest {
protected:
    const std::string class_key_ = "CLSID\\" + win::GuidToString(CLSID_TestCalc);

    // Returns a marker holding the error code instead of the text when the value cannot be read,
    // so a failed EXPECT_EQ shows why.
    std::string Text(const std::string& key, const char* name = nullptr) {
        std::string text;
        const win::LONG err = ReadClassesText(key, name, &text);
        return err == win::ERROR_SUCCESS ? text : "<error " + std::to_string(err) + ">";
    }
};

TEST_F(Registration, WritesTheClassAndProgramIdentifierKeys) {
    ASSERT_EQ(win::test::TestComponent().DllRegisterServer(), win::S_OK);
    const std::string clsid = "{6B1C2E0A-4F3D-4C8E-9A51-0D2E7F3B9C11}";
    EXPECT_EQ(Text(class_key_), "Quorvex test calculator");
    // The stored library path is canonical, so it is compared with the resolved form of the
    // component's build path.
    EXPECT_EQ(Text(class_key_ + "\\InprocServer32"), RealPath(QV_TEST_COMPONENT_PATH));
    EXPECT_EQ(Text(class_key_ + "\\InprocServer32", "ThreadingModel"), "Apartment");
    EXPECT_EQ(Text(class_key_ + "\\ProgID"), "QuorvexTest.Calc.1");
    EXPECT_EQ(Text(class_key_ + "\\VersionIndependentProgID"), "QuorvexTest.Calc");
    EXPECT_EQ(Text("QuorvexTest.Calc.1"), "Quorvex test calculator");
    EXPECT_EQ(Text("QuorvexTest.Calc.1\\CLSID"), clsid);
    EXPECT_EQ(Text("QuorvexTest.Calc"), "Quorvex test calculator");
    EXPECT_EQ(Text("QuorvexTest.Calc\\CLSID"), clsid);
    EXPECT_EQ(Text("QuorvexTest.Calc\\CurVer"), "QuorvexTest.Calc.1");

    // Registering again changes nothing.
    ASSERT_EQ(win::test::TestComponent().DllRegisterServer(), win::S_OK);
    EXPECT_EQ(Text(class_key_ + "\\InprocServer32"), RealPath(QV_TEST_COMPONENT_PATH));
}

TEST_F(Registration, UnregisterRemovesExactlyWhatRegistrationWrote) {
    // Neighbours that must survive: another class, another program identifier.
    WriteClassesText("CLSID\\{00000000-0000-0000-0000-000000000001}\\InprocServer32", nullptr, "/x.so");
    WriteClassesText("Other.Thing\\CLSID", nullptr, "{00000000-0000-0000-0000-000000000001}");
    ASSERT_EQ(win::test::TestComponent().DllRegisterServer(), win::S_OK);
    ASSERT_EQ(win::test::TestComponent().DllUnregisterServer(), win::S_OK);

    // Every key the registration created is gone, but the shared CLSID parent key stays.
    for (const std::string& key : {class_key_, std::string("QuorvexTest.Calc.1"), std::string("QuorvexTest.Calc")}) {
        EXPECT_FALSE(ClassesKeyExists(key)) << key;
    }
    EXPECT_TRUE(ClassesKeyExists("CLSID"));
    EXPECT_EQ(Text("CLSID\\{00000000-0000-0000-0000-000000000001}\\InprocServer32"), "/x.so");
    EXPECT_EQ(Text("Other.Thing\\CLSID"), "{00000000-0000-0000-0000-000000000001}");

    // Nothing left to remove is not an error.
    EXPECT_EQ(win::test::TestComponent().DllUnregisterServer(), win::S_OK);
}

TEST_F(Registration, ProgramIdentifierTakenOverByAnotherClassIsLeftAlone) {
    ASSERT_EQ(win::test::TestComponent().DllRegisterServer(), win::S_OK);
    // Unregistering leaves this identifier because it now names another class, yet the versioned
    // identifier and the class key are still removed.
    WriteClassesText("QuorvexTest.Calc\\CLSID", nullptr, "{00000000-0000-0000-0000-000000000002}");
    ASSERT_EQ(win::test::TestComponent().DllUnregisterServer(), win::S_OK);
    EXPECT_EQ(Text("QuorvexTest.Calc\\CLSID"), "{00000000-0000-0000-0000-000000000002}");
    EXPECT_FALSE(ClassesKeyExists("QuorvexTest.Calc.1"));
    EXPECT_FALSE(ClassesKeyExists(class_key_));
}

TEST_F(Registration, ClassFromProgramIdentifier) {
    ASSERT_EQ(win::test::TestComponent().DllRegisterServer(), win::S_OK);
    // This identifier has no CLSID value, so it is resolved by following CurVer to the versioned
    // identifier.
    WriteClassesText("Only.CurVer\\CurVer", nullptr, "QuorvexTest.Calc.1");
    // A class value without braces fails the strict parse and gives the same CO_E_CLASSSTRING as a
    // missing identifier.
    WriteClassesText("Bad.Text\\CLSID", nullptr, "6B1C2E0A-4F3D-4C8E-9A51-0D2E7F3B9C11");
    struct Case {
        const char* prog_id;
        win::HRESULT hr;
    };
    const Case cases[] = {
        {"QuorvexTest.Calc.1", win::S_OK},
        {"QuorvexTest.Calc", win::S_OK},
        {"Only.CurVer", win::S_OK},
        {"Bad.Text", win::CO_E_CLASSSTRING},
        {"No.Such.Thing", win::CO_E_CLASSSTRING},
        {"", win::CO_E_CLASSSTRING},
        {"CLSID\\{6B1C2E0A-4F3D-4C8E-9A51-0D2E7F3B9C11}", win::CO_E_CLASSSTRING},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prog_id);
        win::CLSID clsid = CLSID_TestCalc;
        EXPECT_EQ(win::CLSIDFromProgID(c.prog_id, &clsid), c.hr);
        // A failed lookup zeroes the output instead of leaving the starting value.
        EXPECT_EQ(clsid, c.hr == win::S_OK ? CLSID_TestCalc : win::CLSID_NULL);
    }
    win::CLSID clsid{};
    EXPECT_EQ(win::CLSIDFromProgID(u"QuorvexTest.Calc", &clsid), win::S_OK);
    EXPECT_EQ(clsid, CLSID_TestCalc);
}

TEST_F(Registration, NeedsAnAddressInsideALibrary) {
    int on_the_stack = 0;
    const win::InprocServerInfo info{CLSID_TestCalc, "x", "A.B.1", "A.B"};
    // The library path is found from the given address. A stack address lies in no loaded file, so
    // registration fails with SELFREG_E_CLASS and writes nothing.
    EXPECT_EQ(win::RegisterInprocServer(info, &on_the_stack), win::SELFREG_E_CLASS);
    EXPECT_FALSE(ClassesKeyExists(class_key_));
    // A function in the test executable maps to the executable itself, which resolves to the same
    // canonical path as /proc/self/exe.
    EXPECT_EQ(win::ModulePathOf(reinterpret_cast<const void*>(&RealPath)), RealPath("/proc/self/exe"));
}

}  // namespace

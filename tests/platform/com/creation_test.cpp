/*
 * Tests in-process object creation against a registered test component: creation by class and by
 * program identifier, dispatch calls with argument order and coercion, events through a connection
 * point, and the codes returned for bad requests and for libraries that fail to load. The
 * ComHomeTest base provides the classes store that registration writes to. The Creation fixture
 * enters the library with CoInitialize after the base setup and leaves it before the base
 * teardown. Most tests call DllRegisterServer first so that creation can find the library path.
 */
#include "platform/com/creation.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <string>
#include <vector>

#include "platform/com/com_ptr.h"
#include "platform/com/dispatch_args.h"
#include "platform/com/dispatch_sink.h"
#include "platform/com/registration.h"
#include "platform/debug/debug_output.h"
#include "tests/platform/com/com_home_fixture.h"
#include "tests/platform/com/test_component/calc_interface.h"

namespace win = quorvex::win;
namespace t = quorvex::win::test;

namespace {

// The test component does not serve this class. ObjectCreationFailures registers it against the
// component's library, while LoaderFailuresAreReportedWithThePath leaves it unregistered.
constexpr win::CLSID kUnknownClass = win::MakeGuid("{0BADC0DE-0000-4000-8000-000000000001}");

// Records Computed events.
class ComputedSink final : public win::DispatchSink {
public:
    ComputedSink() : DispatchSink(t::DIID_ITestCalcEvents, Lifetime::kCountOnly) {}
    win::HRESULT Invoke(win::DISPID id, win::REFIID, win::LCID, win::WORD, win::DISPPARAMS* p,
                        win::VARIANT*, win::EXCEPINFO*, win::UINT*) override {
        // Other members, or a Computed call without exactly four arguments, return S_OK without
        // being recorded, so events counts only well-formed Computed calls.
        if (id != t::DISPID_Computed || win::CheckArgCount(p, 4) != win::S_OK) return win::S_OK;
        // Index 0 is the first argument the source passed, and each field keeps the value from the
        // last recorded event.
        win::GetArgI4(p, 0, &value, nullptr);
        win::GetArgI2(p, 1, &code, nullptr);
        win::GetArgString(p, 2, &text, nullptr);
        win::GetArgIntPtr(p, 3, &cell, nullptr);
        ++events;
        return win::S_OK;
    }
    // This is a reference to the base's live count, so the connection test can see it back at 1
    // after Unadvise.
    const std::atomic<win::ULONG>& refs = References();
    int events = 0;
    win::LONG value = 0;
    win::SHORT code = 0;
    std::string text;
    win::INT_PTR cell = 0;
};

class Creation : public t::ComHomeTest {
protected:
    // The library is entered after the base setup and left in TearDown before the base teardown.
    // InitialisationBookKeeping relies on exactly this one entry being active while a test runs.
    void SetUp() override {
        ComHomeTest::SetUp();
        ASSERT_EQ(win::CoInitialize(nullptr), win::S_OK);
    }
    void TearDown() override {
        win::CoUninitialize();
        ComHomeTest::TearDown();
    }

    // Writes only the InprocServer32 value and bypasses DllRegisterServer, so a class can point at
    // any path, including files that are missing or are not libraries.
    void RegisterClassAt(const win::CLSID& clsid, const std::string& path) {
        WriteClassesText("CLSID\\" + win::GuidToString(clsid) + "\\InprocServer32", nullptr, path);
    }

    // Uses EXPECT rather than ASSERT because fatal gtest assertions need a void function. On
    // failure the returned pointer is empty, and callers stop at their ASSERT_TRUE.
    win::ComPtr<t::ITestCalc> CreateCalc() {
        win::ComPtr<t::ITestCalc> calc;
        EXPECT_EQ(win::CoCreateInstance(t::CLSID_TestCalc, nullptr, win::CLSCTX_INPROC_SERVER,
                                        t::IID_ITestCalc, calc.GetVoidAddressOf()),
                  win::S_OK);
        return calc;
    }

    // Invoke with arguments given first to last.
    static win::HRESULT Call(win::IDispatch* d, win::DISPID id, std::vector<win::VARIANT> args,
                             win::VARIANT* result, win::UINT* arg_error = nullptr) {
        // Dispatch order runs last to first: {10, 3} becomes rgvarg {3, 10}, and the callee reads
        // 10 as argument 0.
        std::vector<win::VARIANT> reversed(args.rbegin(), args.rend());
        win::DISPPARAMS p{reversed.data(), nullptr, static_cast<win::UINT>(reversed.size()), 0};
        const win::HRESULT hr = d->Invoke(id, win::IID_NULL, win::LOCALE_USER_DEFAULT,
                                          win::DISPATCH_METHOD, &p, result, nullptr, arg_error);
        // The argument copies are owned here and cleared after the call, which frees any BSTR
        // among them; result is left for the caller to clear.
        for (win::VARIANT& v : reversed) win::VariantClear(&v);
        return hr;
    }
};

TEST_F(Creation, CreatesByClassAndByProgramIdentifierAndKeepsTheLibraryLoaded) {
    ASSERT_EQ(t::TestComponent().DllRegisterServer(), win::S_OK);
    win::ComPtr<t::ITestCalc> calc = CreateCalc();
    ASSERT_TRUE(calc);
    win::LONG difference = 0;
    EXPECT_EQ(calc->Subtract(10, 3, &difference), win::S_OK);
    EXPECT_EQ(difference, 7);
    // Returns S_FALSE while any object from the component is alive, and S_OK at the end once both
    // objects are released.
    EXPECT_EQ(t::TestComponent().DllCanUnloadNow(), win::S_FALSE) << "an object is alive";

    win::CLSID clsid{};
    ASSERT_EQ(win::CLSIDFromProgID("QuorvexTest.Calc", &clsid), win::S_OK);
    win::ComPtr<win::IDispatch> by_prog_id;
    ASSERT_EQ(win::CoCreateInstance(clsid, nullptr, win::CLSCTX_INPROC_SERVER, win::IID_IDispatch,
                                    by_prog_id.GetVoidAddressOf()),
              win::S_OK);
    EXPECT_NE(static_cast<void*>(by_prog_id.Get()), static_cast<void*>(calc.Get())) << "a new object";

    // RTLD_NOLOAD only finds a library that is already loaded, so a non-null handle shows the
    // component stayed resident. The dlclose drops the reference that this lookup added.
    void* loaded = ::dlopen(QV_TEST_COMPONENT_PATH, RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(loaded, nullptr);
    if (loaded != nullptr) ::dlclose(loaded);

    calc.Reset();
    by_prog_id.Reset();
    EXPECT_EQ(t::TestComponent().DllCanUnloadNow(), win::S_OK);
}

TEST_F(Creation, DispatchCallsTakeArgumentsInReverseOrderWithCoercion) {
    ASSERT_EQ(t::TestComponent().DllRegisterServer(), win::S_OK);
    win::ComPtr<t::ITestCalc> calc = CreateCalc();
    ASSERT_TRUE(calc);

    // The name is in lower case on purpose, so the lookup must ignore case.
    std::u16string name = u"subtract";
    win::LPOLESTR names[] = {name.data()};
    win::DISPID id = 0;
    ASSERT_EQ(calc->GetIDsOfNames(win::IID_NULL, names, 1, win::LOCALE_USER_DEFAULT, &id), win::S_OK);
    EXPECT_EQ(id, t::DISPID_Subtract);

    win::VARIANT result;
    win::VariantInit(&result);
    ASSERT_EQ(Call(calc.Get(), id, {win::MakeVariantI4(10), win::MakeVariantI4(3)}, &result), win::S_OK);
    EXPECT_EQ(result.vt, win::VT_I4);
    EXPECT_EQ(result.lVal, 7) << "10 - 3: the first argument is the last array element";

    // Both arguments become I4: the I2 widens and the string converts, so the result is -2 - 40 =
    // -42.
    ASSERT_EQ(Call(calc.Get(), id, {win::MakeVariantI2(-2), win::MakeVariantBstr("40")}, &result), win::S_OK);
    EXPECT_EQ(result.lVal, -42);

    ASSERT_EQ(Call(calc.Get(), t::DISPID_Repeat, {win::MakeVariantBstr("ab"), win::MakeVariantI4(3)}, &result),
              win::S_OK);
    ASSERT_EQ(result.vt, win::VT_BSTR);
    EXPECT_EQ(win::Utf8FromBstr(result.bstrVal), "ababab");
    // Repeat returns a BSTR, which must be freed before result is reused.
    win::VariantClear(&result);

    struct Failure {
        std::vector<win::VARIANT> args;
        win::HRESULT hr;
        win::UINT arg_error;
    };
    std::vector<Failure> failures;
    // A wrong argument count blames no single argument, so the sentinel value 99 must survive.
    failures.push_back({{win::MakeVariantI4(1)}, win::DISP_E_BADPARAMCOUNT, 99});
    failures.push_back({{win::MakeVariantI4(1), win::MakeVariantI4(2), win::MakeVariantI4(3)}, win::DISP_E_BADPARAMCOUNT, 99});
    // arg_error is the rgvarg index, not the call position. With two arguments the first ("x") is
    // rgvarg[1] and the second ("y") is rgvarg[0].
    failures.push_back({{win::MakeVariantBstr("x"), win::MakeVariantI4(2)}, win::DISP_E_TYPEMISMATCH, 1});
    failures.push_back({{win::MakeVariantI4(2), win::MakeVariantBstr("y")}, win::DISP_E_TYPEMISMATCH, 0});
    for (std::size_t i = 0; i < failures.size(); ++i) {
        SCOPED_TRACE(i);
        win::UINT arg_error = 99;
        EXPECT_EQ(Call(calc.Get(), id, failures[i].args, &result, &arg_error), failures[i].hr);
        EXPECT_EQ(arg_error, failures[i].arg_error);
    }
    EXPECT_EQ(Call(calc.Get(), 77, {}, &result), win::DISP_E_MEMBERNOTFOUND);
}

TEST_F(Creation, EventsReachASinkInTheHostThroughTheConnectionPoint) {
    ASSERT_EQ(t::TestComponent().DllRegisterServer(), win::S_OK);
    win::ComPtr<t::ITestCalc> calc = CreateCalc();
    ASSERT_TRUE(calc);
    win::ComPtr<win::IConnectionPointContainer> container;
    ASSERT_EQ(calc->QueryInterface(win::IID_IConnectionPointContainer, container.GetVoidAddressOf()), win::S_OK);
    win::ComPtr<win::IConnectionPoint> point;
    ASSERT_EQ(container->FindConnectionPoint(t::DIID_ITestCalcEvents, point.GetAddressOf()), win::S_OK);
    ComputedSink sink;
    win::DWORD cookie = 0;
    ASSERT_EQ(point->Advise(&sink, &cookie), win::S_OK);

    win::LONG difference = 0;
    // The event arrives before Subtract returns, carrying the value 100 - 58 = 42 and text that
    // names both operands.
    ASSERT_EQ(calc->Subtract(100, 58, &difference), win::S_OK);
    EXPECT_EQ(sink.events, 1);
    EXPECT_EQ(sink.value, 42);
    EXPECT_EQ(sink.code, 7);
    EXPECT_EQ(sink.text, "100-58");
    EXPECT_EQ(sink.cell, reinterpret_cast<win::INT_PTR>(calc->LastResultCell()))
        << "addresses travel whole";

    EXPECT_EQ(point->Unadvise(cookie), win::S_OK);
    EXPECT_EQ(sink.refs, 1u);
    // No sink is connected now, so events stays at 1.
    ASSERT_EQ(calc->Subtract(1, 1, &difference), win::S_OK);
    EXPECT_EQ(sink.events, 1);
}

TEST_F(Creation, ObjectCreationFailures) {
    ASSERT_EQ(t::TestComponent().DllRegisterServer(), win::S_OK);
    // A non-null outer asks for aggregation, which the test class refuses. The fake's methods just
    // return fixed values.
    struct FakeOuter final : win::IUnknown {
        win::HRESULT QueryInterface(win::REFIID, void**) override { return win::E_NOINTERFACE; }
        win::ULONG AddRef() override { return 2; }
        win::ULONG Release() override { return 1; }
    } outer;
    // Starts from a non-null dummy so that each failing call is seen to reset the out pointer.
    void* object = reinterpret_cast<void*>(1);
    EXPECT_EQ(win::CoCreateInstance(t::CLSID_TestCalc, &outer, win::CLSCTX_INPROC_SERVER, win::IID_IUnknown, &object),
              win::CLASS_E_NOAGGREGATION);
    EXPECT_EQ(object, nullptr);
    object = reinterpret_cast<void*>(1);
    // The new object does not expose IClassFactory. The final DllCanUnloadNow check shows that the
    // object made for this call was released.
    EXPECT_EQ(win::CoCreateInstance(t::CLSID_TestCalc, nullptr, win::CLSCTX_INPROC_SERVER, win::IID_IClassFactory, &object),
              win::E_NOINTERFACE);
    EXPECT_EQ(object, nullptr);
    // Only the in-process server is registered.
    EXPECT_EQ(win::CoCreateInstance(t::CLSID_TestCalc, nullptr, win::CLSCTX_LOCAL_SERVER, win::IID_IUnknown, &object),
              win::REGDB_E_CLASSNOTREG);
    EXPECT_EQ(win::CoCreateInstance(t::CLSID_TestCalc, nullptr, win::CLSCTX_INPROC_SERVER, win::IID_IUnknown, nullptr),
              win::E_INVALIDARG);

    // A registered library that does not serve the class.
    RegisterClassAt(kUnknownClass, QV_TEST_COMPONENT_PATH);
    // The library exists but does not serve this class, which gives a different code from an
    // unregistered class.
    EXPECT_EQ(win::CoCreateInstance(kUnknownClass, nullptr, win::CLSCTX_INPROC_SERVER, win::IID_IUnknown, &object),
              win::CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(t::TestComponent().DllCanUnloadNow(), win::S_OK) << "failed creations leave nothing alive";
}

TEST_F(Creation, LoaderFailuresAreReportedWithThePath) {
    // The missing path lies in a directory that is never created, and notes.txt holds plain text,
    // so neither file can be loaded as a library.
    const std::string missing = (home_ / "gone" / "libnothing.so").string();
    const std::string not_a_library = (home_ / "notes.txt").string();
    std::ofstream(not_a_library) << "not an ELF file\n";
    const win::CLSID kMissing = win::MakeGuid("{0BADC0DE-0000-4000-8000-000000000002}");
    const win::CLSID kNotALibrary = win::MakeGuid("{0BADC0DE-0000-4000-8000-000000000003}");
    const win::CLSID kNoEntry = win::MakeGuid("{0BADC0DE-0000-4000-8000-000000000004}");
    RegisterClassAt(kMissing, missing);
    RegisterClassAt(kNotALibrary, not_a_library);
    RegisterClassAt(kNoEntry, QV_TEST_NO_ENTRY_PATH);

    struct Case {
        win::CLSID clsid;
        win::HRESULT hr;
        std::string path;
        const char* also;
    };
    // For each loader failure, both the path and a fragment of the loader's message must appear in
    // the captured debug output. The unregistered class has no path to check.
    const Case cases[] = {
        {kUnknownClass, win::REGDB_E_CLASSNOTREG, "", ""},
        {kMissing, win::CO_E_DLLNOTFOUND, missing, "No such file"},
        {kNotALibrary, win::CO_E_DLLNOTFOUND, not_a_library, "cannot load"},
        {kNoEntry, win::CO_E_ERRORINDLL, QV_TEST_NO_ENTRY_PATH, "DllGetClassObject"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(win::GuidToString(c.clsid));
        quorvex::debug::Capture capture;
        void* object = reinterpret_cast<void*>(1);
        EXPECT_EQ(win::CoCreateInstance(c.clsid, nullptr, win::CLSCTX_INPROC_SERVER, win::IID_IUnknown, &object), c.hr);
        EXPECT_EQ(object, nullptr);
        if (!c.path.empty()) {
            EXPECT_TRUE(capture.Contains(c.path)) << capture.Text();
            EXPECT_TRUE(capture.Contains(c.also)) << capture.Text();
        }
        object = reinterpret_cast<void*>(1);
        // A second request, this time for the class factory, must give the same code and again
        // clear the out pointer.
        EXPECT_EQ(win::CoGetClassObject(c.clsid, win::CLSCTX_INPROC_SERVER, nullptr, win::IID_IClassFactory, &object), c.hr)
            << "the same answer the second time";
        EXPECT_EQ(object, nullptr);
    }
}

TEST_F(Creation, InitialisationBookKeeping) {
    // SetUp entered once.
    EXPECT_EQ(win::CoInitialize(nullptr), win::S_FALSE);
    // The S_FALSE entry is counted but the changed-mode attempt is not. The two CoUninitialize
    // calls balance SetUp and the S_FALSE call, after which the multithreaded model can be
    // entered. The last CoInitialize restores the entry that TearDown leaves.
    EXPECT_EQ(win::CoInitializeEx(nullptr, win::COINIT_MULTITHREADED), win::RPC_E_CHANGED_MODE);
    win::CoUninitialize();
    win::CoUninitialize();
    EXPECT_EQ(win::CoInitializeEx(nullptr, win::COINIT_MULTITHREADED), win::S_OK) << "left completely";
    win::CoUninitialize();
    EXPECT_EQ(win::CoInitialize(nullptr), win::S_OK);  // for TearDown
}

}  // namespace

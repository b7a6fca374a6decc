/*
 * Sets up each control test. Every test gets its own temporary home directory, exported as
 * QUORVEX_HOME, and a dropped registry cache. It also gets a message-box presenter that writes
 * into the same Timeline the recording sinks use, and a freshly registered control library. The
 * library is opened once per process with dlopen, and its three entry points are kept in a
 * function-local static. Helpers create the control through CoCreateInstance, advise and unadvise
 * sinks on its event connection point, read and write settings under HKEY_CURRENT_USER, and link
 * COM port names into the home. DispatchCall keeps VARIANT arguments in parameter order and
 * reverses them only when it invokes.
 */
#include "tests/control/link/component/control_fixture.h"

#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "control/link/component/control_host.h"
#include "platform/registry/registry_testing.h"

namespace quorvex::control::testing {

using namespace quorvex::win;

std::string QuorctlPath() { return QUORCTL_PATH; }

const QuorctlEntries& Quorctl() {
    // The lambda runs once, on the first call, because a function-local static is initialised only
    // once even across threads. The handle is never closed, so the cached entry points stay valid
    // for the rest of the process. Failing to load the library or find a symbol aborts, since no
    // test could run without them.
    static const QuorctlEntries entries = [] {
        void* handle = ::dlopen(QUORCTL_PATH, RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            ADD_FAILURE() << "cannot load libquorctl.so: " << ::dlerror();
            std::abort();
        }
        auto entry = [&](const char* name) {
            void* symbol = ::dlsym(handle, name);
            if (symbol == nullptr) std::abort();
            return reinterpret_cast<HRESULT (*)()>(symbol);
        };
        return QuorctlEntries{entry("DllRegisterServer"), entry("DllUnregisterServer"), entry("DllCanUnloadNow")};
    }();
    return entries;
}

void ControlTest::SetUp() {
    // Counts SetUp calls in this process. Together with the pid it yields names such as
    // qv_ctl_test_4242_0, then qv_ctl_test_4242_1, so tests in one run and runs in parallel never
    // share a home.
    static int serial = 0;
    home_ = (std::filesystem::temp_directory_path() /
             ("qv_ctl_test_" + std::to_string(::getpid()) + "_" + std::to_string(serial++)))
                .string();
    // Removing first clears a directory already sitting under the same name, so the test starts
    // from an empty home.
    std::filesystem::remove_all(home_);
    std::filesystem::create_directories(home_);
    ::setenv("QUORVEX_HOME", home_.c_str(), 1);
    // Runs after setenv, so registry state cached for an earlier home is not reused in this test.
    registry_testing::DropCacheForTesting();
    presenter_ = std::make_shared<TimelinePresenter>(timeline_);
    // For the life of the test, boxes go to presenter_ and land in timeline_. TearDown resets this
    // first, so the routing ends before the home is removed.
    scoped_presenter_ = std::make_unique<ui::ScopedMessageBoxPresenter>(presenter_);
    // Registration runs in every test after the new home is set, so each test starts with its
    // classes registered in its own home.
    ASSERT_EQ(Quorctl().DllRegisterServer(), S_OK);
}

void ControlTest::TearDown() {
    scoped_presenter_.reset();
    std::error_code ec;
    // The error_code overload keeps a failed removal from throwing out of TearDown.
    std::filesystem::remove_all(home_, ec);
}

ControlPtr ControlTest::CreateControl() {
    ControlPtr control;
    // A failed creation is only an expectation failure. The null pointer is still returned, so
    // callers can ASSERT_TRUE on it.
    const HRESULT hr = CoCreateInstance(CLSID_QX30Control, nullptr, CLSCTX_INPROC_SERVER, IID_IQX30Control,
                                        control.GetVoidAddressOf());
    EXPECT_EQ(hr, S_OK);
    if (control) {
        // Only a created control gets its message boxes routed to the host presenter installed in
        // SetUp.
        EXPECT_EQ(RouteControlMessageBoxesToHost(control.Get()), S_OK);
    }
    return control;
}

DWORD ControlTest::Connect(IQX30Control* control, int sink_id) {
    // Releasing right after Advise leaves the connection point's reference as the one that keeps
    // the sink alive. Unadvising or destroying the control then ends the sink.
    auto* sink = new RecordingSink(timeline_, sink_id);
    const DWORD cookie = Advise(control, sink);
    sink->Release();  // the connection holds it now
    return cookie;
}

DWORD ControlTest::Advise(IQX30Control* control, IDispatch* sink) {
    ComPtr<IConnectionPointContainer> container;
    EXPECT_EQ(control->QueryInterface(IID_IConnectionPointContainer, container.GetVoidAddressOf()), S_OK);
    ComPtr<IConnectionPoint> point;
    EXPECT_EQ(container->FindConnectionPoint(DIID__IQX30ControlEvents, point.GetAddressOf()), S_OK);
    // Stays 0 if Advise fails, and is then returned as such.
    DWORD cookie = 0;
    EXPECT_EQ(point->Advise(sink, &cookie), S_OK);
    return cookie;
}

void ControlTest::Disconnect(IQX30Control* control, DWORD cookie) {
    ComPtr<IConnectionPointContainer> container;
    // ASSERT is possible here because the function returns void. A failed lookup returns early
    // instead of going on with a null pointer.
    ASSERT_EQ(control->QueryInterface(IID_IConnectionPointContainer, container.GetVoidAddressOf()), S_OK);
    ComPtr<IConnectionPoint> point;
    ASSERT_EQ(container->FindConnectionPoint(DIID__IQX30ControlEvents, point.GetAddressOf()), S_OK);
    EXPECT_EQ(point->Unadvise(cookie), S_OK);
}

namespace {
constexpr const char* kKey = "software\\Brennic\\Quorvex";
}

void ControlTest::WriteSetting(const char* name, DWORD type, const void* data, DWORD size) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // size is a byte count. The type only labels the value, and the bytes are stored as given.
    EXPECT_EQ(RegSetValueExA(key, name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
    RegCloseKey(key);
}

void ControlTest::WriteSettingInt(const char* name, int32_t value, DWORD type) {
    // Stores the four bytes of value in host byte order; the type defaults to REG_BINARY.
    WriteSetting(name, type, &value, sizeof value);
}

bool ControlTest::ReadSetting(const char* name, DWORD* type, std::vector<uint8_t>* data) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, kKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    BYTE buffer[1024];
    DWORD size = sizeof buffer;
    const LONG err = RegQueryValueExA(key, name, nullptr, type, buffer, &size);
    RegCloseKey(key);
    if (err != ERROR_SUCCESS) return false;
    // After the query, size holds the number of bytes written, so only those bytes are copied out.
    data->assign(buffer, buffer + size);
    return true;
}

// Removes the key together with all its values. The result is ignored, so deleting a key that is
// not there is not a failure.
void ControlTest::DeleteSettingsKey() { RegDeleteTreeA(HKEY_CURRENT_USER, kKey); }

void ControlTest::LinkComPort(int port, const std::string& target) {
    const std::filesystem::path dir = std::filesystem::path(home_) / "devices";
    std::filesystem::create_directories(dir);
    const std::filesystem::path link = dir / ("com" + std::to_string(port));
    // create_symlink fails on an existing path, so any old link is removed first; remove on a
    // missing path just returns false. Port 4 becomes home/devices/com4.
    std::filesystem::remove(link);
    std::filesystem::create_symlink(target, link);
}

DispatchCall& DispatchCall::Long(LONG value) {
    args_.push_back(MakeVariantI4(value));
    return *this;
}

DispatchCall& DispatchCall::Address(const void* address) {
    args_.push_back(MakeVariantIntPtr(reinterpret_cast<INT_PTR>(address)));
    return *this;
}

DispatchCall& DispatchCall::Text(const std::string& utf8) {
    args_.push_back(MakeVariantBstr(utf8));
    return *this;
}

HRESULT DispatchCall::Invoke(IDispatch* target, DISPID id, VARIANT* result) {
    // IDispatch wants the last parameter first, so Long(1).Text("x") is passed as {"x", 1}. These
    // are bitwise copies: the BSTRs stay owned by args_.
    std::vector<VARIANT> reversed(args_.rbegin(), args_.rend());
    // No named arguments, so the named-argument list is null and its count is 0.
    DISPPARAMS params{reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    UINT arg_error = 0;
    return target->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, result, nullptr,
                          &arg_error);
}

DispatchCall::~DispatchCall() {
    // Each VARIANT is cleared once here, which frees the BSTRs made by Text. The reversed copies
    // in Invoke are never cleared, so nothing is freed twice.
    for (VARIANT& v : args_) VariantClear(&v);
}

}  // namespace quorvex::control::testing

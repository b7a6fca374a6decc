/*
 * Creates the IQX30Control COM object and registers its library on demand when it is missing.
 * CreateControl tries the registered class first; for the three "not registered or library broken"
 * codes it locates the library with FindControlLibrary, runs its DllRegisterServer through
 * RegisterControlLibrary, and retries creation once. AdviseControlEvents hooks an event sink to
 * the control's event connection point and hands back the point and cookie the caller needs to
 * unadvise later.
 */
#include "control/link/component/control_client.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/com/com.h"

namespace quorvex::control {

using namespace quorvex::win;
namespace fs = std::filesystem;

namespace {

fs::path ProgramDirectory() {
    std::error_code ec;
    // Resolving /proc/self/exe only works on Linux; on failure the empty path makes
    // FindControlLibrary skip both program-directory candidates.
    const fs::path self = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : self.parent_path();
}

HRESULT CreateRegistered(ComPtr<IQX30Control>* control) {
    return CoCreateInstance(CLSID_QX30Control, nullptr, CLSCTX_INPROC_SERVER, IID_IQX30Control,
                            control->GetVoidAddressOf());
}

}  // namespace

std::string HresultText(HRESULT hr) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", static_cast<unsigned>(hr));
    return text;
}

std::string FindControlLibrary() {
    std::vector<fs::path> candidates;
    // An empty QUORCTL_LIBRARY counts as unset; when set, it is tried before every other location.
    if (const char* env = std::getenv("QUORCTL_LIBRARY"); env != nullptr && *env != '\0') candidates.emplace_back(env);
    const fs::path dir = ProgramDirectory();
    if (!dir.empty()) {
        candidates.push_back(dir / "libquorctl.so");
        candidates.push_back(dir / ".." / "lib" / "libquorctl.so");
    }
#ifdef QUORCTL_BUILD_PATH
    candidates.emplace_back(QUORCTL_BUILD_PATH);
#endif
    for (const fs::path& p : candidates) {
        std::error_code ec;
        // The first existing regular file wins. If canonicalisation fails, the result is an empty
        // string, which callers treat as "not found".
        if (fs::is_regular_file(p, ec)) return fs::canonical(p, ec).string();
    }
    return std::string();
}

bool RegisterControlLibrary(const std::string& path, std::string* error) {
    void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        *error = std::string("cannot load ") + path + ": " + ::dlerror();
        return false;
    }
    // The library stays loaded: creation loads the same file again.
    auto* entry = reinterpret_cast<HRESULT (*)()>(::dlsym(handle, "DllRegisterServer"));
    if (entry == nullptr) {
        *error = path + " has no DllRegisterServer";
        return false;
    }
    const HRESULT hr = entry();
    if (FAILED(hr)) {
        *error = "DllRegisterServer of " + path + " failed with " + HresultText(hr);
        return false;
    }
    return true;
}

ComPtr<IQX30Control> CreateControl(std::string* error) {
    ComPtr<IQX30Control> control;
    HRESULT hr = CreateRegistered(&control);
    // Only these three codes lead to registration; any other failure goes straight to the error
    // below without a retry.
    if (hr == REGDB_E_CLASSNOTREG || hr == CO_E_DLLNOTFOUND || hr == CO_E_ERRORINDLL) {
        const std::string library = FindControlLibrary();
        if (library.empty()) {
            *error = "QX30Control is not registered and libquorctl.so was not found (set QUORCTL_LIBRARY)";
            return {};
        }
        if (!RegisterControlLibrary(library, error)) return {};
        hr = CreateRegistered(&control);
    }
    // Success without an interface pointer is also treated as failure.
    if (FAILED(hr) || !control) {
        *error = "cannot create QX30Control: " + HresultText(hr);
        return {};
    }
    return control;
}

HRESULT AdviseControlEvents(IQX30Control* control, IUnknown* sink, ComPtr<IConnectionPoint>* point, DWORD* cookie) {
    if (control == nullptr || sink == nullptr || point == nullptr || cookie == nullptr) return E_POINTER;
    ComPtr<IConnectionPointContainer> container;
    HRESULT hr = control->QueryInterface(IID_IConnectionPointContainer, container.GetVoidAddressOf());
    if (FAILED(hr)) return hr;
    hr = container->FindConnectionPoint(DIID__IQX30ControlEvents, point->GetAddressOf());
    if (FAILED(hr)) return hr;
    // If Advise fails, *point still holds the found connection point.
    return (*point)->Advise(sink, cookie);
}

}  // namespace quorvex::control

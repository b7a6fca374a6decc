/*
 * Creates objects by class id through the registry and the dynamic loader. CoGetClassObject reads
 * the class's InprocServer32 path, loads that library through a process-wide cache, and calls its
 * DllGetClassObject. CoCreateInstance asks that for IClassFactory and calls CreateInstance on it.
 * Apartment initialization is only a per-thread depth counter and model.
 */
#include "platform/com/creation.h"

#include <dlfcn.h>

#include <map>
#include <mutex>
#include <string>

#include "platform/com/registry_text.h"
#include "platform/debug/debug_output.h"

namespace quorvex::win {
namespace {

struct ThreadState {
    // depth counts unbalanced initialize calls on this thread; model is set by the call that
    // raised depth from 0.
    int depth = 0;
    DWORD model = COINIT_APARTMENTTHREADED;
};
thread_local ThreadState tls_state;

// Loaded server libraries by path; never unloaded, so objects and code stay valid.
struct LibraryCache {
    std::mutex mutex;
    std::map<std::string, void*> handles;
};
LibraryCache& Libraries() {
    // Allocated and never freed, so the cache still exists while other statics are being
    // destroyed.
    static auto* cache = new LibraryCache;  // never destroyed: objects may outlive statics
    return *cache;
}

HRESULT LoadServer(const std::string& path, LPFNGETCLASSOBJECT* entry) {
    LibraryCache& cache = Libraries();
    std::lock_guard lock(cache.mutex);
    void* handle = nullptr;
    // A path seen before reuses its handle; entries are never removed, so libraries are never
    // closed.
    if (auto it = cache.handles.find(path); it != cache.handles.end()) {
        handle = it->second;
    } else {
        // RTLD_NOW resolves all symbols at load time, so a missing dependency fails here.
        // RTLD_LOCAL keeps each server's symbols out of global lookup, so each server is searched
        // by its own handle.
        handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle == nullptr) {
            const char* reason = ::dlerror();
            debug::Printf("CoGetClassObject: cannot load server library \"%s\": %s\n", path.c_str(),
                          reason != nullptr ? reason : "unknown reason");
            return CO_E_DLLNOTFOUND;
        }
        cache.handles.emplace(path, handle);
    }
    ::dlerror();
    // The dlerror call just before clears any old error, so the one read after a null result
    // belongs to this lookup.
    void* symbol = ::dlsym(handle, "DllGetClassObject");
    if (symbol == nullptr) {
        const char* reason = ::dlerror();
        debug::Printf("CoGetClassObject: server library \"%s\" has no DllGetClassObject: %s\n",
                      path.c_str(), reason != nullptr ? reason : "symbol is null");
        return CO_E_ERRORINDLL;
    }
    *entry = reinterpret_cast<LPFNGETCLASSOBJECT>(symbol);
    return S_OK;
}

}  // namespace

HRESULT CoInitializeEx(void*, DWORD model) {
    ThreadState& s = tls_state;
    // A nested call with another model fails and leaves depth unchanged.
    if (s.depth > 0 && s.model != model) return RPC_E_CHANGED_MODE;
    s.model = model;
    // The first call gives S_OK with depth 0 to 1; a second gives S_FALSE with depth 2.
    return s.depth++ == 0 ? S_OK : S_FALSE;
}

HRESULT CoInitialize(void* reserved) { return CoInitializeEx(reserved, COINIT_APARTMENTTHREADED); }

void CoUninitialize() {
    // Extra calls at depth 0 are ignored.
    if (tls_state.depth > 0) --tls_state.depth;
}

HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void*, REFIID riid, void** object) {
    if (object == nullptr) return E_INVALIDARG;
    *object = nullptr;
    // Only in-process servers are looked up; without that bit the class counts as not registered.
    if ((context & CLSCTX_INPROC_SERVER) == 0) return REGDB_E_CLASSNOTREG;
    std::string path;
    const LONG err = com_detail::ReadRegistryText(
        HKEY_CLASSES_ROOT, "CLSID\\" + GuidToString(clsid) + "\\InprocServer32", nullptr, &path);
    // A missing key and an empty value both mean not registered; any other read error is
    // REGDB_E_READREGDB.
    if (err == ERROR_FILE_NOT_FOUND || (err == ERROR_SUCCESS && path.empty())) {
        return REGDB_E_CLASSNOTREG;
    }
    if (err != ERROR_SUCCESS) return REGDB_E_READREGDB;
    LPFNGETCLASSOBJECT entry = nullptr;
    const HRESULT hr = LoadServer(path, &entry);
    if (FAILED(hr)) return hr;
    return entry(clsid, riid, object);
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid,
                         void** object) {
    if (object == nullptr) return E_INVALIDARG;
    *object = nullptr;
    IClassFactory* factory = nullptr;
    HRESULT hr = CoGetClassObject(clsid, context, nullptr, IID_IClassFactory,
                                  reinterpret_cast<void**>(&factory));
    if (FAILED(hr)) return hr;
    if (factory == nullptr) return E_UNEXPECTED;
    hr = factory->CreateInstance(outer, riid, object);
    // The factory is released whether or not CreateInstance succeeded.
    factory->Release();
    return hr;
}

// Empty because the cache never unloads a library.
void CoFreeUnusedLibraries() {}

}  // namespace quorvex::win

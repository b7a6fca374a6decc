// The library's entry points: class object, registration and unloading. They are the only
// symbols libquorctl.so exports.
#include <string>

#include "control/link/component/control_ids.h"
#include "control/link/component/qx30_control.h"
#include "control/link/component/type_library_registration.h"
#include "platform/com/class_factory.h"
#include "platform/com/registration.h"
#include "platform/com/server_module.h"

using namespace quorvex::win;
using namespace quorvex::control;

namespace {

// Registration data for the single class this library serves; DllRegisterServer and
// DllUnregisterServer both use it, so the two stay in step.
const InprocServerInfo kQX30ControlServer{CLSID_QX30Control, kQX30ControlDescription, kQX30ControlProgId,
                                          kQX30ControlVersionIndependentProgId, kThreadingModel};

}  // namespace

#define QUORCTL_EXPORT extern "C" __attribute__((visibility("default")))

QUORCTL_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
    // The out pointer is cleared before the CLSID check, so every failure after this point leaves
    // the caller holding null.
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    if (clsid != CLSID_QX30Control) return CLASS_E_CLASSNOTAVAILABLE;
    return CreateClassFactory<QX30Control>(riid, object);
}

QUORCTL_EXPORT HRESULT DllCanUnloadNow() { return ServerModule::CanUnloadNow(); }

QUORCTL_EXPORT HRESULT DllRegisterServer() {
    // The type library is registered only when the server registration succeeds, and its result
    // becomes the return value.
    HRESULT hr = RegisterInprocServer(kQX30ControlServer, reinterpret_cast<const void*>(&DllRegisterServer));
    if (SUCCEEDED(hr)) hr = RegisterTypeLibrary(kQX30ControlServer.clsid);
    return hr;
}

QUORCTL_EXPORT HRESULT DllUnregisterServer() {
    // Both unregistrations always run; the type library's failure is reported first, otherwise the
    // server's result.
    HRESULT hr = UnregisterTypeLibrary();
    const HRESULT server = UnregisterInprocServer(kQX30ControlServer);
    return FAILED(hr) ? hr : server;
}

#pragma once
// Registration of in-process servers in HKEY_CLASSES_ROOT, for a library's
// DllRegisterServer / DllUnregisterServer, and program identifier look-up.
#include <string>

#include "platform/com/guid.h"

namespace quorvex::win {

struct InprocServerInfo {
    CLSID clsid;
    const char* description;                   // default value of the class and ProgID keys
    const char* prog_id;                       // version-dependent, e.g. "Vendor.Class.1"
    const char* version_independent_prog_id;   // e.g. "Vendor.Class"
    const char* threading_model = "Apartment";
};

// Writes
//   CLSID\{clsid}                            = description
//   CLSID\{clsid}\InprocServer32             = absolute path of the library holding
//                                              address_in_library; ThreadingModel
//   CLSID\{clsid}\ProgID                     = prog_id
//   CLSID\{clsid}\VersionIndependentProgID   = version_independent_prog_id
//   <prog_id>                                = description;  <prog_id>\CLSID = {clsid}
//   <version_independent_prog_id>            = description;  \CLSID = {clsid}; \CurVer = prog_id
// Pass the address of a function of the library itself (e.g. its DllRegisterServer).
// SELFREG_E_CLASS when the library path cannot be found, else a registry failure as an HRESULT.
HRESULT RegisterInprocServer(const InprocServerInfo& info, const void* address_in_library);

// Removes exactly those keys; program identifier keys are only removed while they still name
// this class. Keys already gone are not an error.
HRESULT UnregisterInprocServer(const InprocServerInfo& info);

// Absolute path of the loaded library (or program) that contains the address; "" if unknown.
std::string ModulePathOf(const void* address);

// Program identifier (its CLSID key, or that of its CurVer) to the class identifier.
// An unknown identifier or a bad registered text gives CO_E_CLASSSTRING.
HRESULT CLSIDFromProgID(LPCOLESTR prog_id, LPCLSID clsid);
HRESULT CLSIDFromProgID(const char* prog_id, LPCLSID clsid);

}  // namespace quorvex::win

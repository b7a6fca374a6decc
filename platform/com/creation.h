#pragma once
// Creation of objects by class identifier from registered in-process server libraries.
#include "platform/com/interfaces.h"

namespace quorvex::win {

constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
constexpr DWORD CLSCTX_ALL = 0x17;

constexpr DWORD COINIT_MULTITHREADED = 0x0;
constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;

// Per-thread book-keeping only (nothing is marshalled between threads): the first call on a
// thread answers S_OK, later ones S_FALSE; a different model than the thread's current one
// gives RPC_E_CHANGED_MODE. Creation does not require it.
HRESULT CoInitialize(void* reserved);
HRESULT CoInitializeEx(void* reserved, DWORD model);
void CoUninitialize();

// Library entry point looked up in a server library.
using LPFNGETCLASSOBJECT = HRESULT (*)(REFCLSID, REFIID, void**);

// Looks up CLSID\{clsid}\InprocServer32, loads that library (kept loaded for the rest of the
// process) and calls its DllGetClassObject. Results:
//   REGDB_E_CLASSNOTREG  class not registered (or no in-process server asked for)
//   CO_E_DLLNOTFOUND     the registered library is missing or cannot be loaded
//   CO_E_ERRORINDLL      the library has no DllGetClassObject
//   whatever DllGetClassObject answers otherwise.
// The two loader failures write a line naming the path and the loader's reason to the debug
// channel.
HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void* server_info, REFIID riid,
                         void** object);
// CoGetClassObject for IClassFactory, then CreateInstance(outer, riid).
HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid,
                         void** object);
// Libraries stay loaded; this is a no-op kept for callers written against the Win32 API.
void CoFreeUnusedLibraries();

}  // namespace quorvex::win

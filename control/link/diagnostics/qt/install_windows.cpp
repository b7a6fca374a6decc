#include "control/link/component/control_host.h"
#include "control/link/diagnostics/qt/diagnostics_windows.h"

namespace quorvex::diagnostics {

win::HRESULT InstallDiagnosticsWindows(win::IUnknown* control) {
    if (control == nullptr) return win::E_POINTER;
    control::IQX30ControlHost* host = nullptr;
    win::HRESULT hr = control->QueryInterface(control::IID_IQX30ControlHost, reinterpret_cast<void**>(&host));
    if (win::FAILED(hr)) return hr;
    hr = host->SetDiagnosticsWindowFunctions(&OpenPtzDebugWindow, &OpenI2CDebugWindow);
    host->Release();
    return hr;
}

}  // namespace quorvex::diagnostics

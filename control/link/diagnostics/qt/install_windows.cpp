/*
 * Hands OpenPtzDebugWindow and OpenI2CDebugWindow to the control host reached through control, and
 * returns the HRESULT that WithControlHost passes back.
 */
#include "control/link/component/control_host.h"
#include "control/link/diagnostics/qt/diagnostics_windows.h"

namespace quorvex::diagnostics {

win::HRESULT InstallDiagnosticsWindows(win::IUnknown* control) {
    return control::WithControlHost(control, [](control::IQX30ControlHost* host) {
        return host->SetDiagnosticsWindowFunctions(&OpenPtzDebugWindow, &OpenI2CDebugWindow);
    });
}

}  // namespace quorvex::diagnostics

#pragma once
// The two diagnostics windows of a GUI host, thin Qt dialogs over the cores inside the control
// library. InstallDiagnosticsWindows hands the control the functions that open them, after
// which CreateTransPTZDlg and CreateI2CDlg show them. GUI thread only.
#include "control/link/diagnostics/diagnostics_models.h"
#include "platform/com/com.h"

namespace quorvex::diagnostics {

// Open a modeless window over the core; parent is a QWidget* or null. The window frees itself
// when it is closed (telling its core) or when its core destroys it.
DiagnosticsWindow* OpenPtzDebugWindow(void* parent, PtzDebugModel* model);
DiagnosticsWindow* OpenI2CDebugWindow(void* parent, I2CDebugModel* model);

// Hands both functions to the control (IQX30ControlHost).
win::HRESULT InstallDiagnosticsWindows(win::IUnknown* control);

}  // namespace quorvex::diagnostics

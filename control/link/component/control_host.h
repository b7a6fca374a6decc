#pragma once
// Routing the control library's message boxes to its host.
//
// libquorctl.so keeps its own copy of the platform layers, so the presenter a host installs
// (Qt dialogs in the viewer, a recorder in tests) is not the one the library's boxes reach.
// The control answers QueryInterface for IQX30ControlHost; a host hands it a function that
// shows a box through the host's own MessageBoxA. RouteControlMessageBoxesToHost does that in
// one call. The routing is process-wide for the library and stays until changed.
#include "control/dialler/connection_dialog_model.h"
#include "control/link/component/iqx30control.h"
#include "control/link/diagnostics/diagnostics_models.h"
#include "control/link/microcode/microcode_dialog_model.h"
#include "platform/ui/message_box.h"

namespace quorvex::control {

constexpr win::IID IID_IQX30ControlHost = win::MakeGuid("{6CBCFD04-A3DB-4C2B-8A33-F05A2050AFB4}");

using HostMessageBoxFunction = int (*)(void* owner, const char* text, const char* caption, win::UINT type);
// The connection dialog's widgets live in the host too: the control hands its dialog model over.
using dialler::HostConnectionDialogFunction;
using dialler::IConnectionDialogModel;
// Telephony messages for the client's thread wait in the library's own queue; only
// PumpMessages, called on that thread, dispatches them.
// Any thread: messages now wait for the client's thread (post a call to it that runs
// PumpMessages(0)).
using HostWakeFunction = void (*)(void* context);
// The client's thread, inside every wait of the dialler: run the host's own events (so that a
// window stays alive during a call set-up). It may re-enter the control.
using HostPumpFunction = void (*)(void* context);
// Open a host window over a diagnostics core of the library (null: it could not be created).
using HostPtzDebugWindowFunction = diagnostics::DiagnosticsWindow* (*)(void* parent, diagnostics::PtzDebugModel* model);
using HostI2CDebugWindowFunction = diagnostics::DiagnosticsWindow* (*)(void* parent, diagnostics::I2CDebugModel* model);
// Run the microcode dialog modally over the control's model; its end value.
using microcode::HostMicrocodeDialogFunction;

class IQX30ControlHost : public win::IUnknown {
public:
    // Null restores the library's own presenter.
    virtual HRESULT SetMessageBoxFunction(HostMessageBoxFunction show) = 0;
    // Installs the host's wake and pump for the calling (client's) thread; nulls remove them.
    // Without a pump a wait just dispatches the library's queue.
    virtual HRESULT SetMessagePump(HostWakeFunction wake, HostPumpFunction pump, void* context) = 0;
    // Dispatches the calling thread's waiting messages, waiting up to timeout_ms for the first
    // (0: only those waiting now); *dispatched (optional) gets how many ran.
    virtual HRESULT PumpMessages(LONG timeout_ms, LONG* dispatched) = 0;
    // The windows of CreateTransPTZDlg and CreateI2CDlg; without them both answer -1.
    virtual HRESULT SetDiagnosticsWindowFunctions(HostPtzDebugWindowFunction ptz, HostI2CDebugWindowFunction i2c) = 0;
    // The widgets of DoMicrocodeUpdate; without them it answers -1.
    virtual HRESULT SetMicrocodeDialogFunction(HostMicrocodeDialogFunction show) = 0;
    // The widgets of TP_Make_Call's dialog; without them (null) TP_Make_Call refuses.
    virtual HRESULT SetConnectionDialogFunction(HostConnectionDialogFunction show) = 0;

protected:
    ~IQX30ControlHost() = default;
};

namespace host_detail {
// Defined in the host (this header is compiled there), so it reaches the host's presenter.
inline int ShowInHost(void* owner, const char* text, const char* caption, win::UINT type) {
    return win::MessageBoxA(owner, text, caption, type);
}
}  // namespace host_detail

// Runs call(IQX30ControlHost*) on the control's host interface: its result, or why the control
// has none.
template <class Call>
HRESULT WithControlHost(win::IUnknown* control, Call&& call) {
    if (control == nullptr) return win::E_POINTER;
    IQX30ControlHost* host = nullptr;
    HRESULT hr = control->QueryInterface(IID_IQX30ControlHost, reinterpret_cast<void**>(&host));
    if (win::FAILED(hr)) return hr;
    hr = call(host);
    host->Release();
    return hr;
}

inline HRESULT RouteControlMessageBoxesToHost(win::IUnknown* control) {
    return WithControlHost(control, [](IQX30ControlHost* host) {
        return host->SetMessageBoxFunction(&host_detail::ShowInHost);
    });
}

// The host's side of the message pump, for hosts that hold the control as IUnknown.
inline HRESULT SetControlMessagePump(win::IUnknown* control, HostWakeFunction wake, HostPumpFunction pump,
                                     void* context) {
    return WithControlHost(control, [&](IQX30ControlHost* host) { return host->SetMessagePump(wake, pump, context); });
}

inline HRESULT SetControlConnectionDialog(win::IUnknown* control, HostConnectionDialogFunction show) {
    return WithControlHost(control, [&](IQX30ControlHost* host) { return host->SetConnectionDialogFunction(show); });
}

inline HRESULT PumpControlMessages(win::IUnknown* control, LONG timeout_ms, LONG* dispatched = nullptr) {
    return WithControlHost(control,
                           [&](IQX30ControlHost* host) { return host->PumpMessages(timeout_ms, dispatched); });
}

inline HRESULT SetControlMicrocodeDialog(win::IUnknown* control, HostMicrocodeDialogFunction show) {
    return WithControlHost(control, [&](IQX30ControlHost* host) { return host->SetMicrocodeDialogFunction(show); });
}

}  // namespace quorvex::control

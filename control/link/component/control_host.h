#pragma once
// Routing the control library's message boxes to its host.
//
// libquorctl.so keeps its own copy of the platform layers, so the presenter a host installs
// (Qt dialogs in the viewer, a recorder in tests) is not the one the library's boxes reach.
// The control answers QueryInterface for IQX30ControlHost; a host hands it a function that
// shows a box through the host's own MessageBoxA. RouteControlMessageBoxesToHost does that in
// one call. The routing is process-wide for the library and stays until changed.
#include "control/link/component/iqx30control.h"
#include "platform/ui/message_box.h"

namespace quorvex::control {

constexpr win::IID IID_IQX30ControlHost = win::MakeGuid("{6CBCFD04-A3DB-4C2B-8A33-F05A2050AFB4}");

using HostMessageBoxFunction = int (*)(void* owner, const char* text, const char* caption, win::UINT type);

class IQX30ControlHost : public win::IUnknown {
public:
    // Null restores the library's own presenter.
    virtual HRESULT SetMessageBoxFunction(HostMessageBoxFunction show) = 0;

protected:
    ~IQX30ControlHost() = default;
};

namespace host_detail {
// Defined in the host (this header is compiled there), so it reaches the host's presenter.
inline int ShowInHost(void* owner, const char* text, const char* caption, win::UINT type) {
    return win::MessageBoxA(owner, text, caption, type);
}
}  // namespace host_detail

inline HRESULT RouteControlMessageBoxesToHost(win::IUnknown* control) {
    if (control == nullptr) return win::E_POINTER;
    IQX30ControlHost* host = nullptr;
    HRESULT hr = control->QueryInterface(IID_IQX30ControlHost, reinterpret_cast<void**>(&host));
    if (win::FAILED(hr)) return hr;
    hr = host->SetMessageBoxFunction(&host_detail::ShowInHost);
    host->Release();
    return hr;
}

}  // namespace quorvex::control

#pragma once
// Creating QX30Control from a program: the control lives in libquorctl.so, loaded at run time
// by class identifier, never linked. On a fresh $QUORVEX_HOME the class is not registered yet;
// CreateControl then finds the library and registers it before trying again, so a program
// works on first run without an installer step. Caller's thread only; nothing is cached.
#include <string>

#include "control/link/component/iqx30control.h"
#include "platform/com/com_ptr.h"

namespace quorvex::control {

// Where libquorctl.so is: $QUORCTL_LIBRARY, beside the program, ../lib from the program, the
// build tree. Empty when none exists.
std::string FindControlLibrary();

// Loads the library and calls its DllRegisterServer. False with a reason.
bool RegisterControlLibrary(const std::string& path, std::string* error);

// CoCreateInstance of QX30Control for IQX30Control; registers the library first when the class
// is not (or no longer) registered. Null with a reason.
win::ComPtr<IQX30Control> CreateControl(std::string* error);

// Connects sink to the control's _IQX30ControlEvents connection point (the container is
// released again); *point and *cookie are what Unadvise needs. The failing step's HRESULT.
win::HRESULT AdviseControlEvents(IQX30Control* control, win::IUnknown* sink, win::ComPtr<win::IConnectionPoint>* point,
                                 win::DWORD* cookie);

// "0x80040154"-style text of an HRESULT, for messages.
std::string HresultText(win::HRESULT hr);

}  // namespace quorvex::control

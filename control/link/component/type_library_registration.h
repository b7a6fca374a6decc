#pragma once
// Registry entries of the type library and its interfaces, written beside the class:
//   TypeLib\{LIBID}\1.0                     = "RedAredor 1.0 Type Library"
//   TypeLib\{LIBID}\1.0\409\linux64         = path of the library (the type information's home)
//   TypeLib\{LIBID}\1.0\FLAGS               = "0"
//   Interface\{IID}                         = interface name, for IQX30Control,
//                                             _IQX30ControlEvents and II2Ccontrol
//   Interface\{IID}\TypeLib                 = {LIBID}, value Version = "1.0"
//   Interface\{IID}\ProxyStubClsid32        = the dispatch marshaller
//   CLSID\{coclass}\TypeLib, \Version, \Programmable for QX30Control
//   CLSID\{I2Ccontrol}                      = "I2Ccontrol Class", \TypeLib (described, not
//                                             creatable: no server is registered for it)
#include "platform/com/guid.h"

namespace quorvex::control {

win::HRESULT RegisterTypeLibrary(win::REFCLSID coclass);
// Removes what RegisterTypeLibrary wrote; keys already gone are no error.
win::HRESULT UnregisterTypeLibrary();

}  // namespace quorvex::control

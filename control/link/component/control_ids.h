/*
 * Fixed identities of the control library, shared by the library and its clients: the type
 * library's GUID, name, description, version and locale, the GUIDs of the QX30Control and
 * I2Ccontrol classes and their interfaces, and the texts that registration writes for them.
 */
#pragma once
// Identities of the control library: type library, classes, interfaces, program identifiers.
#include "platform/com/guid.h"

namespace quorvex::control {

constexpr win::GUID LIBID_REDAREDORLib = win::MakeGuid("{4500AC8F-C2D0-42DE-972D-FBD4D4183C85}");
constexpr const char* kTypeLibraryName = "REDAREDORLib";
constexpr const char* kTypeLibraryDescription = "RedAredor 1.0 Type Library";
constexpr int kTypeLibraryMajor = 1;
constexpr int kTypeLibraryMinor = 0;
constexpr win::LCID kTypeLibraryLocale = 0x409;

// CreateControl asks for this class through IID_IQX30Control, and AdviseControlEvents connects a
// sink for DIID__IQX30ControlEvents.
constexpr win::CLSID CLSID_QX30Control = win::MakeGuid("{E6F9D616-22BC-4864-B3FD-7FB1227C3737}");
constexpr win::IID IID_IQX30Control = win::MakeGuid("{81BC639D-8417-4BE4-91A0-EB2043F92356}");
constexpr win::IID DIID__IQX30ControlEvents = win::MakeGuid("{1483766A-A512-45FD-B78D-03600E60521B}");

constexpr win::IID IID_II2Ccontrol = win::MakeGuid("{635394F2-855D-4A04-BFE3-115692D0F94D}");
constexpr win::CLSID CLSID_I2Ccontrol = win::MakeGuid("{0A2200E1-F62C-45DC-85CC-755C90BEC534}");

constexpr const char* kQX30ControlDescription = "QX30Control Class";
// The versioned and the version-independent program identifiers both name QX30Control.
constexpr const char* kQX30ControlProgId = "VI30Viv.QX30Control.1";
constexpr const char* kQX30ControlVersionIndependentProgId = "VI30Viv.QX30Control";
constexpr const char* kI2CcontrolDescription = "I2Ccontrol Class";
constexpr const char* kThreadingModel = "Apartment";

}  // namespace quorvex::control

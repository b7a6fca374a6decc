/*
 * Writes and removes the HKEY_CLASSES_ROOT entries that tie the type library to its three
 * interfaces, the control's coclass and the I2Ccontrol class. RegisterTypeLibrary first collects
 * every key, optional value name and text into one list, then writes them in order.
 * UnregisterTypeLibrary deletes whole subtrees instead, so it needs no list of the individual
 * values. It leaves the coclass's own CLSID key alone.
 */
#include "control/link/component/type_library_registration.h"

#include <string>
#include <vector>

#include "control/link/component/control_ids.h"
#include "platform/com/registration.h"
#include "platform/com/registry_text.h"
#include "platform/registry/registry.h"

namespace quorvex::control {

using namespace quorvex::win;

namespace {

// The system's dispatch interface marshaller.
constexpr const char* kDispatchProxyStub = "{00020424-0000-0000-C000-000000000046}";
constexpr const char* kVersionText = "1.0";

struct InterfaceEntry {
    const IID& iid;
    const char* name;
};
const InterfaceEntry kInterfaces[] = {
    {IID_IQX30Control, "IQX30Control"},
    {DIID__IQX30ControlEvents, "_IQX30ControlEvents"},
    {IID_II2Ccontrol, "II2Ccontrol"},
};

struct TextEntry {
    std::string key;
    const char* name;
    std::string text;
};

std::string TypeLibKey() { return "TypeLib\\" + GuidToString(LIBID_REDAREDORLib); }

// A key that is already gone counts as success, so unregistering twice is not an error.
LONG DeleteTree(const std::string& key) {
    const LONG err = RegDeleteTreeA(HKEY_CLASSES_ROOT, key.c_str());
    return err == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : err;
}

}  // namespace

HRESULT RegisterTypeLibrary(REFCLSID coclass) {
    const std::string libid = GuidToString(LIBID_REDAREDORLib);
    const std::string lib_key = TypeLibKey() + "\\" + kVersionText;
    const std::string path = ModulePathOf(reinterpret_cast<const void*>(&RegisterTypeLibrary));
    // Without the module's path the library entry would have nothing to point at, so registration
    // stops before writing anything.
    if (path.empty()) return SELFREG_E_CLASS;
    const std::string class_key = "CLSID\\" + GuidToString(coclass);
    const std::string i2c_key = "CLSID\\" + GuidToString(CLSID_I2Ccontrol);

    // A null name writes the key's default value. Programmable is an empty default value.
    std::vector<TextEntry> entries = {
        {lib_key, nullptr, kTypeLibraryDescription},
        {lib_key + "\\409\\linux64", nullptr, path},
        {lib_key + "\\FLAGS", nullptr, "0"},
        {class_key + "\\TypeLib", nullptr, libid},
        {class_key + "\\Version", nullptr, kVersionText},
        {class_key + "\\Programmable", nullptr, ""},
        {i2c_key, nullptr, kI2CcontrolDescription},
        {i2c_key + "\\TypeLib", nullptr, libid},
    };
    // Each interface gets four entries. ProxyStubClsid32 names the system's dispatch marshaller,
    // which marshals calls on these interfaces.
    for (const InterfaceEntry& i : kInterfaces) {
        const std::string key = "Interface\\" + GuidToString(i.iid);
        entries.push_back({key, nullptr, i.name});
        entries.push_back({key + "\\TypeLib", nullptr, libid});
        entries.push_back({key + "\\TypeLib", "Version", kVersionText});
        entries.push_back({key + "\\ProxyStubClsid32", nullptr, kDispatchProxyStub});
    }
    // Stops at the first failed write, and entries already written stay in place.
    for (const TextEntry& e : entries) {
        const LONG err = com_detail::WriteRegistryText(HKEY_CLASSES_ROOT, e.key, e.name, e.text);
        if (err != ERROR_SUCCESS) return HRESULT_FROM_WIN32(err);
    }
    return S_OK;
}

HRESULT UnregisterTypeLibrary() {
    std::vector<std::string> keys = {TypeLibKey(), "CLSID\\" + GuidToString(CLSID_I2Ccontrol)};
    for (const InterfaceEntry& i : kInterfaces) keys.push_back("Interface\\" + GuidToString(i.iid));
    // Stops at the first key that cannot be deleted, leaving the later keys untouched.
    for (const std::string& key : keys) {
        const LONG err = DeleteTree(key);
        if (err != ERROR_SUCCESS) return HRESULT_FROM_WIN32(err);
    }
    return S_OK;
}

}  // namespace quorvex::control

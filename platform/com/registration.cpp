/*
 * Writes and removes the registry keys that let an in-process server be found, and resolves
 * program identifiers to class identifiers. Registration finds the library's path through the
 * dynamic loader and writes a fixed list of key/value pairs under HKEY_CLASSES_ROOT.
 * Unregistration deletes each program identifier tree only after reading back its CLSID value, and
 * then deletes the class tree. Look-up reads <prog_id>\CLSID and, if that is missing, follows
 * CurVer one step.
 */
#include "platform/com/registration.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>

#include "platform/com/bstr.h"
#include "platform/com/registry_text.h"

namespace quorvex::win {
namespace {

using com_detail::ReadRegistryText;
using com_detail::WriteRegistryText;

std::string ClassKey(REFCLSID clsid) { return "CLSID\\" + GuidToString(clsid); }

// A program identifier is a single key name.
bool ValidProgId(const char* id) {
    if (id == nullptr || *id == 0) return false;
    for (const char* p = id; *p != 0; ++p) {
        // A backslash would turn the identifier into a key path, so writes and deletes would reach
        // nested keys.
        if (*p == '\\') return false;
    }
    return true;
}

LONG RemoveTree(const std::string& sub_key) {
    const LONG err = RegDeleteTreeA(HKEY_CLASSES_ROOT, sub_key.c_str());
    // A tree that is already gone counts as removed.
    return err == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : err;
}

// Removes a program identifier key only while it still names this class.
LONG RemoveProgIdOf(const char* prog_id, REFCLSID clsid) {
    if (!ValidProgId(prog_id)) return ERROR_SUCCESS;
    std::string text;
    if (ReadRegistryText(HKEY_CLASSES_ROOT, std::string(prog_id) + "\\CLSID", nullptr, &text) !=
        ERROR_SUCCESS) {
        // Without a readable CLSID value there is nothing of this class to remove, and this is not
        // a failure.
        return ERROR_SUCCESS;
    }
    CLSID named{};
    // The identifier now names another class, or its text cannot be parsed; either way it is left
    // alone.
    if (FAILED(CLSIDFromString(text.c_str(), &named)) || named != clsid) return ERROR_SUCCESS;
    return RemoveTree(prog_id);
}

HRESULT LookUpProgId(const std::string& prog_id, LPCLSID clsid, int follow) {
    if (!ValidProgId(prog_id.c_str())) return CO_E_CLASSSTRING;
    std::string text;
    if (ReadRegistryText(HKEY_CLASSES_ROOT, prog_id + "\\CLSID", nullptr, &text) == ERROR_SUCCESS) {
        // A CLSID key with bad text fails at once without trying CurVer; the failed parse leaves
        // *clsid zeroed.
        return SUCCEEDED(CLSIDFromString(text.c_str(), clsid)) ? S_OK : CO_E_CLASSSTRING;
    }
    // follow limits the CurVer chain, and text != prog_id stops a key whose CurVer names itself.
    // CLSIDFromProgID passes 1, so Vendor.Class resolves through Vendor.Class.1, but a second hop
    // does not.
    if (follow > 0 &&
        ReadRegistryText(HKEY_CLASSES_ROOT, prog_id + "\\CurVer", nullptr, &text) == ERROR_SUCCESS &&
        text != prog_id) {
        return LookUpProgId(text, clsid, follow - 1);
    }
    return CO_E_CLASSSTRING;
}

}  // namespace

std::string ModulePathOf(const void* address) {
    Dl_info info{};
    if (address == nullptr || ::dladdr(address, &info) == 0 || info.dli_fname == nullptr ||
        info.dli_fname[0] == 0) {
        return {};
    }
    char resolved[PATH_MAX];
    // realpath turns the loader's possibly relative file name into an absolute path with symbolic
    // links resolved.
    if (::realpath(info.dli_fname, resolved) == nullptr) return {};
    return resolved;
}

HRESULT RegisterInprocServer(const InprocServerInfo& info, const void* address_in_library) {
    const std::string path = ModulePathOf(address_in_library);
    if (path.empty() || info.description == nullptr || !ValidProgId(info.prog_id) ||
        !ValidProgId(info.version_independent_prog_id) || info.threading_model == nullptr) {
        return SELFREG_E_CLASS;
    }
    const std::string class_key = ClassKey(info.clsid);
    const std::string clsid_text = GuidToString(info.clsid);
    const std::string prog_id = info.prog_id;
    const std::string vi_prog_id = info.version_independent_prog_id;
    struct Entry {
        std::string key;
        const char* name;
        std::string text;
    };
    const Entry entries[] = {
        {class_key, nullptr, info.description},
        {class_key + "\\InprocServer32", nullptr, path},
        {class_key + "\\InprocServer32", "ThreadingModel", info.threading_model},
        {class_key + "\\ProgID", nullptr, prog_id},
        {class_key + "\\VersionIndependentProgID", nullptr, vi_prog_id},
        {prog_id, nullptr, info.description},
        {prog_id + "\\CLSID", nullptr, clsid_text},
        {vi_prog_id, nullptr, info.description},
        {vi_prog_id + "\\CLSID", nullptr, clsid_text},
        {vi_prog_id + "\\CurVer", nullptr, prog_id},
    };
    for (const Entry& e : entries) {
        const LONG err = WriteRegistryText(HKEY_CLASSES_ROOT, e.key, e.name, e.text);
        // Writing stops at the first failure, and the entries already written stay in place.
        if (err != ERROR_SUCCESS) return HRESULT_FROM_WIN32(err);
    }
    return S_OK;
}

HRESULT UnregisterInprocServer(const InprocServerInfo& info) {
    // Each step runs only if the previous one succeeded, and the first registry error is reported;
    // full success maps through HRESULT_FROM_WIN32 to S_OK.
    LONG err = RemoveProgIdOf(info.version_independent_prog_id, info.clsid);
    if (err == ERROR_SUCCESS) err = RemoveProgIdOf(info.prog_id, info.clsid);
    if (err == ERROR_SUCCESS) err = RemoveTree(ClassKey(info.clsid));
    return HRESULT_FROM_WIN32(err);
}

HRESULT CLSIDFromProgID(const char* prog_id, LPCLSID clsid) {
    if (prog_id == nullptr || clsid == nullptr) return E_INVALIDARG;
    *clsid = CLSID_NULL;
    return LookUpProgId(prog_id, clsid, 1);
}

HRESULT CLSIDFromProgID(LPCOLESTR prog_id, LPCLSID clsid) {
    if (prog_id == nullptr || clsid == nullptr) return E_INVALIDARG;
    return CLSIDFromProgID(Utf8FromUtf16(prog_id).c_str(), clsid);
}

}  // namespace quorvex::win

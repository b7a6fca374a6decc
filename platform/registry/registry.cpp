/*
 * Implements the registry calls over the root trees kept by registry_store. Each call takes the
 * process-wide recursive registry mutex, turns the handle into a root and a key path, and looks
 * the key up in the current tree. Each change goes through ModifyRoot as a callback that edits the
 * tree and reports through *changed whether anything differs. Open handles are heap OpenKey
 * objects tracked in a set, so closed or unknown pointers are refused. RegistryBatch holds the
 * same mutex across several calls between BeginBatch and EndBatch.
 */
#include "platform/registry/registry.h"

#include <cstring>
#include <unordered_set>

#include "platform/registry/registry_store.h"

namespace quorvex::win {

using registry_detail::FindKey;
using registry_detail::KeyPath;
using registry_detail::RegKey;
using registry_detail::RegValue;
using registry_detail::Root;

// A handle names a key by root and path; every call looks the key up afresh, so keys that
// another handle or process deleted are noticed instead of being used through a stale pointer.
// The predefined roots are trivially destructible, so they stay usable while static objects
// of other files are destroyed (settings are saved from a static destructor).
struct RegistryKeyHandle {
    Root root;
    // True only for the three static roots, which carry no path and are never freed.
    bool predefined;
};

namespace {

struct OpenKey : RegistryKeyHandle {
    // The key names below the root. A handle opened from another open key copies that key's path,
    // so closing the base later does not affect it.
    KeyPath path;
};

constinit RegistryKeyHandle g_classes_root{Root::kClassesRoot, true};
constinit RegistryKeyHandle g_current_user{Root::kCurrentUser, true};
constinit RegistryKeyHandle g_local_machine{Root::kLocalMachine, true};

// Handles given out and not yet closed; anything else passed in is refused, not dereferenced.
// Never destroyed, for the same reason as the roots.
std::unordered_set<const RegistryKeyHandle*>& OpenHandles() {
    static auto* handles = new std::unordered_set<const RegistryKeyHandle*>;
    return *handles;
}

const RegistryKeyHandle* Resolve(HKEY key) {
    // The roots are matched by address because they are never in the set. Any other value must be
    // a live handle.
    if (key == &g_classes_root || key == &g_current_user || key == &g_local_machine) return key;
    return OpenHandles().contains(key) ? key : nullptr;
}

const KeyPath& PathOf(const RegistryKeyHandle* handle) {
    static const auto* root_path = new KeyPath;
    return handle->predefined ? *root_path : static_cast<const OpenKey*>(handle)->path;
}

HKEY NewHandle(const RegistryKeyHandle* base, const KeyPath& sub) {
    auto* handle = new OpenKey;
    handle->root = base->root;
    handle->predefined = false;
    // Opening "B\\C" from a handle on A gives the path A, B, C.
    handle->path = PathOf(base);
    handle->path.insert(handle->path.end(), sub.begin(), sub.end());
    OpenHandles().insert(handle);
    return handle;
}

std::string_view ValueName(const char* name) { return name == nullptr ? std::string_view() : name; }

}  // namespace

const HKEY HKEY_CLASSES_ROOT = &g_classes_root;
const HKEY HKEY_CURRENT_USER = &g_current_user;
const HKEY HKEY_LOCAL_MACHINE = &g_local_machine;

LONG RegOpenKeyExA(HKEY key, const char* sub_key, DWORD /*options*/, REGSAM /*sam*/, HKEY* result) {
    if (result == nullptr) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    std::lock_guard lock(registry_detail::RegistryMutex());
    const RegistryKeyHandle* base = Resolve(key);
    if (base == nullptr) return ERROR_INVALID_HANDLE;
    KeyPath sub;
    if (!registry_detail::SplitKeyPath(sub_key, &sub)) return ERROR_INVALID_PARAMETER;

    const RegKey& tree = registry_detail::ReadRoot(base->root);
    const RegKey* base_key = FindKey(tree, PathOf(base));
    // The base is checked on its own, so a deleted base reports ERROR_KEY_DELETED rather than
    // ERROR_FILE_NOT_FOUND.
    if (base_key == nullptr) return ERROR_KEY_DELETED;
    if (FindKey(*base_key, sub) == nullptr) return ERROR_FILE_NOT_FOUND;
    *result = NewHandle(base, sub);
    return ERROR_SUCCESS;
}

LONG RegCreateKeyExA(HKEY key, const char* sub_key, DWORD /*reserved*/, const char* class_name,
                     DWORD /*options*/, REGSAM /*sam*/, const void* /*security*/, HKEY* result,
                     DWORD* disposition) {
    if (result == nullptr) return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    std::lock_guard lock(registry_detail::RegistryMutex());
    const RegistryKeyHandle* base = Resolve(key);
    if (base == nullptr) return ERROR_INVALID_HANDLE;
    KeyPath sub;
    if (!registry_detail::SplitKeyPath(sub_key, &sub)) return ERROR_INVALID_PARAMETER;

    // Opening an existing key changes nothing and needs no transaction.
    const RegKey& tree = registry_detail::ReadRoot(base->root);
    const RegKey* base_key = FindKey(tree, PathOf(base));
    if (base_key == nullptr) return ERROR_KEY_DELETED;
    bool created = false;
    if (FindKey(*base_key, sub) == nullptr) {
        std::string_view new_class = class_name == nullptr ? std::string_view() : class_name;
        LONG rc = registry_detail::ModifyRoot(base->root, [&](RegKey& t, bool* changed) {
            // The key is looked up again in the tree that ModifyRoot passes in, rather than
            // reusing base_key.
            RegKey* k = FindKey(t, PathOf(base));
            if (k == nullptr) return ERROR_KEY_DELETED;
            for (size_t i = 0; i < sub.size(); ++i) {
                bool made = false;
                // Missing levels are added and existing ones found. Only the last level gets the
                // class, so creating "A\\B" under an empty key gives A no class and B new_class.
                k = k->AddSubkey(sub[i], i + 1 == sub.size() ? new_class : std::string_view(), &made);
                *changed = *changed || made;
            }
            // created is true when any level was new. If the callback's tree already holds the
            // whole path, nothing is made and the disposition reports an existing key.
            created = *changed;
            return ERROR_SUCCESS;
        });
        if (rc != ERROR_SUCCESS) return rc;
    }
    if (disposition != nullptr) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *result = NewHandle(base, sub);
    return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key) {
    std::lock_guard lock(registry_detail::RegistryMutex());
    const RegistryKeyHandle* handle = Resolve(key);
    if (handle == nullptr) return ERROR_INVALID_HANDLE;
    // Closing a predefined root succeeds and does nothing, so the roots stay usable.
    if (!handle->predefined) {
        OpenHandles().erase(handle);
        delete static_cast<const OpenKey*>(handle);
    }
    return ERROR_SUCCESS;
}

LONG RegQueryValueExA(HKEY key, const char* value_name, DWORD* /*reserved*/, DWORD* type, BYTE* data,
                      DWORD* size) {
    if (data != nullptr && size == nullptr) return ERROR_INVALID_PARAMETER;
    std::lock_guard lock(registry_detail::RegistryMutex());
    const RegistryKeyHandle* handle = Resolve(key);
    if (handle == nullptr) return ERROR_INVALID_HANDLE;
    const RegKey* k = FindKey(registry_detail::ReadRoot(handle->root), PathOf(handle));
    if (k == nullptr) return ERROR_KEY_DELETED;
    const RegValue* v = k->FindValue(ValueName(value_name));
    if (v == nullptr) return ERROR_FILE_NOT_FOUND;

    if (type != nullptr) *type = v->type;
    const auto stored = static_cast<DWORD>(v->data.size());
    if (data == nullptr) {
        if (size != nullptr) *size = stored;
        return ERROR_SUCCESS;
    }
    // A 10-byte value with *size 8 returns ERROR_MORE_DATA and sets *size to 10. With *size 16,
    // the 10 bytes are copied and *size becomes 10.
    if (stored > *size) {
        *size = stored;
        return ERROR_MORE_DATA;
    }
    if (stored != 0) std::memcpy(data, v->data.data(), stored);
    *size = stored;
    return ERROR_SUCCESS;
}

LONG RegSetValueExA(HKEY key, const char* value_name, DWORD /*reserved*/, DWORD type, const BYTE* data,
                    DWORD size) {
    if (data == nullptr && size != 0) return ERROR_INVALID_PARAMETER;
    std::lock_guard lock(registry_detail::RegistryMutex());
    const RegistryKeyHandle* handle = Resolve(key);
    if (handle == nullptr) return ERROR_INVALID_HANDLE;
    // Null data with size 0 stores an empty value.
    std::string bytes(reinterpret_cast<const char*>(data), data == nullptr ? 0 : size);
    std::string_view name = ValueName(value_name);
    return registry_detail::ModifyRoot(handle->root, [&](RegKey& t, bool* changed) {
        RegKey* k = FindKey(t, PathOf(handle));
        if (k == nullptr) return ERROR_KEY_DELETED;
        const RegValue* old = k->FindValue(name);
        // Rewriting the same type and bytes leaves changed false, so nothing needs saving.
        if (old != nullptr && old->type == type && old->data == bytes) return ERROR_SUCCESS;
        k->SetValue(name, type, std::move(bytes));
        *changed = true;
        return ERROR_SUCCESS;
    });
}

LONG RegDeleteValueA(HKEY key, const char* value_name) {
    std::lock_guard lock(registry_detail::RegistryMutex());
    const RegistryKeyHandle* handle = Resolve(key);
    if (handle == nullptr) return ERROR_INVALID_HANDLE;
    std::string_view name = ValueName(value_name);
    return registry_detail::ModifyRoot(handle->root, [&](RegKey& t, bool* changed) {
        RegKey* k = FindKey(t, PathOf(handle));
        if (k == nullptr) return ERROR_KEY_DELETED;
        if (!k->DeleteValue(name)) return ERROR_FILE_NOT_FOUND;
        *changed = true;
        return ERROR_SUCCESS;
    });
}

namespace {

// Removes the key at handle's path + sub. With subtree false a key with subkeys is refused.
LONG DeleteKey(HKEY key, const char* sub_key, bool subtree) {
    if (sub_key == nullptr) return ERROR_INVALID_PARAMETER;
    std::lock_guard lock(registry_detail::RegistryMutex());
    const RegistryKeyHandle* handle = Resolve(key);
    if (handle == nullptr) return ERROR_INVALID_HANDLE;
    KeyPath sub;
    if (!registry_detail::SplitKeyPath(sub_key, &sub)) return ERROR_INVALID_PARAMETER;
    KeyPath full = PathOf(handle);
    full.insert(full.end(), sub.begin(), sub.end());
    if (full.empty()) return ERROR_ACCESS_DENIED;  // a root cannot be deleted
    KeyPath parent_path(full.begin(), full.end() - 1);

    return registry_detail::ModifyRoot(handle->root, [&](RegKey& t, bool* changed) {
        // The handle's own key is checked first, so a handle to a deleted key reports
        // ERROR_KEY_DELETED even when the target is also absent.
        if (FindKey(t, PathOf(handle)) == nullptr) return ERROR_KEY_DELETED;
        RegKey* parent = FindKey(t, parent_path);
        RegKey* target = parent == nullptr ? nullptr : parent->FindSubkey(full.back());
        if (target == nullptr) return ERROR_FILE_NOT_FOUND;
        if (!subtree && !target->subkeys.empty()) return ERROR_ACCESS_DENIED;
        // Subkeys are stored under their case-folded name, so this removes the entry FindSubkey
        // matched, whatever case the caller used.
        parent->subkeys.erase(registry_detail::FoldCase(full.back()));
        *changed = true;
        return ERROR_SUCCESS;
    });
}

}  // namespace

LONG RegDeleteKeyA(HKEY key, const char* sub_key) { return DeleteKey(key, sub_key, false); }

LONG RegDeleteTreeA(HKEY key, const char* sub_key) {
    if (sub_key != nullptr && sub_key[0] != '\0') return DeleteKey(key, sub_key, true);
    // No subkey: empty the key itself, keeping the key.
    std::lock_guard lock(registry_detail::RegistryMutex());
    const RegistryKeyHandle* handle = Resolve(key);
    if (handle == nullptr) return ERROR_INVALID_HANDLE;
    return registry_detail::ModifyRoot(handle->root, [&](RegKey& t, bool* changed) {
        RegKey* k = FindKey(t, PathOf(handle));
        if (k == nullptr) return ERROR_KEY_DELETED;
        *changed = !k->subkeys.empty() || !k->values.empty();
        k->subkeys.clear();
        k->values.clear();
        return ERROR_SUCCESS;
    });
}

// The mutex is taken in the initializer, before Resolve, so the handle set is read under it.
RegistryBatch::RegistryBatch(HKEY key) : lock_(registry_detail::RegistryMutex()) {
    const RegistryKeyHandle* handle = Resolve(key);
    if (handle == nullptr) {
        // An invalid handle leaves the batch marked committed with ERROR_INVALID_HANDLE. Commit
        // and the destructor then only return that result.
        committed_ = true;
        result_ = ERROR_INVALID_HANDLE;
        lock_.unlock();
        return;
    }
    root_ = static_cast<int>(handle->root);
    // Because the mutex is recursive, this thread's registry calls still run inside the batch
    // while other threads wait for it to end.
    registry_detail::BeginBatch(handle->root);
}

RegistryBatch::~RegistryBatch() { Commit(); }

// The work runs once. The destructor calls Commit too, so a batch never committed explicitly still
// saves.
LONG RegistryBatch::Commit() {
    if (!committed_) {
        committed_ = true;
        result_ = registry_detail::EndBatch(static_cast<Root>(root_));
        lock_.unlock();
    }
    return result_;
}

LONG RegQueryKeyClassA(HKEY key, char* class_name, DWORD* size) {
    if (size == nullptr) return ERROR_INVALID_PARAMETER;
    std::lock_guard lock(registry_detail::RegistryMutex());
    const RegistryKeyHandle* handle = Resolve(key);
    if (handle == nullptr) return ERROR_INVALID_HANDLE;
    const RegKey* k = FindKey(registry_detail::ReadRoot(handle->root), PathOf(handle));
    if (k == nullptr) return ERROR_KEY_DELETED;
    const auto length = static_cast<DWORD>(k->class_name.size());
    if (class_name == nullptr) {
        *size = length;
        return ERROR_SUCCESS;
    }
    // The buffer needs room for the terminating zero: the class "Abc" needs *size of at least 4,
    // and on success *size becomes 3.
    if (*size < length + 1) {
        *size = length;
        return ERROR_MORE_DATA;
    }
    std::memcpy(class_name, k->class_name.c_str(), length + 1);
    *size = length;
    return ERROR_SUCCESS;
}

}  // namespace quorvex::win

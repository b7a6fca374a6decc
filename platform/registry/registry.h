#pragma once
// Hierarchical settings store with the calls and semantics of the Windows registry, kept as
// one readable text file per root under $QUORVEX_HOME/registry. Every change is saved at once,
// atomically and under an advisory lock, re-reading the file first so that programs sharing a
// root never lose each other's values.
#include <cstddef>
#include <mutex>

#include "platform/win_types.h"

namespace quorvex::win {

struct RegistryKeyHandle;  // opaque
using HKEY = RegistryKeyHandle*;

// Predefined roots.
extern const HKEY HKEY_CLASSES_ROOT;
extern const HKEY HKEY_CURRENT_USER;
extern const HKEY HKEY_LOCAL_MACHINE;

// Value types.
constexpr DWORD REG_NONE = 0;
constexpr DWORD REG_SZ = 1;
constexpr DWORD REG_EXPAND_SZ = 2;
constexpr DWORD REG_BINARY = 3;
constexpr DWORD REG_DWORD = 4;

// Access rights and options are accepted for fidelity; access is not enforced.
using REGSAM = DWORD;
constexpr REGSAM KEY_QUERY_VALUE = 0x0001;
constexpr REGSAM KEY_SET_VALUE = 0x0002;
constexpr REGSAM KEY_READ = 0x20019;
constexpr REGSAM KEY_WRITE = 0x20006;
constexpr REGSAM KEY_ALL_ACCESS = 0xF003F;
constexpr DWORD REG_OPTION_NON_VOLATILE = 0;
constexpr DWORD REG_CREATED_NEW_KEY = 1;
constexpr DWORD REG_OPENED_EXISTING_KEY = 2;

// Opens an existing key; ERROR_FILE_NOT_FOUND when it does not exist.
LONG RegOpenKeyExA(HKEY key, const char* sub_key, DWORD options, REGSAM sam, HKEY* result);
// Opens or creates a key (and its missing parents); class_name is kept with a new key.
LONG RegCreateKeyExA(HKEY key, const char* sub_key, DWORD reserved, const char* class_name,
                     DWORD options, REGSAM sam, const void* security, HKEY* result,
                     DWORD* disposition);
LONG RegCloseKey(HKEY key);

// Reads a value (name null or "" = the key's default value). With data null only *size and
// *type are filled. A stored value longer than *size fails with ERROR_MORE_DATA, *size set to
// the stored length and the buffer untouched; a shorter one fills the first *size bytes,
// leaves the rest of the buffer as it was and sets *size to the stored length.
LONG RegQueryValueExA(HKEY key, const char* value_name, DWORD* reserved, DWORD* type, BYTE* data,
                      DWORD* size);
// Stores exactly size bytes with the given type (REG_SZ included: embedded and trailing zero
// bytes are kept as given).
LONG RegSetValueExA(HKEY key, const char* value_name, DWORD reserved, DWORD type, const BYTE* data,
                    DWORD size);
LONG RegDeleteValueA(HKEY key, const char* value_name);
// Deletes a key that has no subkeys.
LONG RegDeleteKeyA(HKEY key, const char* sub_key);
// Deletes a key with all its subkeys and values (used by component unregistration).
LONG RegDeleteTreeA(HKEY key, const char* sub_key);
// Class string given when the key was created ("" when none). *size is the buffer's size on
// entry and the class length (without the terminating zero) on return; a buffer without room
// for the zero gives ERROR_MORE_DATA, a null buffer just the length.
LONG RegQueryKeyClassA(HKEY key, char* class_name, DWORD* size);

// Gathers the changes made under one root (the root of `key`) while it lives and saves them in
// one atomic write of the root's file at Commit or destruction, instead of one write per change.
// It holds the root's file lock and the registry of this process for its whole life: other
// processes' changes to that root and other threads' registry calls wait until it ends, so keep
// it short. Calls inside it report success for changes not yet saved; Commit reports the save.
// Construct, use and end it on one thread; batches nest, the outermost one saves.
class RegistryBatch {
public:
    explicit RegistryBatch(HKEY key);
    ~RegistryBatch();
    RegistryBatch(const RegistryBatch&) = delete;
    RegistryBatch& operator=(const RegistryBatch&) = delete;

    // Saves what was gathered; ERROR_SUCCESS when it is stored (or nothing changed), else the
    // reason, and the stored file stays as it was. Later calls return the same result.
    LONG Commit();

private:
    std::unique_lock<std::recursive_mutex> lock_;
    int root_ = -1;  // -1: not a usable key
    bool committed_ = false;
    LONG result_ = ERROR_SUCCESS;
};

// Every call may also fail with ERROR_INVALID_HANDLE (a closed or unknown handle),
// ERROR_KEY_DELETED (the handle's key was deleted since it was opened), and a change with
// ERROR_ACCESS_DENIED or ERROR_CANTWRITE when the root file cannot be saved; what was stored
// before then stays as it was.

}  // namespace quorvex::win

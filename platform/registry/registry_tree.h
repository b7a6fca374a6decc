#pragma once
// The in-memory shape of one registry root: keys with a class string, typed values and
// subkeys. Key and value names compare without regard to ASCII case and keep the case they
// were created with.
#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace quorvex::win::registry_detail {

// Limits of the Windows registry that also bound what a file may describe.
constexpr size_t kMaxKeyNameLength = 255;
constexpr size_t kMaxKeyDepth = 512;

// Lower-cases ASCII letters; other bytes stay as they are.
std::string FoldCase(std::string_view name);

struct RegValue {
    std::string name;  // as created; "" is the default value
    uint32_t type = 0;
    std::string data;  // raw bytes
    bool operator==(const RegValue&) const = default;
};

struct RegKey {
    std::string name;        // as created
    std::string class_name;
    std::vector<RegValue> values;                           // in creation order
    std::map<std::string, std::unique_ptr<RegKey>> subkeys;  // by folded name

    RegValue* FindValue(std::string_view value_name);
    const RegValue* FindValue(std::string_view value_name) const;
    // Replaces the value's type and data, or appends a new value.
    void SetValue(std::string_view value_name, uint32_t type, std::string data);
    bool DeleteValue(std::string_view value_name);

    RegKey* FindSubkey(std::string_view key_name);
    const RegKey* FindSubkey(std::string_view key_name) const;
    // Returns the existing subkey, or a new one with the given class.
    RegKey* AddSubkey(std::string_view key_name, std::string_view new_class, bool* created);

    bool operator==(const RegKey& other) const;
};

// A key path split at '\'. Folded components address keys; the originals name new ones.
using KeyPath = std::vector<std::string>;

// Splits "a\b\c" into its components. Null or "" is the empty path. One trailing '\' is
// accepted; empty components, components longer than kMaxKeyNameLength and paths deeper
// than kMaxKeyDepth are refused.
bool SplitKeyPath(const char* text, KeyPath* out);

const RegKey* FindKey(const RegKey& root, const KeyPath& path);
RegKey* FindKey(RegKey& root, const KeyPath& path);

}  // namespace quorvex::win::registry_detail

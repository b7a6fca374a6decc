/*
 * Implements case-insensitive lookups and edits on a registry tree. Values are found by a linear
 * scan that folds only ASCII letters, and subkeys through a map keyed by the folded name, while
 * each key keeps the name it was created with. Path splitting and walking build on these lookups,
 * and each const overload forwards to its non-const twin.
 */
#include "platform/registry/registry_tree.h"

#include <algorithm>

namespace quorvex::win::registry_detail {

namespace {
// Only 'A'..'Z' fold, so non-ASCII bytes such as UTF-8 letters must match exactly.
char FoldChar(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
}  // namespace

std::string FoldCase(std::string_view name) {
    std::string folded(name);
    for (char& c : folded) c = FoldChar(c);
    return folded;
}

namespace {

// Compares folded bytes in place rather than building folded copies; "Path" matches "PATH", and a
// length mismatch fails at once.
bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (FoldChar(a[i]) != FoldChar(b[i])) return false;
    }
    return true;
}

}  // namespace

RegValue* RegKey::FindValue(std::string_view value_name) {
    for (RegValue& v : values) {
        if (SameName(v.name, value_name)) return &v;
    }
    return nullptr;
}

const RegValue* RegKey::FindValue(std::string_view value_name) const {
    return const_cast<RegKey*>(this)->FindValue(value_name);
}

void RegKey::SetValue(std::string_view value_name, uint32_t type, std::string data) {
    if (RegValue* existing = FindValue(value_name)) {
        existing->type = type;
        existing->data = std::move(data);
        return;
    }
    // A new value keeps the caller's case, so a later SetValue("count") on "COUNT" updates it
    // without renaming it.
    values.push_back(RegValue{std::string(value_name), type, std::move(data)});
}

bool RegKey::DeleteValue(std::string_view value_name) {
    auto it = std::find_if(values.begin(), values.end(),
                           [&](const RegValue& v) { return SameName(v.name, value_name); });
    if (it == values.end()) return false;
    values.erase(it);
    return true;
}

RegKey* RegKey::FindSubkey(std::string_view key_name) {
    auto it = subkeys.find(FoldCase(key_name));
    return it == subkeys.end() ? nullptr : it->second.get();
}

const RegKey* RegKey::FindSubkey(std::string_view key_name) const {
    return const_cast<RegKey*>(this)->FindSubkey(key_name);
}

RegKey* RegKey::AddSubkey(std::string_view key_name, std::string_view new_class, bool* created) {
    // If the key already exists, it keeps its name and class and new_class is ignored.
    auto [it, inserted] = subkeys.try_emplace(FoldCase(key_name));
    if (inserted) {
        it->second = std::make_unique<RegKey>();
        it->second->name = std::string(key_name);
        it->second->class_name = std::string(new_class);
    }
    if (created != nullptr) *created = inserted;
    return it->second.get();
}

bool RegKey::operator==(const RegKey& other) const {
    if (name != other.name || class_name != other.class_name || values != other.values ||
        subkeys.size() != other.subkeys.size()) {
        return false;
    }
    // Both maps are ordered by folded name, so walking them in step pairs the matching subkeys,
    // and the equal sizes checked above keep b within its map.
    for (auto a = subkeys.begin(), b = other.subkeys.begin(); a != subkeys.end(); ++a, ++b) {
        if (a->first != b->first || !(*a->second == *b->second)) return false;
    }
    return true;
}

bool SplitKeyPath(const char* text, KeyPath* out) {
    out->clear();
    if (text == nullptr) return true;
    std::string_view rest(text);
    // For example, "a\b\" yields {"a","b"}, while "a\\b" is refused for its empty middle
    // component.
    if (!rest.empty() && rest.back() == '\\') rest.remove_suffix(1);
    if (rest.empty()) return text[0] == '\0';  // a lone "\" is not a path
    while (true) {
        size_t sep = rest.find('\\');
        std::string_view part = rest.substr(0, sep);
        // Depth is checked before each append, so at most kMaxKeyDepth components are kept, and
        // any refusal leaves out empty.
        if (part.empty() || part.size() > kMaxKeyNameLength || out->size() >= kMaxKeyDepth) {
            out->clear();
            return false;
        }
        out->emplace_back(part);
        if (sep == std::string_view::npos) return true;
        rest.remove_prefix(sep + 1);
    }
}

// An empty path returns the root itself.
RegKey* FindKey(RegKey& root, const KeyPath& path) {
    RegKey* key = &root;
    for (const std::string& part : path) {
        key = key->FindSubkey(part);
        if (key == nullptr) return nullptr;
    }
    return key;
}

const RegKey* FindKey(const RegKey& root, const KeyPath& path) {
    return FindKey(const_cast<RegKey&>(root), path);
}

}  // namespace quorvex::win::registry_detail

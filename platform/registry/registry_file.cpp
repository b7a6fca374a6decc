/*
 * Converts a registry root tree to and from its text form: a header line, one [path] section per
 * key, then an END line. FormatRegistryFile walks the tree depth-first through AppendKey, escaping
 * key names as %XX and strings with backslash and \xNN escapes. ParseRegistryFile feeds the text
 * line by line to a Parser, which rebuilds keys with AddSubkey and values with SetValue. A parse
 * either succeeds completely or leaves the root empty. Requiring END lets a file cut short be
 * rejected instead of loaded in part.
 */
#include "platform/registry/registry_file.h"

#include <cstdint>
#include <set>

#include "platform/win_types.h"

namespace quorvex::win::registry_detail {
namespace {

constexpr std::string_view kHeader = "QUORVEX-REGISTRY 1";
constexpr std::string_view kEnd = "END";
constexpr char kHexDigits[] = "0123456789abcdef";
constexpr uint32_t kTypeSz = 1;
constexpr uint32_t kTypeBinary = 3;
constexpr uint32_t kTypeDword = 4;

void AppendHexByte(std::string* out, unsigned char b) {
    out->push_back(kHexDigits[b >> 4]);
    out->push_back(kHexDigits[b & 0xF]);
}

int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Only printable ASCII is written literally. Every other byte, including each byte of UTF-8 text
// above 0x7e, is escaped.
bool IsPrintable(unsigned char b) { return b >= 0x20 && b <= 0x7e; }

// --- writing -----------------------------------------------------------------------------

void AppendQuoted(std::string* out, std::string_view bytes) {
    out->push_back('"');
    for (char c : bytes) {
        auto b = static_cast<unsigned char>(c);
        // Backslash and quote are tested before the printable check, since both are printable.
        if (c == '\\' || c == '"') {
            out->push_back('\\');
            out->push_back(c);
        } else if (IsPrintable(b)) {
            out->push_back(c);
        } else {
            out->append("\\x");
            AppendHexByte(out, b);
        }
    }
    out->push_back('"');
}

void AppendKeyName(std::string* out, std::string_view name) {
    for (char c : name) {
        auto b = static_cast<unsigned char>(c);
        // '%' starts an escape, so it is written as %25; the name 50% becomes 50%25.
        if (IsPrintable(b) && c != '%') {
            out->push_back(c);
        } else {
            out->push_back('%');
            AppendHexByte(out, b);
        }
    }
}

void AppendValue(std::string* out, const RegValue& v) {
    if (v.name.empty()) {
        out->push_back('@');
    } else {
        AppendQuoted(out, v.name);
    }
    out->push_back('=');
    if (v.type == kTypeSz) {
        out->append("sz:");
        AppendQuoted(out, v.data);
    } else if (v.type == kTypeDword && v.data.size() == 4) {
        uint32_t n = 0;
        // The data is little-endian: bytes 78 56 34 12 give n = 0x12345678, which is written as
        // dword:12345678 with all eight digits.
        for (int i = 3; i >= 0; --i) n = (n << 8) | static_cast<unsigned char>(v.data[i]);
        out->append("dword:");
        for (int shift = 28; shift >= 0; shift -= 4) out->push_back(kHexDigits[(n >> shift) & 0xF]);
    } else {
        if (v.type == kTypeBinary) {
            out->append("hex:");
        } else {
            out->append("hex(");
            std::string digits;
            uint32_t t = v.type;
            // The type is written in lowercase hex without leading zeros, so type 2 gives hex(2):.
            // The do-while writes at least one digit, so type 0 gives hex(0):.
            do {
                digits.insert(digits.begin(), kHexDigits[t & 0xF]);
                t >>= 4;
            } while (t != 0);
            out->append(digits);
            out->append("):");
        }
        // Bytes are separated by single commas with no trailing comma. Empty data leaves nothing
        // after the colon, and ParseHexBytes reads that back as empty.
        for (size_t i = 0; i < v.data.size(); ++i) {
            if (i != 0) out->push_back(',');
            AppendHexByte(out, static_cast<unsigned char>(v.data[i]));
        }
    }
    out->push_back('\n');
}

void AppendKey(std::string* out, const RegKey& key, const std::string& path, bool is_root) {
    // The root gets a [] section only when it has values or a class. Every other key is written
    // even when empty, so empty keys survive a round trip.
    if (!is_root || !key.values.empty() || !key.class_name.empty()) {
        out->push_back('[');
        out->append(path);
        out->append("]\n");
        if (!key.class_name.empty()) {
            out->append("class=");
            AppendQuoted(out, key.class_name);
            out->push_back('\n');
        }
        for (const RegValue& v : key.values) AppendValue(out, v);
    }
    for (const auto& [folded, sub] : key.subkeys) {
        // The child path uses the key's stored name, not the folded map key, so its case is kept.
        // Under the root no leading backslash is added.
        std::string sub_path = path;
        if (!is_root) sub_path.push_back('\\');
        AppendKeyName(&sub_path, sub->name);
        AppendKey(out, *sub, sub_path, false);
    }
}

// --- reading -----------------------------------------------------------------------------

class Parser {
public:
    Parser(RegKey* root, std::string* error) : root_(root), error_(error) {}

    // Lines are split on '\n' and a trailing '\r' is dropped, so files with CRLF line ends parse
    // too.
    bool Run(std::string_view text) {
        size_t line_no = 0;
        bool ended = false;
        while (!text.empty()) {
            size_t nl = text.find('\n');
            std::string_view line = text.substr(0, nl);
            text = nl == std::string_view::npos ? std::string_view() : text.substr(nl + 1);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            ++line_no;
            line_no_ = line_no;
            if (line_no == 1) {
                if (line != kHeader) return Fail("not a Quorvex registry file (bad first line)");
                continue;
            }
            // After END only blank lines are accepted; comment lines are not.
            if (ended) {
                if (!line.empty()) return Fail("text after END");
                continue;
            }
            if (line.empty() || line[0] == ';') continue;
            if (line == kEnd) {
                ended = true;
                continue;
            }
            if (!ParseLine(line)) return false;
        }
        if (line_no == 0) return Fail("empty file");
        if (!ended) {
            // A missing END is reported at the line after the last one read.
            line_no_ = line_no + 1;
            return Fail("truncated (no END line)");
        }
        return true;
    }

private:
    bool Fail(const std::string& why) {
        *error_ = "line " + std::to_string(line_no_) + ": " + why;
        return false;
    }

    bool ParseLine(std::string_view line) {
        if (line[0] == '[') return ParseSection(line);
        if (current_ == nullptr) return Fail("value outside a key section");
        if (line.starts_with("class=")) return ParseClass(line.substr(6));
        return ParseValue(line);
    }

    bool ParseSection(std::string_view line) {
        if (line.size() < 2 || line.back() != ']') return Fail("section header without ']'");
        std::string_view body = line.substr(1, line.size() - 2);
        KeyPath path;
        std::string part;
        for (size_t i = 0; i <= body.size(); ++i) {
            if (i == body.size() || body[i] == '\\') {
                // An empty body is the root's section. An empty part anywhere else, as in [A\\\\B]
                // or [A\\], is an error.
                if (i == body.size() && path.empty() && part.empty()) break;  // "[]": the root
                if (part.empty()) return Fail("empty key name in section header");
                if (part.size() > kMaxKeyNameLength) return Fail("key name too long");
                if (path.size() >= kMaxKeyDepth) return Fail("key path too deep");
                path.push_back(std::move(part));
                part.clear();
                continue;
            }
            char c = body[i];
            // %XX decodes one byte, so %25 becomes '%'. A decoded backslash is refused because it
            // would act as a separator inside a name.
            if (c == '%') {
                int hi = i + 1 < body.size() ? HexDigitValue(body[i + 1]) : -1;
                int lo = i + 2 < body.size() ? HexDigitValue(body[i + 2]) : -1;
                if (hi < 0 || lo < 0) return Fail("bad %XX escape in key name");
                char decoded = static_cast<char>(hi * 16 + lo);
                if (decoded == '\\') return Fail("key name contains '\\'");
                part.push_back(decoded);
                i += 2;
            } else {
                part.push_back(c);
            }
        }
        std::string folded_path;
        for (const std::string& p : path) folded_path += FoldCase(p) + '\\';
        // Duplicates are found on the case-folded path, so [A\\b] and [a\\B] count as the same
        // section.
        if (!sections_.insert(folded_path).second) return Fail("key section appears twice");
        RegKey* key = root_;
        // Missing parents are created as well, so a section may appear without any section for its
        // parent.
        for (const std::string& p : path) key = key->AddSubkey(p, "", nullptr);
        current_ = key;
        // These flags restart in each section, because a class line is only valid at the start of
        // one.
        current_has_values_ = false;
        current_has_class_ = false;
        return true;
    }

    // Reads a quoted string at the start of *text, consuming it.
    bool TakeQuoted(std::string_view* text, std::string* out) {
        std::string_view t = *text;
        if (t.empty() || t[0] != '"') return Fail("expected '\"'");
        out->clear();
        size_t i = 1;
        while (true) {
            if (i >= t.size()) return Fail("unterminated string");
            char c = t[i];
            if (c == '"') break;
            if (c == '\\') {
                if (i + 1 >= t.size()) return Fail("unterminated string");
                char e = t[i + 1];
                if (e == '\\' || e == '"') {
                    out->push_back(e);
                    i += 2;
                } else if (e == 'x') {
                    int hi = i + 2 < t.size() ? HexDigitValue(t[i + 2]) : -1;
                    int lo = i + 3 < t.size() ? HexDigitValue(t[i + 3]) : -1;
                    if (hi < 0 || lo < 0) return Fail("bad \\xNN escape");
                    out->push_back(static_cast<char>(hi * 16 + lo));
                    i += 4;
                } else {
                    return Fail("unknown escape in string");
                }
                continue;
            }
            out->push_back(c);
            ++i;
        }
        *text = t.substr(i + 1);
        return true;
    }

    bool ParseClass(std::string_view rest) {
        // class= may appear at most once per section and only before any value, which is where
        // AppendKey writes it.
        if (current_has_class_ || current_has_values_) return Fail("misplaced class line");
        std::string class_name;
        if (!TakeQuoted(&rest, &class_name)) return false;
        if (!rest.empty()) return Fail("text after class string");
        current_->class_name = std::move(class_name);
        current_has_class_ = true;
        return true;
    }

    bool ParseHexBytes(std::string_view digits, std::string* out) {
        out->clear();
        if (digits.empty()) return true;
        size_t i = 0;
        while (true) {
            // Each byte is exactly two hex digits, with single commas between bytes. A trailing
            // comma, as in 01, fails, and so does an odd number of digits.
            if (i + 2 > digits.size()) return Fail("bad hex byte list");
            int hi = HexDigitValue(digits[i]);
            int lo = HexDigitValue(digits[i + 1]);
            if (hi < 0 || lo < 0) return Fail("bad hex byte list");
            out->push_back(static_cast<char>(hi * 16 + lo));
            i += 2;
            if (i == digits.size()) return true;
            if (digits[i] != ',') return Fail("bad hex byte list");
            ++i;
        }
    }

    bool ParseValue(std::string_view line) {
        std::string name;
        // '@' names the default value, which is stored with an empty name. A quoted "" reaches the
        // same value.
        if (line[0] == '@') {
            line.remove_prefix(1);
        } else if (!TakeQuoted(&line, &name)) {
            return false;
        }
        if (line.empty() || line[0] != '=') return Fail("expected '=' after value name");
        line.remove_prefix(1);

        uint32_t type = 0;
        std::string data;
        if (line.starts_with("sz:")) {
            line.remove_prefix(3);
            type = kTypeSz;
            if (!TakeQuoted(&line, &data)) return false;
            if (!line.empty()) return Fail("text after string value");
        } else if (line.starts_with("dword:")) {
            line.remove_prefix(6);
            // Exactly eight digits are required, so dword:00000010 is valid and dword:10 is not. n
            // is stored back as four little-endian bytes.
            if (line.size() != 8) return Fail("dword needs 8 hex digits");
            uint32_t n = 0;
            for (char c : line) {
                int d = HexDigitValue(c);
                if (d < 0) return Fail("dword needs 8 hex digits");
                n = (n << 4) | static_cast<uint32_t>(d);
            }
            type = kTypeDword;
            for (int i = 0; i < 4; ++i) data.push_back(static_cast<char>((n >> (8 * i)) & 0xFF));
        } else if (line.starts_with("hex:")) {
            type = kTypeBinary;
            if (!ParseHexBytes(line.substr(4), &data)) return false;
        } else if (line.starts_with("hex(")) {
            line.remove_prefix(4);
            size_t close = line.find("):");
            // One to eight hex digits keep the type within 32 bits; hex(2):41,00 gives type 2 with
            // the bytes 41 00.
            if (close == 0 || close == std::string_view::npos || close > 8) {
                return Fail("bad hex(type)");
            }
            for (char c : line.substr(0, close)) {
                int d = HexDigitValue(c);
                if (d < 0) return Fail("bad hex(type)");
                type = (type << 4) | static_cast<uint32_t>(d);
            }
            if (!ParseHexBytes(line.substr(close + 2), &data)) return false;
        } else {
            return Fail("unknown value type");
        }
        // A repeated name is an error, not an overwrite. This includes '@' and "" in the same
        // section.
        if (current_->FindValue(name) != nullptr) return Fail("value appears twice in a key");
        current_->SetValue(name, type, std::move(data));
        current_has_values_ = true;
        return true;
    }

    RegKey* root_;
    std::string* error_;
    // Stays null until the first section header, so a value line before any section fails.
    RegKey* current_ = nullptr;
    bool current_has_values_ = false;
    bool current_has_class_ = false;
    size_t line_no_ = 0;
    // The folded paths of the sections seen so far, each ending in a backslash, for the duplicate
    // check.
    std::set<std::string> sections_;
};

}  // namespace

std::string FormatRegistryFile(const RegKey& root) {
    // The output always ends with END and a newline, which Run requires before it accepts a file.
    std::string out(kHeader);
    out.push_back('\n');
    AppendKey(&out, root, "", true);
    out.append(kEnd);
    out.push_back('\n');
    return out;
}

bool ParseRegistryFile(std::string_view text, RegKey* root, std::string* error) {
    *root = RegKey();
    Parser parser(root, error);
    if (parser.Run(text)) return true;
    *root = RegKey();
    return false;
}

}  // namespace quorvex::win::registry_detail

#pragma once
// Parsing of command words: options with and without values, numbers, hex bytes.
#include <cstdint>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace quorvex::cli {

struct OptionRule {
    const char* name;  // "--scale"
    bool takes_value;
};

struct ParsedArgs {
    std::map<std::string, std::string> options;  // flags map to ""
    std::vector<std::string> positional;

    bool Has(const std::string& name) const { return options.count(name) != 0; }
    const std::string& Value(const std::string& name) const { return options.at(name); }
};

// Splits args into known options and positional words ("--" ends the options). False with a
// reason for an unknown option, a missing value or an option given twice.
bool ParseArgs(const std::vector<std::string>& args, std::initializer_list<OptionRule> specs, ParsedArgs* out,
               std::string* error);

// Decimal, 0x hexadecimal or 0b binary, within [lo, hi].
bool ParseNumber(const std::string& text, int64_t lo, int64_t hi, int64_t* out);

// A number option with a default; false with a reason when present but not a number in range.
bool NumberOption(const ParsedArgs& args, const std::string& name, int64_t lo, int64_t hi, int64_t fallback,
                  int64_t* out, std::string* error);

// on/off, yes/no, 1/0.
bool ParseSwitch(const std::string& text, bool* out);

// Hex bytes from words such as "02 4B", "024b", "0x02,0x4B" or "02:4b". False with a reason.
bool ParseHexBytes(const std::vector<std::string>& words, std::vector<uint8_t>* out, std::string* error);

// "02 4B 00" (upper case, spaced).
std::string HexText(const uint8_t* bytes, size_t count);

}  // namespace quorvex::cli

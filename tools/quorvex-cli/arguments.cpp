/*
 * Turns command words into options, numbers, switches and bytes, and formats bytes back as hex.
 * ParseArgs sorts the words into options, each checked against a rule list, and positional words.
 * NumberOption then reads one option through ParseNumber, using a default when the option is
 * absent. ParseSwitch and ParseHexBytes read the other value forms, and HexText writes bytes as
 * spaced hex. Every parser reports failure by returning false, with a reason written to error
 * where it takes one.
 */
#include "tools/quorvex-cli/arguments.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

namespace quorvex::cli {

bool ParseArgs(const std::vector<std::string>& args, std::initializer_list<OptionRule> specs, ParsedArgs* out,
               std::string* error) {
    *out = ParsedArgs{};
    bool options_done = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i];
        // A word is positional after "--", when it has fewer than two characters (so "-" alone),
        // when it lacks a leading dash, or when a digit follows the dash, so "-5" stays a number
        // rather than becoming an unknown option.
        if (options_done || word.size() < 2 || word[0] != '-' || std::isdigit(static_cast<unsigned char>(word[1]))) {
            out->positional.push_back(word);
            continue;
        }
        if (word == "--") {
            options_done = true;
            continue;
        }
        std::string name = word, value;
        // "--scale=3" splits into the name "--scale" and the value "3"; the name alone must then
        // match a rule exactly.
        const size_t equals = word.find('=');
        const bool inline_value = equals != std::string::npos;
        if (inline_value) {
            name = word.substr(0, equals);
            value = word.substr(equals + 1);
        }
        const OptionRule* rule = nullptr;
        for (const OptionRule& s : specs)
            if (name == s.name) rule = &s;
        if (rule == nullptr) {
            *error = "unknown option " + name;
            return false;
        }
        // A flag maps to "", so Has, not the value, tells whether it was seen; a second appearance
        // fails even with the same value.
        if (out->Has(name)) {
            *error = name + " given twice";
            return false;
        }
        if (rule->takes_value && !inline_value) {
            if (i + 1 >= args.size()) {
                *error = name + " needs a value";
                return false;
            }
            // The next word is taken as the value even if it starts with a dash, so "--scale -2"
            // gives "-2".
            value = args[++i];
        } else if (!rule->takes_value && inline_value) {
            *error = name + " takes no value";
            return false;
        }
        out->options[name] = value;
    }
    return true;
}

bool ParseNumber(const std::string& text, int64_t lo, int64_t hi, int64_t* out) {
    if (text.empty()) return false;
    const bool negative = text[0] == '-';
    // The sign is removed before the prefix check, so "-0x10" reads as -16.
    std::string digits = negative ? text.substr(1) : text;
    int base = 10;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        base = 16;
        digits = digits.substr(2);
    } else if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'b' || digits[1] == 'B')) {
        base = 2;
        digits = digits.substr(2);
    }
    // strtoll would itself skip spaces and accept a sign, so the first digit is checked here; this
    // rejects " 5", "+5" and "--5".
    if (digits.empty() || !std::isxdigit(static_cast<unsigned char>(digits[0]))) return false;
    char* end = nullptr;
    errno = 0;
    // Overflow sets ERANGE, and trailing text leaves end short of the terminator; either one
    // fails. With no sign left in digits, v is never negative, so negating it cannot overflow.
    const long long v = std::strtoll(digits.c_str(), &end, base);
    if (errno != 0 || *end != '\0') return false;
    const int64_t value = negative ? -v : v;
    // The range is checked on the signed result: "0b101" with lo 0 and hi 4 gives 5, which fails.
    if (value < lo || value > hi) return false;
    *out = value;
    return true;
}

bool NumberOption(const ParsedArgs& args, const std::string& name, int64_t lo, int64_t hi, int64_t fallback,
                  int64_t* out, std::string* error) {
    // An absent option takes fallback as it is, without checking it against lo and hi.
    if (!args.Has(name)) {
        *out = fallback;
        return true;
    }
    if (ParseNumber(args.Value(name), lo, hi, out)) return true;
    *error = name + " takes a number from " + std::to_string(lo) + " to " + std::to_string(hi) + ", not \"" +
             args.Value(name) + "\"";
    return false;
}

bool ParseSwitch(const std::string& text, bool* out) {
    if (text == "on" || text == "yes" || text == "1") {
        *out = true;
        return true;
    }
    if (text == "off" || text == "no" || text == "0") {
        *out = false;
        return true;
    }
    return false;
}

// Trace: "0x02,0x4B" splits into "0x02" and "0x4B", loses both prefixes and gives 02 4B. "024B"
// gives the same two bytes, and "2" is padded to "02".
bool ParseHexBytes(const std::vector<std::string>& words, std::vector<uint8_t>* out, std::string* error) {
    out->clear();
    for (const std::string& word : words) {
        // Tokens split at commas and colons; each is a byte ("0x2", "4b") or a run of them ("024B").
        size_t start = 0;
        // The <= lets an empty final piece after a trailing comma run once and be skipped; start
        // moves past size only after the last piece.
        while (start <= word.size()) {
            size_t stop = word.find_first_of(",:", start);
            if (stop == std::string::npos) stop = word.size();
            std::string token = word.substr(start, stop - start);
            start = stop + 1;
            if (token.empty()) continue;
            // The prefix is stripped only when a digit follows it, so a bare "0x" fails on its
            // 'x'.
            if (token.size() > 2 && token[0] == '0' && (token[1] == 'x' || token[1] == 'X')) token = token.substr(2);
            for (char c : token) {
                if (!std::isxdigit(static_cast<unsigned char>(c))) {
                    *error = "\"" + word + "\" is not hex bytes";
                    return false;
                }
            }
            // Only a single digit is padded; "abc" keeps three digits and is rejected as odd.
            if (token.size() == 1) token = "0" + token;
            if (token.size() % 2 != 0) {
                *error = "\"" + word + "\" has an odd number of hex digits";
                return false;
            }
            // Each pair of already checked hex digits becomes one byte, in the order written.
            for (size_t i = 0; i < token.size(); i += 2)
                out->push_back(static_cast<uint8_t>(std::strtoul(token.substr(i, 2).c_str(), nullptr, 16)));
        }
    }
    return true;
}

std::string HexText(const uint8_t* bytes, size_t count) {
    std::string text;
    // Four bytes hold a space, two digits and the terminator.
    char buf[4];
    for (size_t i = 0; i < count; ++i) {
        // Only bytes after the first get a leading space: {0x02, 0x4B, 0x00} gives "02 4B 00", and
        // a count of 0 gives "".
        std::snprintf(buf, sizeof buf, i ? " %02X" : "%02X", bytes[i]);
        text += buf;
    }
    return text;
}

}  // namespace quorvex::cli

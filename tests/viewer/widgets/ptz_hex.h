/*
 * Converts between packets as byte vectors and space-separated two-digit hex text. Tests can then
 * write packets as text and print built packets in failure messages.
 */
#pragma once
// PTZ packets written as the pass-through log writes them: "87 00 00 05 37 70 20 53".
#include <cstdint>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

namespace quorvex::viewer::ptz::testing {

inline std::vector<uint8_t> Hex(const std::string& text) {
    std::istringstream in(text);
    std::vector<uint8_t> p;
    // Reading stops at the first word that is not hex, and each value keeps only its low byte.
    for (unsigned b; in >> std::hex >> b;) p.push_back(uint8_t(b));
    return p;
}

inline std::string HexText(const std::vector<uint8_t>& p) {
    std::string s;
    char b[4];
    for (size_t i = 0; i < p.size(); ++i) {
        // b has room for a space, two upper-case digits and the terminator.
        std::snprintf(b, sizeof b, i ? " %02X" : "%02X", p[i]);
        s += b;
    }
    return s;
}

}  // namespace quorvex::viewer::ptz::testing

#pragma once
// S-record text of the shape the unit's tools write, for the loader and updater tests.
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace quorvex::control::microcode::testing {

// One "S225" record: address (24 bits), 33 data bytes from `first` upwards, a checksum byte, CR LF.
inline std::string Record(uint32_t address, uint8_t first, const char* line_end = "\r\n") {
    char text[16];
    std::snprintf(text, sizeof text, "S225%06X", address);
    std::string r = text;
    for (int i = 0; i < 34; ++i) {
        std::snprintf(text, sizeof text, "%02X", static_cast<uint8_t>(first + i));
        r += text;
    }
    return r + line_end;
}

inline std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

}  // namespace quorvex::control::microcode::testing

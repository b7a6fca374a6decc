/*
 * Parses a unit's microcode version from its version text into an integer, skipping the first two
 * characters.
 */
#include "control/link/component/unit_version.h"

namespace quorvex::control {

int32_t UnitVersionFromText(const uint8_t* text, size_t length) {
    if (text == nullptr || length < 3) return 0;
    char digits[4] = {};
    size_t count = 0;
    // A line feed at position 4 means two digits. "MC31\n" gives 3100.
    if (length > 4 && text[4] == '\n') {
        digits[0] = static_cast<char>(text[2]);
        digits[1] = static_cast<char>(text[3]);
        digits[2] = digits[3] = '0';
        count = 4;
    } else {
        // Otherwise up to four characters are read. "MC3148" gives 3148, and "MC3a" gives 3.
        for (size_t i = 2; i < 6 && i < length; ++i) digits[count++] = static_cast<char>(text[i]);
    }
    int32_t value = 0;
    for (size_t i = 0; i < count && digits[i] >= '0' && digits[i] <= '9'; ++i) value = value * 10 + (digits[i] - '0');
    return value;
}

}  // namespace quorvex::control

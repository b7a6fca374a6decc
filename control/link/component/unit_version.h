#pragma once
// The unit's microcode version from its 8-byte version text ("MC3148" and a line end).
#include <cstddef>
#include <cstdint>

namespace quorvex::control {

// Characters 2 to 5 read as a decimal number (leading digits only); when character 4 is a
// line feed, characters 2 and 3 followed by "00". 0 when no digit is there.
int32_t UnitVersionFromText(const uint8_t* text, size_t length);

}  // namespace quorvex::control

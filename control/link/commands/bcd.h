#pragma once
// Two decimal digits in one byte, as the unit's clock keeps them.
#include <cstdint>

namespace quorvex::link {

// 0..99 -> tens in the high nibble, units in the low one.
constexpr uint8_t ToBcd(int32_t value) { return static_cast<uint8_t>(((value / 10) << 4) | (value % 10)); }

// Plain value of a BCD byte (nibbles above 9 are taken at face value).
constexpr int32_t FromBcd(uint8_t bcd) { return (bcd >> 4) * 10 + (bcd & 0x0F); }

}  // namespace quorvex::link

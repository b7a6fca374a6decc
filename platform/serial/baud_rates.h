#pragma once
// Line speeds in bits per second <-> termios speed codes.
#include <cstdint>
#include <optional>
#include <termios.h>

namespace quorvex::serial {

// The termios code for a standard rate from 300 to 921600; nullopt for any other rate.
std::optional<speed_t> SpeedCodeForBaud(uint32_t baud);
// The rate in bits per second of a termios code; 0 when the code is not one of ours.
uint32_t BaudForSpeedCode(speed_t code);

}  // namespace quorvex::serial

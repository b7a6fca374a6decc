#pragma once
// The line settings the unit expects, applied to a termios record.
#include <termios.h>

namespace quorvex::serial {

// Raw bytes, 8 data bits, no parity, one stop bit, RTS/CTS handshake, no XON/XOFF, modem
// control lines ignored, reads that never wait; speed in both directions.
void ApplyUnitLineSettings(termios* t, speed_t speed);

}  // namespace quorvex::serial

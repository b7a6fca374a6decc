/*
 * Converts line speeds in bits per second to termios speed codes and back, each direction by a
 * linear search of the same sixteen-entry table, so both directions accept exactly the same rates.
 */
#include "platform/serial/baud_rates.h"

namespace quorvex::serial {
namespace {

struct Rate {
    uint32_t baud;
    speed_t code;
};

constexpr Rate kRates[] = {
    {300, B300},       {600, B600},       {1200, B1200},     {1800, B1800},
    {2400, B2400},     {4800, B4800},     {9600, B9600},     {19200, B19200},
    {38400, B38400},   {57600, B57600},   {115200, B115200}, {230400, B230400},
    {460800, B460800}, {500000, B500000}, {576000, B576000}, {921600, B921600},
};

}  // namespace

std::optional<speed_t> SpeedCodeForBaud(uint32_t baud) {
    for (const Rate& r : kRates) {
        if (r.baud == baud) return r.code;
    }
    return std::nullopt;
}

// Returns 0 for any code outside the table, such as B0; the SerialLine constructor stores that 0
// as the baud of a line opened at such a speed.
uint32_t BaudForSpeedCode(speed_t code) {
    for (const Rate& r : kRates) {
        if (r.code == code) return r.baud;
    }
    return 0;
}

}  // namespace quorvex::serial

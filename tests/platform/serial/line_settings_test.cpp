// A pseudo-terminal forces 8 data bits and no parity whatever it is told, so the settings are
// checked here on a record that starts with every flag set.
#include <gtest/gtest.h>

#include <cstring>

#include "platform/serial/baud_rates.h"
#include "platform/serial/line_settings.h"

namespace quorvex::serial {
namespace {

// The record starts with every bit set. Afterwards only the unit's settings may remain: 8 data
// bits with no parity or second stop bit, receiver on, modem status lines ignored and RTS/CTS on.
// No input or output translation, no canonical mode, echo or signals, VMIN and VTIME at 0 so a
// read returns at once, and 57600 in both directions.
TEST(LineSettings, ClearEverythingTheUnitDoesNotSpeak) {
    termios t;
    std::memset(&t, 0xFF, sizeof t);
    ApplyUnitLineSettings(&t, B57600);

    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_EQ(t.c_cflag & (PARENB | PARODD | CMSPAR | CSTOPB), 0u);
    EXPECT_EQ(t.c_cflag & (CREAD | CLOCAL | CRTSCTS), static_cast<tcflag_t>(CREAD | CLOCAL | CRTSCTS));
    EXPECT_EQ(t.c_iflag & (IXON | IXOFF | IXANY | INPCK | ISTRIP | PARMRK | IGNBRK | BRKINT | ICRNL | INLCR | IGNCR),
              0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ECHONL | ISIG | IEXTEN), 0u);
    EXPECT_EQ(t.c_cc[VMIN], 0);
    EXPECT_EQ(t.c_cc[VTIME], 0);
    EXPECT_EQ(cfgetispeed(&t), static_cast<speed_t>(B57600));
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B57600));
}

// Each standard rate must map to a speed code and back to the same number. Nearby non-standard
// rates, and 0, get no code, even though B0 maps back to 0.
TEST(BaudRates, StandardRatesOnlyAndBothWays) {
    const uint32_t standard[] = {300,   600,    1200,   1800,   2400,   4800,   9600,   19200,
                                 38400, 57600,  115200, 230400, 460800, 500000, 576000, 921600};
    for (uint32_t rate : standard) {
        const auto code = SpeedCodeForBaud(rate);
        ASSERT_TRUE(code) << rate;
        EXPECT_EQ(BaudForSpeedCode(*code), rate);
    }
    for (uint32_t rate : {0u, 50u, 110u, 14400u, 28800u, 56000u, 128000u, 1000000u, 4000000u})
        EXPECT_FALSE(SpeedCodeForBaud(rate)) << rate;
    EXPECT_EQ(BaudForSpeedCode(B0), 0u);
}

}  // namespace
}  // namespace quorvex::serial

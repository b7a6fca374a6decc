#include "platform/serial/line_settings.h"

namespace quorvex::serial {

void ApplyUnitLineSettings(termios* t, speed_t speed) {
    cfmakeraw(t);  // no echo, no line editing, NUL and 0xFF bytes kept as they come
    t->c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB);
    // CLOCAL: a direct cable carries no carrier; CRTSCTS: the unit throttles us with CTS.
    t->c_cflag |= CS8 | CREAD | CLOCAL | CRTSCTS;
    t->c_iflag &= ~(IXON | IXOFF | IXANY | INPCK);
    t->c_cc[VMIN] = 0;
    t->c_cc[VTIME] = 0;
    cfsetispeed(t, speed);
    cfsetospeed(t, speed);
}

}  // namespace quorvex::serial

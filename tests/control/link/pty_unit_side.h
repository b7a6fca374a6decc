#pragma once
// The unit's end of a pseudo-terminal pair in raw mode: tests play the unit on the master side
// while the port under test owns the slave side.
#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/control/link/frame_builder.h"
#include "tests/control/link/wait_until.h"

namespace quorvex::link::testing {

using quorvex::testing::WaitUntil;

class PtyUnitSide {
public:
    ~PtyUnitSide() { CloseMaster(); }

    // Opens the pair; returns the slave end (raw, non-blocking) for the port, or -1.
    int Open() {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return -1;
        slave_path = ptsname(master);
        MakeRaw(master);
        const int slave = open(slave_path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (slave >= 0) MakeRaw(slave);
        return slave;
    }
    void CloseMaster() {
        if (master >= 0) close(master);
        master = -1;
    }
    void Send(const Bytes& b) {
        size_t done = 0;
        while (done < b.size()) {
            const ssize_t n = write(master, b.data() + done, b.size() - done);
            if (n > 0) done += size_t(n);
            else std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    Bytes Receive(size_t n) {
        Bytes out(n);
        size_t got = 0;
        while (got < n) {
            const ssize_t r = read(master, out.data() + got, n - got);
            if (r > 0) got += size_t(r);
        }
        return out;
    }

    int master = -1;
    std::string slave_path;

private:
    static void MakeRaw(int fd) {
        termios t{};
        tcgetattr(fd, &t);
        cfmakeraw(&t);
        tcsetattr(fd, TCSANOW, &t);
    }
};

}  // namespace quorvex::link::testing

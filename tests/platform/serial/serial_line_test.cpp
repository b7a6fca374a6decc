/*
 * Tests SerialLine against a pseudo-terminal slave linked as COM7, with the test acting as the
 * device on the master side. Each test opens a line with OpenComPort, Open or Adopt, sets it up
 * with Configure or SetBaud, and then moves bytes with Write on one side and WaitForInputOrClose,
 * InputQueueCount and ReadAvailable on the other. The threaded tests block a wait or a write on a
 * second thread while the main thread calls SignalClose or closes the master. debug::Capture
 * checks that failures are also logged.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <numeric>
#include <thread>

#include "platform/debug/debug_output.h"
#include "platform/serial/serial_line.h"
#include "tests/platform/serial/pty_fixture.h"

namespace quorvex::serial {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class SerialLineTest : public testing::PtyFixture {
protected:
    // EXPECT rather than ASSERT lets this helper return null on failure; callers then ASSERT_TRUE
    // on the result.
    std::unique_ptr<SerialLine> OpenCom7() {
        std::string error;
        auto line = SerialLine::OpenComPort(kComPort, &error);
        EXPECT_TRUE(line) << error;
        return line;
    }

    // Bytes written to the master reach the slave's queue asynchronously.
    static bool WaitQueued(SerialLine& line, size_t count) {
        // The queue count is polled every millisecond for up to 2 s. A false result means the
        // bytes never arrived.
        const auto deadline = Clock::now() + 2s;
        while (line.InputQueueCount() < count) {
            if (Clock::now() > deadline) return false;
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }

    static termios Attributes(int fd) {
        termios t {};
        EXPECT_EQ(tcgetattr(fd, &t), 0);
        return t;
    }

    // Leaves the slave in a cooked, flow-controlled state Configure has to undo.
    void DirtySlaveSettings() {
        // A separate descriptor changes the slave's settings before SerialLine opens it. The
        // settings stay on the tty after this close, which is why the line then reports 1200 baud.
        int fd = open(slave_path_.c_str(), O_RDWR | O_NOCTTY);
        ASSERT_GE(fd, 0);
        termios t = Attributes(fd);
        t.c_iflag |= IXON | IXOFF | ICRNL;
        t.c_lflag |= ICANON | ECHO | ISIG;
        t.c_oflag |= OPOST | ONLCR;
        t.c_cflag |= CSTOPB;
        t.c_cflag &= ~(CRTSCTS | CLOCAL);
        t.c_cc[VMIN] = 1;
        cfsetspeed(&t, B1200);
        ASSERT_EQ(tcsetattr(fd, TCSANOW, &t), 0);
        close(fd);
    }
};

// Returns the values 0 to 255 in order.
std::vector<uint8_t> AllByteValues() {
    std::vector<uint8_t> v(256);
    std::iota(v.begin(), v.end(), 0);
    return v;
}

// Each failed open must return null, put a specific message in error and log that same message.
TEST_F(SerialLineTest, OpenFailuresAreClear) {
    home_.LinkComPort(9, home_.Path() + "/unplugged");
    const std::string regular = home_.Path() + "/not-a-tty";
    { FILE* f = fopen(regular.c_str(), "w"); ASSERT_NE(f, nullptr); fclose(f); }

    struct Case {
        std::function<std::unique_ptr<SerialLine>(std::string*)> open;
        std::string expected;
    };
    const Case cases[] = {
        {[](std::string* e) { return SerialLine::OpenComPort(9, e); },
         "COM9 (" + home_.Path() + "/devices/com9) does not exist"},
        {[](std::string* e) { return SerialLine::OpenComPort(0, e); },
         "COM0 is not a valid port number (ports start at COM1)"},
        {[](std::string* e) { return SerialLine::Open("/nonexistent/ttyQ", e); }, "/nonexistent/ttyQ does not exist"},
        {[&](std::string* e) { return SerialLine::Open(regular, e); }, regular + " is not a serial device"},
    };
    // A new Capture for each case keeps one case's log from satisfying the next case's check.
    for (const Case& c : cases) {
        debug::Capture capture;
        std::string error;
        EXPECT_EQ(c.open(&error), nullptr);
        EXPECT_EQ(error, c.expected);
        EXPECT_TRUE(capture.Contains(c.expected)) << capture.Text();
    }
}

// While one SerialLine holds COM7, a second open is refused both by port number and by path. The
// message carries the COM prefix only in the first form.
TEST_F(SerialLineTest, SecondOpenerIsToldTheLineIsBusy) {
    auto first = OpenCom7();
    ASSERT_TRUE(first);
    std::string error;
    EXPECT_EQ(SerialLine::OpenComPort(kComPort, &error), nullptr);
    EXPECT_EQ(error, "COM7 (" + slave_path_ + ") is in use by another program");
    EXPECT_EQ(SerialLine::Open(slave_path_, &error), nullptr);
    EXPECT_EQ(error, slave_path_ + " is in use by another program");

    // Programs that take no advisory locks are kept out by the tty's exclusive flag (root
    // passes it, so only the flag itself can be checked here), and closing clears it again.
    const int probe = open(slave_path_.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    ASSERT_GE(probe, 0);
    int exclusive = 0;
    // TIOCGEXCL reads the tty's exclusive flag: 1 while the first line is open, and 0 after it is
    // reset.
    ASSERT_EQ(ioctl(probe, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 1);

    first.reset();  // closing releases the line
    ASSERT_EQ(ioctl(probe, TIOCGEXCL, &exclusive), 0);
    EXPECT_EQ(exclusive, 0);
    close(probe);
    // Once released, the line can be opened again.
    EXPECT_TRUE(OpenCom7());
}

// Starting from the messy settings, Configure must rewrite every one of them rather than adjust
// only some.
TEST_F(SerialLineTest, ConfigureSetsARawEightNOneLineWithRtsCts) {
    DirtySlaveSettings();
    auto line = OpenCom7();
    ASSERT_TRUE(line);
    EXPECT_EQ(line->Baud(), 1200u);  // what the driver had
    std::string error;
    ASSERT_TRUE(line->Configure(9600, &error)) << error;
    EXPECT_EQ(line->Baud(), 9600u);

    const termios t = Attributes(line->Descriptor());
    EXPECT_EQ(t.c_cflag & CSIZE, static_cast<tcflag_t>(CS8));
    EXPECT_FALSE(t.c_cflag & PARENB);
    EXPECT_FALSE(t.c_cflag & CSTOPB);
    EXPECT_TRUE(t.c_cflag & CRTSCTS);
    EXPECT_TRUE(t.c_cflag & CLOCAL);
    EXPECT_TRUE(t.c_cflag & CREAD);
    EXPECT_FALSE(t.c_iflag & (IXON | IXOFF | IXANY | ICRNL | ISTRIP | INPCK));
    EXPECT_FALSE(t.c_lflag & (ICANON | ECHO | ISIG | IEXTEN));
    EXPECT_FALSE(t.c_oflag & OPOST);
    EXPECT_EQ(t.c_cc[VMIN], 0);
    EXPECT_EQ(t.c_cc[VTIME], 0);
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B9600));
    EXPECT_EQ(cfgetispeed(&t), static_cast<speed_t>(B9600));
}

// Each refused rate must leave the speed at 19200 both in Baud and in the driver. The error names
// the device path and the rate.
TEST_F(SerialLineTest, UnsupportedRatesAreRefusedAndChangeNothing) {
    auto line = OpenCom7();
    ASSERT_TRUE(line);
    ASSERT_TRUE(line->Configure(19200));
    for (uint32_t rate : {0u, 110u, 14400u, 56000u, 1000000u}) {
        std::string error;
        EXPECT_FALSE(line->Configure(rate, &error)) << rate;
        EXPECT_EQ(error, line->DevicePath() + ": unsupported baud rate " + std::to_string(rate) +
                             " (standard rates from 300 to 921600 only)");
        EXPECT_FALSE(line->SetBaud(rate)) << rate;
        EXPECT_EQ(line->Baud(), 19200u);
        // Casting the temporary returned by Attributes to a const reference gives an lvalue whose
        // address cfgetospeed can take; the temporary lasts until the end of the full expression.
        EXPECT_EQ(cfgetospeed(&static_cast<const termios&>(Attributes(line->Descriptor()))),
                  static_cast<speed_t>(B19200));
    }
}

// SetBaud may change only the speed bits and must drop the three queued bytes. Every other flag
// and control character must match the settings from before.
TEST_F(SerialLineTest, SetBaudChangesOnlyTheSpeedAndPurges) {
    auto line = OpenCom7();
    ASSERT_TRUE(line);
    ASSERT_TRUE(line->Configure(9600));
    const termios before = Attributes(line->Descriptor());
    MasterWrite({1, 2, 3});
    ASSERT_TRUE(WaitQueued(*line, 3));

    for (uint32_t rate : {300u, 57600u, 115200u, 921600u}) {
        ASSERT_TRUE(line->SetBaud(rate)) << rate;
        EXPECT_EQ(line->Baud(), rate);
        termios after = Attributes(line->Descriptor());
        EXPECT_EQ(after.c_iflag, before.c_iflag);
        EXPECT_EQ(after.c_oflag, before.c_oflag);
        EXPECT_EQ(after.c_lflag, before.c_lflag);
        // CBAUD and CBAUDEX hold the speed inside c_cflag, so they are masked out before the
        // comparison.
        EXPECT_EQ(after.c_cflag & ~static_cast<tcflag_t>(CBAUD | CBAUDEX),
                  before.c_cflag & ~static_cast<tcflag_t>(CBAUD | CBAUDEX));
        EXPECT_EQ(0, memcmp(after.c_cc, before.c_cc, sizeof before.c_cc));
    }
    EXPECT_EQ(line->InputQueueCount(), 0u);
}

// All 256 byte values, including the control bytes a cooked tty would act on, must cross in both
// directions unchanged.
TEST_F(SerialLineTest, EveryByteValuePassesUnchangedBothWays) {
    auto line = OpenCom7();
    ASSERT_TRUE(line);
    ASSERT_TRUE(line->Configure(115200));
    const std::vector<uint8_t> all = AllByteValues();  // NUL, XON/XOFF, CR/LF, ^C, 0xFF...

    ASSERT_TRUE(line->Write(all.data(), all.size()));
    EXPECT_EQ(MasterRead(all.size()), all);

    MasterWrite(all);
    ASSERT_EQ(line->WaitForInputOrClose(2000), WaitResult::Input);
    // The Input result may come when only part of the data has arrived, so the test waits until
    // all 256 bytes are queued before reading.
    ASSERT_TRUE(WaitQueued(*line, all.size()));
    std::vector<uint8_t> got(all.size());
    bool line_error = true;
    // line_error starts true, so false afterwards shows that ReadAvailable cleared it.
    ASSERT_EQ(line->ReadAvailable(got.data(), got.size(), &line_error), 256);
    EXPECT_EQ(got, all);
    EXPECT_FALSE(line_error);
}

// The 100 bytes sent are the values 100 to 199. A read of 40 leaves 60 queued, a larger read
// returns just those 60, and a third read returns 0 at once instead of blocking.
TEST_F(SerialLineTest, ReadAvailableTakesAtMostMaxAndLeavesTheRestQueued) {
    auto line = OpenCom7();
    ASSERT_TRUE(line);
    ASSERT_TRUE(line->Configure(9600));
    std::vector<uint8_t> sent(100);
    std::iota(sent.begin(), sent.end(), 100);
    MasterWrite(sent);
    ASSERT_TRUE(WaitQueued(*line, 100));

    uint8_t buf[200] = {};
    ASSERT_EQ(line->ReadAvailable(buf, 40), 40);
    EXPECT_TRUE(std::equal(buf, buf + 40, sent.begin()));
    EXPECT_EQ(line->InputQueueCount(), 60u);
    ASSERT_EQ(line->ReadAvailable(buf, sizeof buf), 60);
    EXPECT_TRUE(std::equal(buf, buf + 60, sent.begin() + 40));
    EXPECT_EQ(line->ReadAvailable(buf, sizeof buf), 0);  // nothing left, no blocking
    EXPECT_EQ(line->WaitForInputOrClose(20), WaitResult::Timeout);
}

TEST_F(SerialLineTest, PurgeDropsPendingInputOnly) {
    auto line = OpenCom7();
    ASSERT_TRUE(line);
    ASSERT_TRUE(line->Configure(9600));
    MasterWrite({'s', 't', 'a', 'l', 'e'});
    ASSERT_TRUE(WaitQueued(*line, 5));

    // Only input is purged. Afterwards nothing can be read, the wait times out, and later bytes
    // still arrive normally.
    line->PurgeBuffers(Purge::Input);
    EXPECT_EQ(line->InputQueueCount(), 0u);
    uint8_t buf[16];
    EXPECT_EQ(line->ReadAvailable(buf, sizeof buf), 0);
    EXPECT_EQ(line->WaitForInputOrClose(20), WaitResult::Timeout);

    MasterWrite({'n', 'e', 'w'});  // the line still works afterwards
    ASSERT_EQ(line->WaitForInputOrClose(2000), WaitResult::Input);
    ASSERT_TRUE(WaitQueued(*line, 3));
    ASSERT_EQ(line->ReadAvailable(buf, sizeof buf), 3);
    EXPECT_EQ(std::string(buf, buf + 3), "new");
}

// Bytes left queued when the first line closes must not be visible to the next open.
TEST_F(SerialLineTest, OpeningDropsInputThatArrivedBefore) {
    {
        auto line = OpenCom7();
        ASSERT_TRUE(line);
        ASSERT_TRUE(line->Configure(9600));
        MasterWrite({1, 2, 3, 4});
        ASSERT_TRUE(WaitQueued(*line, 4));
    }
    auto line = OpenCom7();
    ASSERT_TRUE(line);
    EXPECT_EQ(line->InputQueueCount(), 0u);
}

// An injected line error is reported by the next ReadAvailable only, and the read after that
// clears the flag. When bytes are queued, the read returns them and the flag together.
TEST_F(SerialLineTest, InjectedLineErrorIsReportedOnce) {
    auto line = OpenCom7();
    ASSERT_TRUE(line);
    ASSERT_TRUE(line->Configure(9600));
    uint8_t buf[8];
    bool line_error = false;
    line->InjectLineErrorForTest();
    EXPECT_EQ(line->ReadAvailable(buf, sizeof buf, &line_error), 0);
    EXPECT_TRUE(line_error);
    EXPECT_EQ(line->ReadAvailable(buf, sizeof buf, &line_error), 0);
    EXPECT_FALSE(line_error);

    MasterWrite({7, 7});
    ASSERT_TRUE(WaitQueued(*line, 2));
    line->InjectLineErrorForTest();
    EXPECT_EQ(line->ReadAvailable(buf, sizeof buf, &line_error), 2);  // bytes still delivered
    EXPECT_TRUE(line_error);
}

// Once close is signalled, the wait returns Closed even with a byte queued and a timeout of 0, and
// it keeps doing so.
TEST_F(SerialLineTest, WaitPrefersCloseOverInput) {
    auto line = OpenCom7();
    ASSERT_TRUE(line);
    ASSERT_TRUE(line->Configure(9600));
    MasterWrite({1});
    ASSERT_TRUE(WaitQueued(*line, 1));
    EXPECT_FALSE(line->CloseSignalled());
    line->SignalClose();
    EXPECT_TRUE(line->CloseSignalled());
    for (int i = 0; i < 2; ++i) EXPECT_EQ(line->WaitForInputOrClose(0), WaitResult::Closed);  // stays signalled
}

TEST_F(SerialLineTest, WriteGivesUpAfterItsTimeOutWhenNobodyReads) {
    auto line = OpenCom7();
    ASSERT_TRUE(line);
    ASSERT_TRUE(line->Configure(9600));
    // GetTimeouts must return write_total_ms as set: 150 ms.
    line->SetTimeouts({500, 150});
    EXPECT_EQ(line->GetTimeouts().write_total_ms, 150u);
    // Nobody reads from the master, so the write fills the pty and has to stop at its 150 ms
    // limit, fail and log the time.
    std::vector<uint8_t> big(4 << 20, 0x55);  // far more than the pty buffers hold
    debug::Capture capture;
    EXPECT_FALSE(line->Write(big.data(), big.size()));
    EXPECT_TRUE(capture.Contains("write timed out after 150 ms")) << capture.Text();
}

// After the master closes, the wait returns Gone at once whatever the timeout, reads return at
// most 0, and writes fail with a log naming the device. SignalClose still takes priority, so the
// last wait returns Closed.
TEST_F(SerialLineTest, VanishedDeviceIsGoneNotAHang) {
    auto line = OpenCom7();
    ASSERT_TRUE(line);
    ASSERT_TRUE(line->Configure(9600));
    EXPECT_FALSE(line->Gone());
    debug::Capture capture;
    CloseMaster();

    EXPECT_EQ(line->WaitForInputOrClose(2000), WaitResult::Gone);
    EXPECT_EQ(line->WaitForInputOrClose(-1), WaitResult::Gone);  // at once, every time
    EXPECT_TRUE(line->Gone());
    uint8_t buf[16];
    EXPECT_LE(line->ReadAvailable(buf, sizeof buf), 0);
    EXPECT_FALSE(line->Write(buf, sizeof buf));
    EXPECT_TRUE(capture.Contains("serial: " + line->DevicePath())) << capture.Text();
    EXPECT_FALSE(line->SetBaud(9600));  // the descriptor is dead; nothing crashes
    line->SignalClose();
    EXPECT_EQ(line->WaitForInputOrClose(-1), WaitResult::Closed);
}

// Adopt refuses -1. A valid descriptor is taken as it is: its flags are switched to non-blocking,
// but its termios and its queued input are kept. The line then owns the descriptor and closes it
// when destroyed.
TEST_F(SerialLineTest, AdoptTakesAnOpenDescriptorAsItIs) {
    EXPECT_EQ(SerialLine::Adopt(-1), nullptr);

    int fd = open(slave_path_.c_str(), O_RDWR | O_NOCTTY);  // blocking, as a dialler hands it over
    ASSERT_GE(fd, 0);
    termios t = Attributes(fd);
    cfmakeraw(&t);
    t.c_iflag |= IXON;
    cfsetspeed(&t, B2400);
    ASSERT_EQ(tcsetattr(fd, TCSANOW, &t), 0);
    MasterWrite({'h', 'i'});

    auto line = SerialLine::Adopt(fd);
    ASSERT_TRUE(line);
    EXPECT_EQ(line->Descriptor(), fd);
    EXPECT_EQ(line->DevicePath(), slave_path_);
    EXPECT_TRUE(fcntl(fd, F_GETFL) & O_NONBLOCK);
    const termios after = Attributes(fd);
    EXPECT_TRUE(after.c_iflag & IXON);  // not reconfigured
    EXPECT_EQ(line->Baud(), 2400u);

    ASSERT_TRUE(WaitQueued(*line, 2));  // not purged either
    uint8_t buf[4];
    ASSERT_EQ(line->ReadAvailable(buf, sizeof buf), 2);
    EXPECT_EQ(std::string(buf, buf + 2), "hi");
    const uint8_t reply[] = {'o', 'k'};
    ASSERT_TRUE(line->Write(reply, 2));
    EXPECT_EQ(MasterRead(2), std::vector<uint8_t>({'o', 'k'}));

    line.reset();
    // F_GETFD returning -1 shows the descriptor was closed when the line was destroyed.
    EXPECT_EQ(fcntl(fd, F_GETFD), -1);  // the descriptor went with the line
}

// --- Threads: the reader waits while others signal, write and unplug ---

TEST_F(SerialLineTest, CloseWakesABlockedWaitWithin100ms) {
    // The waiter sets the flag just before it blocks, and the extra 50 ms gives it time to enter
    // the wait. The check at the end measures from SignalClose to wake-up, which must be under 100
    // ms.
    auto line = OpenCom7();
    ASSERT_TRUE(line);
    ASSERT_TRUE(line->Configure(9600));
    std::atomic<bool> waiting{false};
    auto waiter = std::async(std::launch::async, [&] {
        waiting.store(true);
        WaitResult r = line->WaitForInputOrClose(-1);
        return std::make_pair(r, Clock::now());
    });
    while (!waiting.load()) std::this_thread::sleep_for(1ms);
    std::this_thread::sleep_for(50ms);  // let it settle into poll()
    ASSERT_EQ(waiter.wait_for(0ms), std::future_status::timeout) << "the wait returned without cause";

    const auto signalled = Clock::now();
    line->SignalClose();
    ASSERT_EQ(waiter.wait_for(2s), std::future_status::ready);
    const auto [result, woke] = waiter.get();
    EXPECT_EQ(result, WaitResult::Closed);
    EXPECT_LT(woke - signalled, 100ms);
}

TEST_F(SerialLineTest, UnpluggingWakesABlockedWaitAsGone) {
    auto line = OpenCom7();
    ASSERT_TRUE(line);
    ASSERT_TRUE(line->Configure(9600));
    // With no timeout, this wait can only end through input, close or the device vanishing;
    // closing the master must give Gone.
    auto waiter = std::async(std::launch::async, [&] { return line->WaitForInputOrClose(-1); });
    std::this_thread::sleep_for(30ms);
    CloseMaster();
    if (waiter.wait_for(2s) != std::future_status::ready) {
        // The future from std::async blocks in its destructor until the task ends, so the thread
        // must be released or the failure would hang the test.
        line->SignalClose();  // release the thread before failing
        FAIL() << "the wait hung after the device vanished";
    }
    EXPECT_EQ(waiter.get(), WaitResult::Gone);
    EXPECT_TRUE(line->Gone());
    uint8_t buf[4];
    EXPECT_LE(line->ReadAvailable(buf, sizeof buf), 0);
}

// A 1 MiB write with no time-out must block while the pty is full and finish once the master has
// read everything. The pattern i*7 + (i>>9) makes lost or shifted blocks visible; for example, i =
// 513 gives 3592, stored as 8.
TEST_F(SerialLineTest, UnboundedWriteWaitsForTheReaderAndDeliversEverything) {
    auto line = OpenCom7();
    ASSERT_TRUE(line);
    ASSERT_TRUE(line->Configure(921600));
    std::vector<uint8_t> big(1 << 20);
    // The mixed pattern ensures that a lost, repeated or reordered block of bytes changes the data
    // and fails the comparison.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<uint8_t>(i * 7 + (i >> 9));
    auto writer = std::async(std::launch::async, [&] { return line->Write(big.data(), big.size()); });
    EXPECT_EQ(MasterRead(big.size(), 20000), big);
    EXPECT_TRUE(writer.get());
}

// A writer stuck on a full line with no time-out must be released by SignalClose and report
// failure.
TEST_F(SerialLineTest, CloseReleasesAWriterStuckOnAFullLine) {
    auto line = OpenCom7();
    ASSERT_TRUE(line);
    ASSERT_TRUE(line->Configure(9600));  // write time-out 0: wait as long as needed
    std::vector<uint8_t> big(4 << 20, 0xAA);
    auto writer = std::async(std::launch::async, [&] { return line->Write(big.data(), big.size()); });
    std::this_thread::sleep_for(50ms);
    ASSERT_EQ(writer.wait_for(0ms), std::future_status::timeout) << "the pty swallowed 4 MiB";
    line->SignalClose();
    // If close did not release it, draining the master lets the write finish so the future's
    // destructor cannot hang.
    if (writer.wait_for(2s) != std::future_status::ready) {
        while (writer.wait_for(0ms) != std::future_status::ready) MasterRead(1 << 20, 100);  // unstick it
        FAIL() << "the close did not release the writer";
    }
    EXPECT_FALSE(writer.get());
}

}  // namespace
}  // namespace quorvex::serial

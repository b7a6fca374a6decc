// Commands over a real port object on a pseudo-terminal (the test plays the unit), and
// commands from several threads at once.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include "control/link/commands/unit_commands.h"
#include "control/link/port.h"
#include "control/link/request_packet.h"
#include "control/link/unit_link.h"
#include "platform/serial/serial_line.h"
#include "tests/control/link/commands/scripted_unit.h"
#include "tests/control/link/frame_builder.h"
#include "tests/control/link/pty_unit_side.h"

namespace quorvex::link {
namespace {

using namespace quorvex::link::testing;
using Clock = std::chrono::steady_clock;

// Each test plays the unit on the pseudo-terminal's master side, while the link under test owns a
// real port on the slave side.
class PortCommandsTest : public ::testing::Test, protected PtyUnitSide {
protected:
    void SetUp() override {
        // Open returns the slave descriptor, negative on failure; the descriptor is then handed to
        // SerialLine::Adopt and attached to the link.
        const int slave = Open();
        ASSERT_GE(slave, 0);
        ASSERT_TRUE(link.AttachLine(serial::SerialLine::Adopt(slave), nullptr));
        port = link.SerialPort();
        ASSERT_NE(port, nullptr);
    }
    void TearDown() override {
        // The port is closed before the master side, so the link stops using the line before the
        // test's end of it goes away.
        link.ClosePort();
        CloseMaster();
    }
    // Plays the unit for one framed exchange: takes the request, answers inside the stream.
    std::thread InStreamAnswer(size_t request_size, uint8_t code, Bytes data) {
        // The thread captures request_size, code and data by value. It appends to received, so
        // tests read received only after join.
        return std::thread([this, request_size, code, data] {
            // Receive blocks for the request; 10 bytes is the framed size of a two-byte payload,
            // as the exact bytes checked below show.
            received.push_back(Receive(request_size));
            Send(InStreamPacket(kMarkerAnswer, AnswerPacket(code, data)));
        });
    }

    UnitLink link;
    TableDecoderHooks hooks;
    UnitCommands commands{link, &hooks};
    Port* port = nullptr;
    std::vector<Bytes> received;
};

TEST_F(PortCommandsTest, StreamStartAndStopDriveThePortsVideoMode) {
    // The start command turns video mode on before it sends, so the unit's 0x30 acknowledgement
    // has to arrive wrapped inside the stream.
    std::thread unit = InStreamAnswer(10, 0x04, {0x30});
    int32_t result = -99;
    commands.QX_StreamStart(&result);
    unit.join();
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(port->VideoMode());
    EXPECT_TRUE(hooks.Decoding());

    // A frame counts as started; the next stream start counts afresh.
    Send(BuildFrame(FrameShape{}));
    // WaitUntil polls because the demultiplexer counts the frame on the port's own reading side,
    // not on this thread.
    ASSERT_TRUE(WaitUntil([&] { return port->Demux().FramesStarted() == 1; }));

    unit = InStreamAnswer(10, 0x04, {0x30});
    commands.QX_StreamStop(&result);
    unit.join();
    EXPECT_EQ(result, 0);
    EXPECT_FALSE(port->VideoMode());
    EXPECT_FALSE(hooks.Decoding());

    unit = InStreamAnswer(10, 0x04, {0x30});
    commands.QX_StreamStart(&result);
    unit.join();
    EXPECT_EQ(result, 0);
    // The second stream start resets the count, so the frame counted earlier no longer shows.
    EXPECT_EQ(port->Demux().FramesStarted(), 0);
    ASSERT_EQ(received.size(), 3u);
    EXPECT_EQ(received[0], (Bytes{0x02, 0x4B, 0x03, 0x00, 0x17, 0x04, 0x01, 0x03, 0x6F, 0x00}));
    const uint8_t stop[] = {0x04, 0x00};
    EXPECT_EQ(received[1], BuildRequestPacket(stop, 2));
}

TEST_F(PortCommandsTest, BaudRateChangesTheLineAfterTheUnitAgreed) {
    // The baud request goes out while video mode is off, so this answer is a plain answer packet
    // and not an in-stream one. Its request has a three-byte payload, which frames to 11 bytes.
    std::thread unit([this] {
        received.push_back(Receive(11));
        Send(AnswerPacket(0x03, {0x30}));
    });
    int32_t result = -99;
    commands.QX_SetBaudRate(57600, 1, &result);
    unit.join();
    EXPECT_EQ(result, 0);
    // Offset 5 of a framed request holds its first payload byte, the command code (0x03 here).
    EXPECT_EQ(received[0][5], 0x03);
    EXPECT_EQ(port->Line()->Baud(), 57600u);
    EXPECT_EQ(link.RequestsInFlight(), 0);

    // Passing 0 as the second argument changes only the local line and sends nothing, so no unit
    // thread is needed.
    commands.QX_SetBaudRate(19200, 0, &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(port->Line()->Baud(), 19200u);
}

TEST_F(PortCommandsTest, AfterClosingNothingReachesThePort) {
    // With the port gone, the line control reports no video mode and refuses a new baud. Both
    // commands give result 1 without reaching the line.
    link.ClosePort();
    PortLineControl line(link);
    EXPECT_FALSE(line.VideoMode());
    EXPECT_FALSE(line.SetBaud(9600));
    int32_t result = -99;
    commands.QX_StreamStop(&result);
    EXPECT_EQ(result, 1);
    commands.QX_SetBaudRate(9600, 0, &result);
    EXPECT_EQ(result, 1);
}

// Two threads each send 25 relay-state commands over one link. The 1 ms hold in each transfer
// widens the window in which two exchanges could run at once.
TEST(CommandsFromThreads, OneExchangeAtATime) {
    UnitLink::Timing t;
    t.probe_pause_ms = 1;
    UnitLink link(t);
    auto script = std::make_shared<UnitScript>();
    script->hold_ms = 1;
    constexpr int kPerThread = 25;
    // Each of the 50 replies echoes state byte 5, so every call succeeds and none of them is
    // retried.
    for (int i = 0; i < 2 * kPerThread; ++i) script->replies.emplace_back(AnswerPacket(0x0A, {0x05}));
    ASSERT_TRUE(link.InstallTransport(std::make_unique<ScriptedTransport>(script)));
    UnitCommands commands(link);
    std::vector<int32_t> results(2 * kPerThread, -99);
    auto run = [&](int first) {
        for (int i = 0; i < kPerThread; ++i) commands.QX_RelayStateSet(5, &results[size_t(first + i)]);
    };
    std::thread a(run, 0), b(run, kPerThread);
    a.join();
    b.join();
    // The transport sets overlap whenever its busy counter was already nonzero as a transfer
    // began. False means the link ran exchanges one at a time, and exactly 50 transfers means no
    // exchange was repeated.
    EXPECT_FALSE(script->overlap.load());
    EXPECT_EQ(script->transfers.size(), size_t(2 * kPerThread));
    for (int32_t r : results) EXPECT_EQ(r, 0);
}

}  // namespace
}  // namespace quorvex::link

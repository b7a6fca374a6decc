// The port object over a pseudo-terminal: the test plays the unit on the master side.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "control/link/link_message_box.h"
#include "control/link/port.h"
#include "platform/debug/debug_output.h"
#include "tests/control/link/frame_builder.h"
#include "tests/control/link/pty_unit_side.h"
#include "tests/control/link/recording_events.h"

namespace quorvex::link {
namespace {

using namespace quorvex::link::testing;
using Clock = std::chrono::steady_clock;

// Long enough never to pass on a loaded machine; a transfer that waits it out is a fault.
constexpr int32_t kNeverMs = 30000;

// Each test drives a real Port attached to a pseudo-terminal's slave end, while PtyUnitSide's Send
// and Receive act as the unit on the master end.
class PortTest : public ::testing::Test, protected PtyUnitSide {
protected:
    void SetUp() override {
        const int slave = Open();
        ASSERT_GE(slave, 0);
        // events records what the port reports to its owner. Tests read it through events.Of,
        // events.taps and events.lines_lost.
        port = Port::Attach(slave, &events);
        ASSERT_TRUE(port->HasLine());
    }
    // The port is released before the master is closed. Closing the master first would make the
    // reader see a hung-up line, as the hang-up test below shows.
    void TearDown() override {
        port.reset();
        CloseMaster();
    }
    // Plays the unit for one exchange: reads the request, then sends the reply.
    std::thread Unit(size_t request_size, Bytes reply) {
        // request_size and reply are captured by value, so the thread keeps its own copies.
        // received is written by the thread and read only after join.
        return std::thread([this, request_size, reply] {
            received = Receive(request_size);
            Send(reply);
        });
    }

    RecordingEvents events;
    Port::Ptr port;
    Bytes received;
};

TEST_F(PortTest, TransferReturnsTheMomentTheExpectedBytesAreIn) {
    // A framed 9-byte request. The unit thread waits for all nine bytes before it answers.
    const Bytes request{0x02, 0x4B, 0x02, 0x00, 0x17, 0x04, 0x03, 0x6A, 0x00};
    const Bytes answer = AnswerPacket(0x04, {0x30});
    std::thread unit = Unit(request.size(), answer);
    uint8_t got[10] = {};
    const auto start = Clock::now();
    EXPECT_EQ(port->Transfer(request.data(), int32_t(request.size()), 10, got, kNeverMs), 10);
    // Returning within half of kNeverMs shows the transfer ended on the tenth byte, not on the
    // timeout.
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(kNeverMs / 2));
    unit.join();
    EXPECT_EQ(received, request);
    EXPECT_EQ(Bytes(got, got + 10), answer);
    // The answer bytes were taken out of the port, leaving none counted.
    EXPECT_EQ(port->AnswerCount(), 0u);
}

TEST_F(PortTest, ShorterCompleteAnswerPacketEndsTheWait) {
    const Bytes answer = AnswerPacket(0x07, {0x30});
    std::thread unit = Unit(1, answer);
    const uint8_t request = 0x07;
    uint8_t got[20];
    const auto start = Clock::now();
    // 20 bytes are asked for, but a 10-byte answer packet is complete in itself, so the transfer
    // returns 10 long before the timeout.
    EXPECT_EQ(port->Transfer(&request, 1, 20, got, kNeverMs), 10);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(kNeverMs / 2));
    unit.join();
    EXPECT_EQ(Bytes(got, got + 10), answer);
}

TEST_F(PortTest, ExpectingNothingReturnsRightAfterWriting) {
    const Bytes request{1, 2, 3, 4};
    const auto start = Clock::now();
    // With 0 bytes expected and no answer buffer, the transfer returns 0 as soon as the request is
    // written.
    EXPECT_EQ(port->Transfer(request.data(), 4, 0, nullptr, kNeverMs), 0);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(kNeverMs / 2));
    EXPECT_EQ(Receive(4), request);
}

TEST_F(PortTest, SilenceGivesZeroAndAZeroFilledAnswer) {
    const uint8_t request = 0x56;
    uint8_t got[8];
    // Prefilled with 0xEE, so the zeros checked below show the port cleared the buffer, not that
    // it left it alone.
    std::memset(got, 0xEE, sizeof got);
    EXPECT_EQ(port->Transfer(&request, 1, 8, got, 50), 0);
    EXPECT_EQ(Bytes(got, got + 8), Bytes(8, 0));
}

TEST_F(PortTest, RequestLongerThanTheWriteBufferIsRefusedUnwritten) {
    const Bytes request(1001, 0x55);
    uint8_t got[1];
    // 1001 bytes is one more than the write buffer takes: the call returns -1 and sends nothing.
    // 1000 bytes go through.
    EXPECT_EQ(port->Transfer(request.data(), 1001, 1, got, 10), -1);
    const Bytes fits(1000, 0x55);
    EXPECT_EQ(port->Transfer(fits.data(), 1000, 0, nullptr, 10), 0);
    EXPECT_EQ(Receive(1000), fits);  // and nothing of the refused one came before it
}

TEST_F(PortTest, CommandModeChunkThatWouldReachTheLimitIsDroppedWhole) {
    debug::Capture capture;
    const Bytes piece(1000, 0x31);
    size_t sent = 0;
    // 149 chunks of 1000 bytes make 149000, then 998 more bring the total to 149998, all still
    // counted by the port.
    while (sent + 1000 <= 149998) {
        Send(piece);
        sent += 1000;
    }
    Send(Bytes(149998 - sent, 0x32));
    ASSERT_TRUE(WaitUntil([&] { return port->AnswerCount() == 149998; })) << port->AnswerCount();
    EXPECT_FALSE(capture.Contains("OVERFLOW OF THE DATA BUFFER IN NON VIDEO MODE\n"));
    // One more byte makes the port log the overflow and drop that chunk, so the count stays at
    // 149998.
    Send({0x33});
    ASSERT_TRUE(WaitUntil([&] { return capture.Contains("OVERFLOW OF THE DATA BUFFER IN NON VIDEO MODE\n"); }));
    EXPECT_EQ(port->AnswerCount(), 149998u);
}

TEST_F(PortTest, VideoModeDeliversFramesAndTakesTheAnswerFromItsPacket) {
    port->SetVideoMode(true);
    // Video mode: a frame, then the answer wrapped by InStreamPacket, then a second frame, all
    // sent in one burst after the 1-byte request.
    const Bytes frame = BuildFrame({.camera = 2, .content_bytes = 3000, .seed = 9});
    const Bytes answer = AnswerPacket(0x0A, {0x30});
    const Bytes traffic = Concat({frame, InStreamPacket(0x43, answer), BuildFrame({.camera = 3, .seed = 10})});
    std::thread unit = Unit(1, traffic);
    const uint8_t request = 0x0A;
    uint8_t got[10];
    // The transfer pulls the 10-byte answer out of the in-stream packet that sits between the two
    // frames.
    EXPECT_EQ(port->Transfer(&request, 1, 10, got, kNeverMs), 10);
    unit.join();
    EXPECT_EQ(Bytes(got, got + 10), answer);
    ASSERT_TRUE(port->SOFFound().WaitFor(10000));
    // Both frames end up in slots, so slots 0 and 1 are both busy.
    ASSERT_TRUE(WaitUntil([&] { return port->Slots().Busy(0) && port->Slots().Busy(1); }));
    EXPECT_EQ(Bytes(port->Slots().Buffer(0), port->Slots().Buffer(0) + frame.size()), AsSlotBytes(frame));
    EXPECT_EQ(port->Slots().WordCount(0), frame.size() / 4 + 3);
}

TEST_F(PortTest, LineErrorInVideoModeDropsTheFrameBeingReceived) {
    port->SetVideoMode(true);
    const Bytes frame = BuildFrame({.camera = 1, .content_bytes = 2000, .seed = 4});
    Send(Bytes(frame.begin(), frame.begin() + 600));
    // The start of frame has been seen: everything before it was read.
    ASSERT_TRUE(WaitUntil([&] { return !events.Of(RecordedEvent::Progress2).empty(); }));
    // Marks a line error between the two halves of the frame.
    port->Line()->InjectLineErrorForTest();
    Send(Bytes(frame.begin() + 600, frame.end()));
    const int32_t L = int32_t(frame.size());
    // Waits for a Progress2 event whose b and c both equal the frame length. Only after that are
    // the drop count and the free slots checked.
    ASSERT_TRUE(WaitUntil([&] {
        for (const auto& e : events.Of(RecordedEvent::Progress2))
            if (e.b == L && e.c == L) return true;
        return false;
    }));
    EXPECT_EQ(port->Demux().FramesDropped(), 1);
    EXPECT_EQ(port->Slots().FirstBusy(), -1);
    // The next intact frame goes through.
    Send(BuildFrame({.camera = 1, .content_bytes = 100, .seed = 5}));
    EXPECT_TRUE(port->SOFFound().WaitFor(10000));
}

TEST_F(PortTest, TapsSeeRequestsIncomingBytesAndExchangeEnds) {
    std::thread unit = Unit(2, {0x41, 0x42});
    const uint8_t request[2] = {0x50, 0x00};
    uint8_t got[2];
    EXPECT_EQ(port->Transfer(request, 2, 2, got, kNeverMs), 2);
    unit.join();
    // Waits for at least three taps, so request, incoming and exchange-end taps can all be
    // present.
    ASSERT_TRUE(WaitUntil([&] { return events.taps.size() >= 3; }));
    port.reset();  // no more taps from the reader
    EXPECT_EQ(events.taps.front().category, kTapRequest);
    EXPECT_EQ(events.taps.front().bytes, (Bytes{0x50, 0x00}));
    EXPECT_EQ(events.taps.back().category, kTapExchangeEnd);
    bool incoming = false, answers = false;
    for (const auto& t : events.taps) {
        incoming |= t.category == kTapIncoming;
        answers |= t.category == kTapAnswer;
    }
    EXPECT_TRUE(incoming);
    EXPECT_TRUE(answers);
}

TEST_F(PortTest, DestructionEndsTheReaderPromptly) {
    EXPECT_TRUE(port->ReaderRunning());
    const auto start = Clock::now();
    // Releasing the port must stop its reader within 5 seconds.
    port.reset();
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
}

// The unit's end hanging up mid-stream or while a request waits: the reader stops, the
// waiting transfer ends at once, the owner hears of it once, and destruction is prompt.
TEST_F(PortTest, HungUpLineEndsWaitingTransfersAndIsReportedOnce) {
    // The first round releases the port at its end, so the second round attaches a new one over a
    // fresh pty.
    for (const bool streaming : {true, false}) {
        SCOPED_TRACE(streaming ? "mid-stream" : "mid-request");
        if (!port) {
            const int slave = Open();
            ASSERT_GE(slave, 0);
            port = Port::Attach(slave, &events);
        }
        // Reset every round, so each round must report exactly one lost line.
        events.lines_lost = 0;
        if (streaming) {
            port->SetVideoMode(true);
            const Bytes frame = BuildFrame({.camera = 1, .content_bytes = 2000});
            Send(Bytes(frame.begin(), frame.begin() + 600));
            ASSERT_TRUE(WaitUntil([&] { return !events.Of(RecordedEvent::Progress2).empty(); }));
            CloseMaster();
        } else {
            // The unit reads the 1-byte request, then hangs up instead of answering.
            std::thread unit([this] {
                Receive(1);
                CloseMaster();
            });
            const uint8_t request = 0x0B;
            uint8_t got[10];
            const auto start = Clock::now();
            // The transfer gives 0 well before kNeverMs, because the hang-up ends the wait.
            EXPECT_EQ(port->Transfer(&request, 1, 10, got, kNeverMs), 0);
            EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(kNeverMs / 2));
            unit.join();
        }
        ASSERT_TRUE(WaitUntil([&] { return port->LineGone(); }));
        EXPECT_TRUE(WaitUntil([&] { return !port->ReaderRunning(); }));
        EXPECT_EQ(events.lines_lost.load(), 1);
        const uint8_t request = 0x0B;
        uint8_t got[10];
        EXPECT_EQ(port->Transfer(&request, 1, 10, got, kNeverMs), 0) << "a lost line answers at once";
        const auto start = Clock::now();
        port.reset();
        EXPECT_LT(Clock::now() - start, std::chrono::seconds(5));
    }
}

class PortOpenTest : public ::testing::Test {
protected:
    // Points QUORVEX_HOME at a per-process temp folder with an empty devices folder. Port::Open
    // finds com ports there, as the com7 link in the next test shows.
    void SetUp() override {
        home = std::filesystem::temp_directory_path() / ("link-port-" + std::to_string(getpid()));
        std::filesystem::create_directories(home / "devices");
        setenv("QUORVEX_HOME", home.c_str(), 1);
    }
    void TearDown() override { std::filesystem::remove_all(home); }
    std::filesystem::path home;
};

TEST_F(PortOpenTest, MissingComPortGivesAnObjectWithoutLineAndTheErrorBox) {
    std::vector<std::pair<std::string, std::string>> shown;
    // Routes link message boxes into shown and keeps the previous presenter, which is restored
    // right after Open.
    auto previous = SetLinkMessagePresenter([&](const std::string& t, const std::string& c) { shown.emplace_back(t, c); });
    debug::Capture capture;
    // No devices/com200 exists, so Open gives a port with no line, plus one log line and one box.
    auto port = Port::Open(200, nullptr);
    SetLinkMessagePresenter(previous);
    EXPECT_FALSE(port->HasLine());
    EXPECT_TRUE(capture.Contains("Error open com port\n"));
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].first, "Error open com port file\n");
    EXPECT_EQ(shown[0].second, "Error");
    uint8_t got[4];
    const uint8_t request = 1;
    // Without a line, Write fails and Transfer gives 0.
    EXPECT_FALSE(port->Write(&request, 1));
    EXPECT_EQ(port->Transfer(&request, 1, 4, got, 10), 0);
}

TEST_F(PortOpenTest, OpensAComPortByNumberThroughItsDeviceLink) {
    // The test plays the unit on a pty master of its own. Raw mode lets bytes pass unchanged, and
    // devices/com7 is linked to the slave's name.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    grantpt(master);
    unlockpt(master);
    termios t{};
    tcgetattr(master, &t);
    cfmakeraw(&t);
    tcsetattr(master, TCSANOW, &t);
    std::filesystem::create_symlink(ptsname(master), home / "devices" / "com7");
    {
        auto port = Port::Open(7, nullptr);
        ASSERT_TRUE(port->HasLine());
        EXPECT_EQ(port->PortNumber(), 7);
        std::thread unit([&] {
            uint8_t b = 0;
            // Spins until the port's 1-byte request arrives, then replies with three bytes.
            while (read(master, &b, 1) != 1) {
            }
            const uint8_t reply[3] = {0x30, 0x31, 0x32};
            (void)!write(master, reply, 3);
        });
        const uint8_t request = 0x56;
        uint8_t got[3];
        EXPECT_EQ(port->Transfer(&request, 1, 3, got, kNeverMs), 3);
        unit.join();
        EXPECT_EQ(got[2], 0x32);
    }
    close(master);
}

}  // namespace
}  // namespace quorvex::link

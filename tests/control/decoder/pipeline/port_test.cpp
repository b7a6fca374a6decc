// The decompressor on the control's link: frames written to a pseudo-terminal reach the port's
// reader thread, its slots and the decompressor thread; stopping leaves video mode; closing
// the port ends the thread.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <termios.h>
#include <unistd.h>

#include <cstdlib>

#include "control/link/port.h"
#include "control/link/unit_link.h"
#include "tests/control/decoder/pipeline/pipeline_fixture.h"

namespace quorvex::decoder {
namespace {

TEST(DecompressorOnPort, FramesFromTheLineAreDeliveredAndClosingEndsTheThread) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(::grantpt(master), 0);
    ASSERT_EQ(::unlockpt(master), 0);
    const int slave = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(slave, 0);
    termios raw{};
    ASSERT_EQ(::tcgetattr(slave, &raw), 0);
    ::cfmakeraw(&raw);
    ASSERT_EQ(::tcsetattr(slave, TCSANOW, &raw), 0);

    link::UnitLink unit_link;
    ASSERT_TRUE(unit_link.InstallTransport(link::Port::Attach(slave, nullptr)));
    link::Port* port = unit_link.SerialPort();
    ASSERT_NE(port, nullptr);
    port->SetVideoMode(true);

    UnitLinkFrameSource source(unit_link);
    RecordingEvents events;
    Decompressor decompressor(&events, source);
    events.Attach(&decompressor);
    decompressor.SetCameraStandard(2, kStandardPal);
    decompressor.SetExpectedScaleLevel(2, 2);
    ASSERT_TRUE(decompressor.StartDecoding());

    const std::vector<uint8_t> line = encoder::EncodeSceneFrame(Frame(2, encoder::kLive, 2), kSceneSeconds);
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(::write(master, line.data(), line.size()), static_cast<ssize_t>(line.size()));
        ASSERT_TRUE(events.WaitFor(static_cast<size_t>(i + 1)));
    }
    EXPECT_EQ(events.Events().back().camera, 2);
    EXPECT_EQ(events.Events().back().width, 180);

    // A stop on an open link switches video mode off as the thread ends.
    decompressor.StopThread();
    EXPECT_FALSE(port->VideoMode());

    // Closing the port while the thread runs: it ends by itself and the port goes away.
    port->SetVideoMode(true);
    ASSERT_TRUE(decompressor.StartDecoding());
    unit_link.ClosePort();
    for (int i = 0; i < 1000 && decompressor.ThreadAlive(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_FALSE(decompressor.ThreadAlive());
    EXPECT_FALSE(decompressor.Running());
    EXPECT_FALSE(unit_link.HasPort());
    ::close(master);
}

}  // namespace
}  // namespace quorvex::decoder

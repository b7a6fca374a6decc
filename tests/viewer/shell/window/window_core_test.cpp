// The program's Qt-free pieces: the command line, the start-up entry of waiting mode, the
// timer table, the stop signals and the button geometry.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "viewer/shell/layout/window_frame.h"
#include "viewer/shell/window/autostart_entry.h"
#include "viewer/shell/window/main_buttons.h"
#include "viewer/shell/window/startup_options.h"
#include "viewer/shell/window/stop_request.h"
#include "viewer/shell/viewer_timers.h"

namespace quorvex::viewer {
namespace {

namespace fs = std::filesystem;

TEST(StartupOptions, CommandLines) {
    struct Case {
        std::vector<std::string> args;
        bool waiting;
        int port;
        bool refused;
    };
    // "/w" or "-w" switches waiting mode on only as the first word: "/w --port 3" gives waiting
    // and port 3, while "--port 3 /w" does not. Ports from 1 to 255 are taken, either as a
    // separate word or after "=". A port of 0, 256, "3x" or "-1", a missing port, or an unknown
    // option is refused.
    const Case cases[] = {
        {{}, false, 0, false},
        {{"/w"}, true, 0, false},
        {{"-w"}, true, 0, false},
        {{"/W"}, false, 0, false},  // upper case is not the switch
        {{"-W"}, false, 0, false},
        {{"w"}, false, 0, false},  // the second character decides
        {{"/w", "--port", "3"}, true, 3, false},
        {{"--port", "3", "/w"}, false, 3, false},  // "--port 3 /w": its second character is '-'
        {{"--port", "255"}, false, 255, false},
        {{"--port=12"}, false, 12, false},
        {{"--port"}, false, 0, true},
        {{"--port", "0"}, false, 0, true},
        {{"--port", "256"}, false, 0, true},
        {{"--port", "3x"}, false, 0, true},
        {{"--port", "-1"}, false, 0, true},
        {{"--bogus"}, false, 0, true},
    };
    for (const Case& c : cases) {
        std::string line;
        for (const auto& a : c.args) line += a + " ";
        SCOPED_TRACE(line);
        const StartupOptions o = ParseStartupOptions(c.args);
        // Refusal shows only as a non-empty error string; a refused line's other fields are not
        // checked.
        EXPECT_EQ(!o.error.empty(), c.refused) << o.error;
        if (c.refused) continue;
        EXPECT_EQ(o.startInWaitingMode, c.waiting);
        EXPECT_EQ(o.port, c.port);
    }
}

// XDG_CONFIG_HOME is pointed at a fresh folder for each test and restored, or unset if it was
// absent, so later tests see the environment unchanged.
class AutostartTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/quorview-autostart-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir_ = pattern;
        // The old value is copied before setenv, which may invalidate the pointer getenv returned.
        const char* old = std::getenv("XDG_CONFIG_HOME");
        hadOld_ = old != nullptr;
        if (old) old_ = old;
        setenv("XDG_CONFIG_HOME", (dir_ + "/config").c_str(), 1);
    }
    void TearDown() override {
        if (hadOld_) setenv("XDG_CONFIG_HOME", old_.c_str(), 1);
        else unsetenv("XDG_CONFIG_HOME");
        fs::remove_all(dir_);
    }
    static std::string Read(const std::string& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    std::string dir_;
    std::string old_;
    bool hadOld_ = false;
};

// The entry goes to XDG_CONFIG_HOME/autostart/quorview.desktop, and its Exec line is the program
// followed by the waiting switch. Writing creates the missing folder and leaves no .tmp file
// behind. A second write replaces the first. Deleting an entry that is already gone still
// succeeds.
TEST_F(AutostartTest, WrittenWithTheProgramAndWaitingSwitchThenDeleted) {
    const std::string path = AutostartEntryPath();
    EXPECT_EQ(path, dir_ + "/config/autostart/quorview.desktop");
    ASSERT_TRUE(WriteAutostartEntry("/opt/quorvex/bin/quorview"));  // the folder is made
    const std::string text = Read(path);
    EXPECT_NE(text.find("[Desktop Entry]\n"), std::string::npos);
    EXPECT_NE(text.find("\nType=Application\n"), std::string::npos);
    EXPECT_NE(text.find("\nExec=/opt/quorvex/bin/quorview /w\n"), std::string::npos) << text;
    EXPECT_FALSE(fs::exists(path + ".tmp"));
    // Writing again replaces it; deleting twice is fine.
    ASSERT_TRUE(WriteAutostartEntry("/usr/bin/quorview"));
    EXPECT_NE(Read(path).find("\nExec=/usr/bin/quorview /w\n"), std::string::npos);
    EXPECT_TRUE(DeleteAutostartEntry());
    EXPECT_FALSE(fs::exists(path));
    EXPECT_TRUE(DeleteAutostartEntry());
}

TEST_F(AutostartTest, ExecLineQuotesWhatTheShellOrTheFormatWouldTakeApart) {
    struct Case {
        const char* program;
        const char* exec;
    };
    const Case cases[] = {
        {"/usr/bin/quorview", "/usr/bin/quorview /w"},
        {"/home/op/My Programs/quorview", "\"/home/op/My Programs/quorview\" /w"},
        {"/opt/a$b/quorview", "\"/opt/a\\\\$b/quorview\" /w"},  // \$ inside quotes, the backslash doubled
        {"/opt/100%/quorview", "/opt/100%%/quorview /w"},       // % is a field code
        {"/opt/say\"hi\"/quorview", "\"/opt/say\\\\\"hi\\\\\"/quorview\" /w"},
        {"/opt/back\\slash/quorview", "\"/opt/back\\\\\\\\slash/quorview\" /w"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.program);
        EXPECT_EQ(AutostartExecLine(c.program), c.exec);
    }
}

// No folder can be created under /proc, so writing reports false. Deleting still reports true
// because there is no entry to remove.
TEST_F(AutostartTest, UnwritableFolderIsReportedNotFatal) {
    setenv("XDG_CONFIG_HOME", "/proc/quorview-cannot-be-here", 1);
    EXPECT_FALSE(WriteAutostartEntry("/usr/bin/quorview"));
    EXPECT_TRUE(DeleteAutostartEntry());
}

// Each listed id must have a row with the given period and periodic flag; of these, only 3092
// repeats. Ids 3090 and 3095 have no row.
TEST(ViewerTimers, PeriodsAndOneShotRule) {
    struct Case {
        int id;
        int period;
        bool periodic;
    };
    const Case cases[] = {{3087, 1500, false}, {3088, 1000, false}, {3089, 500, false}, {3091, 1500, false},
                          {3092, 1000, true},  {3093, 1500, false}, {3094, 1000, false}};
    for (const Case& c : cases) {
        // The null check is an ASSERT so that a missing row is not dereferenced below.
        const timers::Row* row = timers::Find(c.id);
        ASSERT_NE(row, nullptr) << c.id;
        EXPECT_EQ(row->periodMs, c.period) << c.id;
        EXPECT_EQ(row->periodic, c.periodic) << c.id;
    }
    EXPECT_EQ(timers::Find(3090), nullptr);
    EXPECT_EQ(timers::Find(3095), nullptr);  // dialog 421's own timer
}

// A fresh StopRequest is made for each signal. Take gives 0 while nothing is pending, then the
// signal number once, then 0 again, so each signal is read exactly once.
TEST(StopRequest, FirstSignalBecomesARequestOnThePipe) {
    for (int signal : {SIGTERM, SIGINT}) {
        StopRequest stop;
        ASSERT_TRUE(stop.Valid());
        EXPECT_EQ(stop.Take(), 0);  // nothing yet
        // raise returns only after the handler has run, so the following Take already sees the
        // signal.
        raise(signal);              // handled: the process goes on
        EXPECT_EQ(stop.Take(), signal);
        EXPECT_EQ(stop.Take(), 0);
    }
}

// The threadsafe style re-runs the test binary for each child, so every block starts with fresh
// signal handling. The _Exit(0) line is reached only if the second signal failed to kill the
// child, which would fail the expectation. The second block shows that a second signal ends the
// process even when the first was never taken.
TEST(StopRequestDeathTest, SecondSignalEndsTheProcessAsWithoutTheHandler) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            StopRequest stop;
            raise(SIGTERM);
            stop.Take();  // the close started and got stuck
            raise(SIGTERM);
            std::_Exit(0);
        },
        ::testing::KilledBySignal(SIGTERM), "");
    EXPECT_EXIT(
        {
            StopRequest stop;
            raise(SIGINT);
            raise(SIGINT);
            std::_Exit(0);
        },
        ::testing::KilledBySignal(SIGINT), "");
}

// The skin buttons sit where a press is a click: inside the client, apart from each other,
// the title-strip buttons in its last 80 pixels (not caption), none on the sizing corner.
TEST(MainButtons, EveryButtonIsReachableAtTheSmallestAndALargeWindow) {
    // One case is the smallest allowed height at width 640, the other 1920 by 1001.
    for (const auto& [w, h] : {std::pair{640, kMainMinHeight}, std::pair{1920, 1001}}) {
        SCOPED_TRACE(w);
        const auto rects = MainButtonRects(w, h);
        const win::RECT window{0, 0, w, h};
        for (int i = 0; i < kMainButtonCount; ++i) {
            const win::RECT& r = rects[size_t(i)];
            EXPECT_GE(r.left, 0);
            EXPECT_LE(r.right, w);
            EXPECT_GE(r.top, 0);
            // No button may reach into the bottom strip.
            EXPECT_LE(r.bottom, h - kBottomStripHeight) << i;
            EXPECT_LT(r.left, r.right);
            const int cx = (r.left + r.right) / 2;
            const int cy = (r.top + r.bottom) / 2;
            // The centre of each button stands for a click and must hit-test as client area, so
            // that a press there is not taken as a frame drag or resize.
            EXPECT_EQ(layout::FrameHitTest(window, cx, cy, layout::kHtClient), layout::kHtClient) << i;
            for (int j = 0; j < i; ++j) {
                const win::RECT& o = rects[size_t(j)];
                // The edges are treated as half-open, so two buttons that share an edge still
                // count as apart.
                const bool apart = r.right <= o.left || o.right <= r.left || r.bottom <= o.top || o.bottom <= r.top;
                EXPECT_TRUE(apart) << i << " overlaps " << j;
            }
        }
        // The status line has a fixed size of 300 by 30 and must end inside the window's height.
        const win::RECT status = StatusLineRect(w, h);
        EXPECT_EQ(status.right - status.left, 300);
        EXPECT_EQ(status.bottom - status.top, 30);
        EXPECT_LE(status.bottom, h);
    }
}

}  // namespace
}  // namespace quorvex::viewer

// quorvex-cli end to end: the program, as a user runs it, against quorvex-sim on a
// pseudo-terminal, with the control created from libquorctl.so by class identifier.
#include <signal.h>

#include <chrono>
#include <regex>
#include <thread>

#include "tests/tools/quorvex-cli/cli_process.h"

namespace quorvex::cli {
namespace {

// Every simulator in this file serves COM4, and every run made through Cli() opens it.
constexpr int kPort = 4;

// Keeps the simulator and each quorvex-cli run on the same port. Each test starts its own
// simulator, and each command runs as a fresh process, so any state a later step sees must have
// been kept by the unit.
class CliSimTest : public CliProcessTest {
protected:
    // Takes the arguments by value so that --port kPort can be appended to the caller's list
    // before the simulator starts.
    void StartSim(std::vector<std::string> args) {
        args.insert(args.end(), {"--port", std::to_string(kPort)});
        StartSimWith(args);
    }

    // quorvex-cli --port kPort words...
    Outcome Cli(std::vector<std::string> words) {
        // Puts --port kPort ahead of the command words, so it comes before the command. The COM9
        // case further down passes its own --port as well, and its expected error names COM9, so
        // the later --port is the one that counts.
        words.insert(words.begin(), {"--port", std::to_string(kPort)});
        return Finish(Spawn(words));
    }

    // quorvex-cli stream of Cam1 and Cam2 at level 3 into out, returned once pictures are saved.
    pid_t SpawnStreamUntilSaving(const fs::path& out) {
        // Asks for 60 seconds, so the stream is still running when the caller interrupts it or
        // kills the unit.
        const pid_t pid = Spawn(
            {"--port", std::to_string(kPort), "stream", "--seconds", "60", "--scale", "3", "--out", out.string()});
        // Polls up to 200 times 50 ms, about 10 s, until Cam1 holds at least one file. If that
        // never happens the pid is still returned, and the caller's checks on the saved JPEGs then
        // fail.
        for (int i = 0; i < 200 && !(fs::exists(out / "Cam1") && !fs::is_empty(out / "Cam1")); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return pid;
    }
};

// The --cameras entries are 0-based inputs. 0 is Cam #1 in PAL, 1:ntsc is Cam #2, and 2:none is
// Cam #3. 3 is not listed, so Cam #4 is none, and 4:ntsc is Cam #5. That gives 3 of 6 connected.
TEST_F(CliSimTest, InfoShowsVersionCamerasAndState) {
    StartSim({"--unpaced", "--version", "3146", "--cameras", "0,1:ntsc,2:none,4:ntsc"});
    const Outcome o = Cli({"info"});
    ASSERT_EQ(o.status, 0) << o.err;
    for (const char* line : {"  version MC3146\n", "  Cam #1  PAL (576 lines)\n", "  Cam #2  NTSC (486 lines)\n",
                             "  Cam #3  none\n", "  Cam #4  none\n", "  Cam #5  NTSC (486 lines)\n",
                             "  3 of 6 connected\n", "  0 snapshots stored", "relays: 0x00", "  sensor 8 "})
        EXPECT_NE(o.out.find(line), std::string::npos) << line << "\n" << o.out;
    // The clock was never set, so only the shape of a date and time is matched, not its value.
    EXPECT_TRUE(std::regex_search(o.out, std::regex("Clock\n  20[0-9]{2}-[01][0-9]-[0-3][0-9] [0-2][0-9]:[0-5][0-9]:")))
        << o.out;
}

// Relay states are bit masks with bit n-1 for relay n. 0b0101 is 0x05 (relays 1 and 3). Setting 2
// on gives 0x07, and then setting 1 off gives 0x06.
TEST_F(CliSimTest, SettingsRoundTrip) {
    StartSim({"--unpaced"});
    struct Step {
        std::vector<std::string> words;
        std::string out;
    } steps[] = {
        {{"relay", "set", "0b0101"}, "relays: 0x05  1 on, 2 off, 3 on, 4 off\n"},
        {{"relay", "get"}, "relays: 0x05  1 on, 2 off, 3 on, 4 off\n"},
        {{"relay", "set", "2", "on"}, "relays: 0x07  1 on, 2 on, 3 on, 4 off\n"},
        {{"relay", "set", "1", "off"}, "relays: 0x06  1 off, 2 on, 3 on, 4 off\n"},
        {{"relay", "get"}, "relays: 0x06  1 off, 2 on, 3 on, 4 off\n"},
        {{"clock", "set", "2025-03-09 14:05:30"}, "clock set to 2025-03-09 14:05:30 Sunday\n"},
        {{"modem-init", "set", "--speed", "57600", "--lf", "off", "ATZ"}, "init string set\n"},
        {{"modem-init", "get"}, "init string: \"ATZ\"\nspeed: 57600\ncarriage return: on\nline feed: off\n"},
        {{"callback", "set", "--attempts", "3", "--pulse", "5551234"}, "call-back settings set\n"},
        {{"callback", "get"}, "number: \"5551234\"\nattempts: 3\npause: 5\ndialling: pulse\n"},
        {{"ring-count", "set", "4"}, "ring count set to 4\n"},
        {{"ring-count", "get"}, "4\n"},
        {{"password", "change", "lumpy", "sesame"}, "password changed\n"},
        {{"password", "check", "sesame"}, "password accepted\n"},
        {{"raw", "--framed", "0B"}, "sent:   02 4B 02 00 17 0B 03 74 00\n"
                                    "answer: 02 4B 03 00 17 0B 06 03 7B 00  (10 of 10 bytes)\ndata:   06\n"},
        {{"raw", "--answer", "8", "56"}, "sent:   56\nanswer: 4D 43 33 31 34 38 0A 0D  (8 of 8 bytes)\n"},
    };
    // Each step's status and its whole stdout are compared exactly, and failures are labelled with
    // the first two words.
    for (const Step& s : steps) {
        const Outcome o = Cli(s.words);
        EXPECT_EQ(o.status, 0) << s.words[0] << " " << s.words[1] << "\n" << o.err;
        EXPECT_EQ(o.out, s.out) << s.words[0] << " " << s.words[1];
    }
    // The clock runs on from the time set.
    const Outcome clock = Cli({"clock", "get"});
    EXPECT_EQ(clock.status, 0);
    // The clock was set to 14:05:30. Any second from 30 to 39 is accepted, which leaves time for
    // the steps run since.
    EXPECT_TRUE(std::regex_match(clock.out, std::regex("2025-03-09 14:05:3[0-9] Sunday\n"))) << clock.out;
}

// Refusals by the unit exit with 1, a port that cannot be opened exits with 3, and no case may
// write anything to stdout.
TEST_F(CliSimTest, FailuresPrintTheResultCodeWithItsMeaning) {
    StartSim({"--unpaced"});
    struct Case {
        std::vector<std::string> words;
        int status;
        std::string err;
    } cases[] = {
        {{"snapshot", "delete", "9"}, 1, "QX_SnapshotDelete failed with result 11: the unit refused (no such snapshot?)\n"},
        {{"modem-init", "get"}, 1, "QX_ModemInitStringGet failed with result 12: the unit holds no init string\n"},
        {{"modem-init", "set", "--speed", "4800", "ATZ"}, 1,
         "QX_ModemInitStringSet failed with result 11: unsupported speed (9600, 19200, 38400, 57600 or 115200)\n"},
        {{"password", "check", "wrong"}, 1, "password refused: the unit answered 0x31 ('1')\n"},
        {{"--port", "9", "relay", "get"}, 3, "cannot open COM9 (" + Path("devices/com9") + "): COM9 is inaccessible\n"},
    };
    // COM9 names a device that is not there (a real /dev/ttyS8 may exist).
    fs::create_symlink(Path("no-such-tty"), Path("devices/com9"));
    // One simulator serves every case, because the earlier failures leave nothing changed on the
    // unit.
    for (const Case& c : cases) {
        const Outcome o = Cli(c.words);
        EXPECT_EQ(o.status, c.status) << c.words[0] << " " << c.words[1];
        EXPECT_NE(o.err.find(c.err), std::string::npos) << c.words[0] << " " << c.words[1] << "\n" << o.err;
        EXPECT_EQ(o.out, "");
    }
}

TEST_F(CliSimTest, BadArgumentsAreUsageErrorsBeforeAnythingIsSent) {
    // No simulator: a usage error must not even try the port.
    struct Case {
        std::vector<std::string> words;
        std::string err;
    } cases[] = {
        {{"relay"}, "quorvex-cli relay: get or set?\nusage: quorvex-cli relay get | relay set STATE"},
        {{"relay", "set", "256"}, "relay set takes a state from 0 to 255, or a relay 1 to 4 and on|off"},
        {{"relay", "set", "5", "on"}, "relay set takes a state from 0 to 255"},
        {{"clock", "set", "2025-02-30 10:00:00"}, "clock set takes \"now\" or a time"},
        {{"stream", "--scale", "0"}, "--scale takes a number from 1 to 5, not \"0\""},
        {{"stream", "--cameras", "1,7"}, "--cameras takes camera numbers 1 to 6"},
        {{"snapshot", "capture", "0"}, "snapshot capture takes a camera number from 1 to 6"},
        {{"raw", "zz"}, "\"zz\" is not hex bytes"},
        {{"raw"}, "no bytes to send"},
        {{"callback", "set", "12345678901234567890"}, "the number must have 1 to 19 characters"},
        {{"info", "extra"}, "info takes no arguments"},
        {{"--port", "0", "info"}, "--port takes a COM number from 1 to 255, not \"0\""},
        {{"--baud", "12345", "info"}, "--baud takes a standard line speed"},
        {{"--bogus", "info"}, "unknown option --bogus"},
        {{"frobnicate"}, "unknown command \"frobnicate\""},
    };
    // Spawn() is called directly, so no --port is prepended. The --port 0 case therefore sees only
    // its own bad value. Every case must exit with 2.
    for (const Case& c : cases) {
        const Outcome o = Finish(Spawn(c.words));
        EXPECT_EQ(o.status, 2) << c.words[0];
        EXPECT_NE(o.err.find(c.err), std::string::npos) << c.words[0] << "\n" << o.err;
    }
    // Help is not an error: it exits with 0 and writes its usage to stdout. rfind with position 0
    // is a test that the output starts with that text.
    const Outcome help = Finish(Spawn({"stream", "--help"}));
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("usage: quorvex-cli stream [--out DIR]", 0), 0u) << help.out;
}

// The simulator's device is reachable through the link devices/com4. Naming that device with
// --device reuses the link, so no com1 is made.
TEST_F(CliSimTest, DevicePathIsLinkedAsAComPort) {
    StartSim({"--unpaced"});
    // The simulator's own link names the device: it is reused, not doubled.
    Outcome o = Finish(Spawn({"--device", sim_->Device(), "relay", "get"}));
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_FALSE(fs::exists(fs::path(home_.Path()) / "devices" / "com1"));

    // A device with no link gets the lowest free number; a later run reuses it.
    const fs::path alias = fs::path(home_.Path()) / "unit-tty";
    fs::create_symlink(sim_->Device(), alias);
    // Removing com4 leaves the alias with no link, so the next run must create one at the lowest
    // free number, which is then 1.
    fs::remove(fs::path(home_.Path()) / "devices" / ("com" + std::to_string(kPort)));
    o = Finish(Spawn({"--device", alias.string(), "info"}));
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.out.find("line COM1 (" + sim_->Device() + ")"), std::string::npos) << o.out;
    EXPECT_EQ(fs::read_symlink(fs::path(home_.Path()) / "devices" / "com1"), alias);
    // The second run through the same alias finds com1 and must not add com2. symlink_status is
    // used so that even a dangling link would count.
    o = Finish(Spawn({"--device", alias.string(), "relay", "get"}));
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_FALSE(fs::exists(fs::symlink_status(fs::path(home_.Path()) / "devices" / "com2")));
    // A path that does not exist is refused with "no device".
    EXPECT_NE(Finish(Spawn({"--device", Path("no-such-tty"), "info"})).err.find("no device"), std::string::npos);
}

// Each level halves the picture. PAL 360x288 at level 1 becomes 180x144 at level 2. NTSC 243 lines
// become 122. Cam3 has no camera, so it gets no folder.
TEST_F(CliSimTest, StreamSavesEveryPictureAsJpeg) {
    StartSim({"--unpaced", "--cameras", "0,1:ntsc,2:none"});
    const fs::path out = fs::path(home_.Path()) / "pictures";
    const Outcome o = Cli({"stream", "--seconds", "3", "--scale", "2", "--out", out.string()});
    ASSERT_EQ(o.status, 0) << o.err << o.out;
    ExpectReadableJpegs(out / "Cam1", 180, 144, 2);
    ExpectReadableJpegs(out / "Cam2", 180, 122, 2);
    EXPECT_FALSE(fs::exists(out / "Cam3"));
    EXPECT_NE(o.out.find("Stream ended (time is up)"), std::string::npos) << o.out;
    EXPECT_NE(o.out.find("  Cam #2 NTSC 180x122  pictures"), std::string::npos) << o.out;
    // The count printed is the count on disk.
    int on_disk = 0;
    // Counts the files in both folders to check that the total printed matches what was written to
    // disk.
    for (const char* cam : {"Cam1", "Cam2"})
        on_disk += int(std::distance(fs::directory_iterator(out / cam), fs::directory_iterator()));
    EXPECT_NE(o.out.find("  " + std::to_string(on_disk) + " in all"), std::string::npos) << o.out;
}

// A capture at scale 1 gives level 1, 360x288. The default for capture 2 is level 0, the full
// 720x486 NTSC frame; the checks at the end confirm both sizes. For the last step the empty
// expected text matches any output, so only its status of 1 counts.
TEST_F(CliSimTest, SnapshotsCapturedListedDownloadedAndDeleted) {
    StartSim({"--unpaced", "--cameras", "0,1:ntsc"});
    const fs::path out = fs::path(home_.Path()) / "snaps";
    struct Step {
        std::vector<std::string> words;
        int status;
        std::string out;
    } steps[] = {
        {{"snapshot", "capture", "1", "--scale", "1"}, 0, "snapshot taken from Cam #1; 1 snapshot stored"},
        {{"snapshot", "capture", "2"}, 0, "snapshot taken from Cam #2; 2 snapshots stored"},
        {{"snapshot", "list", "--previews"}, 0, "  snapshot 0: Cam #1, level 1,"},
        {{"snapshot", "list", "--previews"}, 0, "  snapshot 1: Cam #2, level 0,"},
        {{"snapshot", "download", "all", "--out", out.string()}, 0, "  received Cam #2, level 0, taken "},
        {{"snapshot", "delete", "0"}, 0, "snapshot 0 deleted\n"},
        {{"snapshot", "list"}, 0, "1 snapshot stored"},
        {{"snapshot", "clear"}, 0, "snapshot memory cleared\n"},
        {{"snapshot", "list"}, 0, "0 snapshots stored, free memory pointer 0x0000\n"},
        {{"snapshot", "download", "0"}, 1, ""},
    };
    for (const Step& st : steps) {
        const Outcome o = Cli(st.words);
        EXPECT_EQ(o.status, st.status) << st.words[1] << "\n" << o.err;
        EXPECT_NE(o.out.find(st.out), std::string::npos) << st.words[1] << "\n" << o.out;
    }
    // Each downloaded snapshot is a JPEG at the size it was taken at.
    ExpectReadableJpegs(out / "Cam1", 360, 288, 1);
    ExpectReadableJpegs(out / "Cam2", 720, 486, 1);
}

// Cameras 1 and 4 come from simulator inputs 0 and 3. With no --scale the pictures are 360x288 and
// 360x243. The stream ends on its own once each camera has exactly three files.
TEST_F(CliSimTest, StreamCountSavesThatManyPerCamera) {
    StartSim({"--unpaced", "--cameras", "0,3:ntsc"});
    const fs::path out = fs::path(home_.Path()) / "counted";
    const Outcome o = Cli({"stream", "--count", "3", "--cameras", "1,4", "--out", out.string()});
    ASSERT_EQ(o.status, 0) << o.err << o.out;
    EXPECT_NE(o.out.find("every camera has its pictures"), std::string::npos) << o.out;
    ExpectReadableJpegs(out / "Cam1", 360, 288, 3);
    ExpectReadableJpegs(out / "Cam4", 360, 243, 3);
    for (const char* cam : {"Cam1", "Cam4"})
        EXPECT_EQ(std::distance(fs::directory_iterator(out / cam), fs::directory_iterator()), 3) << cam;
}

// SIGINT must end the program within 6 s with status 0. Scale 3 gives 90x72 pictures. The relay
// get afterwards shows that the unit left streaming mode.
TEST_F(CliSimTest, CtrlCStopsTheStreamAndLeavesTheUnitInCommandMode) {
    StartSim({"--unpaced", "--cameras", "0,1"});
    const fs::path out = fs::path(home_.Path()) / "interrupted";
    // Once pictures are being saved, interrupt.
    const pid_t pid = SpawnStreamUntilSaving(out);
    const auto interrupted = std::chrono::steady_clock::now();
    ASSERT_EQ(::kill(pid, SIGINT), 0);
    const Outcome o = Finish(pid);
    EXPECT_LT(std::chrono::steady_clock::now() - interrupted, std::chrono::seconds(6));
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_NE(o.out.find("Stream ended (stopped by signal)"), std::string::npos) << o.out;
    ExpectReadableJpegs(out / "Cam1", 90, 72, 1);
    // The stream was stopped: the unit answers plain commands again.
    const Outcome after = Cli({"relay", "get"});
    EXPECT_EQ(after.status, 0) << after.err;
}

// This simulator runs without --unpaced. After SIGKILL the program must end in under 4 s with
// status 3. The last check on stderr shows that no request was attempted after the link was lost.
TEST_F(CliSimTest, UnitDyingMidStreamEndsTheProgramAtOnceWithStatusThree) {
    StartSim({"--cameras", "0,1"});
    const fs::path out = fs::path(home_.Path()) / "lost";
    const pid_t pid = SpawnStreamUntilSaving(out);
    // The unit dies; its pseudo-terminal hangs up.
    const auto died = std::chrono::steady_clock::now();
    ASSERT_EQ(::kill(sim_->Pid(), SIGKILL), 0);
    const Outcome o = Finish(pid);
    EXPECT_LT(std::chrono::steady_clock::now() - died, std::chrono::seconds(4)) << "not by a time-out";
    EXPECT_EQ(o.status, 3) << o.err;
    EXPECT_NE(o.out.find("Stream ended (the link was lost)"), std::string::npos) << o.out;
    EXPECT_NE(o.err.find("quorvex-cli: Connection to the unit lost (COM" + std::to_string(kPort)), std::string::npos)
        << o.err;
    EXPECT_EQ(o.err.find("failed with result"), std::string::npos) << "no request after the loss: " << o.err;
    ExpectReadableJpegs(out / "Cam1", 90, 72, 1);
}

}  // namespace
}  // namespace quorvex::cli

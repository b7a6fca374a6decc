// The daemon's command line and config file, and its log records.
#include "tools/quorvex-bridge/options.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "tools/quorvex-bridge/log.h"
#include "tools/quorvex-sim/sim_launcher.h"

namespace quorvex::bridge {
namespace {

// Each test gets its own temporary home, under which Write creates config and token files.
class OptionsTest : public ::testing::Test {
protected:
    // Returns the full path. Writing the same name again truncates the earlier file.
    std::string Write(const std::string& name, const std::string& text) {
        const std::string path = home_.Path() + "/" + name;
        std::ofstream(path) << text;
        return path;
    }
    sim::TempHome home_;
};

// Shows the defaults when only --port is given, then every option set at once.
TEST_F(OptionsTest, DefaultsAndEveryOption) {
    BridgeOptions o;
    std::string error;
    // --port alone is enough to succeed.
    ASSERT_TRUE(ParseBridgeOptions({"--port", "3"}, &o, &error)) << error;
    EXPECT_EQ(o.port, 3);
    EXPECT_EQ(o.listen_host, "127.0.0.1");
    EXPECT_EQ(o.listen_port, 8080);
    EXPECT_EQ(o.max_clients, 64);
    EXPECT_EQ(o.quality, 85);
    EXPECT_TRUE(o.token.empty());

    // The leading spaces and the newline must be trimmed from the token.
    const std::string token = Write("token", "  abc.DEF-42\n");
    // The same BridgeOptions is parsed into again. A listen port of 0 is accepted.
    ASSERT_TRUE(ParseBridgeOptions({"--device", "/dev/ttyUSB0", "--listen", "0.0.0.0:0", "--token-file", token,
                                    "--max-clients", "5", "--quality", "60"},
                                   &o, &error))
        << error;
    // Each value comes from the second command line, not from the defaults.
    EXPECT_EQ(o.device, "/dev/ttyUSB0");
    EXPECT_EQ(o.listen_host, "0.0.0.0");
    EXPECT_EQ(o.listen_port, 0);
    EXPECT_EQ(o.token, "abc.DEF-42");
    EXPECT_EQ(o.max_clients, 5);
    EXPECT_EQ(o.quality, 60);
}

// Every command line here must be refused with a non-empty error.
TEST_F(OptionsTest, RefusedCommandLines) {
    const std::string empty_token = Write("empty", "\n");
    const std::string spaced_token = Write("spaced", "two words\n");
    // Includes no options at all, --port together with --device, port 0 or non-numeric, a host
    // name in --listen, a listen value without a port, ports 65536 and -1, quality 0 and 101, zero
    // clients, missing, empty or spaced token files, an unknown option, a stray argument and a
    // repeated option.
    const std::vector<std::vector<std::string>> bad = {
        {},
        {"--port", "1", "--device", "/dev/null"},
        {"--port", "0"},
        {"--port", "x"},
        {"--modem", "1"},
        {"--number", "555"},
        {"--port", "1", "--listen", "localhost:80"},
        {"--port", "1", "--listen", "127.0.0.1"},
        {"--port", "1", "--listen", "127.0.0.1:65536"},
        {"--port", "1", "--listen", "127.0.0.1:-1"},
        {"--port", "1", "--quality", "0"},
        {"--port", "1", "--quality", "101"},
        {"--port", "1", "--max-clients", "0"},
        {"--port", "1", "--token-file", home_.Path() + "/missing"},
        {"--port", "1", "--token-file", empty_token},
        {"--port", "1", "--token-file", spaced_token},
        {"--port", "1", "--unknown"},
        {"--port", "1", "extra"},
        {"--port", "1", "--port", "2"},
    };
    // Each line is parsed into a fresh BridgeOptions. The joined text identifies the failing case.
    for (const auto& args : bad) {
        std::string joined;
        for (const auto& a : args) joined += a + " ";
        BridgeOptions o;
        std::string error;
        EXPECT_FALSE(ParseBridgeOptions(args, &o, &error)) << joined;
        EXPECT_FALSE(error.empty()) << joined;
    }
}

TEST_F(OptionsTest, ConfigFileFillsWhatTheCommandLineLeaves) {
    // The sample has '#' comments, including after a value, optional spaces around '=', leading
    // spaces and a blank line.
    const std::string config = Write("bridge.conf",
                                     "# the unit in the hall\n"
                                     "port = 2\n"
                                     "  listen=0.0.0.0:9000   # all interfaces\n"
                                     "\n"
                                     "quality = 70\n");
    BridgeOptions o;
    std::string error;
    // quality is set in both places, so the command line's 90 must win over the file's 70.
    ASSERT_TRUE(ParseBridgeOptions({"--config", config, "--quality", "90"}, &o, &error)) << error;
    EXPECT_EQ(o.port, 2);
    EXPECT_EQ(o.listen_host, "0.0.0.0");
    EXPECT_EQ(o.listen_port, 9000);
    EXPECT_EQ(o.quality, 90);  // the command line wins

    // Refused: a line without '=', an unknown key, config inside a config, a key given twice and a
    // non-numeric value.
    for (const char* text : {"port 2\n", "colour = red\n", "config = other\n", "port = 2\nport = 3\n", "port = two\n"}) {
        const std::string bad = Write("bad.conf", text);
        EXPECT_FALSE(ParseBridgeOptions({"--config", bad}, &o, &error)) << text;
    }
    // A config file that does not exist is refused.
    EXPECT_FALSE(ParseBridgeOptions({"--config", home_.Path() + "/none.conf"}, &o, &error));
}

TEST(LogRecords, OneLineWithQuotedValues) {
    // A fixed time point, so the formatted timestamp, milliseconds included, is the same on every
    // run.
    const auto when = std::chrono::system_clock::time_point(std::chrono::milliseconds(1797141000123));
    // Each row pairs a value with how it must appear. A value is left bare only in the first row;
    // the others need quotes and escapes.
    struct Row {
        std::string value;
        std::string shown;
    } rows[] = {
        {"127.0.0.1:43123", "127.0.0.1:43123"},
        {"", "\"\""},
        {"two words", "\"two words\""},
        {"a=b", "\"a=b\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"line\nbreak\r", "\"line\\nbreak\\r\""},
        {std::string("nul\0bell\x07", 9), "\"nul\\x00bell\\x07\""},
        {"back\\slash", "\"back\\\\slash\""},
    };
    // The string built with length 9 keeps its embedded NUL, which must come out as \x00.
    for (const Row& row : rows) {
        EXPECT_EQ(FormatLogRecord(when, "info", "listening", {{"address", row.value}}),
                  "2026-12-13T05:50:00.123Z level=info msg=listening address=" + row.shown);
    }
    // msg is quoted by the same rule as other values when it contains a space.
    EXPECT_EQ(FormatLogRecord(when, "warn", "link down", {{"reason", "Connection to the unit lost"}}),
              "2026-12-13T05:50:00.123Z level=warn msg=\"link down\" reason=\"Connection to the unit lost\"");
}

}  // namespace
}  // namespace quorvex::bridge

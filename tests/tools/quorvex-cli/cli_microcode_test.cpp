// quorvex-cli microcode against quorvex-sim: the file checked before the unit is touched, the
// update in both protocols with a refused page retried, the restarted unit's new version, and
// a unit that refuses every page.
#include <fstream>

#include "tests/tools/quorvex-cli/cli_process.h"

namespace quorvex::cli {
namespace {

constexpr int kPort = 5;

class CliMicrocodeTest : public CliProcessTest {
protected:
    // An image carrying the version text "MC<version>".
    std::string WriteImage(const std::string& name, int version, size_t size = 65536) {
        std::vector<char> image(size);
        for (size_t i = 0; i < size; ++i) image[i] = char((i * 131) ^ (i >> 9));
        const std::string text = "MC" + std::to_string(version) + "\n\r";
        std::copy(text.begin(), text.end(), image.begin() + 0x40);
        const std::string path = Path(name);
        std::ofstream(path, std::ios::binary).write(image.data(), std::streamsize(image.size()));
        return path;
    }
    void StartUnit(int version, std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {"--port",      std::to_string(kPort), "--version", std::to_string(version),
                                         "--cameras",   "0",                   "--reboot-ms", "500"};
        args.insert(args.end(), extra.begin(), extra.end());
        StartSimWith(args);
    }
    void StopUnit() {
        if (sim_) {
            EXPECT_EQ(sim_->Stop(), 0);
        }
        sim_.reset();
    }
    Outcome Cli(const std::vector<std::string>& words) {
        std::vector<std::string> all = {"--port", std::to_string(kPort)};
        all.insert(all.end(), words.begin(), words.end());
        return Finish(Spawn(all));
    }
};

TEST_F(CliMicrocodeTest, BothProtocolsUpdateAndTheNewVersionAnswers) {
    const std::string image = WriteImage("Qx3_mc3150.bin", 3150);
    for (int version : {3148, 3140}) {
        SCOPED_TRACE(version);
        StartUnit(version, {"--refuse-pages", "1"});
        const Outcome o = Cli({"microcode", image});
        EXPECT_EQ(o.status, 0) << o.out << o.err;
        EXPECT_NE(o.out.find("unit MC" + std::to_string(version)), std::string::npos) << o.out;
        EXPECT_NE(o.out.find("512/512 pages"), std::string::npos) << o.out;
        EXPECT_NE(o.out.find("unit now MC3150"), std::string::npos) << o.out;
        // The refused first page was said and sent again.
        EXPECT_NE(o.err.find(version > 3141 ? "Packet Error occured" : "Packet error byte 0"), std::string::npos)
            << o.err;
        StopUnit();
    }
}

TEST_F(CliMicrocodeTest, RefusalsAndTheirExitStatus) {
    // A bad file is refused before any connection (no unit is even running).
    const std::string shortImage = WriteImage("short.bin", 3150, 65535);
    Outcome o = Cli({"microcode", shortImage});
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("Error: must read 65536bytes read 65535 bytes"), std::string::npos) << o.err;
    o = Cli({"microcode", Path("missing.bnm")});
    EXPECT_EQ(o.status, 1);
    o = Cli({"microcode"});
    EXPECT_EQ(o.status, 2);

    // A unit that refuses every page: three failures of page 0 end it, no checksum is asked.
    StartUnit(3148, {"--refuse-pages", "100"});
    o = Cli({"microcode", WriteImage("Qx3_mc3150.bin", 3150)});
    EXPECT_EQ(o.status, 1);
    EXPECT_NE(o.err.find("Unable to load microcode file."), std::string::npos) << o.err;
    EXPECT_EQ(o.out.find("unit now"), std::string::npos) << o.out;
    StopUnit();
}

}  // namespace
}  // namespace quorvex::cli

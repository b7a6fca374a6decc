#pragma once
// quorvex-cli as a child process in a private $QUORVEX_HOME, beside a quorvex-sim; its output
// read back from files, and the JPEG files it saves checked with djpeg.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/tools/child_process.h"
#include "tools/quorvex-sim/sim_launcher.h"

namespace quorvex::cli {

namespace fs = std::filesystem;

inline std::string ReadText(const fs::path& path) { return quorvex::child_process::ReadFile(path); }

struct Outcome {
    int status = -1;
    std::string out, err;
};

class CliProcessTest : public ::testing::Test {
protected:
    void SetUp() override { ::setenv("QUORVEX_HOME", home_.Path().c_str(), 1); }

    void StartSimWith(const std::vector<std::string>& args) {
        std::string error;
        sim_ = sim::SimProcess::Start(QUORVEX_SIM_PROGRAM, home_.Path(), args, &error);
        ASSERT_NE(sim_, nullptr) << error;
    }

    // Starts quorvex-cli with the words; its output goes to files read by Finish().
    pid_t Spawn(const std::vector<std::string>& words) {
        std::vector<std::string> all = {QUORVEX_CLI};
        all.insert(all.end(), words.begin(), words.end());
        const pid_t pid = quorvex::child_process::SpawnProgram(all, Path("cli.out"), Path("cli.err"));
        EXPECT_GT(pid, 0) << "quorvex-cli did not start";
        return pid;
    }

    Outcome Finish(pid_t pid) {
        Outcome o;
        int status = 0;
        if (pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status)) o.status = WEXITSTATUS(status);
        o.out = ReadText(Path("cli.out"));
        o.err = ReadText(Path("cli.err"));
        return o;
    }

    std::string Path(const std::string& name) const { return (fs::path(home_.Path()) / name).string(); }

    sim::TempHome home_;
    std::unique_ptr<sim::SimProcess> sim_;
};

// Every saved file is a JPEG that djpeg reads at a camera's picture size.
inline void ExpectReadableJpegs(const fs::path& folder, int width, int height, int at_least) {
    int files = 0;
    for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
        ++files;
        EXPECT_EQ(e.path().extension(), ".jpg") << e.path();
        const std::string cmd = "djpeg -pnm '" + e.path().string() + "' 2>/dev/null | head -c 20";
        FILE* pipe = ::popen(cmd.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        char head[32] = {};
        const size_t n = fread(head, 1, sizeof head - 1, pipe);
        ::pclose(pipe);
        int w = 0, h = 0;
        ASSERT_EQ(std::sscanf(std::string(head, n).c_str(), "P6 %d %d", &w, &h), 2) << e.path();
        EXPECT_EQ(w, width) << e.path();
        EXPECT_EQ(h, height) << e.path();
    }
    EXPECT_GE(files, at_least) << folder;
}

}  // namespace quorvex::cli

#pragma once
// quorvex-bridge as a child process beside a quorvex-sim, in a private $QUORVEX_HOME: started
// on a free port (read back from its `msg=listening` record), stopped with SIGTERM. Helpers
// run the independent readers (ffmpeg, djpeg) the tests check its pictures with.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/tools/child_process.h"
#include "tests/tools/quorvex-bridge/http_client.h"
#include "tools/quorvex-sim/sim_launcher.h"

namespace quorvex::bridge::test {

namespace fs = std::filesystem;

using quorvex::child_process::ReadFile;
using quorvex::child_process::RunProgram;
using quorvex::child_process::SpawnProgram;
using quorvex::child_process::WaitProgram;

class BridgeSimTest : public ::testing::Test {
protected:
    static constexpr int kPort = 7;

    void SetUp() override { ::setenv("QUORVEX_HOME", home_.Path().c_str(), 1); }
    // A bridge still running stops cleanly: a sanitizer's report would end it with another status.
    void TearDown() override {
        if (bridge_pid_ > 0) {
            EXPECT_EQ(StopBridge(), 0) << Log();
        }
    }

    // The unit on COM kPort, or behind the simulated modem when args say --modem.
    void StartSim(std::vector<std::string> args) {
        if (std::find(args.begin(), args.end(), "--modem") == args.end())
            args.insert(args.end(), {"--port", std::to_string(kPort)});
        std::string error;
        sim_ = sim::SimProcess::Start(QUORVEX_SIM_PROGRAM, home_.Path(), args, &error);
        ASSERT_NE(sim_, nullptr) << error;
    }

    // Starts the bridge on the simulator's port (unless args name the unit's line) and waits
    // for its listening record.
    void StartBridge(std::vector<std::string> args = {}) {
        ASSERT_FALSE(HasFatalFailure());
        if (std::find(args.begin(), args.end(), "--modem") == args.end() &&
            std::find(args.begin(), args.end(), "--device") == args.end())
            args.insert(args.begin(), {"--port", std::to_string(kPort)});
        args.insert(args.begin(), {QUORVEX_BRIDGE, "--listen", "127.0.0.1:0"});
        bridge_pid_ = SpawnProgram(args, "/dev/null", Path("bridge.err"));
        ASSERT_GT(bridge_pid_, 0);
        std::string port;
        ASSERT_TRUE(WaitForLog(std::regex("level=info msg=listening address=127\\.0\\.0\\.1:([0-9]+)"), 10000, &port))
            << Log();
        http_port_ = std::stoi(port);
    }

    // SIGTERM; a clean stop ends with status 0.
    int StopBridge() {
        ::kill(bridge_pid_, SIGTERM);
        const int status = WaitProgram(bridge_pid_, 20000);
        bridge_pid_ = -1;
        return status;
    }

    std::string Log() const { return ReadFile(Path("bridge.err")); }

    // *group gets the pattern's first group.
    bool WaitForLog(const std::regex& pattern, int timeout_ms, std::string* group = nullptr) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (std::chrono::steady_clock::now() < deadline) {
            const std::string text = Log();
            std::smatch m;
            if (std::regex_search(text, m, pattern)) {
                if (group != nullptr) *group = m[1].str();
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    nlohmann::json Status() {
        const HttpAnswer a = Http(http_port_, "GET", "/status");
        EXPECT_EQ(a.status, 200);
        return nlohmann::json::parse(a.body, nullptr, false);
    }

    // Polls /status until check holds.
    template <class Check>
    bool WaitForStatus(Check check, int timeout_ms) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
        while (std::chrono::steady_clock::now() < deadline) {
            const nlohmann::json s = Status();
            if (!s.is_discarded() && check(s)) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }

    bool WaitForLinkUp(int timeout_ms = 15000) {
        return WaitForStatus([](const nlohmann::json& s) { return s["link"]["state"] == "up"; }, timeout_ms);
    }

    std::string Path(const std::string& name) const { return (fs::path(home_.Path()) / name).string(); }

    // The size djpeg reads from a JPEG (from its PPM header "P6\n360 288\n255\n"); 0 x 0 when
    // it cannot read it.
    std::pair<int, int> DjpegSize(const std::string& jpeg) {
        std::ofstream(Path("picture.jpg"), std::ios::binary) << jpeg;
        std::pair<int, int> size{0, 0};
        if (RunProgram({"djpeg", "-outfile", Path("picture.ppm"), Path("picture.jpg")}, 10000) != 0) return size;
        std::istringstream in(ReadFile(Path("picture.ppm")));
        std::string magic;
        if (!(in >> magic >> size.first >> size.second) || magic != "P6") size = {0, 0};
        return size;
    }

    std::string Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(http_port_) + path; }

    sim::TempHome home_;
    std::unique_ptr<sim::SimProcess> sim_;
    pid_t bridge_pid_ = -1;
    int http_port_ = 0;
};

}  // namespace quorvex::bridge::test

/*
 * Checks the debug output channel. A Capture collects the text written through Output and Printf
 * while it lives, and captures that are alive at the same time each receive it. Formatted text of
 * any length arrives whole. Setting QUORVEX_DEBUG followed by ReloadConfiguration sends output to
 * that file until it is unset and reloaded. Lines written from several threads stay unbroken.
 */
#include "platform/debug/debug_output.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace dbg = quorvex::debug;

TEST(DebugOutput, CaptureSeesTextExactlyAndNests) {
    dbg::Capture outer;
    dbg::Output("COM port ERROR event was detected!!!!!!!!!!!!!!\n");
    {
        dbg::Capture inner;
        dbg::Printf("Incompatible frame length  %d   %d\n", 100, 99);
        EXPECT_EQ(inner.Text(), "Incompatible frame length  100   99\n");
    }
    // The outer capture still holds the line written while the inner one was alive: a nested
    // capture shares the text rather than taking it.
    EXPECT_EQ(outer.Text(),
              "COM port ERROR event was detected!!!!!!!!!!!!!!\nIncompatible frame length  100   99\n");
}

TEST(DebugOutput, LongFormattedTextIsNotTruncated) {
    dbg::Capture cap;
    std::string long_text(2000, 'x');
    dbg::Printf("%s|", long_text.c_str());
    EXPECT_EQ(cap.Text(), long_text + "|");
}

TEST(DebugOutput, FileDestinationFromEnvironment) {
    // The process id in the file name keeps test processes that run in parallel from writing to
    // the same log.
    auto path = std::filesystem::temp_directory_path() / ("qv_debug_" + std::to_string(::getpid()) + ".log");
    std::filesystem::remove(path);
    ::setenv("QUORVEX_DEBUG", path.c_str(), 1);
    // Setting the variable alone changes nothing; the destination is read again only here.
    dbg::ReloadConfiguration();
    dbg::Output("to the file\n");
    ::unsetenv("QUORVEX_DEBUG");
    dbg::ReloadConfiguration();
    dbg::Output("not to the file\n");
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_EQ(ss.str(), "to the file\n");
    std::filesystem::remove(path);
}

TEST(DebugOutput, ConcurrentWritersKeepLinesWhole) {
    dbg::Capture cap;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 200; ++i) dbg::Printf("thread %d line %d\n", t, i);
        });
    }
    for (auto& th : threads) th.join();
    std::istringstream lines(cap.Text());
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        EXPECT_EQ(line.rfind("thread ", 0), 0u) << line;
        ++count;
    }
    // Four threads times 200 lines each gives 800; a split or merged line would change this count
    // or fail the prefix check.
    EXPECT_EQ(count, 800);
}

// Several processes and threads sharing one root: nobody loses anybody's values, and a
// process killed while saving leaves the previous file intact.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "platform/debug/debug_output.h"
#include "platform/registry/registry.h"
#include "tests/platform/registry/registry_fixture.h"

namespace quorvex::win::testing {
namespace {

// "T<thread>_<index>". Built with snprintf: GCC 12 at -O3 warns falsely on "T" + std::string.
std::string ValueName(int thread, int index) {
    char name[32];
    std::snprintf(name, sizeof name, "T%d_%d", thread, index);
    return name;
}

constexpr const char* kSettingsKey = "software\\Brennic\\Quorvex";

// Starts a child process running body and returns its pid; the child exits with body's result.
template <typename Body>
pid_t Spawn(Body body) {
    pid_t pid = ::fork();
    if (pid == 0) ::_exit(body());
    return pid;
}

// Exit code of the child, or -signal when it was killed.
int Reap(pid_t pid) {
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1000;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

// In a child: sets count values named prefix0.. on the settings key; 0 when all succeeded.
int WriteValues(const char* prefix, int count) {
    HKEY k = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, "CCurentSet", 0, KEY_ALL_ACCESS, nullptr,
                        &k, nullptr) != ERROR_SUCCESS) {
        return 1;
    }
    for (int i = 0; i < count; ++i) {
        std::string name = prefix + std::to_string(i);
        if (RegSetValueExA(k, name.c_str(), 0, REG_BINARY, reinterpret_cast<const BYTE*>(name.data()),
                           static_cast<DWORD>(name.size())) != ERROR_SUCCESS) {
            return 2;
        }
    }
    RegCloseKey(k);
    return 0;
}

TEST_F(RegistryTest, ProcessesChangingOneKeyKeepEachOthersValues) {
    constexpr int kCount = 40;
    pid_t viewer = Spawn([] { return WriteValues("VIEWER_", kCount); });
    pid_t control = Spawn([] { return WriteValues("CONTROL_", kCount); });
    pid_t cli = Spawn([] { return WriteValues("CLI_", kCount); });
    EXPECT_EQ(Reap(viewer), 0);
    EXPECT_EQ(Reap(control), 0);
    EXPECT_EQ(Reap(cli), 0);

    HKEY k = Open(kSettingsKey);
    for (const char* prefix : {"VIEWER_", "CONTROL_", "CLI_"}) {
        for (int i = 0; i < kCount; ++i) {
            std::string name = prefix + std::to_string(i);
            EXPECT_EQ(Get(k, name.c_str()), name);
        }
    }
    EXPECT_TRUE(FilesStartingWith("HKEY_CURRENT_USER.reg.corrupt-").empty());
}

TEST_F(RegistryTest, ReaderSeesAnotherProcessesChange) {
    HKEY k = Create(kSettingsKey);
    ASSERT_EQ(Set(k, "UPDATE", REG_BINARY, std::string(4, '\0')), ERROR_SUCCESS);
    EXPECT_EQ(Get(k, "UPDATE"), std::string(4, '\0'));  // now cached in this process
    pid_t child = Spawn([] {
        HKEY c = nullptr;
        if (RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_ALL_ACCESS, &c) != ERROR_SUCCESS) return 1;
        const BYTE one[4] = {1, 0, 0, 0};
        return RegSetValueExA(c, "UPDATE", 0, REG_BINARY, one, 4) == ERROR_SUCCESS ? 0 : 2;
    });
    ASSERT_EQ(Reap(child), 0);
    EXPECT_EQ(Get(k, "UPDATE"), std::string("\x01\0\0\0", 4));
}

TEST_F(RegistryTest, KilledInTheMiddleOfASaveLeavesThePreviousFile) {
    HKEY k = Create(kSettingsKey, "CCurentSet");
    ASSERT_EQ(Set(k, "PATH_JPG", REG_SZ, std::string("/old/\0", 6)), ERROR_SUCCESS);
    const std::string before = ReadFile(RootFile());

    // Cut the new file after no bytes, a few, about half, all but one, and all of them (the
    // process then dies before the rename).
    const std::string new_value = "/new/path/" + std::string(250, '\0');
    const long full = static_cast<long>(before.size() + new_value.size() * 4);
    for (long cut : {0L, 10L, full / 2, full - 1, full + 100000}) {
        SCOPED_TRACE("cut after " + std::to_string(cut) + " bytes");
        pid_t child = Spawn([&] {
            registry_testing::SetSaveAbortForTesting(cut);
            Set(k, "PATH_JPG", REG_SZ, new_value);
            return 0;  // not reached
        });
        EXPECT_EQ(Reap(child), 86);
        EXPECT_EQ(ReadFile(RootFile()), before);
        registry_testing::DropCacheForTesting();
        EXPECT_EQ(Get(k, "PATH_JPG"), std::string("/old/\0", 6));
    }
    EXPECT_TRUE(FilesStartingWith("HKEY_CURRENT_USER.reg.corrupt-").empty());
    // The left-over temporary file is no obstacle to the next save.
    ASSERT_EQ(Set(k, "PATH_JPG", REG_SZ, new_value), ERROR_SUCCESS);
    registry_testing::DropCacheForTesting();
    EXPECT_EQ(Get(k, "PATH_JPG"), new_value);
}

TEST_F(RegistryTest, KilledAtRandomMomentsTheFileStaysWhole) {
    HKEY k = Create(kSettingsKey);
    int checked = 0;
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        pid_t child = Spawn([] {
            HKEY c = nullptr;
            if (RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_ALL_ACCESS, &c) != ERROR_SUCCESS) {
                return 1;
            }
            // Two values that always change together: a counter and a blob made from it.
            for (uint32_t i = 0;; ++i) {
                std::string blob(3000, static_cast<char>(i & 0xFF));
                RegSetValueExA(c, "BLOB", 0, REG_BINARY, reinterpret_cast<const BYTE*>(blob.data()),
                               static_cast<DWORD>(blob.size()));
                RegSetValueExA(c, "COUNTER", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&i), 4);
            }
        });
        std::this_thread::sleep_for(std::chrono::milliseconds(20 + 13 * round));
        ::kill(child, SIGKILL);
        EXPECT_EQ(Reap(child), -SIGKILL);

        registry_testing::DropCacheForTesting();
        debug::Capture capture;
        LONG rc = 0;
        std::string counter = Get(k, "COUNTER", &rc);
        if (rc == ERROR_FILE_NOT_FOUND) continue;  // killed before the first save
        ASSERT_EQ(counter.size(), 4u);
        std::string blob = Get(k, "BLOB");
        ASSERT_EQ(blob.size(), 3000u);
        // The blob of round i is written before the counter i: it is i or i + 1.
        auto c0 = static_cast<unsigned char>(counter[0]);
        auto b0 = static_cast<unsigned char>(blob[0]);
        EXPECT_TRUE(b0 == c0 || b0 == static_cast<unsigned char>(c0 + 1)) << int(b0) << " " << int(c0);
        EXPECT_EQ(capture.Text(), "");
        ++checked;
    }
    EXPECT_GT(checked, 0);
    EXPECT_TRUE(FilesStartingWith("HKEY_CURRENT_USER.reg.corrupt-").empty());
}

TEST_F(RegistryTest, ThreadsShareTheRegistrySafely) {
    HKEY shared = Create(kSettingsKey);
    constexpr int kThreads = 4;
    constexpr int kValues = 15;
    std::atomic<int> failures{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kValues; ++i) {
                const std::string name = ValueName(t, i);
                if (Set(shared, name.c_str(), REG_BINARY, name) != ERROR_SUCCESS) ++failures;
                HKEY own = nullptr;
                if (RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_READ, &own) != ERROR_SUCCESS) {
                    ++failures;
                    continue;
                }
                if (Get(own, name.c_str()) != name) ++failures;
                RegCloseKey(own);
            }
        });
    }
    for (auto& th : threads) th.join();
    EXPECT_EQ(failures.load(), 0);
    registry_testing::DropCacheForTesting();
    for (int t = 0; t < kThreads; ++t) {
        for (int i = 0; i < kValues; ++i) {
            const std::string name = ValueName(t, i);
            EXPECT_EQ(Get(shared, name.c_str()), name);
        }
    }
}

}  // namespace
}  // namespace quorvex::win::testing

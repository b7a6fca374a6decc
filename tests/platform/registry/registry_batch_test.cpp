// Batches: many changes, one atomic write of the root's file; nothing another writer does in the
// meantime is lost, and a batch that cannot save reports it and leaves the file alone.
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include "platform/debug/debug_output.h"
#include "tests/platform/registry/registry_fixture.h"

namespace quorvex::win::testing {
namespace {

constexpr const char* kSettingsKey = "software\\Brennic\\Quorvex";

// The file's inode: every save renames a new one into place.
ino_t InodeOf(const std::filesystem::path& p) {
    // Yields 0 when stat fails, so a file that is missing never matches a real inode.
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST_F(RegistryTest, BatchSavesAllItsChangesInOneWrite) {
    HKEY k = Create(kSettingsKey);
    ASSERT_EQ(Set(k, "BEFORE", REG_BINARY, "b"), ERROR_SUCCESS);
    const ino_t before = InodeOf(RootFile());
    {
        // The batch holds back saving of the HKEY_CURRENT_USER root until Commit, including the
        // creation of keys.
        RegistryBatch batch(HKEY_CURRENT_USER);
        HKEY sub = Create("software\\Brennic\\Quorvex\\Sub", "Cls");
        for (const char* name : {"A", "B", "C"}) EXPECT_EQ(Set(k, name, REG_BINARY, name), ERROR_SUCCESS);
        // A three-byte string with an embedded NUL checks that the bytes are stored exactly as
        // given.
        EXPECT_EQ(Set(sub, "S", REG_SZ, std::string("x\0y", 3)), ERROR_SUCCESS);
        EXPECT_EQ(RegDeleteValueA(k, "BEFORE"), ERROR_SUCCESS);
        // An unchanged inode shows that no new file has been renamed into place yet.
        EXPECT_EQ(InodeOf(RootFile()), before) << "saved before the batch ended";
        EXPECT_EQ(Get(k, "B"), "B") << "reads inside the batch see its changes";
        EXPECT_EQ(batch.Commit(), ERROR_SUCCESS);
        EXPECT_NE(InodeOf(RootFile()), before);
        EXPECT_EQ(batch.Commit(), ERROR_SUCCESS) << "a second commit repeats the result";
    }
    // Dropping the cache makes the reads below come from the saved file rather than from memory.
    registry_testing::DropCacheForTesting();
    for (const char* name : {"A", "B", "C"}) EXPECT_EQ(Get(k, name), name);
    EXPECT_EQ(Get(Open("software\\Brennic\\Quorvex\\Sub"), "S"), std::string("x\0y", 3));
    LONG rc = 0;
    Get(k, "BEFORE", &rc);
    EXPECT_EQ(rc, ERROR_FILE_NOT_FOUND);
}

TEST_F(RegistryTest, NestedBatchesSaveOnceAtTheOutermostEnd) {
    HKEY k = Create(kSettingsKey);
    const ino_t before = InodeOf(RootFile());
    RegistryBatch outer(HKEY_CURRENT_USER);
    {
        // The inner batch ends at the close of this scope without saving anything; only the outer
        // Commit writes the file.
        RegistryBatch inner(k);  // any key names its root
        EXPECT_EQ(Set(k, "A", REG_BINARY, "1"), ERROR_SUCCESS);
    }
    EXPECT_EQ(InodeOf(RootFile()), before);
    EXPECT_EQ(outer.Commit(), ERROR_SUCCESS);
    registry_testing::DropCacheForTesting();
    EXPECT_EQ(Get(k, "A"), "1");
}

TEST_F(RegistryTest, BatchWithoutChangesWritesNothing) {
    HKEY k = Create(kSettingsKey);
    ASSERT_EQ(Set(k, "A", REG_BINARY, "1"), ERROR_SUCCESS);
    const ino_t before = InodeOf(RootFile());
    RegistryBatch batch(HKEY_CURRENT_USER);
    // Writing identical bytes is not counted as a change, so Commit has nothing to save and the
    // inode stays the same.
    EXPECT_EQ(Set(k, "A", REG_BINARY, "1"), ERROR_SUCCESS);  // the same bytes: no change
    EXPECT_EQ(batch.Commit(), ERROR_SUCCESS);
    EXPECT_EQ(InodeOf(RootFile()), before);
}

TEST_F(RegistryTest, BatchOnAnUnknownHandleFails) {
    // The test object's address is not a registry handle, so Commit fails. The Create and Set that
    // follow succeed, which shows that the failure did not leave the root held.
    RegistryBatch batch(reinterpret_cast<HKEY>(this));
    EXPECT_EQ(batch.Commit(), ERROR_INVALID_HANDLE);
    HKEY k = Create(kSettingsKey);  // the registry is not left locked
    EXPECT_EQ(Set(k, "A", REG_BINARY, "1"), ERROR_SUCCESS);
}

// Another thread's change waits for the batch and is saved after it; neither is lost.
TEST_F(RegistryTest, ChangeFromAnotherThreadWaitsForTheBatch) {
    HKEY k = Create(kSettingsKey);
    std::atomic<bool> other_done{false};
    std::thread other;
    {
        RegistryBatch batch(HKEY_CURRENT_USER);
        EXPECT_EQ(Set(k, "MINE", REG_BINARY, "1"), ERROR_SUCCESS);
        other = std::thread([&] {
            EXPECT_EQ(Set(k, "OTHER", REG_BINARY, "2"), ERROR_SUCCESS);
            other_done = true;
        });
        // The pause gives the other thread time to attempt its Set; it must still be waiting
        // because the batch holds the root.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(other_done.load()) << "a change got into the middle of a batch";
        // Leaving the scope after Commit ends the batch and releases the waiting thread, which is
        // joined before the values are read back.
        EXPECT_EQ(batch.Commit(), ERROR_SUCCESS);
    }
    other.join();
    registry_testing::DropCacheForTesting();
    EXPECT_EQ(Get(k, "MINE"), "1");
    EXPECT_EQ(Get(k, "OTHER"), "2");
}

TEST_F(RegistryTest, BatchThatCannotSaveReportsItAndKeepsTheFile) {
    HKEY k = Create(kSettingsKey);
    ASSERT_EQ(Set(k, "KEEP", REG_BINARY, "old"), ERROR_SUCCESS);
    const std::string before = ReadFile(RootFile());
    // A directory at the temporary path makes the temporary file impossible to create, so the save
    // fails.
    std::filesystem::create_directories(RootFile().string() + ".tmp");  // blocks the temporary file
    // The capture takes the failure report off the normal output.
    debug::Capture capture;
    {
        RegistryBatch batch(HKEY_CURRENT_USER);
        EXPECT_EQ(Set(k, "KEEP", REG_BINARY, "new"), ERROR_SUCCESS);
        EXPECT_EQ(batch.Commit(), ERROR_CANTWRITE);
    }
    EXPECT_EQ(ReadFile(RootFile()), before);
    EXPECT_EQ(Get(k, "KEEP"), "old") << "memory follows the file, not the failed batch";
}

TEST_F(RegistryTest, BatchOnARootThatCannotBeTakenFailsEveryChange) {
    WriteFile(home_ / "plainfile", "x");
    ::setenv("QUORVEX_HOME", (home_ / "plainfile" / "home").c_str(), 1);
    debug::Capture capture;
    RegistryBatch batch(HKEY_CURRENT_USER);
    HKEY k = nullptr;
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
              ERROR_CANTWRITE);
    EXPECT_EQ(batch.Commit(), ERROR_CANTWRITE);
}

}  // namespace
}  // namespace quorvex::win::testing

// What ends up on disk: survival across restarts, damaged files, and homes that cannot be
// written.
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/debug/debug_output.h"
#include "tests/platform/registry/registry_fixture.h"

namespace quorvex::win::testing {
namespace {

using namespace std::string_literals;

constexpr const char* kSettingsKey = "software\\Brennic\\Quorvex";

// Writes one value under each of three roots and checks that each root has its own file. It then
// drops the cache, as a restart would, and reads every value back from disk.
TEST_F(RegistryTest, RootsLiveInSeparateFilesAndSurviveARestart) {
    HKEY cu = Create(kSettingsKey, "CCurentSet");
    HKEY lm = Create("Software\\Microsoft\\Windows\\CurrentVersion\\Run", nullptr, HKEY_LOCAL_MACHINE);
    HKEY cr = Create("Quorvex.QX30Control\\CLSID", nullptr, HKEY_CLASSES_ROOT);
    ASSERT_EQ(Set(cu, "SKIN", REG_BINARY, "\x01\0\0\0"s), ERROR_SUCCESS);
    ASSERT_EQ(Set(lm, "Quorvex", REG_SZ, "/opt/quorvex/Quorview.exe /w"s + '\0'), ERROR_SUCCESS);
    // A null value name sets the key's default value, which is read back below with an empty name.
    ASSERT_EQ(Set(cr, nullptr, REG_SZ, "{00000000-0000-0000-0000-000000000001}"s + '\0'), ERROR_SUCCESS);
    for (const char* root : {"HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE", "HKEY_CLASSES_ROOT"}) {
        EXPECT_TRUE(std::filesystem::exists(RootFile(root))) << root;
    }

    registry_testing::DropCacheForTesting();
    HKEY cu2 = Open(kSettingsKey);
    EXPECT_EQ(Get(cu2, "SKIN"), "\x01\0\0\0"s);
    HKEY lm2 = Open("Software\\Microsoft\\Windows\\CurrentVersion\\Run", ERROR_SUCCESS, HKEY_LOCAL_MACHINE);
    EXPECT_EQ(Get(lm2, "Quorvex"), "/opt/quorvex/Quorview.exe /w"s + '\0');
    HKEY cr2 = Open("Quorvex.QX30Control\\CLSID", ERROR_SUCCESS, HKEY_CLASSES_ROOT);
    EXPECT_EQ(Get(cr2, ""), "{00000000-0000-0000-0000-000000000001}"s + '\0');
}

TEST_F(RegistryTest, HandEditedFileIsPickedUpByTheNextRead) {
    HKEY k = Create(kSettingsKey);
    ASSERT_EQ(Set(k, "RINGCOUNT", REG_BINARY, "\x02\0\0\0"s), ERROR_SUCCESS);
    // The file is replaced behind the registry's back. It has CR LF line ends, a comment line and
    // the key name in a different case, and the next Get picks it up without the cache being
    // dropped.
    WriteFile(RootFile(),
              "QUORVEX-REGISTRY 1\r\n"
              "; edited by hand, with CR LF line ends\r\n"
              "[SOFTWARE\\Brennic\\Quorvex]\r\n"
              "\"RINGCOUNT\"=hex:05,00,00,00\r\n"
              "\"NEW\"=dword:0000FFFF\r\n"
              "END\r\n");
    EXPECT_EQ(Get(k, "RINGCOUNT"), "\x05\0\0\0"s);
    // The lowercase name still finds NEW, and dword 0000FFFF comes back little-endian as ff ff 00
    // 00.
    EXPECT_EQ(Get(k, "new"), "\xff\xff\0\0"s);
}

struct DamagedFile {
    const char* name;
    std::string bytes;
};

// Runs the same test once for each damaged file listed in the instantiation below.
class DamagedRegistryFile : public RegistryTest, public ::testing::WithParamInterface<DamagedFile> {};

TEST_P(DamagedRegistryFile, GivesDefaultsIsKeptAsideAndReported) {
    const std::string damaged = GetParam().bytes;
    WriteFile(RootFile(), damaged);

    debug::Capture capture;
    // The open fails with ERROR_FILE_NOT_FOUND, the same as when no settings exist yet.
    Open(kSettingsKey, ERROR_FILE_NOT_FOUND);  // as if there were no settings yet

    // Exactly one file is moved aside with the corrupt- prefix and keeps the damaged bytes. The
    // original name is left free, and the report names both paths and ends with a newline.
    auto aside = FilesStartingWith("HKEY_CURRENT_USER.reg.corrupt-");
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(ReadFile(aside[0]), damaged) << "the damaged file is kept byte for byte";
    EXPECT_FALSE(std::filesystem::exists(RootFile()));
    EXPECT_TRUE(capture.Contains(RootFile().string())) << capture.Text();
    EXPECT_TRUE(capture.Contains(aside[0].string())) << capture.Text();
    EXPECT_EQ(capture.Text().back(), '\n');

    // The next save starts a fresh file and leaves the damaged one alone.
    HKEY k = Create(kSettingsKey);
    ASSERT_EQ(Set(k, "BEEP", REG_BINARY, "\x01\0\0\0"s), ERROR_SUCCESS);
    registry_testing::DropCacheForTesting();
    EXPECT_EQ(Get(Open(kSettingsKey), "BEEP"), "\x01\0\0\0"s);
    EXPECT_EQ(ReadFile(aside[0]), damaged);
    EXPECT_EQ(FilesStartingWith("HKEY_CURRENT_USER.reg.corrupt-").size(), 1u);
}

// TruncatedAtALineEnd cuts this text just before END, and TruncatedInAValue cuts it inside the hex
// list.
const std::string kValidFile =
    "QUORVEX-REGISTRY 1\n[software\\Brennic\\Quorvex]\nclass=\"CCurentSet\"\n"
    "\"TVS\"=hex:6c,75,6d,70,79,00\n\"PATH_JPG\"=sz:\"/tmp/\\x00\"\nEND\n";

// The lambda makes each case's name part of the test name, so a failure shows which damage caused
// it.
INSTANTIATE_TEST_SUITE_P(
    Registry, DamagedRegistryFile,
    ::testing::Values(
        DamagedFile{"Garbage", "this is not a registry file\n"},
        DamagedFile{"Empty", ""},
        DamagedFile{"BinaryJunk", "\x00\xff\x13QUORVEX\x00\n["s},
        DamagedFile{"TruncatedAtALineEnd", kValidFile.substr(0, kValidFile.find("END"))},
        DamagedFile{"TruncatedInAValue", kValidFile.substr(0, kValidFile.find("6d,70"))},
        DamagedFile{"NewerFormat", "QUORVEX-REGISTRY 2\nEND\n"},
        DamagedFile{"BadEscape", "QUORVEX-REGISTRY 1\n[a]\n\"x\"=sz:\"\\q\"\nEND\n"},
        DamagedFile{"DuplicateValue", "QUORVEX-REGISTRY 1\n[a]\n\"x\"=hex:01\n\"X\"=hex:02\nEND\n"}),
    [](const auto& info) { return std::string(info.param.name); });

// Runs body in a child process without root's power to ignore permissions; returns the
// child's exit code (body's result), or -1 when the child died otherwise.
int RunUnprivileged(const std::filesystem::path& home, int (*body)()) {
    pid_t pid = ::fork();
    if (pid == 0) {
        // Only when running as root does the child hand the home tree to uid 65534 and drop its
        // group and then its user, because setgid is no longer allowed once setuid has given root
        // up.
        if (::geteuid() == 0) {
            constexpr uid_t kNobody = 65534;
            for (const auto& e : std::filesystem::recursive_directory_iterator(home)) {
                // lchown changes links themselves rather than what they point to. Exit codes 101
                // and 102 mark a failed setup, so they cannot be mistaken for body's bit flags.
                if (::lchown(e.path().c_str(), kNobody, kNobody) != 0) ::_exit(101);
            }
            if (::chown(home.c_str(), kNobody, kNobody) != 0 || ::setgid(kNobody) != 0 ||
                ::setuid(kNobody) != 0) {
                ::_exit(102);
            }
        }
        ::_exit(body());
    }
    int status = 0;
    // A failed fork, a failed wait or a child killed by a signal all give -1.
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

TEST_F(RegistryTest, UnreadableFileThatCannotBeMovedAsideIsNeverOverwritten) {
    // An unreadable file in a registry directory that may not be changed.
    WriteFile(RootFile(), "damaged");
    // A file that nobody may read sits in a directory that allows listing but no renaming or
    // creating, so the damaged file can neither be parsed nor moved aside.
    std::filesystem::permissions(RootFile(), std::filesystem::perms::none);
    std::filesystem::permissions(RegistryDir(), std::filesystem::perms::owner_read |
                                                    std::filesystem::perms::owner_exec);
    int rc = RunUnprivileged(home_, [] {
        debug::Capture capture;
        HKEY k = nullptr;
        LONG open = RegOpenKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, KEY_READ, &k);
        LONG create = RegCreateKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS,
                                      nullptr, &k, nullptr);
        int result = 0;
        // Each check sets its own bit, so one exit code reports them all; for example 3 means the
        // read did not give defaults and the save also succeeded.
        if (open != ERROR_FILE_NOT_FOUND) result |= 1;
        if (create == ERROR_SUCCESS) result |= 2;
        if (!capture.Contains("cannot be moved aside")) result |= 4;
        return result;
    });
    EXPECT_EQ(rc, 0) << "bit 1: read did not give defaults, 2: save succeeded, 4: no report";
    // Permissions are restored so the file can be read here and TearDown can remove the directory.
    std::filesystem::permissions(RegistryDir(), std::filesystem::perms::owner_all);
    std::filesystem::permissions(RootFile(), std::filesystem::perms::owner_read);
    EXPECT_EQ(ReadFile(RootFile()), "damaged");
    EXPECT_TRUE(FilesStartingWith("HKEY_CURRENT_USER.reg.corrupt-").empty());
}

TEST_F(RegistryTest, MissingHomeIsCreatedOnFirstSave) {
    // None of these directories exists yet; the first save must create the whole chain.
    auto nested = home_ / "not" / "yet" / "there";
    ::setenv("QUORVEX_HOME", nested.c_str(), 1);
    HKEY k = Create(kSettingsKey);
    ASSERT_EQ(Set(k, "X", REG_BINARY, "1"), ERROR_SUCCESS);
    EXPECT_TRUE(std::filesystem::exists(nested / "registry" / "HKEY_CURRENT_USER.reg"));
}

TEST_F(RegistryTest, HomeThatCannotBeCreatedGivesAnError) {
    WriteFile(home_ / "plainfile", "x");
    ::setenv("QUORVEX_HOME", (home_ / "plainfile" / "home").c_str(), 1);
    debug::Capture capture;
    HKEY k = nullptr;
    EXPECT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &k, nullptr),
              ERROR_CANTWRITE);
    // On failure no handle is returned.
    EXPECT_EQ(k, nullptr);
    EXPECT_TRUE(capture.Contains("cannot create")) << capture.Text();
}

TEST_F(RegistryTest, FailedSaveLosesNothingAlreadyStored) {
    HKEY k = Create(kSettingsKey);
    ASSERT_EQ(Set(k, "KEEP", REG_BINARY, "old"), ERROR_SUCCESS);
    const std::string before = ReadFile(RootFile());

    // The temporary file cannot be created: a directory stands in its way.
    std::filesystem::create_directories(RootFile().string() + ".tmp");
    debug::Capture capture;
    EXPECT_EQ(Set(k, "KEEP", REG_BINARY, "new"), ERROR_CANTWRITE);
    // A new value fails in the same way and does not stay in memory either, as the lookup below
    // shows.
    EXPECT_EQ(Set(k, "OTHER", REG_BINARY, "x"), ERROR_CANTWRITE);
    EXPECT_TRUE(capture.Contains("cannot save")) << capture.Text();
    EXPECT_EQ(ReadFile(RootFile()), before);
    EXPECT_EQ(Get(k, "KEEP"), "old") << "memory follows the file, not the failed change";
    LONG rc = 0;
    Get(k, "OTHER", &rc);
    EXPECT_EQ(rc, ERROR_FILE_NOT_FOUND);

    // Once the obstacle is removed, the next save succeeds and reaches the file.
    std::filesystem::remove(RootFile().string() + ".tmp");
    EXPECT_EQ(Set(k, "KEEP", REG_BINARY, "new"), ERROR_SUCCESS);
    registry_testing::DropCacheForTesting();
    EXPECT_EQ(Get(k, "KEEP"), "new");
}

}  // namespace
}  // namespace quorvex::win::testing

/*
 * Builds the environment for the serial tests. TempHome makes a fresh temporary folder with a
 * devices subfolder and points QUORVEX_HOME at it for its lifetime; LinkComPort adds comN symlinks
 * there. PtyFixture opens a pseudo-terminal master in SetUp and links its slave as COM kComPort
 * inside its home_. MasterWrite and MasterRead let the test play the device. QUORVEX_HOME is
 * process-wide, and the destructor unsets it rather than restoring any earlier value.
 */
#include "tests/platform/serial/pty_fixture.h"

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

namespace quorvex::serial::testing {

TempHome::TempHome() {
    // mkdtemp replaces the XXXXXX in place, so the template must be a writable array, not a
    // literal.
    char templ[] = "/tmp/qv-serial-XXXXXX";
    const char* made = mkdtemp(templ);
    EXPECT_NE(made, nullptr);
    path_ = made ? made : "/tmp";
    std::filesystem::create_directories(path_ + "/devices");
    setenv("QUORVEX_HOME", path_.c_str(), 1);
}

TempHome::~TempHome() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
    unsetenv("QUORVEX_HOME");
}

void TempHome::LinkComPort(int n, const std::string& target) const {
    const std::string link = path_ + "/devices/com" + std::to_string(n);
    // create_symlink fails if the link already exists, so any old link is removed first; linking
    // the same port twice simply replaces it.
    std::filesystem::remove(link);
    std::filesystem::create_symlink(target, link);
}

void PtyFixture::SetUp() {
    // O_NOCTTY keeps the pseudo-terminal from becoming the test process's controlling terminal.
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(master_, 0);
    // The slave can only be opened after grantpt and unlockpt. ptsname then gives the path that is
    // linked as the COM port.
    ASSERT_EQ(grantpt(master_), 0);
    ASSERT_EQ(unlockpt(master_), 0);
    slave_path_ = ptsname(master_);
    home_.LinkComPort(kComPort, slave_path_);
}

void PtyFixture::TearDown() { CloseMaster(); }

void PtyFixture::CloseMaster() {
    if (master_ >= 0) close(master_);
    // Setting -1 lets TearDown run after an explicit CloseMaster without closing the descriptor
    // twice.
    master_ = -1;
}

void PtyFixture::MasterWrite(const std::vector<uint8_t>& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // write may accept only part of the data, so the loop continues from done. A zero or
        // negative result fails the assertion, which returns from this function.
        ssize_t n = write(master_, bytes.data() + done, bytes.size() - done);
        ASSERT_GT(n, 0);
        done += static_cast<size_t>(n);
    }
}

// Returns fewer than count bytes when the deadline passes, poll fails, or read reports an error or
// end of data. For example, if 100 of 256 bytes arrive in time, those 100 are returned.
std::vector<uint8_t> PtyFixture::MasterRead(size_t count, int timeout_ms) {
    std::vector<uint8_t> got;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
    while (got.size() < count) {
        // The remaining time is recomputed on each pass, so timeout_ms bounds the whole read, not
        // each poll.
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        if (left <= 0) break;
        pollfd p{master_, POLLIN, 0};
        if (poll(&p, 1, static_cast<int>(left)) <= 0) break;
        uint8_t buf[4096];
        // The read is capped at the bytes still wanted, so nothing beyond count is taken from the
        // master.
        ssize_t n = read(master_, buf, std::min(sizeof buf, count - got.size()));
        if (n <= 0) break;
        got.insert(got.end(), buf, buf + n);
    }
    return got;
}

}  // namespace quorvex::serial::testing

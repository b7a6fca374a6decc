#pragma once
// A settings test: an empty $QUORVEX_HOME of its own, the settings key, and byte builders for
// stored values written from the table of values rather than from the record's code.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>

#include "tests/platform/registry/registry_fixture.h"
#include "viewer/media/curent_set.h"

namespace quorvex::viewer::testing {

using namespace quorvex::win;

constexpr const char* kSettingsKey = "software\\Brennic\\Quorvex";

// Little-endian 32-bit integers, as the stored values hold them.
inline std::string I32s(std::initializer_list<int32_t> values) {
    std::string bytes;
    for (int32_t v : values) {
        for (int shift = 0; shift < 32; shift += 8) bytes += static_cast<char>((uint32_t(v) >> shift) & 0xFF);
    }
    return bytes;
}
inline std::string Repeat(const std::string& one, int times) {
    std::string bytes;
    for (int i = 0; i < times; ++i) bytes += one;
    return bytes;
}
inline std::string Bytes(std::initializer_list<int> values) {
    std::string bytes;
    for (int v : values) bytes += static_cast<char>(v);
    return bytes;
}
// A zero-terminated text in a field of `size` bytes.
inline std::string Padded(const std::string& text, size_t size) {
    std::string bytes = text;
    bytes.resize(size, '\0');
    return bytes;
}
inline std::string CurrentDirectory() {
    char dir[4096];
    return std::string(::getcwd(dir, sizeof dir)) + "/";
}

// What a child process reported before it was killed.
struct KilledChild {
    std::string report;
    bool killed = false;  // by the SIGKILL, not by its own end
};

// Runs body(report) in a child process. The child writes `size` bytes with ReportAndWait and
// is killed with SIGKILL as soon as the parent has read them, as a kill -9 at that moment.
template <typename Body>
KilledChild RunAndKillAfterReport(size_t size, Body body) {
    int pipe_fds[2];
    if (::pipe(pipe_fds) != 0) return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipe_fds[0]);
        ::alarm(30);  // never outlives a parent that failed to kill it
        body(pipe_fds[1]);
        ::_exit(3);  // reached only when the child never reported
    }
    ::close(pipe_fds[1]);
    KilledChild result;
    result.report.resize(size);
    const ssize_t got = ::read(pipe_fds[0], result.report.data(), size);
    result.report.resize(got > 0 ? size_t(got) : 0);
    ::close(pipe_fds[0]);
    ::kill(child, SIGKILL);
    int status = 0;
    result.killed = ::waitpid(child, &status, 0) == child && WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    return result;
}

// In the child: reports and waits for the kill.
inline void ReportAndWait(int report_fd, const std::string& message) {
    (void)!::write(report_fd, message.data(), message.size());
    for (;;) ::pause();
}

class SettingsTest : public win::testing::RegistryTest {
protected:
    HKEY Key() { return key_ != nullptr ? key_ : (key_ = Create(kSettingsKey)); }
    LONG Store(const char* name, const std::string& bytes, DWORD type = REG_BINARY) {
        return Set(Key(), name, type, bytes);
    }
    // A record loaded the way the program starts: a fresh process reads the file.
    static CCurentSet Loaded(bool* found = nullptr) {
        registry_testing::DropCacheForTesting();
        CCurentSet set;
        const bool f = set.Load();
        if (found != nullptr) *found = f;
        return set;
    }
    std::string Stored(const char* name, DWORD* type = nullptr, LONG* rc = nullptr) {
        registry_testing::DropCacheForTesting();
        return Get(Key(), name, rc, type);
    }

private:
    HKEY key_ = nullptr;
};

}  // namespace quorvex::viewer::testing

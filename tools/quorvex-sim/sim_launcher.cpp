/*
 * Runs the simulator as a child process with posix_spawn, with its standard output sent back
 * through a pipe and QUORVEX_HOME replaced in a copy of the environment. Start reads that pipe
 * line by line until a COM or MODEM ready line gives the port and device. ReadLine keeps any
 * partial data in buffered_, so WaitForLine later carries on from where Start stopped. Stop sends
 * SIGTERM, polls waitpid every 2 ms until its deadline and then uses SIGKILL; the destructor calls
 * it and closes the pipe. TempHome makes a directory with mkdtemp and removes the whole tree when
 * destroyed.
 */
#include "tools/quorvex-sim/sim_launcher.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

extern char** environ;

namespace quorvex::sim {
namespace {

using Clock = std::chrono::steady_clock;

// Past deadlines clamp to 0, because poll treats a negative timeout as waiting forever.
int RemainingMs(Clock::time_point deadline) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : int(left);
}

}  // namespace

std::unique_ptr<SimProcess> SimProcess::Start(const std::string& program, const std::string& home,
                                              const std::vector<std::string>& args, std::string* error,
                                              int timeout_ms) {
    int pipe_fds[2];
    // Both ends are close-on-exec, so the child keeps only the write end that dup2 puts on its
    // standard output.
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
        *error = std::string("pipe: ") + std::strerror(errno);
        return nullptr;
    }
    std::vector<std::string> env_strings;
    // 13 is the length of "QUORVEX_HOME=". Any inherited value is dropped, so the child sees only
    // home.
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "QUORVEX_HOME=", 13) != 0) env_strings.emplace_back(*e);
    env_strings.push_back("QUORVEX_HOME=" + home);
    std::vector<char*> envp, argv;
    for (auto& s : env_strings) envp.push_back(s.data());
    envp.push_back(nullptr);
    // argv[0] is the program path itself. posix_spawn, unlike posix_spawnp, does not search PATH.
    std::vector<std::string> arg_strings{program};
    arg_strings.insert(arg_strings.end(), args.begin(), args.end());
    for (auto& s : arg_strings) argv.push_back(s.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], STDOUT_FILENO);
    pid_t pid = -1;
    // posix_spawn returns its error number instead of setting errno, hence strerror(rc).
    const int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe_fds[1]);
    if (rc != 0) {
        ::close(pipe_fds[0]);
        *error = "cannot start " + program + ": " + std::strerror(rc);
        return nullptr;
    }
    std::unique_ptr<SimProcess> p(new SimProcess());
    p->pid_ = pid;
    p->out_fd_ = pipe_fds[0];

    // "quorvex-sim: COM<n> -> <device> ready"
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    std::string line;
    // Lines that do not match are consumed and lost. The loop ends on the deadline or at end of
    // file.
    while (p->ReadLine(&line, RemainingMs(deadline))) {
        int port = 0;
        char device[256] = {};
        // A simulated modem announces itself as "MODEM<n>"; Device() is then the modem's.
        if (std::sscanf(line.c_str(), "quorvex-sim: COM%d -> %255s ready", &port, device) == 2 ||
            std::sscanf(line.c_str(), "quorvex-sim: MODEM%d -> %255s ready", &port, device) == 2) {
            p->port_ = port;
            p->device_ = device;
            return p;
        }
    }
    *error = "quorvex-sim gave no ready line";
    return nullptr;  // the destructor stops it
}

SimProcess::~SimProcess() {
    Stop();
    if (out_fd_ >= 0) ::close(out_fd_);
}

bool SimProcess::ReadLine(std::string* line, int timeout_ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        // A complete buffered line is returned first, without its '\n'. Any '\r' stays in the
        // line, and bytes after the newline wait for the next call.
        if (const size_t nl = buffered_.find('\n'); nl != std::string::npos) {
            *line = buffered_.substr(0, nl);
            buffered_.erase(0, nl + 1);
            return true;
        }
        pollfd p{out_fd_, POLLIN, 0};
        // On a timeout or poll error, any partial line stays in buffered_ for a later call.
        if (::poll(&p, 1, RemainingMs(deadline)) <= 0) return false;
        char chunk[512];
        const ssize_t n = ::read(out_fd_, chunk, sizeof chunk);
        if (n <= 0) return false;
        buffered_.append(chunk, size_t(n));
    }
}

bool SimProcess::WaitForLine(const std::string& text, int timeout_ms, std::string* found) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    std::string line;
    // Each ReadLine gets only what is left of one deadline, so timeout_ms bounds the whole wait.
    // Lines that do not match are dropped.
    while (ReadLine(&line, RemainingMs(deadline)))
        if (line.find(text) != std::string::npos) {
            if (found) *found = line;
            return true;
        }
    return false;
}

int SimProcess::Stop(int timeout_ms) {
    // Once stopped, Stop returns the cached status without signalling again, so the destructor
    // after an explicit Stop does nothing more.
    if (pid_ < 0) return exit_status_;
    ::kill(pid_, SIGTERM);
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    int status = 0;
    for (;;) {
        const pid_t r = ::waitpid(pid_, &status, WNOHANG);
        if (r == pid_) break;
        // If waitpid fails, the pid is forgotten and the status reported is -1.
        if (r < 0) {
            pid_ = -1;
            return exit_status_ = -1;
        }
        // After the deadline, SIGKILL and a blocking waitpid reap the child.
        if (Clock::now() > deadline) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, &status, 0);
            pid_ = -1;
            return exit_status_ = -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    pid_ = -1;
    // A child that does not handle SIGTERM dies of the signal, and that also reports -1.
    exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return exit_status_;
}

TempHome::TempHome() {
    const char* tmp = std::getenv("TMPDIR");
    // An empty TMPDIR is treated as unset.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/quorvex-sim-XXXXXX";
    // mkdtemp fills in the XXXXXX in place. On failure path_ stays empty, and the destructor then
    // removes nothing.
    if (::mkdtemp(pattern.data())) path_ = pattern;
}

TempHome::~TempHome() {
    if (path_.empty()) return;
    std::error_code ec;
    // The error_code overload keeps the destructor from throwing.
    std::filesystem::remove_all(path_, ec);
}

}  // namespace quorvex::sim

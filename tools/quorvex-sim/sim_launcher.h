#pragma once
// Starts quorvex-sim as a child process for tests, benchmarks and demos: with its own
// QUORVEX_HOME, waiting for its ready line, and stopping it with SIGTERM.
#include <sys/types.h>

#include <memory>
#include <string>
#include <vector>

namespace quorvex::sim {

class SimProcess {
public:
    // Runs program with args and QUORVEX_HOME=home; returns once it printed its ready line
    // (null with a reason in *error when it did not within timeout_ms). Its standard error is
    // the caller's.
    static std::unique_ptr<SimProcess> Start(const std::string& program, const std::string& home,
                                             const std::vector<std::string>& args, std::string* error,
                                             int timeout_ms = 10000);
    ~SimProcess();  // Stop()
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    // SIGTERM and wait: the exit status (0 for a clean exit), or -1 when it died of a signal or
    // had to be killed after timeout_ms.
    int Stop(int timeout_ms = 5000);
    // Waits for a line of its standard output that contains text (given back in *line).
    bool WaitForLine(const std::string& text, int timeout_ms, std::string* line = nullptr);

    const std::string& Device() const { return device_; }  // the slave, e.g. /dev/pts/5
    int ComPort() const { return port_; }
    pid_t Pid() const { return pid_; }

private:
    SimProcess() = default;
    bool ReadLine(std::string* line, int timeout_ms);

    pid_t pid_ = -1;
    int out_fd_ = -1;
    std::string buffered_;
    std::string device_;
    int port_ = 0;
    int exit_status_ = -1;
};

// A fresh private directory under $TMPDIR (or /tmp), removed with its contents by the owner.
class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;
    const std::string& Path() const { return path_; }

private:
    std::string path_;
};

}  // namespace quorvex::sim

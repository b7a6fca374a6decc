/*
 * Serves a simulated unit, or the unit behind a simulated modem, over a pseudo-terminal master.
 * Create opens a raw, non-blocking master, Link publishes its slave as a symlink in the devices
 * directory, and Serve runs a poll loop until *stop is set. The loop ticks the unit, hands client
 * bytes to Receive and writes what TakeOutput yields, paced by a token bucket at the unit's line
 * speed unless unpaced. master_, slave_path_ and link_path_ are shared by the loop, HangUpTerminal
 * and the destructor, so Link must come before Serve for the link to follow a hang-up.
 */
#include "tools/quorvex-sim/pty_server.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

namespace quorvex::sim {
namespace {

using Clock = std::chrono::steady_clock;

// Works like mkdir -p with mode 0700: it creates each prefix ending before a '/' and then the
// whole path, treating EEXIST as success. For "/a/b" it tries "/a" and then "/a/b"; starting at 1
// skips the lone leading "/".
bool MakeDirectories(const std::string& path) {
    for (size_t i = 1; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '/') continue;
        const std::string part = path.substr(0, i);
        if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return true;
}

}  // namespace

// An empty variable counts as unset. Without HOME the path falls back under /tmp.
std::string SimQuorvexHome() {
    if (const char* h = std::getenv("QUORVEX_HOME"); h && *h) return h;
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x) return std::string(x) + "/quorvex";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/.config/quorvex";
}

int PtyServer::OpenMaster(std::string* slave_path, std::string* error) {
    // O_NOCTTY keeps the master from becoming a controlling terminal. grantpt and unlockpt must
    // both succeed before a client can open the slave.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        *error = std::string("no pseudo-terminal: ") + std::strerror(errno);
        if (master >= 0) ::close(master);
        return -1;
    }
    // ptsname returns storage it may reuse, so the name is copied into *slave_path before the
    // master is returned.
    const char* name = ::ptsname(master);
    // Raw on the terminal: no echo, no line editing, every byte as it is.
    termios t{};
    if (!name || ::tcgetattr(master, &t) != 0) {
        *error = std::string("pseudo-terminal unusable: ") + std::strerror(errno);
        ::close(master);
        return -1;
    }
    ::cfmakeraw(&t);
    ::tcsetattr(master, TCSANOW, &t);
    ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
    *slave_path = name;
    // The master is non-blocking, so reads and writes never stall; only poll in ServeLoop waits.
    return master;
}

// The constructor is private, so this is the only way to build a server. On failure *error has
// already been filled in by OpenMaster.
std::unique_ptr<PtyServer> PtyServer::Create(std::string* error) {
    std::string slave;
    const int master = OpenMaster(&slave, error);
    if (master < 0) return nullptr;
    return std::unique_ptr<PtyServer>(new PtyServer(master, slave));
}

// Closing the master is the only hang-up a pseudo-terminal knows; the link moves to a new one.
bool PtyServer::HangUpTerminal() {
    // The new master is opened before the old one is closed, so if opening fails the old terminal
    // stays in service and false is returned.
    std::string slave, error;
    const int master = OpenMaster(&slave, &error);
    if (master < 0) return false;
    const std::string old_slave = slave_path_;
    ::close(master_);
    master_ = master;
    slave_path_ = slave;
    if (link_path_.empty()) return true;
    // The link is made under a temporary name and renamed over the old one, so a client opening
    // the link finds either the old slave or the new one, never no link.
    const std::string temp = link_path_ + ".new." + std::to_string(::getpid());
    ::unlink(temp.c_str());
    if (::symlink(slave_path_.c_str(), temp.c_str()) != 0 || ::rename(temp.c_str(), link_path_.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

PtyServer::~PtyServer() {
    if (!link_path_.empty()) {
        char target[4096];
        // readlink does not terminate the string, so only the n bytes it returned are compared.
        // The link is removed only while it still names this server's slave, which leaves alone a
        // link that another server has since replaced.
        const ssize_t n = ::readlink(link_path_.c_str(), target, sizeof target - 1);
        if (n > 0 && std::string(target, size_t(n)) == slave_path_) ::unlink(link_path_.c_str());
    }
    ::close(master_);
}

bool PtyServer::Link(int port, std::string* error, const std::string& kind) {
    const std::string dir = SimQuorvexHome() + "/devices";
    if (!MakeDirectories(dir)) {
        *error = "cannot create " + dir + ": " + std::strerror(errno);
        return false;
    }
    // Port 3 with the default kind gives ".../devices/com3".
    const std::string path = dir + "/" + kind + std::to_string(port);
    const std::string temp = path + ".new." + std::to_string(::getpid());
    ::unlink(temp.c_str());
    if (::symlink(slave_path_.c_str(), temp.c_str()) != 0 || ::rename(temp.c_str(), path.c_str()) != 0) {
        *error = "cannot link " + path + ": " + std::strerror(errno);
        ::unlink(temp.c_str());
        return false;
    }
    // Set only on success. Hang-ups and the destructor act on the link only when this is
    // non-empty.
    link_path_ = path;
    return true;
}

namespace {
// Chosen at compile time inside ServeLoop: a plain unit never drops carrier, while a modem is
// asked through TakeCarrierDrop.
bool CarrierLost(SimUnit&) { return false; }
bool CarrierLost(SimModem& modem) { return modem.TakeCarrierDrop(); }
}  // namespace

void PtyServer::Serve(SimUnit& unit, const volatile std::sig_atomic_t* stop, bool unpaced,
                      const std::function<void()>& on_stream_end) {
    ServeLoop(unit, stop, unpaced, on_stream_end);
}

void PtyServer::Serve(SimModem& modem, const volatile std::sig_atomic_t* stop, bool unpaced) {
    ServeLoop(modem, stop, unpaced, nullptr);
}

// Shared by both Serve overloads. LineEnd must offer Tick, LineBaud, StreamEnded, HasOutput,
// StalledUntil, VideoMode, NextFieldDue, Receive, DiscardOutput and TakeOutput.
template <class LineEnd>
void PtyServer::ServeLoop(LineEnd& unit, const volatile std::sig_atomic_t* stop, bool unpaced,
                          const std::function<void()>& on_stream_end) {
    constexpr size_t kChunk = 4096;
    // pending holds bytes already taken from the unit, and pending_head counts how many of them
    // have been written.
    std::vector<uint8_t> in(kChunk), pending;
    size_t pending_head = 0;
    double tokens = 0;  // bytes the line may carry now (paced)
    auto last = Clock::now();
    bool end_reported = false;
    // Records whether a client held the slave at the last poll, so that output is discarded only
    // once per hang-up.
    bool connected = false;

    while (!*stop) {
        const auto now = Clock::now();
        unit.Tick(now);
        // A dropped call throws away output not yet written and hangs up the terminal, so clients
        // see the drop and the link moves to a fresh terminal.
        if (CarrierLost(unit)) {
            pending.clear();
            pending_head = 0;
            connected = false;
            HangUpTerminal();
        }
        // Each byte takes ten bits on the line (start, eight data, stop), so 9600 baud gives 960
        // bytes per second.
        const double bytes_per_second = unit.LineBaud() / 10.0;
        if (!unpaced) {
            // The bucket holds about 12 ms of line time but never less than 64 bytes. At 9600
            // baud, 960 × 0.012 = 11.5, so the cap is 64; at 115200 baud it is 138.24.
            const double burst = std::max(64.0, bytes_per_second * 0.012);
            tokens = std::min(burst, tokens + std::chrono::duration<double>(now - last).count() * bytes_per_second);
        }
        last = now;
        // Reported once, and only after every byte taken from the unit has been written.
        if (!end_reported && pending_head == pending.size() && unit.StreamEnded()) {
            end_reported = true;
            if (on_stream_end) on_stream_end();
        }

        // Paced bytes leave in slices of about 4 ms of line time, as a UART's driver would
        // hand them over, rather than one wake-up of the reader per byte.
        const double slice = std::max(1.0, bytes_per_second * 0.004);
        const bool have_pending = pending_head < pending.size();
        const bool want_write = have_pending || unit.HasOutput(now);
        // Bytes already in pending were paid for when they were taken, so they may always be
        // written. New output needs at least one slice of tokens; at 9600 baud a slice is 3.84
        // bytes.
        const bool may_write = want_write && (unpaced || have_pending || tokens >= slice);
        // 50 ms is the longest wait, so *stop and carrier are checked at least that often. Each
        // branch below adds 1 ms or rounds up so that the due time has passed on waking. Example:
        // with 1 token short of a 3.84-byte slice at 960 bytes per second, the wait is ceil(2.84 /
        // 960 × 1000) = 3 ms.
        int timeout_ms = 50;
        if (want_write && !may_write)
            timeout_ms = std::clamp(int(std::ceil((slice - tokens) / bytes_per_second * 1000)), 1, 50);
        else if (!want_write && unit.StalledUntil() > now)
            timeout_ms = std::clamp(int(std::chrono::duration_cast<std::chrono::milliseconds>(unit.StalledUntil() - now).count()) + 1, 1, 50);
        else if (!want_write && unit.VideoMode() && unit.NextFieldDue() > now)
            timeout_ms = std::clamp(int(std::chrono::duration_cast<std::chrono::milliseconds>(unit.NextFieldDue() - now).count()) + 1, 1, 50);

        // POLLOUT is asked for only when a write is allowed; otherwise a writable master would
        // wake poll at once and the loop would spin.
        pollfd p{master_, short(POLLIN | (may_write ? POLLOUT : 0)), 0};
        const int r = ::poll(&p, 1, timeout_ms);
        if (r < 0) continue;  // a signal; the loop condition decides
        // On a timeout the loop goes round to tick the unit and refill the tokens.
        if (r == 0) continue;

        // POLLHUP, or EIO from read, means no client holds the slave open.
        bool hung = (p.revents & POLLHUP) != 0;
        if (!hung && (p.revents & POLLIN)) {
            const ssize_t n = ::read(master_, in.data(), in.size());
            if (n > 0) unit.Receive(in.data(), size_t(n), Clock::now());
            else if (n < 0 && errno == EIO) hung = true;
        }
        if (hung) {
            // No client holds the slave: what was on its way is lost; wait for the next open.
            if (connected) {
                unit.DiscardOutput();
                pending.clear();
                pending_head = 0;
                connected = false;
            }
            // While no client holds the slave, poll reports the hang-up at once, so without this
            // pause the loop would spin.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        connected = true;

        if (p.revents & POLLOUT) {
            // New output is taken only after the last batch is fully written. This keeps bytes in
            // order and lets a short write resume at pending_head.
            if (pending_head == pending.size()) {
                // Paced output takes whole tokens only: 11.7 tokens allow 11 bytes. Only the bytes
                // actually taken are charged.
                const size_t budget = unpaced ? kChunk : std::min(kChunk, size_t(tokens));
                pending.resize(budget);
                const size_t n = unit.TakeOutput(pending.data(), budget, Clock::now());
                pending.resize(n);
                pending_head = 0;
                if (!unpaced) tokens -= double(n);
            }
            if (pending_head < pending.size()) {
                // A non-blocking write may take fewer bytes than offered; the rest waits for the
                // next POLLOUT, and a failed write simply retries then.
                const ssize_t w = ::write(master_, pending.data() + pending_head, pending.size() - pending_head);
                if (w > 0) pending_head += size_t(w);
            }
        }
    }
}

}  // namespace quorvex::sim

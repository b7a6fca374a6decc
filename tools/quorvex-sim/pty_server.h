#pragma once
// The simulated unit's end of the line: a pseudo-terminal master whose slave is linked as
// $QUORVEX_HOME/devices/com<N>. Serves the unit until asked to stop: reads requests, writes
// what the unit sends at the line speed in force (or unpaced), and keeps serving while no
// client holds the slave open, so that a client may open, close and reopen the port.
#include <csignal>
#include <functional>
#include <memory>
#include <string>

#include "tools/quorvex-sim/sim_modem.h"
#include "tools/quorvex-sim/sim_unit.h"

namespace quorvex::sim {

// $QUORVEX_HOME, else $XDG_CONFIG_HOME/quorvex, else ~/.config/quorvex.
std::string SimQuorvexHome();

class PtyServer {
public:
    // Opens the master in raw mode. Null with a reason in *error on failure.
    static std::unique_ptr<PtyServer> Create(std::string* error);
    ~PtyServer();  // removes the link (if still ours) and closes the master
    PtyServer(const PtyServer&) = delete;
    PtyServer& operator=(const PtyServer&) = delete;

    // Creates (or replaces) the link $QUORVEX_HOME/devices/<kind><port> to the slave.
    bool Link(int port, std::string* error, const std::string& kind = "com");
    const std::string& SlavePath() const { return slave_path_; }
    const std::string& LinkPath() const { return link_path_; }

    // Serves until *stop becomes non-zero. on_stream_end runs once when the unit's frame limit
    // has been reached and every byte was written.
    void Serve(SimUnit& unit, const volatile std::sig_atomic_t* stop, bool unpaced,
               const std::function<void()>& on_stream_end);
    // The same for the unit behind a simulated modem. A carrier lost during a call hangs the
    // terminal up: the client's descriptors see the hang-up, and a fresh terminal takes the
    // link, as a real port is usable again after the modem dropped the call.
    void Serve(SimModem& modem, const volatile std::sig_atomic_t* stop, bool unpaced);

private:
    PtyServer(int master, std::string slave_path) : master_(master), slave_path_(std::move(slave_path)) {}
    static int OpenMaster(std::string* slave_path, std::string* error);
    bool HangUpTerminal();
    template <class LineEnd>
    void ServeLoop(LineEnd& end, const volatile std::sig_atomic_t* stop, bool unpaced,
                   const std::function<void()>& on_stream_end);

    int master_;
    std::string slave_path_;
    std::string link_path_;
};

}  // namespace quorvex::sim

// quorvex-sim: a simulated Quorvex unit on a pseudo-terminal.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>

#include "tools/quorvex-sim/scene_frame_source.h"
#include "tools/quorvex-sim/sim_modem.h"
#include "tools/quorvex-sim/pty_server.h"
#include "tools/quorvex-sim/sim_options.h"
#include "tools/quorvex-sim/sim_unit.h"

namespace {

// Set by the signal handler; its address is passed to Serve.
volatile std::sig_atomic_t g_stop = 0;

void OnSignal(int) { g_stop = 1; }

void InstallSignals() {
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0;  // no restart: poll returns at once
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);
    // Writing to a closed peer then returns an error instead of ending the process.
    std::signal(SIGPIPE, SIG_IGN);
}

}  // namespace

int main(int argc, char** argv) {
    using namespace quorvex::sim;
    SimOptions options;
    std::string error;
    // Bad options exit with status 2; failures while starting up exit with status 1.
    if (!ParseSimOptions(argc, argv, &options, &error)) {
        std::fprintf(stderr, "quorvex-sim: %s (see --help)\n", error.c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(SimHelpText().c_str(), stdout);
        return 0;
    }
    InstallSignals();

    std::FILE* manifest = nullptr;
    if (!options.manifest.empty() && !(manifest = std::fopen(options.manifest.c_str(), "w"))) {
        std::fprintf(stderr, "quorvex-sim: cannot write %s: %s\n", options.manifest.c_str(), std::strerror(errno));
        return 1;
    }
    std::FILE* ptz_log = nullptr;
    if (!options.ptz_log.empty() && !(ptz_log = std::fopen(options.ptz_log.c_str(), "w"))) {
        std::fprintf(stderr, "quorvex-sim: cannot write %s: %s\n", options.ptz_log.c_str(), std::strerror(errno));
        // Each failure path closes the files already opened.
        if (manifest) std::fclose(manifest);
        return 1;
    }
    // With verbose set, logging goes to stderr, but a log file, when one is given, replaces it.
    std::FILE* log = options.verbose ? stderr : nullptr;
    if (!options.log.empty() && !(log = std::fopen(options.log.c_str(), "w"))) {
        std::fprintf(stderr, "quorvex-sim: cannot write %s: %s\n", options.log.c_str(), std::strerror(errno));
        if (manifest) std::fclose(manifest);
        if (ptz_log) std::fclose(ptz_log);
        return 1;
    }
    if (log && log != stderr) std::setvbuf(log, nullptr, _IOLBF, 0);  // readable while the unit runs
    auto server = PtyServer::Create(&error);
    if (!server) {
        std::fprintf(stderr, "quorvex-sim: %s\n", error.c_str());
        return 1;
    }
    int status = 0;
    {
        // The unit holds the manifest and log handles, so this block ends its life, along with the
        // modem's, before the server is reset and the files are closed.
        SimUnit unit(options, MakeFrameSource(options), manifest, log);
        unit.SetPtzLog(ptz_log);
        // A non-zero modem number selects modem mode: the link is named after the modem instead of
        // the port, and the modem wraps the unit.
        if (!server->Link(options.modem ? options.modem : options.port, &error, options.modem ? "modem" : "com")) {
            std::fprintf(stderr, "quorvex-sim: %s\n", error.c_str());
            status = 1;
        } else if (options.modem) {
            SimModem modem(options, unit, stdout);
            std::printf("quorvex-sim: MODEM%d -> %s ready\n", options.modem, server->SlavePath().c_str());
            std::fflush(stdout);
            server->Serve(modem, &g_stop, options.unpaced);
        } else {
            std::printf("quorvex-sim: COM%d -> %s ready\n", options.port, server->SlavePath().c_str());
            std::fflush(stdout);
            server->Serve(unit, &g_stop, options.unpaced, [&] {
                const StreamCounts& c = unit.Counts();
                auto u = [](uint64_t v) { return static_cast<unsigned long long>(v); };
                // The four counts are indices 1 to 4 of unit_commands; index 0 is not printed.
                std::printf("quorvex-sim: streamed %llu frames, unit commands by code 1-4: %llu %llu %llu %llu, "
                            "audio packets: %llu\n",
                            u(unit.FramesBegun()), u(c.unit_commands[1]), u(c.unit_commands[2]),
                            u(c.unit_commands[3]), u(c.unit_commands[4]), u(c.audio));
                std::fflush(stdout);
            });
        }
    }
    // The server is reset only after the unit and modem have gone.
    server.reset();  // removes the link
    if (manifest) std::fclose(manifest);
    if (ptz_log) std::fclose(ptz_log);
    // stderr is never closed, since it may be the log.
    if (log && log != stderr) std::fclose(log);
    return status;
}

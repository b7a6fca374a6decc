// quorvex-bridge: the unit's cameras, sensors and relays over HTTP for recorders and dashboards.
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include "tools/quorvex-bridge/event_bus.h"
#include "tools/quorvex-bridge/http_server.h"
#include "tools/quorvex-bridge/log.h"
#include "tools/quorvex-bridge/options.h"
#include "tools/quorvex-bridge/picture_hub.h"
#include "tools/quorvex-bridge/unit_link.h"

using namespace quorvex::bridge;

// Exit codes: 2 for bad options, 0 for --help and for a normal stop after a signal, and 3 when the
// link or the listener cannot start.
int main(int argc, char** argv) {
    BridgeOptions options;
    std::string error;
    if (!ParseBridgeOptions(std::vector<std::string>(argv + 1, argv + argc), &options, &error)) {
        std::fprintf(stderr, "quorvex-bridge: %s\n(quorvex-bridge --help lists the options)\n", error.c_str());
        return 2;
    }
    if (options.help) {
        std::fputs(kBridgeHelp, stdout);
        return 0;
    }

    // Every thread started from here on inherits the mask; the signals are taken by sigwait.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);
    // With SIGPIPE ignored, writing to a client that has hung up fails with an error instead of
    // ending the process.
    std::signal(SIGPIPE, SIG_IGN);

    LogMessageBoxes();
    PictureHub hub(options.quality);
    EventBus bus;
    UnitLink link(options, hub, bus);
    HttpServer server(options, hub, bus, link);
    // The link starts first; if the server then cannot listen, the already started link is stopped
    // before exiting.
    if (!link.Start(&error)) {
        LogError("no control", {{"reason", error}});
        return 3;
    }
    if (!server.Start(&error)) {
        LogError("cannot listen", {{"reason", error}});
        link.Stop();
        return 3;
    }
    LogInfo("listening", {{"address", options.listen_host + ":" + std::to_string(server.Port())}});

    int signal_number = 0;
    // The main thread sleeps here until SIGINT or SIGTERM arrives.
    sigwait(&stop_signals, &signal_number);
    LogInfo("stopping", {{"signal", signal_number == SIGINT ? "SIGINT" : "SIGTERM"}});
    // Closing the hub first makes every WaitNewer return null, so stream handlers blocked there
    // can finish before the server and the link are stopped.
    hub.Close();
    bus.Close();
    server.Stop();
    link.Stop();
    return 0;
}

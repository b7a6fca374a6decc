#pragma once
// The daemon's options: the command line, optionally completed by a config file of
// `key = value` lines (key = the long option without "--", `#` starts a comment). An option
// given on the command line wins over the same key in the file. Pure: reads only the files
// named (config and token file).
#include <cstdint>
#include <string>
#include <vector>

namespace quorvex::bridge {

struct BridgeOptions {
    int port = 0;             // COM number of the unit's link ($QUORVEX_HOME/devices/comN)
    std::string device;       // or a device path, linked as a COM number
    int modem = 0;            // or a modem (1-based) and a number to call
    std::string number;
    std::string listen_host = "127.0.0.1";
    int listen_port = 8080;   // 0: any free port
    std::string token;        // from --token-file; empty: every POST is refused
    int max_clients = 64;
    int quality = 85;
    bool help = false;
};

extern const char* const kBridgeHelp;

// False with a reason in *error.
bool ParseBridgeOptions(const std::vector<std::string>& args, BridgeOptions* out, std::string* error);

// "127.0.0.1:8080" into host and port; false unless the host is an IPv4 address and the port
// 0..65535.
bool ParseListenAddress(const std::string& text, std::string* host, int* port);

}  // namespace quorvex::bridge

/*
 * Turns the bridge's arguments into BridgeOptions in fixed stages: cli::ParseArgs checks them
 * against kRules, --help returns at once, and a --config file then adds only the keys the command
 * line lacks. Only after that are the numbers range-checked, so values from the file pass the same
 * checks. The link choice, the listen address and the token file are validated last, and *out is
 * written only when every stage succeeds.
 */
#include "tools/quorvex-bridge/options.h"

#include <arpa/inet.h>

#include <fstream>
#include <map>
#include <sstream>

#include "tools/quorvex-cli/arguments.h"

namespace quorvex::bridge {

const char* const kBridgeHelp =
    "usage: quorvex-bridge (--port N | --device PATH | --modem N --number NUMBER) [OPTIONS]\n"
    "\n"
    "Offers a Quorvex unit's cameras, sensors and relays over HTTP: MJPEG streams and\n"
    "snapshots per camera, JSON status, Server-Sent Events, Prometheus metrics and a web page.\n"
    "It keeps the link to the unit, reconnecting when it drops.\n"
    "\n"
    "  --port N             the unit on COM port N ($QUORVEX_HOME/devices/comN)\n"
    "  --device PATH        the unit on this serial device\n"
    "  --modem N            the unit through modem N (with --number)\n"
    "  --number NUMBER      the unit's telephone number\n"
    "  --listen ADDR:PORT   where HTTP is served (default 127.0.0.1:8080; port 0: any free port)\n"
    "  --token-file FILE    bearer token for the control requests (POST); without it every\n"
    "                       POST is refused\n"
    "  --max-clients N      HTTP connections at once (default 64)\n"
    "  --quality Q          JPEG quality 1 to 100 (default 85)\n"
    "  --config FILE        options from FILE, one `key = value` per line (key: the option\n"
    "                       without --), `#` comments; the command line wins\n"
    "  --help               this text\n";

namespace {

using cli::OptionRule;
using cli::ParsedArgs;

const std::initializer_list<OptionRule> kRules = {
    {"--port", true},        {"--device", true},      {"--modem", true},   {"--number", true},
    {"--listen", true},      {"--token-file", true},  {"--max-clients", true}, {"--quality", true},
    {"--config", true},      {"--help", false},
};

// Strips spaces, tabs, CR and LF from both ends; text made only of those gives an empty string.
std::string Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return std::string();
    const size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

// A config key is accepted only if it names an option that takes a value, other than --config, so
// `help` or `config` in a file is an unknown key.
bool KnownValueOption(const std::string& name) {
    for (const OptionRule& rule : kRules)
        if (name == rule.name && rule.takes_value && name != "--config") return true;
    return false;
}

// Adds the file's keys that the command line does not have.
bool ReadConfigFile(const std::string& path, ParsedArgs* args, std::string* error) {
    std::ifstream in(path);
    if (!in) {
        *error = "cannot read config file " + path;
        return false;
    }
    std::string line;
    int line_number = 0;
    std::map<std::string, std::string> seen;
    while (std::getline(in, line)) {
        ++line_number;
        // Everything from the first `#` is dropped, so a value cannot contain `#`; the key ends at
        // the first `=`, so the value may contain more `=` signs.
        const size_t hash = line.find('#');
        if (hash != std::string::npos) line.resize(hash);
        line = Trim(line);
        if (line.empty()) continue;
        const size_t eq = line.find('=');
        const std::string where = path + ":" + std::to_string(line_number);
        if (eq == std::string::npos) {
            *error = where + ": expected `key = value`";
            return false;
        }
        // An empty key, as in `= 5`, becomes "--" and is refused as unknown.
        const std::string key = "--" + Trim(line.substr(0, eq));
        if (!KnownValueOption(key)) {
            *error = where + ": unknown key \"" + key.substr(2) + "\"";
            return false;
        }
        // A key repeated in the file is an error even when the command line also gives it and the
        // file's value would be ignored.
        if (!seen.emplace(key, "").second) {
            *error = where + ": \"" + key.substr(2) + "\" given twice";
            return false;
        }
        if (!args->Has(key)) args->options[key] = Trim(line.substr(eq + 1));
    }
    return true;
}

bool ReadTokenFile(const std::string& path, std::string* token, std::string* error) {
    std::ifstream in(path);
    if (!in) {
        *error = "cannot read token file " + path;
        return false;
    }
    std::stringstream text;
    text << in.rdbuf();
    *token = Trim(text.str());
    // The whole file, trimmed, is the token: an empty file, or one with whitespace inside such as
    // two lines, is refused.
    if (token->empty() || token->find_first_of(" \t\r\n") != std::string::npos) {
        *error = "token file " + path + " must hold one token without spaces";
        return false;
    }
    return true;
}

// value starts from *out, the BridgeOptions default, which is handed to cli::NumberOption with the
// range lo..hi; the checked result is narrowed back to int, which the ranges used here keep
// lossless.
bool Number(const ParsedArgs& args, const char* name, int64_t lo, int64_t hi, int* out, std::string* error) {
    int64_t value = *out;
    if (!cli::NumberOption(args, name, lo, hi, *out, &value, error)) return false;
    *out = int(value);
    return true;
}

}  // namespace

bool ParseListenAddress(const std::string& text, std::string* host, int* port) {
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos) return false;
    const std::string h = text.substr(0, colon);
    in_addr address{};
    if (::inet_pton(AF_INET, h.c_str(), &address) != 1) return false;
    int64_t p = 0;
    if (!cli::ParseNumber(text.substr(colon + 1), 0, 65535, &p)) return false;
    *host = h;
    *port = int(p);
    return true;
}

bool ParseBridgeOptions(const std::vector<std::string>& argv, BridgeOptions* out, std::string* error) {
    ParsedArgs args;
    if (!cli::ParseArgs(argv, kRules, &args, error)) return false;
    if (!args.positional.empty()) {
        *error = "unexpected \"" + args.positional[0] + "\"";
        return false;
    }
    BridgeOptions o;
    // --help wins over everything else: no config file is read and nothing else is checked.
    if (args.Has("--help")) {
        o.help = true;
        *out = o;
        return true;
    }
    if (args.Has("--config") && !ReadConfigFile(args.Value("--config"), &args, error)) return false;
    if (!Number(args, "--port", 1, 255, &o.port, error) || !Number(args, "--modem", 1, 64, &o.modem, error) ||
        !Number(args, "--max-clients", 1, 10000, &o.max_clients, error) ||
        !Number(args, "--quality", 1, 100, &o.quality, error))
        return false;
    if (args.Has("--device")) o.device = args.Value("--device");
    if (args.Has("--number")) o.number = args.Value("--number");
    // There must be exactly one way to reach the unit: e.g. --port 3 with --device counts 2 and is
    // refused, and none counts 0.
    const int links = (o.port != 0) + !o.device.empty() + (o.modem != 0);
    if (links != 1) {
        *error = links == 0 ? "say where the unit is: --port N, --device PATH or --modem N --number NUMBER"
                            : "--port, --device and --modem exclude each other";
        return false;
    }
    // --number without --modem is refused here too, even beside --port or --device.
    if ((o.modem != 0) != !o.number.empty()) {
        *error = "--modem and --number go together";
        return false;
    }
    if (args.Has("--listen") && !ParseListenAddress(args.Value("--listen"), &o.listen_host, &o.listen_port)) {
        *error = "--listen takes an IPv4 address and a port, e.g. 127.0.0.1:8080, not \"" + args.Value("--listen") + "\"";
        return false;
    }
    if (args.Has("--token-file") && !ReadTokenFile(args.Value("--token-file"), &o.token, error)) return false;
    *out = o;
    return true;
}

}  // namespace quorvex::bridge

/*
 * Reads quorvex-cli's command line into a CommandLine: the global options wherever they stand, the
 * command name, and the words after it. Each global option is checked and converted here, numbers
 * through ParseNumber. Words that are not global options go to the command unchanged, for its own
 * parser. After the loop, the modem options are settled against the port options.
 */
#include "tools/quorvex-cli/global_options.h"

#include "platform/serial/baud_rates.h"
#include "tools/quorvex-cli/arguments.h"

namespace quorvex::cli {

const char kGlobalOptionsHelp[] = R"(options (before or after the command):
  --port N          COM port number of the unit (default 1). COM<N> is the device
                    that $QUORVEX_HOME/devices/com<N> links to, else /dev/ttyS<N-1>
  --device PATH     the unit's serial device (e.g. /dev/ttyUSB0 or a simulator's
                    /dev/pts/N): linked as $QUORVEX_HOME/devices/com<N> for a free N
                    (one that already names PATH is reused) and opened as COM<N>
  --baud B          line speed the unit is told to switch to after connecting, the
                    port following it (default 115200)
  --no-baud-change  keep the speed the port opens with
  --modem N         reach the unit through line device N (1 = the first that
                    "quorvex-cli modems" lists) instead of a COM port: dial
                    --number, run the command, hang up (the dialler's status texts
                    on stderr); the line speed is left to the modems
  --number NUMBER   the unit's telephone number (tone dialling); implies --modem 1
  --verbose         the control's debug output on stderr
  -h, --help        help; "quorvex-cli COMMAND --help" for a command
)";

bool ParseCommandLine(int argc, const char* const* argv, CommandLine* line, std::string* error) {
    *line = CommandLine{};
    bool port_given = false;
    for (int i = 1; i < argc; ++i) {
        std::string word = argv[i], value;
        bool has_value = false;
        const size_t equals = word.find('=');
        // Only words starting with "--" split at "=": "--port=3" gives the name "--port" and the
        // value "3", while "-h=x" stays whole.
        if (word.rfind("--", 0) == 0 && equals != std::string::npos) {
            value = word.substr(equals + 1);
            word = word.substr(0, equals);
            has_value = true;
        }
        // A value given after "=" is used as it is; otherwise the next word is taken, whatever it
        // looks like, so "--port --verbose" fails on the number.
        auto take_value = [&]() -> bool {
            if (has_value) return true;
            if (i + 1 >= argc) {
                *error = word + " needs a value";
                return false;
            }
            value = argv[++i];
            return true;
        };
        int64_t number = 0;
        if (word == "--port") {
            if (!take_value()) return false;
            // ParseNumber also takes hex and binary, so "--port 0x10" selects COM16.
            if (!ParseNumber(value, 1, 255, &number)) {
                *error = "--port takes a COM number from 1 to 255, not \"" + value + "\"";
                return false;
            }
            line->options.port = int(number);
            port_given = true;
        } else if (word == "--device") {
            if (!take_value()) return false;
            if (value.empty()) {
                *error = "--device needs a path";
                return false;
            }
            line->options.device = value;
            // --device counts as choosing a port, so it also conflicts with the modem options
            // below.
            port_given = true;
        } else if (word == "--modem") {
            if (!take_value()) return false;
            if (!ParseNumber(value, 1, 255, &number)) {
                *error = "--modem takes a modem number from 1 to 255 (see quorvex-cli modems), not \"" + value + "\"";
                return false;
            }
            line->options.modem = int(number);
        } else if (word == "--number") {
            if (!take_value()) return false;
            if (value.empty() || value.size() > 64) {
                *error = "--number needs a telephone number of at most 64 characters";
                return false;
            }
            line->options.number = value;
        } else if (word == "--baud") {
            if (!take_value()) return false;
            // The number must parse and also be a speed SpeedCodeForBaud knows; "0x1C200" passes
            // as 115200.
            if (!ParseNumber(value, 1, 4000000, &number) || !serial::SpeedCodeForBaud(uint32_t(number))) {
                *error = "--baud takes a standard line speed such as 9600 or 115200, not \"" + value + "\"";
                return false;
            }
            line->options.baud = int(number);
        } else if (word == "--no-baud-change" && !has_value) {
            line->options.change_baud = false;
        } else if (word == "--verbose" && !has_value) {
            line->options.verbose = true;
        } else if ((word == "--help" || word == "-h") && !has_value) {
            line->help = true;
        } else if (line->command.empty() && word.size() > 1 && word[0] == '-') {
            *error = "unknown option " + word;
            return false;
        } else if (line->command.empty()) {
            // argv[i] rather than word keeps a split "--name=value" whole for the command's own
            // parser.
            line->command = argv[i];
        } else {
            line->args.emplace_back(argv[i]);
        }
    }
    // This runs after the loop, so option order does not matter: "--number 12 --modem 2" keeps
    // modem 2.
    if (!line->options.number.empty() && line->options.modem == 0) line->options.modem = 1;
    // Any --port or --device combined with --modem or --number is rejected, whatever order they
    // came in.
    if (port_given && line->options.modem != 0) {
        *error = "--modem and --number replace --port and --device; give one or the other";
        return false;
    }
    return true;
}

}  // namespace quorvex::cli

/*
 * Turns the viewer's arguments into StartupOptions: a waiting-mode flag read from the joined
 * command line, a --port number and a help request. Parsing stops at the first refused option,
 * returning with error set and whatever values were read before it.
 */
#include "viewer/shell/window/startup_options.h"

#include <cerrno>
#include <cstdlib>

namespace quorvex::viewer {

namespace {

bool ParsePort(const std::string& text, int* port) {
    // At most three characters are accepted, so long digit strings are refused before strtol runs.
    // The text must then be a whole decimal number from 1 to 255: "12a" fails the end check, while
    // "0" and "300" fail the range.
    if (text.empty() || text.size() > 3) return false;
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || value < 1 || value > 255) return false;
    *port = int(value);
    return true;
}

}  // namespace

StartupOptions ParseStartupOptions(const std::vector<std::string>& args) {
    StartupOptions options;
    // The waiting-mode switch is read from the command line as one text, as the start-up
    // entry writes it ("quorview /w").
    std::string line;
    for (const std::string& arg : args) {
        if (!line.empty()) line += ' ';
        line += arg;
    }
    // Only the second character of the joined line counts. {"/w"} gives "/w" and waiting mode,
    // while {"/W"} does not. {"--port", "3", "/w"} gives "--port 3 /w", whose second character is
    // '-', so it does not start in waiting mode.
    options.startInWaitingMode = line.size() > 1 && line[1] == 'w';

    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--port" || arg.rfind("--port=", 0) == 0) {
            std::string value;
            // Both "--port N" and "--port=N" are accepted. The separate form takes the next
            // argument as its value and skips over it.
            if (arg == "--port") {
                if (i + 1 >= args.size()) {
                    options.error = "--port needs a COM port number (1 to 255)";
                    return options;
                }
                value = args[++i];
            } else {
                value = arg.substr(7);
            }
            if (!ParsePort(value, &options.port)) {
                options.error = "--port needs a COM port number (1 to 255), not \"" + value + "\"";
                return options;
            }
        } else if (arg.rfind("--", 0) == 0) {
            // Any other argument starting with "--" refuses the whole line, while arguments
            // without that prefix pass silently.
            options.error = "unknown option " + arg;
            return options;
        }
        // Anything else ("/w", "/W", "-w") is the waiting-mode switch or ignored, as before.
    }
    return options;
}

const char* StartupUsage() {
    return "usage: quorview [/w] [--port N]\n"
           "  /w, -w      start in waiting mode: wait in the tray for the unit's call\n"
           "  --port N    connect to the unit on COM N at start (see $QUORVEX_HOME/devices/comN)\n"
           "  --help      this text\n";
}

}  // namespace quorvex::viewer

#pragma once
// What every quorvex-cli command shares: the global options, the streams, the exit statuses
// and the entry of the command table.
#include <iosfwd>
#include <string>
#include <vector>

namespace quorvex::cli {

// Exit statuses.
constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;       // the control or the unit reported a failure
constexpr int kExitUsage = 2;        // bad command line
constexpr int kExitNoConnection = 3; // no control, no port or no unit answering
constexpr int kExitBusy = 4;         // the unit's line was busy
constexpr int kExitNoAnswer = 5;     // the call was not answered (or no call came in time)
constexpr int kExitNoModem = 6;      // no modem, or no modem of that number

struct GlobalOptions {
    int port = 1;             // COM port number
    std::string device;       // --device: linked as a free COM number before opening
    int baud = 115200;        // speed the unit and the port switch to after connecting
    bool change_baud = true;  // false: stay at the opening speed
    bool verbose = false;     // the control's debug channel on stderr
    // The unit behind a modem instead of a COM port: the line device (1 = the first of
    // "quorvex-cli modems") and the number to dial; without a number the session waits for
    // the unit's call instead (wait-call).
    int modem = 0;
    std::string number;
    bool wait_call = false;
    int wait_seconds = 0;     // 0: no limit
};

struct CommandContext {
    GlobalOptions options;
    std::ostream& out;
    std::ostream& err;
    bool out_is_terminal = false;  // progress may redraw itself in place
    bool link_lost = false;        // the unit's line went away during the command (said on err)
};

struct Command {
    const char* name;
    int (*run)(CommandContext& context, const std::vector<std::string>& args);
    const char* usage;    // one line, after "quorvex-cli "
    const char* summary;  // one line
    const char* help;     // the text of "quorvex-cli NAME --help" after the usage line
};

// Writes "quorvex-cli: <what>" and the command's usage to err; returns kExitUsage.
int UsageError(CommandContext& context, const Command& command, const std::string& what);

}  // namespace quorvex::cli

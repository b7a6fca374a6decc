// modems: the line devices the control can dial with. wait-call: waits for the unit's call on
// the first of them, then runs a command over it.
#include <ostream>

#include "platform/com/bstr.h"
#include "tools/quorvex-cli/arguments.h"
#include "tools/quorvex-cli/commands.h"
#include "tools/quorvex-cli/session.h"

namespace quorvex::cli {

using win::LONG;

namespace {

int RunModems(CommandContext& context, const std::vector<std::string>& args) {
    if (!args.empty()) return UsageError(context, kModemsCommand, "modems takes no arguments");
    int status = kExitOk;
    // OpenControl is used here rather than Open, so listing the modems does not go through Open
    // and its connection to the unit.
    const std::unique_ptr<Session> session = Session::OpenControl(context, &status);
    if (!session) return status;
    LONG count = 0;
    (*session)->GetAmountModems(&count);
    if (count <= 0) {
        context.err << "quorvex-cli: no modems (link a modem's serial device as $QUORVEX_HOME/devices/modem1)\n";
        return kExitNoModem;
    }
    for (LONG i = 0; i < count; ++i) {
        win::BSTR name = nullptr;
        (*session)->GetModemName(i, &name);
        // Modems are numbered from 1, the same numbers --modem takes. A null name prints as an
        // empty string.
        context.out << (i + 1) << "  " << (name != nullptr ? win::Utf8FromBstr(name) : std::string()) << "\n";
        win::SysFreeString(name);
    }
    return kExitOk;
}

// Commands that need no link, or that would nest.
bool RunsOverACall(const Command& command) {
    return &command != &kModemsCommand && &command != &kWaitCallCommand && &command != &kDecodeCommand &&
           &command != &kRegisterCommand;
}

int RunWaitCall(CommandContext& context, const std::vector<std::string>& args) {
    const Command& me = kWaitCallCommand;
    size_t first = 0;
    int64_t seconds = 0;
    // --timeout is recognised only as the first word and takes 1 second up to 86400 * 365 (one
    // year). Without it, seconds stays 0, which is passed on as wait_seconds.
    if (!args.empty() && args[0] == "--timeout") {
        if (args.size() < 2 || !ParseNumber(args[1], 1, 86400 * 365, &seconds))
            return UsageError(context, me, "--timeout takes a number of seconds");
        first = 2;
    }
    if (!context.options.number.empty()) return UsageError(context, me, "wait-call takes no --number");
    // Modem 0 or 1 passes this check; any higher number is refused.
    if (context.options.modem > 1)
        return UsageError(context, me, "the unit's call is answered on modem 1, the line the control opens for it");
    // The words after the options name the command to run; with none left, it runs info. For
    // example, "wait-call --timeout 600" runs {"info"}.
    const std::vector<std::string> words = first < args.size() ? std::vector<std::string>(args.begin() + long(first), args.end())
                                                               : std::vector<std::string>{"info"};
    const Command* command = FindCommand(words[0]);
    if (command == nullptr || !RunsOverACall(*command))
        return UsageError(context, me, "\"" + words[0] + "\" is not a command to run over the unit's call");
    // These options are set on the shared context before the chosen command runs, so the command
    // opens its session with modem 1 and the wait. The command gets only the words after its own
    // name.
    context.options.modem = 1;
    context.options.wait_call = true;
    context.options.wait_seconds = int(seconds);
    return command->run(context, std::vector<std::string>(words.begin() + 1, words.end()));
}

}  // namespace

const Command kModemsCommand = {
    "modems", &RunModems, "modems", "list the modems (line devices) the control can use",
    "Lists the line devices of the telephony layer, one line each: the number --modem takes and\n"
    "the modem's name (its answer to ATI). A modem is a serial device linked as\n"
    "$QUORVEX_HOME/devices/modem<N>; they are numbered in the order of N. With none, says so and\n"
    "exits with status 6.\n"};

const Command kWaitCallCommand = {
    "wait-call", &RunWaitCall, "wait-call [--timeout S] [COMMAND [ARGS]]",
    "wait for the unit's call on modem 1, then run a command over it (default: info)",
    "Opens the line of modem 1 and waits for the unit to call (after an alarm, when its call-back\n"
    "settings are set), at most S seconds (default: no limit). The call is answered, the command\n"
    "runs over it, and the call is hung up, e.g.\n"
    "  quorvex-cli wait-call --timeout 600 snapshot download all --out alarms\n"
    "The dialler's status texts go to stderr. Exit status 5 when no call came in time; a call\n"
    "that failed before the link came up leaves the line waiting for the next attempt.\n"};

}  // namespace quorvex::cli

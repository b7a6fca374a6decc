// quorvex-cli: a command-line client on the control, one subcommand per job.
#include <unistd.h>

#include <iostream>
#include <string>

#include "tools/quorvex-cli/commands.h"
#include "tools/quorvex-cli/global_options.h"

namespace {

using namespace quorvex::cli;

// This order is the order of the usage listing; FindCommand scans the array from the start and
// returns the first entry whose name matches.
const Command* const kCommands[] = {
    &kInfoCommand,       &kStreamCommand,   &kSnapshotCommand,  &kRelayCommand,
    &kClockCommand,      &kModemInitCommand, &kCallbackCommand, &kRingCountCommand,
    &kPasswordCommand,   &kRawCommand,      &kDecodeCommand,    &kRegisterCommand,
    &kModemsCommand,     &kWaitCallCommand, &kMicrocodeCommand, &kPtzCommand,
};

void PrintUsage(std::ostream& os) {
    os << "usage: quorvex-cli [OPTIONS] COMMAND [ARGS]\n\n"
          "A client of the Quorvex control (libquorctl.so) for a unit on a serial line,\n"
          "or the simulated unit quorvex-sim.\n\ncommands:\n";
    for (const Command* c : kCommands) os << "  " << c->usage << "\n      " << c->summary << "\n";
    os << "\n" << kGlobalOptionsHelp
       << "\nexit status: 0 done, 1 the control or the unit reported a failure, 2 bad command\n"
          "line, 3 no control, no port or no unit answering, or the connection was lost,\n"
          "4 the unit's line was busy, 5 the call was not answered (wait-call: no call came\n"
          "in time), 6 no modem (of that number).\n";
}

}  // namespace

namespace quorvex::cli {

const Command* FindCommand(const std::string& name) {
    for (const Command* c : kCommands)
        if (name == c->name) return c;
    return nullptr;
}

}  // namespace quorvex::cli

int main(int argc, char** argv) {
    CommandLine line;
    std::string error;
    if (!ParseCommandLine(argc, argv, &line, &error)) {
        std::cerr << "quorvex-cli: " << error << "\n(quorvex-cli --help lists the options)\n";
        return kExitUsage;
    }
    // "help X" is rewritten as "X --help"; any words after X are dropped.
    if (line.command == "help" && !line.args.empty()) {
        line.command = line.args[0];
        line.help = true;
    }
    // A bare "help" or "--help" prints the usage to stdout and returns 0; no command at all prints
    // it to stderr and returns kExitUsage.
    if (line.command.empty() || line.command == "help") {
        PrintUsage(line.help || line.command == "help" ? std::cout : std::cerr);
        return line.help || line.command == "help" ? kExitOk : kExitUsage;
    }
    if (const Command* c = FindCommand(line.command)) {
        if (line.help) {
            std::cout << "usage: quorvex-cli " << c->usage << "\n\n" << c->help;
            return kExitOk;
        }
        // out_is_terminal comes from isatty on stdout; the microcode progress line uses it to
        // choose between redrawing in place and printing whole lines.
        CommandContext context{line.options, std::cout, std::cerr, ::isatty(STDOUT_FILENO) == 1};
        const int status = c->run(context, line.args);
        // A lost link overrides whatever status the command returned.
        return context.link_lost ? kExitNoConnection : status;
    }
    std::cerr << "quorvex-cli: unknown command \"" << line.command << "\"\n\n";
    PrintUsage(std::cerr);
    return kExitUsage;
}

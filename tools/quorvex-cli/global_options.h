#pragma once
// The options every command takes, wherever they stand on the command line.
#include <string>
#include <vector>

#include "tools/quorvex-cli/cli_command.h"

namespace quorvex::cli {

struct CommandLine {
    GlobalOptions options;
    std::string command;             // empty when none was given
    std::vector<std::string> args;   // the command's own words
    bool help = false;               // --help / -h
};

// False with a reason for a bad global option value.
bool ParseCommandLine(int argc, const char* const* argv, CommandLine* line, std::string* error);

extern const char kGlobalOptionsHelp[];

}  // namespace quorvex::cli

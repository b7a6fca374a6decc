/*
 * Writes a command's usage error to the context's error stream, pointing to its help, and returns
 * the usage exit status.
 */
#include "tools/quorvex-cli/cli_command.h"

#include <ostream>

namespace quorvex::cli {

int UsageError(CommandContext& context, const Command& command, const std::string& what) {
    context.err << "quorvex-cli " << command.name << ": " << what << "\nusage: quorvex-cli " << command.usage
                << "\n(quorvex-cli " << command.name << " --help for more)\n";
    return kExitUsage;
}

}  // namespace quorvex::cli

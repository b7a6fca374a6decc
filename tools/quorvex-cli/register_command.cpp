// register: writes the control's class registration for this user ($QUORVEX_HOME).
#include <ostream>

#include "tools/quorvex-cli/arguments.h"
#include "tools/quorvex-cli/commands.h"
#include "tools/quorvex-cli/session.h"

namespace quorvex::cli {

namespace {

// Accepts only --library and no other words. An empty path from FindControlLibrary means no
// library was found. Registering happens first and creating one control comes second, as a check.
int RunRegister(CommandContext& context, const std::vector<std::string>& args) {
    const Command& me = kRegisterCommand;
    ParsedArgs p;
    std::string error;
    if (!ParseArgs(args, {{"--library", true}}, &p, &error)) return UsageError(context, me, error);
    if (!p.positional.empty()) return UsageError(context, me, "register takes no words besides --library");
    // An explicit --library is used as given and skips the search altogether.
    const std::string library = p.Has("--library") ? p.Value("--library") : FindControlLibrary();
    if (library.empty()) {
        context.err << "quorvex-cli: libquorctl.so not found; name it with --library PATH\n";
        return kExitFailed;
    }
    if (!RegisterControlLibrary(library, &error)) {
        context.err << "quorvex-cli: " << error << "\n";
        return kExitFailed;
    }
    if (!CreateControl(&error)) {
        // By this point the registration has already been written, so the message says so while
        // still returning failure.
        context.err << "quorvex-cli: registered, but " << error << "\n";
        return kExitFailed;
    }
    context.out << "QX30Control registered: " << library << "\n";
    return kExitOk;
}

}  // namespace

// The command's table entry: its name, its handler, the usage line, a one-line summary and the
// help text.
const Command kRegisterCommand = {
    "register", &RunRegister, "register [--library PATH]", "register the control library (done on first use too)",
    "Registers libquorctl.so (found beside this program, in ../lib, in the build tree, or named by\n"
    "QUORCTL_LIBRARY or --library) as the server of QX30Control in $QUORVEX_HOME, as every other\n"
    "command does by itself when the class is not registered yet, and creates one control to check.\n"};

}  // namespace quorvex::cli

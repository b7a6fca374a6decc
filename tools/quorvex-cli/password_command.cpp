// password check|change: the unit's access password. Both answer the unit's byte: the digit 0
// (48) means accepted.
#include <cstdio>
#include <ostream>

#include "tools/quorvex-cli/commands.h"
#include "tools/quorvex-cli/result_codes.h"
#include "tools/quorvex-cli/session.h"

namespace quorvex::cli {

using control::AddressArg;
using win::LONG;

namespace {

// 48 is the ASCII code for the digit '0'.
constexpr LONG kAccepted = 48;

// The unit's answer byte when it is not the digit 0, or a failure of the exchange.
std::string Refusal(LONG result, const char* too_long) {
    // A result of 1 or a negative result gets the general description. Result 11 is described with
    // the caller's own length message instead.
    if (result == 1 || result < 0) return DescribeResult(result);
    if (result == 11) return DescribeResult(result, {{11, too_long}});
    char text[64];
    // For example, 0x31 prints as "the unit answered 0x31 ('1')". A character is shown only for
    // printable codes from 33 to 126, so a space gets no character shown.
    std::snprintf(text, sizeof text, "the unit answered 0x%02X", static_cast<unsigned>(result) & 0xFF);
    if (result > 32 && result < 127) return std::string(text) + " ('" + char(result) + "')";
    return text;
}

int RunPassword(CommandContext& context, const std::vector<std::string>& args) {
    const Command& me = kPasswordCommand;
    // All argument counts are checked before a session is opened, so a usage error never connects
    // to the unit.
    if (args.empty()) return UsageError(context, me, "check or change?");
    const bool check = args[0] == "check";
    if (!check && args[0] != "change") return UsageError(context, me, "unknown sub-command \"" + args[0] + "\"");
    if (check && args.size() != 2) return UsageError(context, me, "password check takes the password");
    if (!check && args.size() != 3) return UsageError(context, me, "password change takes the old and the new password");
    int status = kExitOk;
    const std::unique_ptr<Session> session = Session::Open(context, &status);
    if (!session) return status;
    LONG result = 0;
    if (check) {
        (*session)->QX_PasswordCheck(AddressArg(args[1].c_str()), &result);
        if (result == kAccepted) {
            context.out << "password accepted\n";
            return kExitOk;
        }
        context.err << "quorvex-cli: password refused: " << Refusal(result, "password longer than 29 characters")
                    << "\n";
        return kExitFailed;
    }
    (*session)->QX_PasswordChange(AddressArg(args[1].c_str()), AddressArg(args[2].c_str()), &result);
    if (result == kAccepted) {
        context.out << "password changed\n";
        return kExitOk;
    }
    context.err << "quorvex-cli: password not changed: "
                << Refusal(result, "the two passwords together are longer than 60 characters") << "\n";
    return kExitFailed;
}

}  // namespace

const Command kPasswordCommand = {
    "password", &RunPassword, "password check PASSWORD | password change OLD NEW",
    "check or change the unit's password",
    "check asks the unit whether PASSWORD is its password; change replaces OLD by NEW. The unit\n"
    "answers the digit 0 when it agrees. Units with microcode 3141 or older are asked the old\n"
    "way, which the control picks from the version it reads on connecting.\n"};

}  // namespace quorvex::cli

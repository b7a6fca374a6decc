// relay, clock, modem-init, callback, ring-count: settings of the unit read and written
// through the control.
#include <ctime>
#include <cstdio>
#include <ostream>

#include "tools/quorvex-cli/arguments.h"
#include "tools/quorvex-cli/commands.h"
#include "tools/quorvex-cli/result_codes.h"
#include "tools/quorvex-cli/session.h"
#include "tools/quorvex-cli/unit_settings.h"

namespace quorvex::cli {

using control::AddressArg;
using win::LONG;

namespace {

// ---- relay ----

int RunRelay(CommandContext& context, const std::vector<std::string>& args) {
    // The sub-command is checked, and "set" arguments are parsed, before Session::Open, so a usage
    // error returns without opening a session to the unit.
    const Command& me = kRelayCommand;
    if (args.empty()) return UsageError(context, me, "get or set?");
    if (args[0] == "get") {
        if (args.size() != 1) return UsageError(context, me, "relay get takes no arguments");
        int status = kExitOk;
        // When Session::Open fails, it leaves an exit code in status, and that code is returned
        // unchanged.
        const std::unique_ptr<Session> session = Session::Open(context, &status);
        if (!session) return status;
        LONG state = 0, result = 0;
        (*session)->QX_RelayStateGet(AddressArg(&state), &result);
        // When CheckResult rejects the result, the command returns kExitFailed and prints no relay
        // state.
        if (!CheckResult(context.err, "QX_RelayStateGet", result)) return kExitFailed;
        context.out << FormatRelays(state) << "\n";
        return kExitOk;
    }
    if (args[0] != "set") return UsageError(context, me, "unknown sub-command \"" + args[0] + "\"");
    int64_t state = 0, relay = 0;
    bool on = false;
    // The argument count tells the two forms apart: "set 5" (two arguments) sets the whole state
    // to 5, while "set 3 on" (three arguments) is the single-relay form for relay 3.
    const bool whole = args.size() == 2 && ParseNumber(args[1], 0, 255, &state);
    const bool single = args.size() == 3 && ParseNumber(args[1], 1, kRelayCount, &relay) && ParseSwitch(args[2], &on);
    if (!whole && !single)
        return UsageError(context, me, "relay set takes a state from 0 to 255, or a relay 1 to 4 and on|off");
    int status = kExitOk;
    const std::unique_ptr<Session> session = Session::Open(context, &status);
    if (!session) return status;
    LONG result = 0;
    // Switching one relay is a read-modify-write, so the relays not named keep their current
    // values.
    if (single) {
        LONG current = 0;
        (*session)->QX_RelayStateGet(AddressArg(&current), &result);
        if (!CheckResult(context.err, "QX_RelayStateGet", result)) return kExitFailed;
        // Relay 1 is bit 0, so relay 3 gives bit 0x04. With a current state of 0x01, "3 on" sends
        // 0x05; with a current state of 0x05, "3 off" sends 0x01.
        const LONG bit = LONG{1} << (relay - 1);
        state = on ? (current | bit) : (current & ~bit);
    }
    (*session)->QX_RelayStateSet(LONG(state), &result);
    if (!CheckResult(context.err, "QX_RelayStateSet", result)) return kExitFailed;
    // The printed state is the value that was sent, not one read back from the unit.
    context.out << FormatRelays(LONG(state)) << "\n";
    return kExitOk;
}

// ---- clock ----

int RunClock(CommandContext& context, const std::vector<std::string>& args) {
    const Command& me = kClockCommand;
    if (args.empty()) return UsageError(context, me, "get or set?");
    if (args[0] == "get") {
        if (args.size() != 1) return UsageError(context, me, "clock get takes no arguments");
        int status = kExitOk;
        const std::unique_ptr<Session> session = Session::Open(context, &status);
        if (!session) return status;
        UnitTime t;
        LONG result = 0;
        (*session)->QX_TimerGet(AddressArg(&t.second), AddressArg(&t.minute), AddressArg(&t.hour),
                                AddressArg(&t.weekday), AddressArg(&t.day), AddressArg(&t.month),
                                AddressArg(&t.year), &result);
        if (!CheckResult(context.err, "QX_TimerGet", result)) return kExitFailed;
        context.out << FormatUnitTime(t) << "\n";
        return kExitOk;
    }
    // For "set", t stays all zero when the word is "now", because ParseUnitTime is then never
    // called.
    if (args[0] != "set") return UsageError(context, me, "unknown sub-command \"" + args[0] + "\"");
    UnitTime t;  // all 0: the control sends the PC's local time
    std::string words;
    // The arguments after "set" are joined with single spaces. A quoted "2025-03-09 14:05:30" and
    // the two separate words 2025-03-09 14:05:30 therefore give the same text.
    for (size_t i = 1; i < args.size(); ++i) words += (i > 1 ? " " : "") + args[i];
    if (words != "now" && !ParseUnitTime(words, &t))
        return UsageError(context, me, "clock set takes \"now\" or a time as \"YYYY-MM-DD HH:MM:SS\" (2000 to 2099)");
    int status = kExitOk;
    const std::unique_ptr<Session> session = Session::Open(context, &status);
    if (!session) return status;
    LONG result = 0;
    (*session)->QX_TimerSet(t.second, t.minute, t.hour, t.weekday, t.day, t.month, t.year, &result);
    if (!CheckResult(context.err, "QX_TimerSet", result)) return kExitFailed;
    // For an explicit time, the echo reformats the parsed t, including its computed weekday,
    // rather than repeating the user's text.
    context.out << "clock set" << (words == "now" ? " to the PC's local time" : " to " + FormatUnitTime(t)) << "\n";
    return kExitOk;
}

// ---- modem-init ----

int RunModemInit(CommandContext& context, const std::vector<std::string>& args) {
    const Command& me = kModemInitCommand;
    if (args.empty()) return UsageError(context, me, "get or set?");
    if (args[0] == "get") {
        if (args.size() != 1) return UsageError(context, me, "modem-init get takes no arguments");
        int status = kExitOk;
        const std::unique_ptr<Session> session = Session::Open(context, &status);
        if (!session) return status;
        LONG speed = 0, cr = 0, lf = 0, result = 0;
        // The buffer has room for 41 characters and a terminator. It is zero-filled, so if the
        // call leaves it untouched it prints as an empty string.
        char text[41 + 1] = {};
        (*session)->QX_ModemInitStringGet(AddressArg(&speed), AddressArg(&cr), AddressArg(&lf), AddressArg(text),
                                          &result);
        // Results 12 and 11 are given their own wording for reading the init string.
        if (!CheckResult(context.err, "QX_ModemInitStringGet", result,
                         {{12, "the unit holds no init string"}, {11, "the unit answered an unknown speed"}}))
            return kExitFailed;
        context.out << "init string: \"" << text << "\"\nspeed: " << speed << "\ncarriage return: "
                    << (cr ? "on" : "off") << "\nline feed: " << (lf ? "on" : "off") << "\n";
        return kExitOk;
    }
    if (args[0] != "set") return UsageError(context, me, "unknown sub-command \"" + args[0] + "\"");
    ParsedArgs p;
    std::string error;
    // Each option is listed with a flag. The three here are read through Value, unlike --pulse in
    // the callback command, which is only tested with Has.
    if (!ParseArgs({args.begin() + 1, args.end()}, {{"--speed", true}, {"--cr", true}, {"--lf", true}}, &p, &error))
        return UsageError(context, me, error);
    int64_t speed = 0;
    // Carriage return and line feed default to on when their options are absent.
    bool cr = true, lf = true;
    // Only the range 1 to 4000000 is checked here, with 9600 as the default. A speed such as 14400
    // passes this check and is reported through result 11 of the set call.
    if (!NumberOption(p, "--speed", 1, 4000000, 9600, &speed, &error)) return UsageError(context, me, error);
    if ((p.Has("--cr") && !ParseSwitch(p.Value("--cr"), &cr)) || (p.Has("--lf") && !ParseSwitch(p.Value("--lf"), &lf)))
        return UsageError(context, me, "--cr and --lf take on or off");
    // An init string containing spaces must be quoted so that it arrives as a single positional
    // argument. Its length is not checked here, and result 12 of the set call covers it.
    if (p.positional.size() != 1) return UsageError(context, me, "modem-init set takes one init string");
    const std::string& text = p.positional[0];
    int status = kExitOk;
    const std::unique_ptr<Session> session = Session::Open(context, &status);
    if (!session) return status;
    LONG result = 0;
    (*session)->QX_ModemInitStringSet(LONG(speed), cr, lf, AddressArg(text.c_str()), &result);
    // On the set path, result codes 11 and 12 carry different meanings from the get path above, so
    // each call has its own messages.
    if (!CheckResult(context.err, "QX_ModemInitStringSet", result,
                     {{11, "unsupported speed (9600, 19200, 38400, 57600 or 115200)"},
                      {12, "the init string must have 1 to 40 characters"}}))
        return kExitFailed;
    context.out << "init string set\n";
    return kExitOk;
}

// ---- callback ----

int RunCallback(CommandContext& context, const std::vector<std::string>& args) {
    const Command& me = kCallbackCommand;
    if (args.empty()) return UsageError(context, me, "get or set?");
    if (args[0] == "get") {
        if (args.size() != 1) return UsageError(context, me, "callback get takes no arguments");
        int status = kExitOk;
        const std::unique_ptr<Session> session = Session::Open(context, &status);
        if (!session) return status;
        LONG attempts = 0, pause = 0, tone = 0, result = 0;
        // The buffer is zero-filled, so the number prints as an empty string if the call writes
        // nothing into it.
        char number[64] = {};
        (*session)->QX_CallbackSettingsGet(AddressArg(&attempts), AddressArg(&pause), AddressArg(&tone),
                                           AddressArg(number), &result);
        if (!CheckResult(context.err, "QX_CallbackSettingsGet", result, {{12, "the unit holds no call-back number"}}))
            return kExitFailed;
        context.out << "number: \"" << number << "\"\nattempts: " << attempts << "\npause: " << pause
                    << "\ndialling: " << (tone ? "tone" : "pulse") << "\n";
        return kExitOk;
    }
    if (args[0] != "set") return UsageError(context, me, "unknown sub-command \"" + args[0] + "\"");
    ParsedArgs p;
    std::string error;
    if (!ParseArgs({args.begin() + 1, args.end()}, {{"--attempts", true}, {"--pause", true}, {"--pulse", false}}, &p,
                   &error))
        return UsageError(context, me, error);
    int64_t attempts = 0, pause = 0;
    // Attempts default to 1 and pause to 5, each limited to 0 to 255. Because of the
    // short-circuit, error describes the first option that fails.
    if (!NumberOption(p, "--attempts", 0, 255, 1, &attempts, &error) ||
        !NumberOption(p, "--pause", 0, 255, 5, &pause, &error))
        return UsageError(context, me, error);
    if (p.positional.size() != 1) return UsageError(context, me, "callback set takes one telephone number");
    const std::string& number = p.positional[0];
    // Unlike the modem init string, the number's length is checked before any session is opened.
    // An empty number or a 20-character number is refused here.
    if (number.empty() || number.size() > kCallbackNumberChars)
        return UsageError(context, me, "the number must have 1 to " + std::to_string(kCallbackNumberChars) +
                                           " characters");
    int status = kExitOk;
    const std::unique_ptr<Session> session = Session::Open(context, &status);
    if (!session) return status;
    LONG result = 0;
    (*session)->QX_CallbackSettingsSet(LONG(attempts), LONG(pause), p.Has("--pulse") ? 0 : 1,
                                       AddressArg(number.c_str()), &result);
    if (!CheckResult(context.err, "QX_CallbackSettingsSet", result)) return kExitFailed;
    context.out << "call-back settings set\n";
    return kExitOk;
}

// ---- ring-count ----

int RunRingCount(CommandContext& context, const std::vector<std::string>& args) {
    const Command& me = kRingCountCommand;
    if (args.empty()) return UsageError(context, me, "get or set?");
    if (args[0] == "get") {
        if (args.size() != 1) return UsageError(context, me, "ring-count get takes no arguments");
        int status = kExitOk;
        const std::unique_ptr<Session> session = Session::Open(context, &status);
        if (!session) return status;
        LONG count = 0, result = 0;
        (*session)->QX_RingCountGet(AddressArg(&count), &result);
        if (!CheckResult(context.err, "QX_RingCountGet", result)) return kExitFailed;
        context.out << count << "\n";
        return kExitOk;
    }
    int64_t count = 0;
    if (args[0] != "set") return UsageError(context, me, "unknown sub-command \"" + args[0] + "\"");
    // The count is parsed before the session opens. Values outside 0 to 255 and any extra
    // arguments give a usage error.
    if (args.size() != 2 || !ParseNumber(args[1], 0, 255, &count))
        return UsageError(context, me, "ring-count set takes a number from 0 to 255");
    int status = kExitOk;
    const std::unique_ptr<Session> session = Session::Open(context, &status);
    if (!session) return status;
    LONG result = 0;
    (*session)->QX_RingCountSet(LONG(count), &result);
    if (!CheckResult(context.err, "QX_RingCountSet", result)) return kExitFailed;
    // The printed count is the parsed value that was sent, not one read back from the unit.
    context.out << "ring count set to " << count << "\n";
    return kExitOk;
}

}  // namespace

// Each entry holds the command name, its handler, the usage line, a one-line summary and the help
// text. The Run functions refer back to their entry as me when reporting a usage error.
const Command kRelayCommand = {
    "relay", &RunRelay, "relay get | relay set STATE | relay set RELAY on|off", "read or switch the relay outputs",
    "get prints the four relay outputs. set STATE switches all of them at once: bit 0 is relay 1\n"
    "(e.g. 5 or 0b0101 turns relays 1 and 3 on, the others off); set RELAY on|off switches one\n"
    "relay (1 to 4) and leaves the others as they are.\n"};

const Command kClockCommand = {
    "clock", &RunClock, "clock get | clock set now|\"YYYY-MM-DD HH:MM:SS\"", "read or set the unit's clock",
    "get prints the unit's date and time. set now sends the PC's local time; a date and time\n"
    "(years 2000 to 2099) is sent as given, with its day of the week.\n"};

const Command kModemInitCommand = {
    "modem-init", &RunModemInit, "modem-init get | modem-init set [--speed B] [--cr on|off] [--lf on|off] STRING",
    "read or set the unit modem's initialisation string",
    "set stores STRING (1 to 40 characters) with the modem's speed (9600, 19200, 38400, 57600 or\n"
    "115200; default 9600) and whether carriage return and line feed end it (default on, on).\n"};

const Command kCallbackCommand = {
    "callback", &RunCallback, "callback get | callback set [--attempts N] [--pause N] [--pulse] NUMBER",
    "read or set the number the unit calls back",
    "set stores the telephone number the unit dials when something happens, how many attempts it\n"
    "makes (default 1) with what pause between them (default 5), and tone dialling unless --pulse.\n"};

const Command kRingCountCommand = {"ring-count", &RunRingCount, "ring-count get | ring-count set N",
                                   "read or set the rings before the unit's modem answers",
                                   "N is the number of rings, 0 to 255.\n"};

}  // namespace quorvex::cli

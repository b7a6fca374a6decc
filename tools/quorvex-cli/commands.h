#pragma once
// The commands of quorvex-cli, one file per group.
#include <string>

#include "tools/quorvex-cli/cli_command.h"

namespace quorvex::cli {

extern const Command kInfoCommand;       // info_command.cpp
extern const Command kStreamCommand;     // stream_command.cpp
extern const Command kSnapshotCommand;   // snapshot_command.cpp
extern const Command kRelayCommand;      // unit_settings_commands.cpp
extern const Command kClockCommand;
extern const Command kModemInitCommand;
extern const Command kCallbackCommand;
extern const Command kRingCountCommand;
extern const Command kPasswordCommand;   // password_command.cpp
extern const Command kRawCommand;        // raw_command.cpp
extern const Command kRegisterCommand;   // register_command.cpp
extern const Command kDecodeCommand;     // decode_command.cpp
extern const Command kModemsCommand;     // modem_commands.cpp
extern const Command kWaitCallCommand;
extern const Command kMicrocodeCommand;  // microcode_command.cpp
extern const Command kPtzCommand;        // ptz_command.cpp

// The command of that name (main.cpp's table); null when there is none.
const Command* FindCommand(const std::string& name);

}  // namespace quorvex::cli

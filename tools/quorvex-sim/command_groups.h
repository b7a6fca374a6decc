#pragma once
// The command set's groups, each registering its handlers, and what they share.
#include <span>

#include "tools/quorvex-sim/command_codes.h"
#include "tools/quorvex-sim/command_set.h"
#include "tools/quorvex-sim/unit_wire.h"

namespace quorvex::sim {

void RegisterLinkCommands(CommandSet& set);      // password, line speed, stream, microcode, probe
void RegisterCameraCommands(CommandSet& set);    // picture settings, search, switching, motion
void RegisterSnapshotCommands(CommandSet& set);  // capture, memory, download, previews
void RegisterSettingCommands(CommandSet& set);   // clock, modem, call-back, ring count
void RegisterIoCommands(CommandSet& set);        // relays, sensors, PTZ, I2C, clock memory

inline void AnswerStatus(UnitActions& a, uint8_t code, uint8_t status) {
    const uint8_t s[1] = {status};
    a.Answer(code, s);
}

inline void AnswerDone(UnitActions& a, uint8_t code, bool done) { AnswerStatus(a, code, done ? kDone : kRefused); }

// A 16-bit parameter, high byte first.
inline unsigned BigEndian16(const uint8_t* p) { return unsigned(p[0]) << 8 | p[1]; }

}  // namespace quorvex::sim

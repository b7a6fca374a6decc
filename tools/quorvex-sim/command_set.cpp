/*
 * Builds the command tables and dispatches on the first byte. The constructor has the five groups
 * fill the tables, and each call then looks up the slot for payload[0] or bytes[0]. Empty input or
 * an empty slot counts as unknown: the call returns false, or -1, and nothing is answered.
 */
#include "tools/quorvex-sim/command_set.h"

#include <cstdio>

#include "tools/quorvex-sim/command_groups.h"

namespace quorvex::sim {

std::string VersionText(uint32_t version) {
    char text[16];
    // The modulo keeps exactly four digits. For example, 123456 gives "MC3456\n\r", which fits
    // within the 16 bytes.
    std::snprintf(text, sizeof text, "MC%04u\n\r", unsigned(version % 10000));
    return text;
}

CommandSet::CommandSet() {
    // Register overwrites a slot, so if two groups claimed the same code, the later group's
    // handler would win.
    RegisterLinkCommands(*this);
    RegisterCameraCommands(*this);
    RegisterSnapshotCommands(*this);
    RegisterSettingCommands(*this);
    RegisterIoCommands(*this);
}

bool CommandSet::HandleFramed(UnitState& state, std::span<const uint8_t> payload, UnitActions& actions) const {
    if (payload.empty() || !framed_[payload[0]]) return false;
    // The handler sees only the parameters, with the command code byte removed.
    framed_[payload[0]](state, payload.subspan(1), actions);
    return true;
}

long CommandSet::MeasureRaw(const UnitState& state, std::span<const uint8_t> bytes) const {
    if (bytes.empty() || !raw_[bytes[0]].measure) return -1;
    // Unlike a framed handler, a raw measure and handler see the bytes including the first one.
    return raw_[bytes[0]].measure(state, bytes);
}

bool CommandSet::HandleRaw(UnitState& state, std::span<const uint8_t> bytes, UnitActions& actions) const {
    if (bytes.empty() || !raw_[bytes[0]].handler) return false;
    raw_[bytes[0]].handler(state, bytes, actions);
    return true;
}

}  // namespace quorvex::sim

#pragma once
// The pan/tilt/zoom cameras' packets as data. Every command of each protocol is one row: a
// fixed byte shape, the fields a codec fills (camera address, identifier digits, a 16-bit value
// as four nibbles, a preset digit or byte) and an optional checksum. The panel's command
// builder makes packets from these rows, and quorvex-sim's cameras read received packets back
// through the very same rows, so each layout is written down once (its golden-byte tests pin
// it). Plain functions over constant tables: no state, safe from any thread.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace quorvex::viewer::ptz {

// Camera models as the CAM record numbers them.
enum class Model : int32_t { kNone = 0, kEviG20 = 1, kEviD30 = 2, kKalatel = 3, kTc700 = 4 };

enum class Protocol : uint8_t { kVisca, kKalatel, kTc700 };
// The protocol a model speaks; nullopt for kNone (and anything unknown).
std::optional<Protocol> ProtocolOf(Model model);

enum class Direction : int { kLeft, kRight, kUp, kDown, kLeftUp, kRightUp, kLeftDown, kRightDown };
constexpr int kDirectionCount = 8;

// What a row does. Steps take an argument: 0 plus (zoom in, focus plus), 1 minus.
enum class Op : uint8_t {
    kPanTilt,      // VISCA; values: pan, tilt in camera units
    kZoomDirect,   // VISCA; value: zoom in camera units
    kFocusDirect,  // VISCA; value: focus in camera units
    kFocusAuto,    // VISCA
    kFocusManual,  // VISCA
    kAddressSet,   // VISCA broadcast: the chained cameras answer with the next free address
    kMoveStart,    // argument: the direction (KALATEL has rows for the four straight ones)
    kMoveStop,     // KALATEL: argument the direction; PHILIPS stops everything with kStop
    kZoomStart,
    kZoomStop,     // KALATEL only
    kFocusStart,
    kFocusStop,    // KALATEL only
    kStop,         // PHILIPS: whatever runs stops
    kAutoFocus,    // KALATEL
    kPresetGo,     // value: the camera-side preset number
    kPresetSave,
};

// Who a packet is for: the VISCA or PHILIPS address 1..6, or the KALATEL identifier digits.
struct CameraAddress {
    uint8_t address = 1;
    uint8_t hundreds = 0, tens = 0, units = 0;
    bool operator==(const CameraAddress&) const = default;
};

using Packet = std::vector<uint8_t>;

// The row's packet for that camera, with up to two values; empty when the protocol has no
// such row or a value does not fit its field (a digit field takes 0..9).
Packet BuildPacket(Protocol protocol, Op op, int argument, const CameraAddress& to, std::span<const int> values = {});

// A packet read back through the rows: what it does, whom it addresses and its values (the
// nibble fields as the 16-bit number sent). Only the fields the row has are filled.
struct ParsedPacket {
    Op op = Op::kStop;
    int argument = 0;
    CameraAddress to;
    std::array<int, 2> values{};
};
// nullopt when no row of the protocol has these bytes (wrong length, fixed byte, digit or
// checksum).
std::optional<ParsedPacket> ParsePacket(Protocol protocol, std::span<const uint8_t> bytes);

// The first whole packet of the protocol anywhere in bytes (a camera reading its line): where
// it starts, its length and what it says.
struct FoundPacket {
    size_t offset = 0, size = 0;
    ParsedPacket packet;
};
std::optional<FoundPacket> FindPacket(Protocol protocol, std::span<const uint8_t> bytes);
// The longest packet of the protocol, in bytes.
size_t LongestPacket(Protocol protocol);

// VISCA's linear scalings between the panel's positions 0..255 and the camera's units. The
// camera's number is sent modulo 65536; Position() reads it back to the nearest position,
// clamped to 0..255.
struct ViscaAxis {
    int scale;
    int offset;
    int Units(int position) const { return scale * position + offset; }
    int Position(int units16) const;
};
struct ViscaScaling {
    ViscaAxis pan, tilt, zoom, focus;
};
// The G20's scaling for kEviG20, the D30's for every other model.
const ViscaScaling& ViscaScalingOf(Model model);

// A model by its name: "none", "g20"/"evi-g20", "d30"/"evi-d30", "kalatel", "tc700"/"philips",
// in any case.
std::optional<Model> ModelNamed(std::string_view name);
// A KALATEL identifier written as its three digits "HTU" (hundreds 0..5); nullopt otherwise.
std::optional<CameraAddress> KalatelIdNamed(std::string_view text);

}  // namespace quorvex::viewer::ptz

#pragma once
// Request packets (PC to unit): STX 'K' len(LE) ETB payload ETX sum(LE).
#include <cstddef>
#include <cstdint>
#include <vector>

namespace quorvex::link {

// Plain 16-bit sum of the bytes: no complement, no carry folding.
uint16_t Checksum16(const uint8_t* bytes, size_t count);

// Size on the line of a request with a payload of payload_length bytes.
constexpr size_t RequestPacketSize(size_t payload_length) { return payload_length + 8; }

// Writes the packet for payload (payload[0] is the command code) into out. Returns the packet
// size, or 0 when the payload is empty, longer than 65534 bytes, or out is too small.
size_t BuildRequestPacket(const uint8_t* payload, size_t payload_length, uint8_t* out, size_t capacity);

// Convenience form; empty on the same refusals.
std::vector<uint8_t> BuildRequestPacket(const uint8_t* payload, size_t payload_length);

}  // namespace quorvex::link

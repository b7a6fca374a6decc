/*
 * Builds PC-to-unit request packets: a five-byte header, the payload, ETX, then a 16-bit sum, with
 * both multi-byte fields written low byte first.
 */
#include "control/link/request_packet.h"

#include <cstring>

#include "control/link/wire_format.h"

namespace quorvex::link {

// Sums into 32 bits and keeps the low 16, so the result wraps modulo 65536.
uint16_t Checksum16(const uint8_t* bytes, size_t count) {
    uint32_t sum = 0;
    for (size_t i = 0; i < count; ++i) sum += bytes[i];
    return static_cast<uint16_t>(sum);
}

size_t BuildRequestPacket(const uint8_t* payload, size_t payload_length, uint8_t* out, size_t capacity) {
    // The length field holds the payload plus ETX in 16 bits.
    if (payload == nullptr || payload_length < 1 || payload_length > 0xFFFE) return 0;
    const size_t size = RequestPacketSize(payload_length);
    if (out == nullptr || capacity < size) return 0;
    const size_t length_field = payload_length + 1;
    out[0] = kStx;
    out[1] = kPacketLetter;
    out[2] = static_cast<uint8_t>(length_field & 0xFF);
    out[3] = static_cast<uint8_t>(length_field >> 8);
    out[4] = kEtb;
    std::memcpy(out + 5, payload, payload_length);
    out[5 + payload_length] = kEtx;
    // The sum covers STX through ETX; a 2-byte payload sums 8 bytes, giving a 10-byte packet.
    const uint16_t sum = Checksum16(out, 6 + payload_length);
    out[6 + payload_length] = static_cast<uint8_t>(sum & 0xFF);
    out[7 + payload_length] = static_cast<uint8_t>(sum >> 8);
    return size;
}

std::vector<uint8_t> BuildRequestPacket(const uint8_t* payload, size_t payload_length) {
    std::vector<uint8_t> packet(RequestPacketSize(payload_length));
    const size_t size = BuildRequestPacket(payload, payload_length, packet.data(), packet.size());
    // A refusal returns 0, which shrinks the vector to empty.
    packet.resize(size);
    return packet;
}

}  // namespace quorvex::link

/*
 * Builds byte vectors the unit would send, for the link tests: delimiters, in-stream packets
 * padded to words, unit commands, checksummed answer packets, and whole frames whose header
 * announces their length in halfwords around a pseudo-random body. Further helpers reverse each
 * word as a slot holds it, splice bytes in, and join pieces. Every function returns a new vector
 * and none keeps state. InStreamPacket and BuildFrame start from Delimiter, and AnswerPacket takes
 * its checksum from Checksum16.
 */
#include "tests/control/link/frame_builder.h"

#include <algorithm>

#include "control/link/request_packet.h"

namespace quorvex::link::testing {

Bytes Delimiter(uint8_t marker) { return {0xFF, 0xFF, 0xFF, 0xFF, marker, 0x00, 0x00, 0x00}; }

Bytes InStreamPacket(uint8_t marker, const Bytes& payload) {
    Bytes out = Delimiter(marker);
    out.push_back(static_cast<uint8_t>(payload.size()));
    out.insert(out.end(), payload.begin(), payload.end());
    while ((out.size() - 8) % 4 != 0) out.push_back(0);
    return out;
}

// Sized before filling: growing a short vector by insert trips GCC 12's -O3 bounds warnings.
Bytes UnitCommand(uint8_t code, const Bytes& data) {
    Bytes out(2 + data.size());
    out[0] = 0xAA;
    out[1] = code;
    std::copy(data.begin(), data.end(), out.begin() + 2);
    return out;
}

Bytes AnswerPacket(uint8_t id, const Bytes& data) {
    Bytes out(7 + data.size());
    // The length counts the 0x17 byte, the id and the data, and is stored low byte first. With
    // empty data the packet is 7 bytes with length 2, before the two checksum bytes are appended.
    const size_t length = data.size() + 2;
    out[0] = 0x02;
    out[1] = 0x4B;
    out[2] = static_cast<uint8_t>(length & 0xFF);
    out[3] = static_cast<uint8_t>(length >> 8);
    out[4] = 0x17;
    out[5] = id;
    std::copy(data.begin(), data.end(), out.begin() + 6);
    out[6 + data.size()] = 0x03;
    // The checksum covers every byte through ETX and is appended low byte first.
    const uint16_t sum = Checksum16(out.data(), out.size());
    out.push_back(static_cast<uint8_t>(sum & 0xFF));
    out.push_back(static_cast<uint8_t>(sum >> 8));
    return out;
}

Bytes BuildFrame(const FrameShape& shape) {
    // For the default 64 bytes: content stays 64, the body is 74 rounded up to 76, and the total
    // is 8 + 76 + 8 = 92 bytes, announced as 46 halfwords (0x00 0x2E).
    const size_t content = (shape.content_bytes + 3) / 4 * 4;
    // start delimiter (8) + header bytes 8..17 (10) + content + pad to a word + end delimiter (8)
    size_t body = 10 + content;
    body = (body + 3) / 4 * 4;
    const size_t total = 8 + body + 8;
    // The sum is done in signed long, so a negative length_adjust shortens the announced length.
    const size_t announced = static_cast<size_t>(static_cast<long>(total) + shape.length_adjust);
    Bytes out = Delimiter(shape.start_marker);
    out.insert(out.end(), {0x11, 0x22, 0x33, 0x44, 0x55});  // positions 8..12: not interpreted here
    // The camera number sits in the high nibble of header byte 13.
    out.push_back(static_cast<uint8_t>(shape.camera << 4));
    out.push_back(static_cast<uint8_t>((announced / 2) >> 8));
    out.push_back(static_cast<uint8_t>((announced / 2) & 0xFF));
    out.push_back(shape.type);
    out.push_back(shape.two_part);
    // The seed is mixed first so neighbouring seeds give different bodies. The generator continues
    // linearly, and each byte taken modulo 0xFF can never be 0xFF, so no run of FF bytes inside
    // the body can look like a delimiter.
    uint32_t x = shape.seed * 2654435761u + 12345u;
    // The 10 header bytes from position 8 count toward the body, so this loop fills content and
    // padding up to 8 + body.
    while (out.size() < 8 + body) {
        x = x * 1103515245u + 12345u;
        out.push_back(static_cast<uint8_t>((x >> 16) % 0xFF));  // 0..0xFE
    }
    const Bytes end = Delimiter(0x44);
    out.insert(out.end(), end.begin(), end.end());
    return out;
}

Bytes AsSlotBytes(const Bytes& wire) {
    Bytes out(wire.size());
    // Only whole words are reversed, so 11 22 33 44 becomes 44 33 22 11. Up to three trailing
    // bytes past the last whole word remain zero in the pre-sized result.
    for (size_t i = 0; i + 3 < wire.size(); i += 4)
        for (size_t j = 0; j < 4; ++j) out[i + j] = wire[i + 3 - j];
    return out;
}

Bytes InsertAt(const Bytes& wire, size_t offset, const Bytes& extra) {
    // The offset must not exceed wire.size(). The bytes before it, the extra bytes and the rest
    // follow in that order.
    Bytes out(wire.begin(), wire.begin() + static_cast<long>(offset));
    out.insert(out.end(), extra.begin(), extra.end());
    out.insert(out.end(), wire.begin() + static_cast<long>(offset), wire.end());
    return out;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

}  // namespace quorvex::link::testing

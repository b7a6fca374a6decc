#pragma once
// Builds video-mode traffic as the unit sends it, for the link tests: delimiters, frames with
// their header (camera, length, type, two-part byte), words most significant byte first,
// in-stream packets with padding, and answer packets.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace quorvex::link::testing {

using Bytes = std::vector<uint8_t>;

// FF FF FF FF <marker> 00 00 00
Bytes Delimiter(uint8_t marker);

// Delimiter, length byte, payload, zero padding to whole words.
Bytes InStreamPacket(uint8_t marker, const Bytes& payload);

// AA <code> <data...>
Bytes UnitCommand(uint8_t code, const Bytes& data);

// A complete answer packet: STX K len ETB id data ETX sum. Length field and checksum may be
// overridden to build broken answers.
Bytes AnswerPacket(uint8_t id, const Bytes& data);

struct FrameShape {
    int camera = 0;
    uint8_t type = 0;
    uint8_t two_part = 1;          // header byte 17; 0 marks a part of a two-part image
    size_t content_bytes = 64;     // coded data after the 18 header bytes (rounded up to words)
    uint32_t seed = 1;             // content pattern; never 0xFF, so no delimiters inside
    int length_adjust = 0;         // added to the announced length in bytes (broken frames)
    uint8_t start_marker = 0x40;
};

// Start delimiter, header, content, end delimiter. The header announces the true length
// (plus length_adjust).
Bytes BuildFrame(const FrameShape& shape);

// The frame as a slot holds it: every 4-byte word reversed.
Bytes AsSlotBytes(const Bytes& wire);

// Inserts extra bytes at a byte offset (a multiple of 4 keeps words aligned).
Bytes InsertAt(const Bytes& wire, size_t offset, const Bytes& extra);

Bytes Concat(std::initializer_list<Bytes> parts);

}  // namespace quorvex::link::testing

/*
 * Builds the unit's bytes on the line: answer packets with a 16-bit sum, word-aligned in-stream
 * packets, and unit command payloads.
 */
#include "tools/quorvex-sim/unit_wire.h"

#include <algorithm>

namespace quorvex::sim {

uint16_t Checksum16(const uint8_t* bytes, size_t count) {
    uint32_t sum = 0;
    for (size_t i = 0; i < count; ++i) sum += bytes[i];
    return uint16_t(sum);
}

void AppendAnswerPacket(uint8_t code, const uint8_t* data, size_t n, std::vector<uint8_t>* out) {
    const size_t start = out->size();
    const size_t length = n + 2;
    out->insert(out->end(), {kStx, kLetterK, uint8_t(length), uint8_t(length >> 8), kEtb, code});
    out->insert(out->end(), data, data + n);
    out->push_back(kEtx);
    // The sum covers STX through ETX and is sent low byte first.
    const uint16_t sum = Checksum16(out->data() + start, out->size() - start);
    out->push_back(uint8_t(sum));
    out->push_back(uint8_t(sum >> 8));
}

void AppendInStreamPacket(uint8_t marker, const uint8_t* payload, size_t n, std::vector<uint8_t>* out) {
    // Longer payloads are cut to 255 bytes, the most the length byte holds.
    n = std::min<size_t>(n, 255);
    out->insert(out->end(), {0xFF, 0xFF, 0xFF, 0xFF, marker, 0x00, 0x00, 0x00, uint8_t(n)});
    out->insert(out->end(), payload, payload + n);
    // The 9 header bytes plus n plus the padding make whole words. With n 3 no padding is needed
    // (12 bytes); with n 16, 3 bytes are needed (28 bytes).
    const size_t padding = (4 - (1 + n) % 4) % 4;
    out->insert(out->end(), padding, 0x00);
}

std::vector<uint8_t> UnitCommandPayload(uint8_t code, std::initializer_list<uint8_t> data) {
    // Sized once: growing a two-byte vector by insert trips GCC 12's -O3 bounds warnings.
    std::vector<uint8_t> p(2 + data.size());
    p[0] = kUnitCommandTag;
    p[1] = code;
    std::copy(data.begin(), data.end(), p.begin() + 2);
    return p;
}

}  // namespace quorvex::sim

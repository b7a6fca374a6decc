#pragma once
// Test support: builds compressed fields (start-of-frame header, block headers, band data,
// delimiters) as the unit lays them out in a frame slot.
#include <array>
#include <functional>
#include <vector>

#include "control/decoder/band_geometry.h"
#include "tests/control/decoder/bit_writer.h"

namespace quorvex::decoder::testing {

struct SofSpec {
    uint8_t marker = 0x40;
    uint8_t reserved = 0;
    uint8_t camera = 0;
    uint16_t compressed_size = 0x1234;
    uint8_t frame_type = 0;
    uint8_t scale_level = 1;
    uint16_t memory_end = 0xBEEF;
    uint8_t file_number = 0x2A;
    std::array<uint8_t, 7> time_stamp = {0x59, 0x30, 0x12, 0x03, 0x24, 0x12, 0x99};
};

struct BandSpec {
    int entry;            // transmission entry 0..41
    uint8_t code = 0x83;  // block code
    uint16_t bin_width = 0x0100;
    std::function<void(BitWriter&)> data;  // coded coefficients (none for zero bands)
};

// The presence bytes for the listed entries (all others absent), with the camera nibble.
inline std::array<uint8_t, 6> PresenceFor(const std::vector<BandSpec>& bands, uint8_t camera) {
    std::array<uint8_t, 6> mask = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F};
    for (const BandSpec& b : bands) mask[b.entry / 8] &= static_cast<uint8_t>(~(1u << (b.entry % 8)));
    mask[5] = static_cast<uint8_t>((mask[5] & 0x0F) | (camera << 4));
    return mask;
}

inline void WriteSof(BitWriter& w, const SofSpec& sof, const std::array<uint8_t, 6>& presence) {
    w.Delimiter();
    w.Put(sof.marker, 8).Put(sof.reserved, 8).Put(0, 16);
    for (uint8_t b : presence) w.Put(b, 8);
    w.Put(sof.compressed_size, 16).Put(sof.frame_type, 8).Put(sof.scale_level, 8).Put(sof.memory_end, 16);
    const bool entry0 = (presence[0] & 1) == 0;
    if (entry0 && sof.frame_type <= 1) w.Word(0x11111111).Word(0x22222222).Word(0x33333333);
    if (sof.frame_type == 3 || (sof.frame_type == 2 && sof.marker == 0x40)) {
        w.Put(sof.file_number, 8);
        for (uint8_t b : sof.time_stamp) w.Put(b, 8);
    }
}

// Appends one field; bands must be listed in transmission order.
inline void WriteField(BitWriter& w, const SofSpec& sof, const std::vector<BandSpec>& bands,
                       const std::array<uint8_t, 6>* presence = nullptr) {
    WriteSof(w, sof, presence ? *presence : PresenceFor(bands, sof.camera));
    bool first = true;
    for (const BandSpec& b : bands) {
        if (!first) w.Delimiter();
        first = false;
        w.Align();
        w.Put(b.code, 8).Put(b.bin_width, 16);
        if (b.data) b.data(w);
        w.Align();
    }
}

// The entry at which a band is sent.
inline int EntryOf(int band) {
    for (int e = 0; e < kBandCount; ++e) {
        if (kTransmissionOrder[e] == band) return e;
    }
    return -1;
}

// Modeller 1 data that sets every coefficient of a band of count to value (-32..32, not 0).
inline std::function<void(BitWriter&)> Flat(const HuffmanTable& table, uint32_t count, int value) {
    return [&table, count, value](BitWriter& w) {
        for (uint32_t k = 0; k < count; ++k) w.Symbol(table, value + 32);
    };
}

}  // namespace quorvex::decoder::testing

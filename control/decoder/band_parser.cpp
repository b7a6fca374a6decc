#include "control/decoder/band_parser.h"

namespace quorvex::decoder {

BlockHeader ReadBlockHeader(BitReader& reader) {
    if (reader.position >= reader.size) throw DecodeError{kUnexpectedEof, reader.ByteOffset()};
    reader.block_count += 1;
    reader.bit_buffer = 0;  // headers start on a word boundary
    reader.bit_count = 0;
    if (reader.block_count >= 2 && !Resync(reader)) {
        throw DecodeError{kMissingDelimiter, reader.ByteOffset()};
    }
    BlockHeader header;
    const uint32_t code = ReadBits(reader, 8);
    switch (code) {
    case 0x81:
    case 0x82:
        header.modeller = 0;
        break;
    case 0x83:
    case 0x84:
        header.modeller = 1;
        break;
    case 0x8F:
        header.zero_band = true;
        break;
    default:
        throw DecodeError{kBadBlockHeader, reader.ByteOffset()};
    }
    header.bin_width = static_cast<float>(ReadBits(reader, 16)) / 256.0f;
    return header;
}

namespace {

[[noreturn]] void ModellerError(const BitReader& reader) {
    throw DecodeError{kModellerError, reader.ByteOffset()};
}

// Writes run zeros at i, refusing a run past count.
inline void ZeroRun(const BitReader& reader, int16_t* out, uint32_t& i, uint32_t count,
                    uint32_t run) {
    if (run > count - i) ModellerError(reader);
    for (uint32_t k = 0; k < run; ++k) out[i + k] = 0;
    i += run;
}

inline int16_t Wrap16(int32_t value) { return static_cast<int16_t>(static_cast<uint16_t>(value)); }

void Modeller0(BitReader& reader, const HuffmanTable& table, uint32_t count, int16_t* out) {
    uint32_t i = 0;
    while (i < count) {
        const int s = DecodeSymbol(reader, table);
        if ((s >= 5 && s <= 127) || (s >= 129 && s <= 251)) {
            out[i++] = static_cast<int16_t>(s - 128);
        } else if (s >= 252) {
            ZeroRun(reader, out, i, count, static_cast<uint32_t>(s - 251));
        } else if (s == 2) {
            ZeroRun(reader, out, i, count, 5 + ReadBits(reader, 4));
        } else if (s == 3) {
            ZeroRun(reader, out, i, count, 21 + ReadBits(reader, 8));
        } else if (s == 4) {
            ZeroRun(reader, out, i, count, 277 + ReadBits(reader, 12));
        } else if (s == 0) {
            const int32_t v = static_cast<int32_t>(ReadBits(reader, 8));
            out[i++] = Wrap16(v < 128 ? 124 + v : -251 + (v - 128));
        } else if (s == 1) {
            const int32_t v = static_cast<int32_t>(ReadBits(reader, 12));
            out[i++] = Wrap16(v < 2048 ? 252 + v : -2299 + (v - 2048));
        } else {  // 128
            const int32_t v = static_cast<int32_t>(ReadBits(reader, 16));
            out[i++] = Wrap16(v < 32768 ? 2300 + v : -35067 + (v - 32768));
        }
    }
}

// Modeller 1's long zero runs: symbol 250 down to 239, base and extra bits.
struct RunEscape {
    uint32_t base;
    int bits;
};
constexpr RunEscape kModeller1Runs[12] = {
    {60, 1},   {62, 2},   {66, 3},    {74, 4},    {90, 5},     {122, 6},
    {186, 7},  {314, 8},  {570, 9},   {1082, 10}, {2106, 14},  {18490, 16}};

void Modeller1(BitReader& reader, const HuffmanTable& table, uint32_t count, int16_t* out) {
    uint32_t i = 0;
    while (i < count) {
        const int s = DecodeSymbol(reader, table);
        if (s <= 64 && s != 32) {
            out[i++] = static_cast<int16_t>(s - 32);
        } else if (s >= 65 && s <= 123) {
            ZeroRun(reader, out, i, count, static_cast<uint32_t>(s - 64));
        } else if (s >= 239 && s <= 250) {
            const RunEscape& e = kModeller1Runs[250 - s];
            const uint32_t run = (e.base + ReadBits(reader, e.bits)) & 0xFFFFu;  // 16-bit runs
            ZeroRun(reader, out, i, count, run);
        } else if (s == 255) {
            const int32_t v = static_cast<int32_t>(ReadBits(reader, 10));
            out[i++] = static_cast<int16_t>((v & 0x200) ? v - 1056 : v + 33);
        } else if (s == 254) {
            const int32_t v = static_cast<int32_t>(ReadBits(reader, 14));
            out[i++] = static_cast<int16_t>((v & 0x2000) ? v - 16928 : v + 545);
        } else {  // 32, 124..238, 251..253
            ModellerError(reader);
        }
    }
}

}  // namespace

void DecodeBand(BitReader& reader, const HuffmanTables& tables, int modeller, int component,
                uint32_t count, int16_t* coefficients) {
    if (modeller == 0) {
        Modeller0(reader, tables.a, count, coefficients);
    } else {
        Modeller1(reader, component == kLuma ? tables.b : tables.c, count, coefficients);
    }
}

}  // namespace quorvex::decoder

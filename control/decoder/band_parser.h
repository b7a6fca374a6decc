#pragma once
// Block headers and the two coefficient modellers.
#include <cstdint>

#include "control/decoder/band_geometry.h"
#include "control/decoder/bit_reader.h"
#include "control/decoder/huffman.h"

namespace quorvex::decoder {

struct BlockHeader {
    int modeller = 0;       // 0 or 1
    float bin_width = 0.f;  // 8.8 fixed point on the line
    bool zero_band = false;
};

// Reads the block header at the next word boundary. From the second block on a delimiter must
// stand there. Throws DecodeError 6, 3, 8 (and 2 from the bit reader).
BlockHeader ReadBlockHeader(BitReader& reader);

// Huffman-decodes and run-length-expands count coefficients of one band into coefficients.
// Throws DecodeError 7 for a refused symbol or a run past count (and 2, 6 from the reader).
void DecodeBand(BitReader& reader, const HuffmanTables& tables, int modeller, int component,
                uint32_t count, int16_t* coefficients);

// The same, dequantised with a bin width other than 0 straight into the band's storage in the
// plane buffer: the floats DequantiseBand and PlaceBand would give, without the passes between.
void DecodeBandIntoPlane(BitReader& reader, const HuffmanTables& tables, int modeller, const BandDescriptor& band,
                         float bin_width, float* planes);

}  // namespace quorvex::decoder

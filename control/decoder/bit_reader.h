#pragma once
// Reads bits from a frame slot: 32-bit words whose first received byte is the most significant,
// consumed from bit 31 downwards. Every word access is bounded by the slot's word count.
#include <cstdint>

#include "control/decoder/decode_error.h"

namespace quorvex::decoder {

constexpr uint32_t kDelimiterWord = 0xFFFFFFFFu;

struct BitReader {
    uint32_t bit_buffer = 0;     // unconsumed bits, left-aligned; bits below bit_count are 0
    int32_t bit_count = 0;       // 0..31 between calls
    const uint32_t* words = nullptr;
    uint32_t position = 0;       // index of the next word to load
    uint32_t size = 0;           // words in the stream
    int32_t block_count = 0;     // block headers read since the start-of-frame header

    // Starts reading a slot from its first word.
    void Attach(const uint32_t* slot_words, uint32_t word_count);
    uint32_t ByteOffset() const { return position * 4u; }
};

// True when the word at the position is a delimiter: 0xFFFFFFFF followed, inside the stream,
// by a word that is not 0xFFFFFFFF.
bool IsDelimiter(const BitReader& reader);

// Next n bits (1..32), MSB first. Throws DecodeError 6 at the end of the stream and 2 when the
// word to load is a delimiter.
uint32_t ReadBits(BitReader& reader, int n);
void SkipBits(BitReader& reader, int n);

// The next 16 bits without consuming them; words past the end count as 0.
uint32_t PeekBits16(const BitReader& reader);

// Drops the bit buffer; steps over a delimiter at the position and returns true, else false.
bool Resync(BitReader& reader);

// Drops the bit buffer and advances word by word to the next delimiter or the end.
void SkipToDelimiter(BitReader& reader);

}  // namespace quorvex::decoder

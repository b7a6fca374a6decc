/*
 * Reads bits MSB first from a slot of words, keeping up to 31 left-aligned bits buffered. ReadBits
 * and SkipBits serve from the buffer and load at most one word per call, refusing the stream's end
 * and a delimiter. Resync and SkipToDelimiter drop the buffer and move word by word.
 */
#include "control/decoder/bit_reader.h"

namespace quorvex::decoder {

void BitReader::Attach(const uint32_t* slot_words, uint32_t word_count) {
    bit_buffer = 0;
    bit_count = 0;
    words = slot_words;
    position = 0;
    // A null slot gets size 0, so the first load throws end of stream.
    size = slot_words ? word_count : 0;
    block_count = 0;
}

bool IsDelimiter(const BitReader& reader) {
    const uint32_t i = reader.position;
    // The last word is never a delimiter, and of two all-ones words in a row the first is not one.
    return i < reader.size && i + 1 < reader.size && reader.words[i] == kDelimiterWord &&
           reader.words[i + 1] != kDelimiterWord;
}

namespace {

// The word at the position, checked for the end and for a delimiter; the position stays.
uint32_t WordToLoad(const BitReader& reader) {
    if (reader.position >= reader.size) throw DecodeError{kUnexpectedEof, reader.ByteOffset()};
    if (IsDelimiter(reader)) throw DecodeError{kUnexpectedDelimiter, reader.ByteOffset()};
    return reader.words[reader.position];
}

}  // namespace

uint32_t ReadBits(BitReader& reader, int n) {
    if (n <= reader.bit_count) {  // n <= 31 here
        const uint32_t result = reader.bit_buffer >> (32 - n);
        reader.bit_buffer <<= n;
        reader.bit_count -= n;
        return result;
    }
    // Example: with 5 bits buffered and n = 12, need is 7; the result joins the 5 buffered bits to
    // the word's top 7, and 25 bits stay.
    const uint32_t word = WordToLoad(reader);
    const int need = n - reader.bit_count;
    const uint32_t result = (reader.bit_buffer | (word >> reader.bit_count)) >> (32 - n);
    // need reaches 32 only when the buffer is empty and n is 32; shifting by 32 would be
    // undefined.
    reader.bit_buffer = need == 32 ? 0u : word << need;
    reader.position += 1;
    reader.bit_count = 32 - need;
    return result;
}

void SkipBits(BitReader& reader, int n) {
    if (n <= reader.bit_count) {
        reader.bit_buffer <<= n;
        reader.bit_count -= n;
        return;
    }
    const uint32_t word = WordToLoad(reader);
    const int need = n - reader.bit_count;
    reader.bit_buffer = need == 32 ? 0u : word << need;
    reader.position += 1;
    reader.bit_count = 32 - need;
}

uint32_t PeekBits16(const BitReader& reader) {
    const uint32_t next = reader.position < reader.size ? reader.words[reader.position] : 0u;
    return (reader.bit_buffer >> 16) | ((next >> reader.bit_count) >> 16);
}

bool Resync(BitReader& reader) {
    reader.bit_buffer = 0;
    reader.bit_count = 0;
    if (!IsDelimiter(reader)) return false;
    reader.position += 1;
    return true;
}

// The loop stops on the delimiter without stepping over it, so a following Resync can consume it.
void SkipToDelimiter(BitReader& reader) {
    reader.bit_buffer = 0;
    reader.bit_count = 0;
    while (reader.position < reader.size && !IsDelimiter(reader)) reader.position += 1;
}

}  // namespace quorvex::decoder

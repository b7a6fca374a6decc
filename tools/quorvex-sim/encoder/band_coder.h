#pragma once
// Entropy coding of one band's quantised coefficients: the two modellers of the codec turn
// values and zero runs into symbols (with escape extra bits), which the fixed Huffman tables
// then code.
#include <cstdint>
#include <vector>

#include "tools/quorvex-sim/encoder/bit_writer.h"
#include "tools/quorvex-sim/encoder/huffman_tables.h"

namespace quorvex::encoder {

struct Token {
    uint8_t symbol = 0;
    uint8_t extra_bits = 0;
    uint16_t extra = 0;
};

// Limits of what each modeller can code (coefficients are 16-bit on the decoding side).
constexpr int kModeller0Max = 32767;
constexpr int kModeller1Max = 8736;

// Both return false (and leave tokens incomplete) when a coefficient is out of their range.
bool ModelZeroTokens(const int32_t* coefficients, int count, std::vector<Token>& tokens);
bool ModelOneTokens(const int32_t* coefficients, int count, std::vector<Token>& tokens);

// Table used by a modeller for a component (0 Y, 1 Cb, 2 Cr).
TableId TableFor(int modeller, int component);

// Bits the tokens take with a table; -1 when a symbol has no code in it.
long CodedBits(const std::vector<Token>& tokens, const HuffmanTable& table);
void WriteTokens(const std::vector<Token>& tokens, const HuffmanTable& table, BitWriter& writer);

}  // namespace quorvex::encoder

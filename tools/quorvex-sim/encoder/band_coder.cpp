/*
 * Turns one band's quantised coefficients into tokens with one of two modellers. Each token is a
 * symbol plus up to 16 extra bits, and zero runs and nonzero values use separate symbol ranges. A
 * value too large for the modeller stops the pass with false. TableFor picks the Huffman table for
 * a modeller and component, and CodedBits prices the tokens with it, giving -1 when a symbol has
 * no code. WriteTokens does not make that check, so CodedBits must accept the table first.
 */
#include "tools/quorvex-sim/encoder/band_coder.h"

#include <cstdlib>

namespace quorvex::encoder {
namespace {

void Emit(std::vector<Token>& tokens, int symbol, int extra_bits = 0, int extra = 0) {
    tokens.push_back({static_cast<uint8_t>(symbol), static_cast<uint8_t>(extra_bits), static_cast<uint16_t>(extra)});
}

// Counts the zeros starting at i.
int ZeroRun(const int32_t* c, int count, int i) {
    int j = i;
    while (j < count && c[j] == 0) ++j;
    return j - i;
}

// Modeller 0: 252..255 code one to four zeros; 2, 3, 4 longer runs with 4, 8, 12 extra bits.
void ZeroRunModelZero(std::vector<Token>& tokens, int run) {
    // 4372 is the longest run symbol 4 reaches with 12 extra bits. Longer runs are split, so a run
    // of 5000 is coded as 4372 and then 628.
    constexpr int kLongest = 277 + 4095;
    while (run > 0) {
        const int n = run > kLongest ? kLongest : run;
        // Worked runs: 3 is symbol 254, 10 is symbol 2 with extra 5, and 300 is symbol 4 with
        // extra 23.
        if (n <= 4) Emit(tokens, 251 + n);
        else if (n <= 20) Emit(tokens, 2, 4, n - 5);
        else if (n <= 276) Emit(tokens, 3, 8, n - 21);
        else Emit(tokens, 4, 12, n - 277);
        run -= n;
    }
}

// Modeller 0 values: 5..251 code -123..123 directly; 0, 1 and 128 escape with 8, 12 and 16
// extra bits whose upper half codes the negative side.
void ValueModelZero(std::vector<Token>& tokens, int v) {
    // Negatives fill each escape's upper half. In the 8-bit escape, +124 codes as 0 and -124 as
    // 255. In the 16-bit escape the positive side tops out at 30467, and -32767 codes as 35068.
    const int a = std::abs(v);
    if (a <= 123) Emit(tokens, v + 128);
    else if (a <= 251) Emit(tokens, 0, 8, v > 0 ? v - 124 : v + 379);
    else if (a <= 2299) Emit(tokens, 1, 12, v > 0 ? v - 252 : v + 4347);
    else Emit(tokens, 128, 16, v > 0 ? v - 2300 : v + 67835);
}

// Modeller 1 run escapes: symbol, extra bits, first run length of its range.
struct RunEscape {
    int symbol;
    int bits;
    int first;
};
// Each range starts where the previous one ends, at its first plus 2 to the power of its bits: 60
// + 2 = 62, and 2106 + 16384 = 18490.
constexpr RunEscape kRunEscapes[] = {
    {250, 1, 60},    {249, 2, 62},    {248, 3, 66},    {247, 4, 74},
    {246, 5, 90},    {245, 6, 122},   {244, 7, 186},   {243, 8, 314},
    {242, 9, 570},   {241, 10, 1082}, {240, 14, 2106}, {239, 16, 18490},
};
constexpr int kLongestRunModelOne = 65535;  // run lengths are 16-bit on the decoding side

void ZeroRunModelOne(std::vector<Token>& tokens, int run) {
    while (run > 0) {
        const int n = run > kLongestRunModelOne ? kLongestRunModelOne : run;
        if (n <= 59) {
            Emit(tokens, 64 + n);
        } else {
            // The table ascends, so the last entry whose first is at most n wins. A run of 100
            // picks {247, 4, 74} with extra 26.
            const RunEscape* e = &kRunEscapes[0];
            for (const RunEscape& r : kRunEscapes)
                if (n >= r.first) e = &r;
            Emit(tokens, e->symbol, e->bits, n - e->first);
        }
        run -= n;
    }
}

// kModeller1Max is 545 + 8191, the top of the 14-bit escape's positive half. In that escape -545
// codes as 16383 and -8736 as 8192.
void ValueModelOne(std::vector<Token>& tokens, int v) {
    const int a = std::abs(v);
    if (a <= 32) Emit(tokens, v + 32);
    else if (a <= 544) Emit(tokens, 255, 10, v > 0 ? v - 33 : v + 1056);
    else Emit(tokens, 254, 14, v > 0 ? v - 545 : v + 16928);
}

}  // namespace

bool ModelZeroTokens(const int32_t* c, int count, std::vector<Token>& tokens) {
    tokens.clear();
    for (int i = 0; i < count;) {
        if (c[i] == 0) {
            const int run = ZeroRun(c, count, i);
            ZeroRunModelZero(tokens, run);
            i += run;
        } else {
            if (std::abs(c[i]) > kModeller0Max) return false;
            ValueModelZero(tokens, c[i]);
            ++i;
        }
    }
    return true;
}

bool ModelOneTokens(const int32_t* c, int count, std::vector<Token>& tokens) {
    tokens.clear();
    for (int i = 0; i < count;) {
        if (c[i] == 0) {
            const int run = ZeroRun(c, count, i);
            ZeroRunModelOne(tokens, run);
            i += run;
        } else {
            if (std::abs(c[i]) > kModeller1Max) return false;
            ValueModelOne(tokens, c[i]);
            ++i;
        }
    }
    return true;
}

TableId TableFor(int modeller, int component) {
    if (modeller == 0) return TableId::kA;
    return component == 0 ? TableId::kB : TableId::kC;
}

long CodedBits(const std::vector<Token>& tokens, const HuffmanTable& table) {
    long bits = 0;
    for (const Token& t : tokens) {
        if (!table.Has(t.symbol)) return -1;
        bits += table.Code(t.symbol).length + t.extra_bits;
    }
    return bits;
}

void WriteTokens(const std::vector<Token>& tokens, const HuffmanTable& table, BitWriter& writer) {
    for (const Token& t : tokens) {
        const HuffmanCode& code = table.Code(t.symbol);
        writer.Put(code.bits, code.length);
        writer.Put(t.extra, t.extra_bits);
    }
}

}  // namespace quorvex::encoder

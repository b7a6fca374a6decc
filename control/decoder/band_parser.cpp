#include "control/decoder/band_parser.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>

#include "control/decoder/reconstruction.h"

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

// The reader's state in locals for the length of one band, with up to 63 bits buffered so that
// a whole symbol and its extra bits come from one refill. Words are loaded ahead only when the
// reader itself could load them (inside the stream, not a delimiter); a read that needs bits
// beyond them fails with the error, and at the offset, the reader gives when it meets that
// word. The state goes back to the reader at the end and before every error, in the reader's
// own form (whole words not yet taken stay in the slot).
class BitCursor {
public:
    explicit BitCursor(BitReader& reader)
        : reader_(reader),
          words_(reader.words),
          size_(reader.size),
          position_(reader.position),
          buffer_(static_cast<uint64_t>(reader.bit_buffer) << 32),
          count_(reader.bit_count) {}

    // Leaves at least 32 bits buffered unless the next word cannot be loaded.
    void Refill() {
        if (count_ >= 32 || position_ >= size_) return;
        const uint32_t word = words_[position_];
        if (word == kDelimiterWord && position_ + 1 < size_ && words_[position_ + 1] != kDelimiterWord) return;
        buffer_ |= static_cast<uint64_t>(word) << (32 - count_);
        count_ += 32;
        position_ += 1;
    }

    // The next 16 bits; past the buffered bits the next word counts as it stands in the slot
    // (0 past its end), as the reader's look-ahead does.
    uint32_t Peek16() const {
        if (count_ >= 16) return static_cast<uint32_t>(buffer_ >> 48);
        const uint32_t next = position_ < size_ ? words_[position_] : 0u;
        return (static_cast<uint32_t>(buffer_ >> 32) | (next >> count_)) >> 16;
    }

    // The next n buffered bits, zeros past the buffered ones (n = 1..32).
    uint32_t Top(int n) const { return static_cast<uint32_t>(buffer_ >> (64 - n)); }
    int count() const { return count_; }

    void Skip(int n) {
        if (n > count_) FailToLoad();
        buffer_ <<= n;
        count_ -= n;
    }

    // n = 1..16 bits, MSB first.
    uint32_t Read(int n) {
        if (n > count_) FailToLoad();
        const uint32_t value = static_cast<uint32_t>(buffer_ >> (64 - n));
        buffer_ <<= n;
        count_ -= n;
        return value;
    }

    void Store() const {
        const int whole = count_ >= 32 ? 1 : 0;  // a loaded word not yet touched
        const int bits = count_ - 32 * whole;
        reader_.position = position_ - static_cast<uint32_t>(whole);
        reader_.bit_count = bits;
        reader_.bit_buffer = bits == 0 ? 0u : static_cast<uint32_t>(buffer_ >> 32) & (0xFFFFFFFFu << (32 - bits));
    }

    [[noreturn]] void ModellerError() const {
        Store();
        throw DecodeError{kModellerError, reader_.ByteOffset()};
    }

private:
    // Only reached when Refill could not load the word at the position.
    [[noreturn]] void FailToLoad() const {
        Store();
        throw DecodeError{position_ >= size_ ? kUnexpectedEof : kUnexpectedDelimiter, position_ * 4u};
    }

    BitReader& reader_;
    const uint32_t* words_;
    uint32_t size_;
    uint32_t position_;
    uint64_t buffer_;  // left-aligned; bits below count_ are 0
    int count_;        // 0..63
};

// DecodeSymbol over the cursor.
inline int NextSymbol(BitCursor& bits, const HuffmanTable& table) {
    int length = 0;
    const uint8_t symbol = MatchSymbol(table, bits.Peek16(), &length);
    bits.Skip(length);
    return symbol;
}

// What a symbol means to a modeller when it needs no extra bits: a coefficient (advance 1) or
// a short zero run (value 0, advance the run); advance 0 for the other symbols. One load
// instead of a ladder of range tests on the symbol.
struct SymbolAction {
    int16_t value = 0;
    uint16_t advance = 0;
    float real = 0.0f;  // value as a float: no conversion, whose partial register write would
                        // chain one coefficient's store to the next
};

// Where the modellers put coefficients, in row order: a plain array of 16-bit coefficients.
class CoefficientArray {
public:
    explicit CoefficientArray(int16_t* out) : out_(out) {}
    void Value(uint32_t i, int16_t v) { out_[i] = v; }
    void Zeros(uint32_t i, uint32_t run) { std::fill_n(out_ + i, run, int16_t{0}); }
    // A coefficient (advance 1) or a run of advance zeros (value 0).
    void Step(uint32_t i, const SymbolAction& a) {
        if (a.advance == 1) {
            Value(i, a.value);
        } else {
            Zeros(i, a.advance);
        }
    }

private:
    int16_t* out_;
};

// Or dequantised straight into the band's storage: the same floats as dequantising the array
// and placing it. The storage is zeroed first in one pass, so that a zero run is only a step
// over it, and a coefficient or a short run is stored without a branch on which it is: its
// value (0 for a run) at its place.
class BandStorage {
public:
    BandStorage(const BandDescriptor& band, float bin_width, float* planes)
        : out_(planes + band.storage_offset), bin_width_(bin_width) {
        std::memset(out_, 0, static_cast<size_t>(band.width) * band.height * sizeof(float));
    }
    void Value(uint32_t i, int16_t v) { out_[i] = static_cast<float>(v) * bin_width_; }
    void Zeros(uint32_t, uint32_t) {}
    void Step(uint32_t i, const SymbolAction& a) { out_[i] = a.real * bin_width_; }

private:
    float* out_;
    float bin_width_;
};

// Puts run zeros at i, refusing a run past count.
template <class Out>
inline void ZeroRun(const BitCursor& bits, Out& out, uint32_t& i, uint32_t count, uint32_t run) {
    if (run > count - i) bits.ModellerError();
    out.Zeros(i, run);
    i += run;
}

inline int16_t Wrap16(int32_t value) { return static_cast<int16_t>(static_cast<uint16_t>(value)); }

using SymbolActions = std::array<SymbolAction, 256>;

constexpr SymbolActions Modeller0Actions() {
    SymbolActions a{};
    for (int s = 0; s < 256; ++s) {
        if ((s >= 5 && s <= 127) || (s >= 129 && s <= 251)) a[s] = {static_cast<int16_t>(s - 128), 1, s - 128.0f};
        if (s >= 252) a[s] = {0, static_cast<uint16_t>(s - 251), 0.0f};
    }
    return a;
}
constexpr SymbolActions Modeller1Actions() {
    SymbolActions a{};
    for (int s = 0; s < 256; ++s) {
        if (s <= 64 && s != 32) a[s] = {static_cast<int16_t>(s - 32), 1, s - 32.0f};
        if (s >= 65 && s <= 123) a[s] = {0, static_cast<uint16_t>(s - 64), 0.0f};
    }
    return a;
}
constexpr SymbolActions kModeller0Actions = Modeller0Actions();
constexpr SymbolActions kModeller1Actions = Modeller1Actions();

// The common symbols; false for the others, which the modeller reads on its own.
template <class Out>
inline bool TakeAction(const BitCursor& bits, const SymbolActions& actions, int s, Out& out, uint32_t& i,
                       uint32_t count) {
    const SymbolAction a = actions[s];
    if (a.advance == 0) return false;
    if (a.advance > count - i) bits.ModellerError();
    out.Step(i, a);
    i += a.advance;
    return true;
}

// Two common symbols from one look-up, when the buffered bits start with two short codes whose
// actions both need no extra bits and stay inside the band: the same as taking them one by one.
template <class Out>
inline bool TakePair(BitCursor& bits, const HuffmanTable& table, const SymbolActions& actions, Out& out,
                     uint32_t& i, uint32_t count) {
    const uint32_t pair = table.pairs[bits.Top(HuffmanTable::kPairBits)];
    if (pair == HuffmanTable::kNoPair || PairLength(pair) > bits.count()) return false;
    const SymbolAction& first = actions[PairFirst(pair)];
    const SymbolAction& second = actions[PairSecond(pair)];
    if (first.advance == 0 || second.advance == 0 || uint32_t{first.advance} + second.advance > count - i) return false;
    bits.Skip(PairLength(pair));
    out.Step(i, first);
    i += first.advance;
    out.Step(i, second);
    i += second.advance;
    return true;
}

template <class Out>
void Modeller0(BitCursor& bits, const HuffmanTable& table, uint32_t count, Out& out) {
    uint32_t i = 0;
    while (i < count) {
        bits.Refill();
        if (TakePair(bits, table, kModeller0Actions, out, i, count)) continue;
        const int s = NextSymbol(bits, table);
        if (TakeAction(bits, kModeller0Actions, s, out, i, count)) continue;
        if (s == 2) {
            ZeroRun(bits, out, i, count, 5 + bits.Read(4));
        } else if (s == 3) {
            ZeroRun(bits, out, i, count, 21 + bits.Read(8));
        } else if (s == 4) {
            ZeroRun(bits, out, i, count, 277 + bits.Read(12));
        } else if (s == 0) {
            const int32_t v = static_cast<int32_t>(bits.Read(8));
            out.Value(i++, Wrap16(v < 128 ? 124 + v : -251 + (v - 128)));
        } else if (s == 1) {
            const int32_t v = static_cast<int32_t>(bits.Read(12));
            out.Value(i++, Wrap16(v < 2048 ? 252 + v : -2299 + (v - 2048)));
        } else {  // 128
            const int32_t v = static_cast<int32_t>(bits.Read(16));
            out.Value(i++, Wrap16(v < 32768 ? 2300 + v : -35067 + (v - 32768)));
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

template <class Out>
void Modeller1(BitCursor& bits, const HuffmanTable& table, uint32_t count, Out& out) {
    uint32_t i = 0;
    while (i < count) {
        bits.Refill();
        if (TakePair(bits, table, kModeller1Actions, out, i, count)) continue;
        const int s = NextSymbol(bits, table);
        if (TakeAction(bits, kModeller1Actions, s, out, i, count)) continue;
        if (s >= 239 && s <= 250) {
            const RunEscape& e = kModeller1Runs[250 - s];
            const uint32_t run = (e.base + bits.Read(e.bits)) & 0xFFFFu;  // 16-bit runs
            ZeroRun(bits, out, i, count, run);
        } else if (s == 255) {
            const int32_t v = static_cast<int32_t>(bits.Read(10));
            out.Value(i++, static_cast<int16_t>((v & 0x200) ? v - 1056 : v + 33));
        } else if (s == 254) {
            const int32_t v = static_cast<int32_t>(bits.Read(14));
            out.Value(i++, static_cast<int16_t>((v & 0x2000) ? v - 16928 : v + 545));
        } else {  // 32, 124..238, 251..253
            bits.ModellerError();
        }
    }
}

template <class Out>
void RunModeller(BitReader& reader, const HuffmanTables& tables, int modeller, int component, uint32_t count,
                 Out& out) {
    BitCursor bits(reader);
    if (modeller == 0) {
        Modeller0(bits, tables.a, count, out);
    } else {
        Modeller1(bits, component == kLuma ? tables.b : tables.c, count, out);
    }
    bits.Store();
}

}  // namespace

void DecodeBand(BitReader& reader, const HuffmanTables& tables, int modeller, int component, uint32_t count,
                int16_t* coefficients) {
    CoefficientArray out(coefficients);
    RunModeller(reader, tables, modeller, component, count, out);
}

void DecodeBandIntoPlane(BitReader& reader, const HuffmanTables& tables, int modeller, const BandDescriptor& band,
                         float bin_width, float* planes) {
    BandStorage out(band, bin_width, planes);
    RunModeller(reader, tables, modeller, band.component, static_cast<uint32_t>(band.width) * band.height, out);
}

}  // namespace quorvex::decoder

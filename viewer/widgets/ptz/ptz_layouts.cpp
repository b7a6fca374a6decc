/*
 * Describes every protocol command as a row: template bytes, up to three codec fields written at
 * fixed offsets, and an optional trailing checksum. BuildPacket finds the row by protocol, op and
 * argument, copies its template, fills the fields and appends the checksum. ParsePacket and
 * FindPacket go the other way through Match. Match checks the length, the bytes no field covers
 * and the checksum, then decodes each field. VISCA position scaling and the name parsers for
 * models and KALATEL identifiers sit alongside.
 */
#include "viewer/widgets/ptz/ptz_layouts.h"

#include <algorithm>
#include <cctype>

namespace quorvex::viewer::ptz {

namespace {

// Width, Decode and BuildPacket each switch on these codecs, so adding one means changing all
// three.
enum class Codec : uint8_t {
    kNone,
    kViscaAddress,  // 0x80 + address
    kTc700Address,  // address - 1
    kKalatelId,     // three characters: hundreds, tens, units
    kNibbles,       // value (16-bit) as four low nibbles, most significant first
    kDigit,         // value as one character "0".."9"
    kByte,          // value as is
};

// The default codec kNone covers no bytes, so unused entries of a row's fields array are skipped
// by Covered and Decode.
struct Field {
    uint8_t offset = 0;
    Codec codec = Codec::kNone;
    uint8_t value = 0;  // index into the packet's values
};

// size excludes the checksum byte. argument tells apart rows sharing an op (a direction, or 0 plus
// / 1 minus), and the first row matching protocol, op and argument is the one used.
struct Row {
    Protocol protocol;
    Op op;
    int8_t argument;
    std::array<uint8_t, 15> bytes;
    uint8_t size;
    std::array<Field, 3> fields;
    bool checksum = false;  // a last byte: (sum of the bytes before it) modulo 128
};

// Where each protocol keeps its addressee: VISCA at byte 0, PHILIPS at byte 2, and the KALATEL
// identifier at bytes 3 to 5.
constexpr Field kVisca{0, Codec::kViscaAddress};
constexpr Field kTc700{2, Codec::kTc700Address};
constexpr Field kKalatel{3, Codec::kKalatelId};

// KALATEL: c0 c1 c2, the identifier, "~". A preset row carries its number as c1.
constexpr Row Kalatel(Op op, int argument, const char (&code)[4], bool preset = false) {
    // Template bytes 3..5 stay zero until the identifier fills them. For a preset row the middle
    // code character is overwritten by the preset digit, so it never goes out as written.
    Row r{Protocol::kKalatel, op, int8_t(argument), {uint8_t(code[0]), uint8_t(code[1]), uint8_t(code[2]), 0, 0, 0, '~'}, 7,
          {kKalatel}};
    if (preset) r.fields[1] = {1, Codec::kDigit, 0};
    return r;
}

// PHILIPS: 87 00 a 05 37 b5 b6, checksum.
constexpr Row Tc700(Op op, int argument, uint8_t b5, uint8_t b6) {
    // Seven template bytes plus the appended checksum make an eight-byte packet. Byte 2 is filled
    // with the address.
    return {Protocol::kTc700, op, int8_t(argument), {0x87, 0x00, 0, 0x05, 0x37, b5, b6}, 7, {kTc700}, true};
}
// PHILIPS presets: 86 00 a 07 op n, checksum.
constexpr Row Tc700Preset(Op op, uint8_t code) {
    // The preset number is written as a raw byte at offset 5, giving six bytes plus the checksum.
    return {Protocol::kTc700, op, 0, {0x86, 0x00, 0, 0x07, code, 0}, 6, {kTc700, Field{5, Codec::kByte, 0}}, true};
}

constexpr int kL = int(Direction::kLeft), kR = int(Direction::kRight), kU = int(Direction::kUp),
              kD = int(Direction::kDown);

// Lookups scan this table in order, so for parsing, an earlier row wins over a later one that also
// matches. kAddressSet has no fields, so all four of its bytes must match exactly.
constexpr Row kRows[] = {
    // VISCA: byte 0 is 0x80 + address; speeds 0x64.
    {Protocol::kVisca, Op::kPanTilt, 0, {0x80, 0x01, 0x06, 0x02, 0x64, 0x64, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF}, 15,
     {kVisca, Field{6, Codec::kNibbles, 0}, Field{10, Codec::kNibbles, 1}}},
    {Protocol::kVisca, Op::kZoomDirect, 0, {0x80, 0x01, 0x04, 0x47, 0, 0, 0, 0, 0xFF}, 9, {kVisca, Field{4, Codec::kNibbles, 0}}},
    {Protocol::kVisca, Op::kFocusDirect, 0, {0x80, 0x01, 0x04, 0x48, 0, 0, 0, 0, 0xFF}, 9, {kVisca, Field{4, Codec::kNibbles, 0}}},
    {Protocol::kVisca, Op::kFocusAuto, 0, {0x80, 0x01, 0x04, 0x38, 0x02, 0xFF}, 6, {kVisca}},
    {Protocol::kVisca, Op::kFocusManual, 0, {0x80, 0x01, 0x04, 0x38, 0x03, 0xFF}, 6, {kVisca}},
    {Protocol::kVisca, Op::kAddressSet, 0, {0x88, 0x30, 0x01, 0xFF}, 4, {}},

    Kalatel(Op::kMoveStart, kL, "25L"), Kalatel(Op::kMoveStart, kR, "25R"),
    Kalatel(Op::kMoveStart, kU, "25U"), Kalatel(Op::kMoveStart, kD, "25D"),
    Kalatel(Op::kMoveStop, kL, "25l"),  Kalatel(Op::kMoveStop, kR, "25r"),
    Kalatel(Op::kMoveStop, kU, "25u"),  Kalatel(Op::kMoveStop, kD, "25d"),
    Kalatel(Op::kZoomStart, 0, "00I"),  Kalatel(Op::kZoomStart, 1, "00O"),
    Kalatel(Op::kZoomStop, 0, "00i"),   Kalatel(Op::kZoomStop, 1, "00o"),
    Kalatel(Op::kFocusStart, 0, "00N"), Kalatel(Op::kFocusStart, 1, "00F"),
    Kalatel(Op::kFocusStop, 0, "00n"),  Kalatel(Op::kFocusStop, 1, "00f"),
    Kalatel(Op::kAutoFocus, 0, "00*"),
    Kalatel(Op::kPresetGo, 0, "0?E", true), Kalatel(Op::kPresetSave, 0, "0?Q", true),

    Tc700(Op::kMoveStart, int(Direction::kLeft), 0x70, 0x02),
    Tc700(Op::kMoveStart, int(Direction::kRight), 0x70, 0x01),
    Tc700(Op::kMoveStart, int(Direction::kUp), 0x70, 0x08),
    Tc700(Op::kMoveStart, int(Direction::kDown), 0x70, 0x04),
    Tc700(Op::kMoveStart, int(Direction::kLeftUp), 0x70, 0x0A),
    Tc700(Op::kMoveStart, int(Direction::kRightUp), 0x70, 0x09),
    Tc700(Op::kMoveStart, int(Direction::kLeftDown), 0x70, 0x06),
    Tc700(Op::kMoveStart, int(Direction::kRightDown), 0x70, 0x05),
    Tc700(Op::kZoomStart, 0, 0x70, 0x20), Tc700(Op::kZoomStart, 1, 0x70, 0x10),
    Tc700(Op::kFocusStart, 0, 0x70, 0x40), Tc700(Op::kFocusStart, 1, 0x71, 0x00),
    // A start with the low three bits of b5 cleared and b6 zero: the same for every start.
    Tc700(Op::kStop, 0, 0x70, 0x00),
    Tc700Preset(Op::kPresetGo, 0x05), Tc700Preset(Op::kPresetSave, 0x04),
};

// Bytes a codec writes at a field's offset.
int Width(Codec codec) {
    // The default case covers the one-byte codecs: both address codecs, kDigit and kByte.
    switch (codec) {
        case Codec::kNone: return 0;
        case Codec::kKalatelId: return 3;
        case Codec::kNibbles: return 4;
        default: return 1;
    }
}

// The sum is accumulated in an unsigned int so it does not wrap at 256 before the modulo. For
// example, bytes summing to 300 give 300 % 128 = 44.
uint8_t Sum(std::span<const uint8_t> bytes) {
    unsigned sum = 0;
    for (uint8_t b : bytes) sum += b;
    return uint8_t(sum % 128);
}

bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// Reads one field back; false when its bytes cannot have come from the codec.
bool Decode(const Field& f, const uint8_t* at, ParsedPacket& out) {
    // Fields are written into out before being validated. When this returns false, Match discards
    // out, so the partial writes do not matter.
    switch (f.codec) {
        case Codec::kNone: return true;
        case Codec::kViscaAddress:
            out.to.address = uint8_t(at[0] - 0x80);
            // Only a first byte strictly between 0x80 and 0x88 is accepted as a VISCA address.
            return at[0] > 0x80 && at[0] < 0x88;
        case Codec::kTc700Address: out.to.address = uint8_t(at[0] + 1); return at[0] < 0x7F;
        case Codec::kKalatelId:
            if (!IsDigit(at[0]) || !IsDigit(at[1]) || !IsDigit(at[2])) return false;
            out.to.hundreds = uint8_t(at[0] - '0');
            out.to.tens = uint8_t(at[1] - '0');
            out.to.units = uint8_t(at[2] - '0');
            return true;
        // Each byte must be a single nibble. Bytes 01 02 03 04 read back as 0x1234 = 4660, and 0F
        // 0F 0F 0F as 65535, which is how a negative value sent as -1 comes back.
        case Codec::kNibbles: {
            int v = 0;
            for (int i = 0; i < 4; ++i) {
                if (at[i] > 0x0F) return false;
                v = v << 4 | at[i];
            }
            out.values[f.value] = v;
            return true;
        }
        case Codec::kDigit: out.values[f.value] = at[0] - '0'; return IsDigit(at[0]);
        case Codec::kByte: out.values[f.value] = at[0]; return true;
    }
    // Only reached for a codec value outside the enumerators.
    return false;
}

// kNone has width 0, so an unused field never covers an offset, even at its default offset 0.
bool Covered(const Row& row, size_t offset) {
    for (const Field& f : row.fields)
        if (offset >= f.offset && offset < size_t(f.offset + Width(f.codec))) return true;
    return false;
}

std::optional<ParsedPacket> Match(const Row& row, std::span<const uint8_t> bytes) {
    // The input must be exactly the row size, plus one byte when the row has a checksum.
    if (bytes.size() != size_t(row.size + (row.checksum ? 1 : 0))) return std::nullopt;
    for (size_t i = 0; i < row.size; ++i)
        if (!Covered(row, i) && bytes[i] != row.bytes[i]) return std::nullopt;
    // The checksum is computed over the first size bytes as received, field bytes included.
    if (row.checksum && bytes[row.size] != Sum(bytes.first(row.size))) return std::nullopt;
    ParsedPacket out;
    out.op = row.op;
    out.argument = row.argument;
    for (const Field& f : row.fields)
        if (!Decode(f, bytes.data() + f.offset, out)) return std::nullopt;
    return out;
}

// Each axis is {scale, offset}, in the order pan, tilt, zoom, focus.
constexpr ViscaScaling kG20{{122, -15576}, {61, -7789}, {163, 0}, {6, 0}};
constexpr ViscaScaling kD30{{6, -880}, {2, -300}, {4, 0}, {144, 4096}};

}  // namespace

std::optional<Protocol> ProtocolOf(Model model) {
    switch (model) {
        case Model::kEviG20:
        case Model::kEviD30: return Protocol::kVisca;
        case Model::kKalatel: return Protocol::kKalatel;
        case Model::kTc700: return Protocol::kTc700;
        default: return std::nullopt;
    }
}

Packet BuildPacket(Protocol protocol, Op op, int argument, const CameraAddress& to, std::span<const int> values) {
    const auto row = std::ranges::find_if(kRows, [&](const Row& r) {
        return r.protocol == protocol && r.op == op && r.argument == argument;
    });
    // Protocols without such a row, for example KALATEL with a diagonal kMoveStart, get an empty
    // packet.
    if (row == std::end(kRows)) return {};
    // Only the row's size bytes are copied from the template. The checksum is added at the end.
    Packet p(row->bytes.begin(), row->bytes.begin() + row->size);
    for (const Field& f : row->fields) {
        // A missing value counts as 0, so calling with an empty span still fills nibble and byte
        // fields.
        const int v = f.value < values.size() ? values[f.value] : 0;
        uint8_t* at = p.data() + f.offset;
        switch (f.codec) {
            case Codec::kNone: break;
            case Codec::kViscaAddress: at[0] = uint8_t(0x80 + to.address); break;
            case Codec::kTc700Address: at[0] = uint8_t(to.address - 1); break;
            case Codec::kKalatelId:
                at[0] = uint8_t('0' + to.hundreds);
                at[1] = uint8_t('0' + to.tens);
                at[2] = uint8_t('0' + to.units);
                break;
            case Codec::kNibbles: {
                const auto u = uint16_t(v);  // negative positions wrap modulo 65536
                // 0x1234 is written as 01 02 03 04. A value of -1 becomes 0xFFFF and is written as
                // 0F 0F 0F 0F.
                for (int i = 0; i < 4; ++i) at[i] = uint8_t((u >> (12 - 4 * i)) & 0x0F);
                break;
            }
            case Codec::kDigit:
                // A number a digit cannot carry (a damaged stored preset) must not go out as
                // some other character.
                if (v < 0 || v > 9) return {};
                at[0] = uint8_t('0' + v);
                break;
            case Codec::kByte: at[0] = uint8_t(v); break;
        }
    }
    // The checksum is appended after every field has been written, so it covers the filled-in
    // address and values.
    if (row->checksum) p.push_back(Sum(p));
    return p;
}

std::optional<ParsedPacket> ParsePacket(Protocol protocol, std::span<const uint8_t> bytes) {
    for (const Row& row : kRows)
        if (row.protocol == protocol)
            if (auto parsed = Match(row, bytes)) return parsed;
    return std::nullopt;
}

// Each start offset is tried against every row of the protocol. The earliest offset wins, and at
// the same offset the earlier table row wins. The returned offset and size let the caller drop the
// bytes before and through the packet.
std::optional<FoundPacket> FindPacket(Protocol protocol, std::span<const uint8_t> bytes) {
    for (size_t at = 0; at < bytes.size(); ++at)
        for (const Row& row : kRows) {
            const size_t size = row.size + (row.checksum ? 1 : 0);
            if (row.protocol != protocol || at + size > bytes.size()) continue;
            if (auto parsed = Match(row, bytes.subspan(at, size))) return FoundPacket{at, size, *parsed};
        }
    return std::nullopt;
}

size_t LongestPacket(Protocol protocol) {
    size_t longest = 0;
    for (const Row& row : kRows)
        if (row.protocol == protocol) longest = std::max<size_t>(longest, row.size + (row.checksum ? 1 : 0));
    return longest;
}

int ViscaAxis::Position(int units16) const {
    // Distance from position 0 in camera units, modulo 65536. Positions span scale x 255 of
    // it; a number in the gap above is past 255 in its nearer half, below 0 in the other.
    const int distance = uint16_t(units16 - offset);
    // With scale 4 and offset 0, positions span 1020 units and the cut-off is (1020 + 65536) / 2 =
    // 33278. Units 65535 are read as below 0 and give 0. Units 1030 give (1030 + 2) / 4 = 258,
    // clamped to 255. Units 6 round to 2.
    if (distance > (scale * 255 + 65536) / 2) return 0;
    return std::min((distance + scale / 2) / scale, 255);
}

// Non-VISCA models also get the D30 table here.
const ViscaScaling& ViscaScalingOf(Model model) { return model == Model::kEviG20 ? kG20 : kD30; }

// Only the input is lowercased, and the table names are already lowercase. The lengths must match
// too, so "G20" finds kEviG20 while "g2" or an empty name finds nothing.
std::optional<Model> ModelNamed(std::string_view name) {
    static constexpr struct {
        std::string_view name;
        Model model;
    } kNames[] = {{"none", Model::kNone},       {"g20", Model::kEviG20},   {"evi-g20", Model::kEviG20},
                  {"d30", Model::kEviD30},      {"evi-d30", Model::kEviD30}, {"kalatel", Model::kKalatel},
                  {"tc700", Model::kTc700},     {"philips", Model::kTc700}};
    for (const auto& n : kNames)
        if (std::ranges::equal(name, n.name, [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; }))
            return n.model;
    return std::nullopt;
}

std::optional<CameraAddress> KalatelIdNamed(std::string_view text) {
    // "512" is accepted. "612", "12" and "5a2" give nullopt.
    if (text.size() != 3 || !std::ranges::all_of(text, [](char c) { return IsDigit(uint8_t(c)); }) || text[0] > '5')
        return std::nullopt;
    CameraAddress to;
    to.hundreds = uint8_t(text[0] - '0');
    to.tens = uint8_t(text[1] - '0');
    to.units = uint8_t(text[2] - '0');
    return to;
}

}  // namespace quorvex::viewer::ptz

/*
 * Fills the 65536-byte image from a file whose kind is chosen by the ending of its name. A raw
 * image must supply the first 65536 bytes; an S-record file is parsed record by record into a
 * buffer prefilled with the erased value. Both parsers work in a local buffer and take it over
 * only on full success, so any refusal leaves the earlier image in place. Each outcome carries a
 * kind that tells the caller whether to stay silent, show a status line, or also raise a box.
 */
#include "control/link/microcode/microcode_image.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <new>

namespace quorvex::control::microcode {
namespace {

// Headers are compared as whole four-character prefixes, so only records of exactly this type and
// length are taken.
constexpr char kRecordHeader[] = "S225";
constexpr char kEndHeader[] = "S903";
constexpr size_t kHeaderChars = 4;
constexpr size_t kAddressChars = 6;
constexpr size_t kRecordBytes = 34;      // 33 data bytes and the record's checksum byte
// With the 4 header and 6 address characters, a record line is 4 + 6 + 70 = 80 characters in all.
constexpr size_t kRecordTailChars = 70;  // the 68 hex characters of those bytes and the line end

constexpr char kNoMemory[] = "Not enough memory to locate binary file\n";
constexpr char kBinReadFailed[] = "Read bin file operation failed\n";
constexpr char kBnmReadFailed[] = "Read bnm file operation failed\n";
constexpr char kStrangeHeader[] = "Strange motorola s-record header\n";
constexpr char kOutOfBounds[] = "Out if microcode file boundaries\n";
// Not a case the unit's tools produce; a clear refusal beats storing what a bad digit decodes to.
constexpr char kBadDigit[] = "Bad hex digit in motorola s-record\n";

LoadOutcome Refused(LoadOutcome::Kind kind, std::string text) { return LoadOutcome{kind, std::move(text)}; }

// Upper-case hex only, as the unit's tools write it.
int HexValue(uint8_t c) {
    // A lower-case digit returns -1 here, which ends the load with kBadDigit.
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Digits are folded in with the most significant first; for example, "1A" gives 0x1A. At most 6
// digits are passed, which is 24 bits, well inside 32.
bool ReadHex(std::span<const uint8_t> text, uint32_t* value) {
    uint32_t v = 0;
    for (uint8_t c : text) {
        const int digit = HexValue(c);
        if (digit < 0) return false;
        v = (v << 4) | static_cast<uint32_t>(digit);
    }
    *value = v;
    return true;
}

enum class FileKind { Other, Raw, SRecords };

FileKind KindOf(const std::string& path) {
    // Only the last three characters are checked, and only in the two spellings shown: "x.Bin"
    // counts as Other.
    if (path.size() < 3) return FileKind::Other;
    const std::string tail = path.substr(path.size() - 3);
    if (tail == "bin" || tail == "BIN") return FileKind::Raw;
    if (tail == "bnm" || tail == "BNM") return FileKind::SRecords;
    return FileKind::Other;
}

}  // namespace

// Even 65536 bytes of 0xFF sum to only 16711680 (0xFF0000), which fits in 32 bits; keeping the low
// 16 bits makes that all-erased image's checksum 0.
uint16_t MicrocodeImage::Checksum() const {
    uint32_t sum = 0;
    for (uint8_t b : bytes_) sum += b;
    return static_cast<uint16_t>(sum);
}

LoadOutcome MicrocodeImage::LoadFile(const std::string& path) {
    const FileKind kind = KindOf(path);
    // An unknown name and a file that cannot be opened are both refused silently with empty text.
    if (kind == FileKind::Other) return Refused(LoadOutcome::Kind::Silent, "");
    std::ifstream in(path, std::ios::binary);
    if (!in) return Refused(LoadOutcome::Kind::Silent, "");
    std::vector<uint8_t> file;
    try {
        // A raw image needs only its first 65536 bytes; an S-record file is read whole.
        if (kind == FileKind::Raw) {
            // At most kImageBytes are read, and gcount trims the buffer to what actually arrived.
            // A short file is therefore left for LoadRaw to refuse, and anything past 65536 bytes
            // is never read.
            file.resize(kImageBytes);
            in.read(reinterpret_cast<char*>(file.data()), static_cast<std::streamsize>(file.size()));
            file.resize(static_cast<size_t>(in.gcount()));
            // Only bad() counts as a failure: a short file sets eof and fail, which is an expected
            // short read.
            if (in.bad()) return Refused(LoadOutcome::Kind::Box, kBinReadFailed);
        } else {
            file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            if (in.bad()) return Refused(LoadOutcome::Kind::Box, kBnmReadFailed);
        }
    } catch (const std::bad_alloc&) {
        // The resize and the whole-file read can both throw bad_alloc, which is reported in a box.
        return Refused(LoadOutcome::Kind::Box, kNoMemory);
    }
    return kind == FileKind::Raw ? LoadRaw(file) : LoadSRecords(file);
}

LoadOutcome MicrocodeImage::LoadRaw(std::span<const uint8_t> file) {
    // For example, a 4096-byte file is refused with "Error: must read 65536bytes read 4096 bytes"
    // on the status line, and the image is unchanged.
    if (file.size() < kImageBytes) {
        char text[80];
        std::snprintf(text, sizeof text, "Error: must read %dbytes read %d bytes\n", static_cast<int>(kImageBytes),
                      static_cast<int>(file.size()));
        return Refused(LoadOutcome::Kind::StatusOnly, text);
    }
    // Only the first 65536 bytes are taken, even when a caller passes a longer span.
    bytes_.assign(file.begin(), file.begin() + kImageBytes);
    return LoadOutcome{LoadOutcome::Kind::Loaded, ""};
}

LoadOutcome MicrocodeImage::LoadSRecords(std::span<const uint8_t> file) {
    std::vector<uint8_t> image(kImageBytes, kErasedByte);
    size_t at = 0;
    // take hands out the next n bytes and advances at. Because at never exceeds file.size(), the
    // subtraction cannot wrap.
    const auto take = [&](size_t n, std::span<const uint8_t>* out) {
        if (file.size() - at < n) return false;
        *out = file.subspan(at, n);
        at += n;
        return true;
    };
    for (;;) {
        std::span<const uint8_t> header, address_text, tail;
        // A file that ends without "S903" runs out here and is refused as a read failure; anything
        // after "S903" is ignored.
        if (!take(kHeaderChars, &header)) return Refused(LoadOutcome::Kind::Box, kBnmReadFailed);
        if (std::memcmp(header.data(), kEndHeader, kHeaderChars) == 0) break;
        if (std::memcmp(header.data(), kRecordHeader, kHeaderChars) != 0)
            return Refused(LoadOutcome::Kind::Box, kStrangeHeader);
        if (!take(kAddressChars, &address_text) || !take(kRecordTailChars, &tail))
            return Refused(LoadOutcome::Kind::Box, kBnmReadFailed);
        uint32_t address = 0;
        if (!ReadHex(address_text, &address)) return Refused(LoadOutcome::Kind::Box, kBadDigit);
        // Only the low 16 bits of the 24-bit address are kept; for example, 0x01FF80 becomes
        // 0xFF80 (65408).
        address &= 0xFFFF;
        // For a record at 65503, bytes i = 0..32 land at 65503..65535, and byte 33 is dropped by
        // the bound check below.
        if (address > kHighestRecordAddress) return Refused(LoadOutcome::Kind::Box, kOutOfBounds);
        for (size_t i = 0; i < kRecordBytes; ++i) {
            uint32_t value = 0;
            // Byte i is read from tail characters 2i and 2i+1; the two line-end characters at 68
            // and 69 are never read.
            if (!ReadHex(tail.subspan(2 * i, 2), &value)) return Refused(LoadOutcome::Kind::Box, kBadDigit);
            // Records may overlap, and a later record overwrites the bytes of an earlier one.
            if (address + i < kImageBytes) image[address + i] = static_cast<uint8_t>(value);
        }
    }
    bytes_.swap(image);
    return LoadOutcome{LoadOutcome::Kind::Loaded, ""};
}

}  // namespace quorvex::control::microcode

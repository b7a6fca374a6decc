#pragma once
// The unit's 64 KiB flash program as the updater sends it: 512 pages of 128 bytes, page p at
// address p x 128. Loaded from a raw image (".bin"/".BIN") or from Motorola S-records of the one
// shape the unit's tools write (".bnm"/".BNM": "S225" records of 33 data bytes, "S903" at the end).
// Bytes no record covers stay 0xFF, the value of erased flash. A failed load leaves the image as
// it was. No threads; plain values.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace quorvex::control::microcode {

constexpr size_t kImageBytes = 65536;
constexpr size_t kPageBytes = 128;
constexpr int kPages = static_cast<int>(kImageBytes / kPageBytes);
// A record stores 34 bytes (33 data and its checksum byte) from its address; one starting here
// is the last that fits, its checksum byte falling one past the image (dropped).
constexpr uint32_t kHighestRecordAddress = 65503;
constexpr uint8_t kErasedByte = 0xFF;

// How a load ended: loaded, or refused silently (a name the updater does not take, a file that
// cannot be opened), with a status-line text only, or with a text that also goes into a box.
struct LoadOutcome {
    enum class Kind { Loaded, Silent, StatusOnly, Box };
    Kind kind = Kind::Silent;
    std::string text;
    bool Loaded() const { return kind == Kind::Loaded; }
};

class MicrocodeImage {
public:
    MicrocodeImage() : bytes_(kImageBytes, kErasedByte) {}

    std::span<const uint8_t> Bytes() const { return bytes_; }
    std::span<const uint8_t, kPageBytes> Page(int page) const {
        return std::span<const uint8_t, kPageBytes>(bytes_.data() + static_cast<size_t>(page) * kPageBytes, kPageBytes);
    }
    // Low 16 bits of the sum of all 65536 bytes: what the unit reports for a correct image.
    uint16_t Checksum() const;

    // By the last three characters of the path: "bin"/"BIN" raw, "bnm"/"BNM" S-records.
    LoadOutcome LoadFile(const std::string& path);
    LoadOutcome LoadRaw(std::span<const uint8_t> file);
    LoadOutcome LoadSRecords(std::span<const uint8_t> file);

private:
    std::vector<uint8_t> bytes_;
};

}  // namespace quorvex::control::microcode

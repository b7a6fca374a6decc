#pragma once
// The unit's own view of the line format: answer packets, in-stream packets and delimiters.
// Written apart from the PC's link code on purpose, so that a fault on one side of the line
// cannot hide behind the same fault on the other.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace quorvex::sim {

constexpr uint8_t kStx = 0x02;
constexpr uint8_t kLetterK = 0x4B;
constexpr uint8_t kEtb = 0x17;
constexpr uint8_t kEtx = 0x03;

constexpr uint8_t kMarkerUnitCommand = 0x42;
constexpr uint8_t kMarkerAnswer = 0x43;
constexpr uint8_t kMarkerAudio = 0x45;

constexpr uint8_t kUnitCommandTag = 0xAA;
enum UnitCommandCode : uint8_t {
    kSensorReport = 1,
    kDropFrame = 2,
    kErrorReport = 3,
    kMotionData = 4,
};

// Status bytes the unit answers with.
constexpr uint8_t kDone = 0x30;     // '0'
constexpr uint8_t kRefused = 0x31;  // '1'

// Sum of the bytes modulo 65536.
uint16_t Checksum16(const uint8_t* bytes, size_t count);

// Appends the answer packet 02 4B <n+2, LE> 17 <code> <data> 03 <checksum, LE>.
void AppendAnswerPacket(uint8_t code, const uint8_t* data, size_t n, std::vector<uint8_t>* out);

// Appends FF FF FF FF <marker> 00 00 00, the length byte, the payload (at most 255 bytes) and
// zero padding to a whole number of 32-bit words.
void AppendInStreamPacket(uint8_t marker, const uint8_t* payload, size_t n, std::vector<uint8_t>* out);

// Unit command payload: AA <code> <data bytes>.
std::vector<uint8_t> UnitCommandPayload(uint8_t code, std::initializer_list<uint8_t> data);

}  // namespace quorvex::sim

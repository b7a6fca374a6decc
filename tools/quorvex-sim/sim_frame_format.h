#pragma once
// Layout of the synthetic frames the simulated unit streams until real pictures take their
// place, and the checks a receiver runs on them. Offsets count in line order from the first
// byte of the start-of-frame delimiter:
//
//   0..7    FF FF FF FF 40 00 00 00   start of frame (0x41 opens the second part of a snapshot)
//   8..11   'Q' 'S' 'I' 'M'
//   12      part index: 0, or 1 for the second part of a two-part snapshot
//   13      camera number (0 to 5) in the high 4 bits
//   14..15  length in 16-bit units, big-endian: of this part alone for the first part of a
//           two-part snapshot, else of the whole frame with both delimiters (and both parts)
//   16      frame type: 0 live, 2 snapshot part
//   17      0 (for type 2: "part of a two-part image")
//   18..21  sequence number, 7 bits per byte, most significant first
//   22..26  FNV-1a hash of this part's bytes 8..21 and content, 7 bits per byte, most
//           significant first
//   27      0
//   28..    content: pseudo-random bytes 0x00..0xFE drawn from camera, sequence and part
//   last 8  FF FF FF FF 44 00 00 00   end of frame (after the last part only)
//
// Every part is a whole number of 32-bit words, and no byte between the delimiters is 0xFF,
// so the content never forms a delimiter. A frame's identity on the line is SimFrameHash of
// all its bytes, the value the manifest records.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace quorvex::sim {

constexpr size_t kSimHeaderBytes = 28;
constexpr size_t kSimDelimiterBytes = 8;
constexpr size_t kSimMinPartBytes = 64;
// Each part stays below this so that the length field never holds a 0xFF byte and a two-part
// frame fits a frame slot.
constexpr size_t kSimMaxPartBytes = 32768;

struct SimFrameShape {
    int camera = 0;
    uint32_t sequence = 0;         // below 2^28
    uint8_t type = 0;              // 0 live; 2 two-part snapshot
    size_t bytes = 256;            // single part: whole frame; two-part: first part
    size_t second_part_bytes = 0;  // two-part only: second part with the end delimiter
};

// Builds the frame in line order into out (replacing its contents). Sizes are rounded to whole
// words and clamped to the limits above.
void BuildSimFrame(const SimFrameShape& shape, std::vector<uint8_t>* out);

struct SimFrameCheck {
    bool ok = false;
    std::string error;   // why not, when !ok
    int camera = -1;
    uint32_t sequence = 0;
    uint8_t type = 0;
    int parts = 0;
    size_t bytes = 0;    // the frame's length as its header gives it
    uint32_t hash = 0;   // SimFrameHash of those bytes
};

// Checks one frame given in line order; size may exceed the frame (a slot's tail).
SimFrameCheck VerifySimFrame(const uint8_t* bytes, size_t size);
// The same on a frame slot's contents: little-endian 32-bit words, as the port stores them.
SimFrameCheck VerifySimFrameWords(const uint32_t* words, size_t word_count);

// FNV-1a over the frame's bytes in line order.
uint32_t SimFrameHash(const uint8_t* bytes, size_t size);

}  // namespace quorvex::sim

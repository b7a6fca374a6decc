/*
 * Builds and checks synthetic frames. Each part opens with an 8-byte delimiter (four 0xFF, a
 * marker, three zeros) and a header from byte 8: magic, part index, camera in the high nibble,
 * length in 2-byte units, type, and sequence and hash in 7-bit groups. Pseudo-random content free
 * of 0xFF follows, and an end delimiter closes the frame. Type 2 frames have two parts.
 * VerifySimFrame reads the lengths from the headers and checks each part with CheckPart; the parts
 * must agree on camera, sequence and type.
 */
#include "tools/quorvex-sim/sim_frame_format.h"

#include <algorithm>
#include <cstring>

#include "tools/quorvex-sim/sim_random.h"

namespace quorvex::sim {
namespace {

constexpr uint8_t kMagic[4] = {'Q', 'S', 'I', 'M'};
constexpr uint8_t kFrameStart[2] = {0x40, 0x41};  // markers of part 0 and part 1
constexpr uint8_t kFrameEndMarker = 0x44;

// 32-bit FNV-1a. The h argument lets a second run continue the first one's hash.
uint32_t Fnv1a(const uint8_t* p, size_t n, uint32_t h = 2166136261u) {
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 16777619u;
    return h;
}

size_t ClampPart(size_t bytes) {
    bytes = std::clamp(bytes, kSimMinPartBytes, kSimMaxPartBytes);
    // Rounds down to a multiple of 4, so a frame is always whole 32-bit words as
    // VerifySimFrameWords expects. Example: 1003 becomes 1000 when in range.
    return bytes & ~size_t(3);
}

void PutDelimiter(uint8_t* p, uint8_t marker) {
    std::memset(p, 0xFF, 4);
    p[4] = marker;
    p[5] = p[6] = p[7] = 0;
}

bool IsDelimiter(const uint8_t* p, uint8_t marker) {
    return p[0] == 0xFF && p[1] == 0xFF && p[2] == 0xFF && p[3] == 0xFF && p[4] == marker && p[5] == 0 &&
           p[6] == 0 && p[7] == 0;
}

void Put7(uint8_t* p, int count, uint64_t value) {
    // Big-endian, 7 bits per byte, so no header byte can be 0xFF. Example: 300 in two bytes is
    // 0x02, 0x2C. Four groups hold 28 bits and five hold 35.
    for (int i = count - 1; i >= 0; --i, value >>= 7) p[i] = uint8_t(value & 0x7F);
}

uint64_t Get7(const uint8_t* p, int count, bool* valid) {
    uint64_t v = 0;
    for (int i = 0; i < count; ++i) {
        // The caller must start *valid as true; any byte with its high bit set clears it.
        if (p[i] & 0x80) *valid = false;
        v = (v << 7) | (p[i] & 0x7F);
    }
    return v;
}

// Covers the header before the hash field and the content, so that any change shows.
uint32_t PartHash(const uint8_t* part, size_t content_end) {
    // The seed covers bytes 8..21 (magic through sequence), so the hash field itself at 22..26 is
    // left out.
    return Fnv1a(part + kSimHeaderBytes, content_end - kSimHeaderBytes, Fnv1a(part + 8, 14));
}

// One part: delimiter, header, content; length_units goes into the header as it is.
void WritePart(uint8_t* p, size_t content_end, int part, const SimFrameShape& shape,
               uint32_t length_units) {
    PutDelimiter(p, kFrameStart[part]);
    std::memcpy(p + 8, kMagic, 4);
    p[12] = uint8_t(part);
    p[13] = uint8_t((shape.camera & 0x0F) << 4);
    p[14] = uint8_t(length_units >> 8);
    p[15] = uint8_t(length_units);
    p[16] = shape.type;
    p[17] = 0;
    Put7(p + 18, 4, shape.sequence & 0x0FFFFFFF);
    p[27] = 0;
    // The seed comes from sequence, camera and part, so the same shape always yields the same
    // content.
    Random random((uint64_t(shape.sequence) << 8) ^ (uint64_t(shape.camera) << 4) ^ uint64_t(part) ^ 0x51A7u);
    size_t i = kSimHeaderBytes;
    while (i < content_end) {
        uint64_t r = random.Next();
        for (int k = 0; k < 8 && i < content_end; ++k, r >>= 8, ++i) {
            const uint8_t b = uint8_t(r);
            // 0xFF becomes 0xFE, so only delimiters carry 0xFF.
            p[i] = b == 0xFF ? 0xFE : b;
        }
    }
    // Written last, because the hash covers content filled in above.
    Put7(p + 22, 5, PartHash(p, content_end));
}

// Checks one part starting at p; limit is the end of the available bytes; sets *part_bytes.
bool CheckPart(const uint8_t* p, size_t available, int part, bool last, size_t part_bytes, SimFrameCheck* c) {
    auto fail = [&](const std::string& why) {
        c->error = "part " + std::to_string(part) + ": " + why;
        return false;
    };
    // Checking the length first guarantees the header and content reads below stay inside the
    // available bytes.
    if (part_bytes < kSimMinPartBytes || part_bytes > available) return fail("length out of range");
    if (!IsDelimiter(p, kFrameStart[part])) return fail("no start-of-frame delimiter");
    if (std::memcmp(p + 8, kMagic, 4) != 0) return fail("bad magic");
    if (p[12] != part) return fail("bad part index");
    const int camera = p[13] >> 4;
    if ((p[13] & 0x0F) != 0 || camera > 5) return fail("bad camera byte");
    if (p[17] != 0 || p[27] != 0) return fail("bad reserved byte");
    bool valid = true;
    const uint32_t sequence = uint32_t(Get7(p + 18, 4, &valid));
    const uint64_t hash = Get7(p + 22, 5, &valid);
    if (!valid) return fail("bad sequence or hash field");
    // The last part's end delimiter is excluded from its content.
    const size_t content_end = last ? part_bytes - kSimDelimiterBytes : part_bytes;
    // The scan starts at 8, so the header is covered too.
    for (size_t i = 8; i < content_end; ++i)
        if (p[i] == 0xFF) return fail("0xFF inside the frame at " + std::to_string(i));
    if (PartHash(p, content_end) != hash) return fail("content hash mismatch");
    if (last && !IsDelimiter(p + content_end, kFrameEndMarker)) return fail("no end-of-frame delimiter at its length");
    if (part == 0) {
        c->camera = camera;
        c->sequence = sequence;
        c->type = p[16];
    } else if (camera != c->camera || sequence != c->sequence || p[16] != c->type) {
        return fail("parts disagree");
    }
    return true;
}

}  // namespace

void BuildSimFrame(const SimFrameShape& shape, std::vector<uint8_t>* out) {
    const bool two_part = shape.type == 2;
    const size_t first = ClampPart(shape.bytes);
    const size_t second = two_part ? ClampPart(shape.second_part_bytes) : 0;
    const size_t total = first + second;
    out->assign(total, 0);
    uint8_t* p = out->data();
    if (two_part) {
        // Part 0's length field holds its own length and part 1's holds the whole frame. Example:
        // parts of 1000 and 600 bytes give fields of 500 and 800, which the check reads back as
        // 1000 and 1600.
        WritePart(p, first, 0, shape, uint32_t(first / 2));
        WritePart(p + first, second - kSimDelimiterBytes, 1, shape, uint32_t(total / 2));
    } else {
        WritePart(p, first - kSimDelimiterBytes, 0, shape, uint32_t(total / 2));
    }
    PutDelimiter(p + total - kSimDelimiterBytes, kFrameEndMarker);
}

SimFrameCheck VerifySimFrame(const uint8_t* bytes, size_t size) {
    SimFrameCheck c;
    if (size < kSimMinPartBytes) {
        c.error = "shorter than a frame";
        return c;
    }
    const size_t first_units = (size_t(bytes[14]) << 8) | bytes[15];
    const uint8_t type = bytes[16];
    if (type == 2) {
        const size_t first = first_units * 2;
        // Makes sure the second part's header is present before its length field is read.
        if (first + kSimMinPartBytes > size) {
            c.error = "first part too long";
            return c;
        }
        const uint8_t* second = bytes + first;
        const size_t total = ((size_t(second[14]) << 8) | second[15]) * 2;
        // The frame's total must exceed the first part's length, or the second part would have no
        // bytes.
        if (total <= first) {
            c.error = "second part length out of range";
            return c;
        }
        if (!CheckPart(bytes, size, 0, false, first, &c)) return c;
        if (!CheckPart(second, size - first, 1, true, total - first, &c)) return c;
        c.parts = 2;
        c.bytes = total;
    } else {
        if (!CheckPart(bytes, size, 0, true, first_units * 2, &c)) return c;
        c.parts = 1;
        c.bytes = first_units * 2;
    }
    // The hash covers only the frame's own bytes; anything after c.bytes is ignored.
    c.hash = SimFrameHash(bytes, c.bytes);
    c.ok = true;
    return c;
}

SimFrameCheck VerifySimFrameWords(const uint32_t* words, size_t word_count) {
    std::vector<uint8_t> line(word_count * 4);
    for (size_t i = 0; i < word_count; ++i) {
        // Each word is unpacked high byte first: 0x11223344 gives 11 22 33 44.
        const uint32_t w = words[i];
        line[4 * i] = uint8_t(w >> 24);
        line[4 * i + 1] = uint8_t(w >> 16);
        line[4 * i + 2] = uint8_t(w >> 8);
        line[4 * i + 3] = uint8_t(w);
    }
    return VerifySimFrame(line.data(), line.size());
}

uint32_t SimFrameHash(const uint8_t* bytes, size_t size) { return Fnv1a(bytes, size); }

}  // namespace quorvex::sim

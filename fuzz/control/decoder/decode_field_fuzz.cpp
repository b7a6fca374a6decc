// DecodeField on arbitrary frame slot contents, then the picture writers into buffers of
// exactly the picture's size: nothing may be read or written outside the slot, the planes or
// the picture buffer.
//
// Input: one mode byte, then
//   mode bit 0 set:   the slot itself, little-endian 32-bit words;
//   mode bit 0 clear: a valid start-of-frame header is built from the next 9 bytes (presence
//                     mask, frame type, scale level, standard) and the rest follows it as the
//                     band data, so that the band loop is reached quickly.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "control/decoder/wavelet_decoder.h"

namespace {

using namespace quorvex::decoder;

std::vector<uint32_t> WordsOf(const uint8_t* data, size_t size) {
    std::vector<uint32_t> words(size / 4);
    if (!words.empty()) std::memcpy(words.data(), data, words.size() * 4);
    return words;
}

void WriteOut(const WaveletDecoder& decoder, int field_index) {
    const FieldLayout& l = decoder.layout();
    std::vector<uint8_t> picture(static_cast<size_t>(l.pitch) * l.height);
    if (l.scale_level == 0) {
        decoder.WriteField(field_index, picture.data(), picture.size());
    } else {
        decoder.WritePicture(picture.data(), picture.size());
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static WaveletDecoder* decoder = new WaveletDecoder();  // planes allocated once, as in use
    if (size < 1) return 0;
    const uint8_t mode = data[0];
    std::vector<uint32_t> words;
    if (mode & 1) {
        words = WordsOf(data + 1, size - 1);
    } else {
        if (size < 10) return 0;
        const uint8_t* h = data + 1;
        decoder->SetCameraStandard(h[5] >> 4 & 7, (h[8] & 1) ? kStandardPal : kStandardNtsc);
        words.push_back(0xFFFFFFFFu);
        words.push_back(0x40000000u | (mode & 2 ? 0x01000000u : 0u));  // marker 0x40 or 0x41
        words.push_back(uint32_t(h[0]) << 24 | uint32_t(h[1]) << 16 | uint32_t(h[2]) << 8 | h[3]);
        words.push_back(uint32_t(h[4]) << 24 | uint32_t(h[5] & 0x5F) << 16 | 0x1234u);
        words.push_back(uint32_t(h[6] & 3) << 24 | uint32_t(h[7] % 6) << 16 | 0xBEEFu);
        const std::vector<uint32_t> rest = WordsOf(data + 10, size - 10);
        words.insert(words.end(), rest.begin(), rest.end());
    }
    // An exactly sized copy, so that any read past the slot is caught.
    std::unique_ptr<uint32_t[]> slot(new uint32_t[words.size() + (words.empty() ? 1 : 0)]);
    if (!words.empty()) std::memcpy(slot.get(), words.data(), words.size() * 4);
    decoder->AttachSlot(words.empty() ? nullptr : slot.get(), static_cast<uint32_t>(words.size()));
    for (int field = 0; field < 2; ++field) {
        if (decoder->DecodeField().outcome != FieldOutcome::kDecoded) break;
        WriteOut(*decoder, field);
    }
    return 0;
}

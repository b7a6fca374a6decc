/*
 * Builds the shared test picture. EncodedSlot encodes the scene at a fixed quality and scene time
 * into frame slot words through the test helper. DecodedPicture runs the wavelet decoder over such
 * a slot, with camera 0 set to PAL, and turns its bottom-up blue-green-red rows into a top-down
 * RgbImage.
 */
#include "bench/decoder/test_picture.h"

#include "control/decoder/wavelet_decoder.h"
#include "tests/control/decoder/encoded_slot.h"

namespace quorvex::bench {

namespace {
constexpr int kTypicalQuality = 1000;
constexpr double kNoon = 43200;
}  // namespace

std::vector<uint32_t> EncodedSlot(int frame_type, int scale_level) {
    encoder::FrameParams p;
    p.frame_type = frame_type;
    p.scale_level = scale_level;
    p.quality = kTypicalQuality;
    return decoder::testing::EncodedSlot(p, kNoon);
}

RgbImage DecodedPicture(const std::vector<uint32_t>& slot) {
    decoder::WaveletDecoder dec;
    dec.SetCameraStandard(0, decoder::kStandardPal);
    dec.AttachSlot(slot.data(), static_cast<uint32_t>(slot.size()));
    std::vector<uint8_t> dib;
    for (int field = 0; field < 2; ++field) {  // a full-size picture is two fields in one slot
        if (dec.DecodeField().outcome != decoder::FieldOutcome::kDecoded) return {};
        const decoder::FieldLayout& l = dec.layout();
        dib.resize(static_cast<size_t>(l.pitch) * l.height);
        // At scale level 0 each of the two fields is written into the same buffer by its index; at
        // any other level the first field is the whole picture and the loop stops there.
        const auto status = l.scale_level == 0 ? dec.WriteField(field, dib.data(), dib.size())
                                               : dec.WritePicture(dib.data(), dib.size());
        if (status != decoder::PictureStatus::kWritten) return {};
        if (l.scale_level != 0) break;
    }
    const decoder::FieldLayout& l = dec.layout();
    RgbImage image{l.width, l.height, std::vector<uint8_t>(static_cast<size_t>(l.width) * l.height * 3)};
    for (int y = 0; y < l.height; ++y) {
        // Output row y reads buffer row height - 1 - y, with blue and red swapped.
        const uint8_t* bgr = &dib[static_cast<size_t>(l.height - 1 - y) * l.pitch];
        uint8_t* rgb = &image.rgb[static_cast<size_t>(y) * l.width * 3];
        for (int x = 0; x < l.width; ++x) {
            rgb[3 * x] = bgr[3 * x + 2];
            rgb[3 * x + 1] = bgr[3 * x + 1];
            rgb[3 * x + 2] = bgr[3 * x];
        }
    }
    return image;
}

}  // namespace quorvex::bench

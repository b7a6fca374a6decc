/*
 * Decodes one field from an attached word buffer. DecodeField checks the planes and the running
 * flag, then ReadSofHeader parses the header words and rebuilds the layout, picture header and
 * tables when the level, the camera, a pending request or a non-live frame type call for it.
 * DecodeBands walks the transmission entries in order, zeroing absent or zero bands and decoding
 * the wanted ones into the planes. InverseTransformStages then runs every stage but the last, and
 * last_stage_pending_ makes the writers finish that stage while they produce the picture.
 */
#include "control/decoder/wavelet_decoder.h"

#include <new>

#include "control/decoder/band_parser.h"
#include "control/decoder/decode_error.h"
#include "control/decoder/reconstruction.h"
#include "platform/debug/debug_output.h"

namespace quorvex::decoder {

// The layout starts at level 0 PAL; reconfigure_pending_ starts true, so the first header rebuilds
// it anyway.
WaveletDecoder::WaveletDecoder()
    : layout_(MakeFieldLayout(0, kStandardPal)),
      picture_header_(MakePictureHeader(layout_)),
      planes_(new (std::nothrow) float[kPlaneSamples]()),
      coefficients_(new (std::nothrow) int16_t[kBandSamples]()) {
    // With either buffer missing, planes_ is null and DecodeField returns kNoPlanes.
    if (!coefficients_) planes_.reset();  // HasPlanes() covers both
    tables_.Build();
}

void WaveletDecoder::SetCameraStandard(int camera, uint8_t standard_code) {
    if (camera >= 0 && camera < kCameraCount) camera_standard_[camera] = standard_code;
}

uint8_t WaveletDecoder::CameraStandard(int camera) const {
    return camera >= 0 && camera < kCameraCount ? camera_standard_[camera] : 0;
}

void WaveletDecoder::Reconfigure(int scale_level, int camera) {
    layout_ = MakeFieldLayout(scale_level, CameraStandard(camera));
    picture_header_ = MakePictureHeader(layout_);
    tables_.Build();
    reconfigure_pending_ = false;
    reconfigured_ = true;
}

bool WaveletDecoder::BandPresent(int entry) const {
    // A set bit marks an absent entry. Entry 13 reads byte 1, bit 5.
    return (frame_.presence[entry / 8] & (1u << (entry % 8))) == 0;
}

namespace {

// Takes the next whole word as four bytes, first byte first; false at the end.
bool TakeHeaderWord(BitReader& r, uint8_t* out) {
    // Reads whole words by index, apart from any bit position, most significant byte first.
    if (r.position >= r.size) return false;
    const uint32_t w = r.words[r.position++];
    out[0] = static_cast<uint8_t>(w >> 24);
    out[1] = static_cast<uint8_t>(w >> 16);
    out[2] = static_cast<uint8_t>(w >> 8);
    out[3] = static_cast<uint8_t>(w);
    return true;
}

}  // namespace

bool WaveletDecoder::ReadSofHeader() {
    BitReader& r = reader_;
    if (r.position >= r.size) return false;
    if (!Resync(r)) {  // the delimiter may stand one word further
        r.position += 1;
        if (!Resync(r)) return false;
    }
    if (r.position >= r.size) return false;

    // The header's words are taken as they stand: an all-absent presence mask is four 0xFF
    // bytes in a row and must not read as a delimiter.
    uint8_t header[16];
    if (!TakeHeaderWord(r, header)) return false;
    FrameFields f;
    if (header[0] != 0x40 && header[0] != 0x41) return false;
    f.marker = static_cast<uint8_t>(header[0] - 0x40);
    if (header[1] != 0) return false;
    for (int k = 1; k < 4; ++k) {
        if (!TakeHeaderWord(r, header + 4 * k)) return false;
    }
    // header[4..9] are the presence bytes; the camera comes from the high nibble of the last one.
    for (size_t i = 0; i < f.presence.size(); ++i) f.presence[i] = header[4 + i];
    f.camera = static_cast<uint8_t>(f.presence[5] >> 4);
    f.compressed_size = static_cast<uint16_t>(header[10] << 8 | header[11]);
    f.frame_type = header[12];
    f.scale_level = header[13];
    f.memory_end = static_cast<uint16_t>(header[14] << 8 | header[15]);
    if (f.camera > 5) {
        debug::Printf("It's impossible, there no camera #%d\n", f.camera);
        return false;
    }
    if (f.frame_type == kFramePreview) {
        f.preview_scale_level = f.scale_level;
        f.scale_level = 4;
    }
    // Levels and frame types the unit does not send would index past the geometry tables.
    if (f.scale_level > kMaxScaleLevel || f.frame_type > kFramePreview) return false;

    // frame_ changes only once the header has passed every check.
    frame_ = f;
    // Snapshots and previews always reconfigure; previous_camera_ starts at 255, so the first
    // header also does.
    if (f.scale_level != layout_.scale_level || reconfigure_pending_ ||
        f.camera != previous_camera_ || f.frame_type != kFrameLive) {
        Reconfigure(f.scale_level, f.camera);
    }
    previous_camera_ = f.camera;

    if (BandPresent(0) && (f.frame_type == kFrameLive || f.frame_type == kFrameSnapshot1)) {
        // Advances three words but stops at the end of the buffer rather than passing it.
        r.position = r.size - r.position >= 3 ? r.position + 3 : r.size;
    }
    // Previews and the first field of a second-type snapshot carry two more words: the file number
    // and the 7-byte time stamp.
    if (f.frame_type == kFramePreview || (f.frame_type == kFrameSnapshot2 && f.marker == 0)) {
        uint8_t stamp[8];
        if (!TakeHeaderWord(r, stamp) || !TakeHeaderWord(r, stamp + 4)) return false;
        frame_.file_number = stamp[0];
        for (size_t i = 0; i < frame_.time_stamp.size(); ++i) frame_.time_stamp[i] = stamp[1 + i];
    }
    r.block_count = 0;
    return true;
}

void WaveletDecoder::DecodeBands(const std::atomic<bool>* running, bool& stopped) {
    int last_present = 0;
    // last_present is the highest present entry from 1 up; with only entry 0 present it stays 0
    // and no skip follows.
    for (int e = 1; e < kBandCount; ++e) {
        if (BandPresent(e)) last_present = e;
    }
    const int scale = layout_.scale_level;
    for (int e = 0; e < kBandCount; ++e) {
        if (running && !running->load()) {
            stopped = true;
            return;
        }
        const BandDescriptor& band = layout_.bands[kTransmissionOrder[e]];
        // Present bands that are not wanted still have their block header read, and the skip below
        // moves past their data.
        const bool wanted = band.level >= scale;
        if (!BandPresent(e)) {
            if (wanted) ZeroBand(band, planes_.get());
            continue;
        }
        const BlockHeader header = ReadBlockHeader(reader_);
        if (wanted) {
            if (header.zero_band) {
                ZeroBand(band, planes_.get());
            } else if (header.bin_width == 0.0f) {  // coded data read, band zero
                const uint32_t count = static_cast<uint32_t>(band.width) * band.height;
                // The coefficients are still decoded so that the reader moves past them, then the
                // band is zeroed.
                DecodeBand(reader_, tables_, header.modeller, band.component, count, coefficients_.get());
                ZeroBand(band, planes_.get());
            } else {
                DecodeBandIntoPlane(reader_, tables_, header.modeller, band, header.bin_width, planes_.get());
            }
        }
        if (e < last_present) SkipToDelimiter(reader_);
    }
}

FieldResult WaveletDecoder::DecodeField(const std::atomic<bool>* running) {
    FieldResult result;
    if (!HasPlanes()) {
        result.outcome = FieldOutcome::kNoPlanes;
        return result;
    }
    if (running && !running->load()) {
        result.outcome = FieldOutcome::kStopped;
        return result;
    }
    // Cleared so that the result reports only a reconfiguration made by this header.
    reconfigured_ = false;
    if (!ReadSofHeader()) {
        result.outcome = FieldOutcome::kSofFailed;
        result.byte_offset = reader_.ByteOffset();
        result.reconfigured = reconfigured_;
        debug::Printf("Can't read SOF header! position %d\n", static_cast<int>(result.byte_offset));
        return result;
    }
    result.reconfigured = reconfigured_;
    bool stopped = false;
    // Band parsing reports failures by throwing DecodeError, which becomes a kDecodeError result
    // carrying its code and offset.
    try {
        DecodeBands(running, stopped);
    } catch (const DecodeError& error) {
        PrintDecodeError(error);
        result.outcome = FieldOutcome::kDecodeError;
        result.error_code = error.code;
        result.byte_offset = error.byte_offset;
        return result;
    }
    // The planes are left partly written; the outcome keeps the slot busy.
    if (stopped) {
        result.outcome = FieldOutcome::kStopped;
        return result;
    }
    InverseTransformStages(layout_, planes_.get());
    // Level 5 has no stage, so nothing is pending there.
    last_stage_pending_ = layout_.scale_level <= 4;
    result.outcome = FieldOutcome::kDecoded;
    return result;
}

// Const, yet it writes the planes through the pointer and clears the mutable flag; calling it
// again does nothing.
void WaveletDecoder::FinishPlanes() const {
    if (!last_stage_pending_) return;
    FinishLastStage(layout_, planes_.get());
    last_stage_pending_ = false;
}

// The planes read the same after the last stage run into the picture, so it may run again.
PictureStatus WaveletDecoder::WritePicture(uint8_t* buffer, size_t buffer_size) const {
    // Levels 1..4 write straight from the stages and keep the stage pending; level 0 finishes the
    // planes first.
    if (last_stage_pending_ && layout_.scale_level >= 1) {
        return WritePictureFromStages(layout_, planes_.get(), buffer, buffer_size);
    }
    FinishPlanes();
    return decoder::WritePicture(layout_, planes_.get(), buffer, buffer_size);
}

PictureStatus WaveletDecoder::WriteField(int field_index, uint8_t* buffer, size_t buffer_size) const {
    // Leaves the stage pending, so the second field of a two-field snapshot can be written from
    // the same stages.
    if (last_stage_pending_) return WriteFieldFromStages(layout_, planes_.get(), field_index, buffer, buffer_size);
    return decoder::WriteField(layout_, planes_.get(), field_index, buffer, buffer_size);
}

}  // namespace quorvex::decoder

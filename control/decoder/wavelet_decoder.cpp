#include "control/decoder/wavelet_decoder.h"

#include <new>

#include "control/decoder/band_parser.h"
#include "control/decoder/decode_error.h"
#include "control/decoder/reconstruction.h"
#include "platform/debug/debug_output.h"

namespace quorvex::decoder {

WaveletDecoder::WaveletDecoder()
    : layout_(MakeFieldLayout(0, kStandardPal)),
      picture_header_(MakePictureHeader(layout_)),
      planes_(new (std::nothrow) float[kPlaneSamples]()),
      coefficients_(new (std::nothrow) int16_t[kBandSamples]()),
      band_values_(new (std::nothrow) float[kBandSamples]()) {
    if (!coefficients_ || !band_values_) planes_.reset();  // HasPlanes() covers all three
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
    return (frame_.presence[entry / 8] & (1u << (entry % 8))) == 0;
}

bool WaveletDecoder::ReadSofHeader() {
    BitReader& r = reader_;
    if (r.position >= r.size) return false;
    if (!Resync(r)) {  // the delimiter may stand one word further
        r.position += 1;
        if (!Resync(r)) return false;
    }
    if (r.position >= r.size) return false;

    FrameFields f;
    try {
        const uint32_t marker = ReadBits(r, 8);
        if (marker != 0x40 && marker != 0x41) return false;
        f.marker = static_cast<uint8_t>(marker - 0x40);
        if (ReadBits(r, 8) != 0) return false;
        ReadBits(r, 16);
        for (auto& byte : f.presence) byte = static_cast<uint8_t>(ReadBits(r, 8));
        f.camera = static_cast<uint8_t>(f.presence[5] >> 4);
        f.compressed_size = static_cast<uint16_t>(ReadBits(r, 16));
        f.frame_type = static_cast<uint8_t>(ReadBits(r, 8));
        f.scale_level = static_cast<uint8_t>(ReadBits(r, 8));
        f.memory_end = static_cast<uint16_t>(ReadBits(r, 16));
    } catch (const DecodeError&) {
        return false;
    }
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

    frame_ = f;
    if (f.scale_level != layout_.scale_level || reconfigure_pending_ ||
        f.camera != previous_camera_ || f.frame_type != kFrameLive) {
        Reconfigure(f.scale_level, f.camera);
    }
    previous_camera_ = f.camera;

    if (BandPresent(0) && (f.frame_type == kFrameLive || f.frame_type == kFrameSnapshot1)) {
        r.position = r.size - r.position >= 3 ? r.position + 3 : r.size;
    }
    if (f.frame_type == kFramePreview || (f.frame_type == kFrameSnapshot2 && f.marker == 0)) {
        try {
            frame_.file_number = static_cast<uint8_t>(ReadBits(r, 8));
            for (auto& byte : frame_.time_stamp) byte = static_cast<uint8_t>(ReadBits(r, 8));
        } catch (const DecodeError&) {
            return false;
        }
    }
    r.block_count = 0;
    return true;
}

void WaveletDecoder::DecodeBands(const std::atomic<bool>* running, bool& stopped) {
    int last_present = 0;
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
        const bool wanted = band.level >= scale;
        if (!BandPresent(e)) {
            if (wanted) ZeroBand(band, planes_.get());
            continue;
        }
        const BlockHeader header = ReadBlockHeader(reader_);
        if (wanted) {
            if (header.zero_band) {
                ZeroBand(band, planes_.get());
            } else {
                const uint32_t count = static_cast<uint32_t>(band.width) * band.height;
                DecodeBand(reader_, tables_, header.modeller, band.component, count, coefficients_.get());
                DequantiseBand(band, header.bin_width, coefficients_.get(), band_values_.get());
                PlaceBand(band, band_values_.get(), planes_.get());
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
    try {
        DecodeBands(running, stopped);
    } catch (const DecodeError& error) {
        PrintDecodeError(error);
        result.outcome = FieldOutcome::kDecodeError;
        result.error_code = error.code;
        result.byte_offset = error.byte_offset;
        return result;
    }
    if (stopped) {
        result.outcome = FieldOutcome::kStopped;
        return result;
    }
    InverseTransform(layout_, planes_.get(), band_values_.get());
    result.outcome = FieldOutcome::kDecoded;
    return result;
}

PictureStatus WaveletDecoder::WritePicture(uint8_t* buffer, size_t buffer_size) const {
    return decoder::WritePicture(layout_, planes_.get(), buffer, buffer_size);
}

PictureStatus WaveletDecoder::WriteField(int field_index, uint8_t* buffer, size_t buffer_size) const {
    return decoder::WriteField(layout_, planes_.get(), field_index, buffer, buffer_size);
}

}  // namespace quorvex::decoder

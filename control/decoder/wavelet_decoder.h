#pragma once
// The wavelet field decoder: parses one compressed field out of a frame slot, reconstructs it
// into the coefficient planes and writes pictures from them. One object per decompressor; its
// planes, work buffers and tables are allocated once and reused for every field.
//
// Use per frame slot:
//   decoder.AttachSlot(words, word_count);
//   FieldResult r = decoder.DecodeField(&running);
//   if (r.outcome == FieldOutcome::kDecoded) decoder.WritePicture(buffer, size) (or WriteField)
//   if (r.ReleasesSlot()) ...release the slot...
// A full-size snapshot holds two fields in one slot: call DecodeField and WriteField twice
// without attaching again.
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "control/decoder/band_geometry.h"
#include "control/decoder/bit_reader.h"
#include "control/decoder/huffman.h"
#include "control/decoder/picture_output.h"

namespace quorvex::decoder {

constexpr int kCameraCount = 6;

enum FrameType : uint8_t {
    kFrameLive = 0,
    kFrameSnapshot1 = 1,
    kFrameSnapshot2 = 2,
    kFramePreview = 3,
};

// The fields of the latest start-of-frame header.
struct FrameFields {
    uint8_t marker = 0;  // 0 for 0x40, 1 for 0x41 (second field of a two-field picture)
    uint8_t camera = 0;
    uint16_t compressed_size = 0;  // in 16-bit units
    uint8_t frame_type = 0;
    uint8_t scale_level = 0;          // the level decoded at (4 for previews)
    uint8_t preview_scale_level = 0;  // previews: the level the snapshot is stored at
    uint16_t memory_end = 0;
    uint8_t file_number = 0;
    std::array<uint8_t, 7> time_stamp{};  // BCD: seconds, minutes, hours, weekday, day, month, year
    std::array<uint8_t, 6> presence{};    // bit j of byte i set: transmission entry 8i+j absent
};

enum class FieldOutcome {
    kDecoded,      // the planes hold the reconstructed field; write it out next
    kStopped,      // running went false: the slot stays busy
    kSofFailed,    // "Can't read SOF header!..." printed; release the slot
    kDecodeError,  // error_code's line printed; release the slot
    kNoPlanes,     // the plane buffer could not be had; every field is dropped
};

struct FieldResult {
    FieldOutcome outcome = FieldOutcome::kDecoded;
    int error_code = 0;        // DecodeErrorCode for kDecodeError
    uint32_t byte_offset = 0;  // where the error or the failed header was met
    bool reconfigured = false; // the header changed the layout (copy the picture header)
    bool ReleasesSlot() const {
        return outcome != FieldOutcome::kDecoded && outcome != FieldOutcome::kStopped;
    }
};

class WaveletDecoder {
public:
    WaveletDecoder();
    WaveletDecoder(const WaveletDecoder&) = delete;
    WaveletDecoder& operator=(const WaveletDecoder&) = delete;

    bool HasPlanes() const { return planes_ != nullptr; }

    // Video standard code per camera (2 = 576-line, 4 = 486-line, 0 = none, read as 486-line).
    void SetCameraStandard(int camera, uint8_t standard_code);
    uint8_t CameraStandard(int camera) const;

    // Forces a reconfiguration at the next header (as after construction).
    void RequestReconfigure() { reconfigure_pending_ = true; }
    // Layout, picture header and Huffman tables for a scale level and a camera's standard.
    void Reconfigure(int scale_level, int camera);

    void AttachSlot(const uint32_t* words, uint32_t word_count) { reader_.Attach(words, word_count); }
    BitReader& reader() { return reader_; }

    // Parses the start-of-frame header at the reader (steps 1..7 of the header; reconfigures
    // when needed). False on any failure, after "It's impossible..." for a bad camera.
    bool ReadSofHeader();

    // Decodes one field from the attached slot into the planes and runs the inverse transform.
    // running, when given, is checked before the header and before every band.
    FieldResult DecodeField(const std::atomic<bool>* running = nullptr);

    // Writes the decoded field; prints the colour error's line when it drops the field.
    PictureStatus WritePicture(uint8_t* buffer, size_t buffer_size) const;
    PictureStatus WriteField(int field_index, uint8_t* buffer, size_t buffer_size) const;

    const FrameFields& frame() const { return frame_; }
    const FieldLayout& layout() const { return layout_; }
    const BitmapInfoHeader& picture_header() const { return picture_header_; }
    const HuffmanTables& tables() const { return tables_; }
    int current_scale_level() const { return layout_.scale_level; }
    // DecodeField leaves the transform's last stage to WritePicture or WriteField, which run it
    // row by row into the picture; the planes hold the picture only after FinishPlanes.
    void FinishPlanes() const;
    const float* planes() const { return planes_.get(); }
    float* planes() { return planes_.get(); }

private:
    bool BandPresent(int entry) const;
    void DecodeBands(const std::atomic<bool>* running, bool& stopped);

    BitReader reader_;
    FrameFields frame_;
    FieldLayout layout_;
    BitmapInfoHeader picture_header_;
    HuffmanTables tables_;
    std::array<uint8_t, kCameraCount> camera_standard_{};
    bool reconfigure_pending_ = true;
    bool reconfigured_ = false;  // by the header being read
    int previous_camera_ = 255;
    mutable bool last_stage_pending_ = false;  // the transform's last stage not yet run into the planes
    std::unique_ptr<float[]> planes_;
    std::unique_ptr<int16_t[]> coefficients_;
};

}  // namespace quorvex::decoder

#pragma once
// The on-disk side of platform/avifile: where the header fields and indexes of one open AVI
// file lie, how a new file is laid out, how one frame is appended, and how an existing file is
// read back into the same description so that appending goes on through one path.
// Not thread-safe; no allocation per frame (the format bytes are kept once per file).
#include <cstdint>
#include <vector>

#include "platform/avifile/avifile.h"

namespace quorvex::win::avi_detail {

// RIFF segments stay below 1 GiB, as OpenDML readers expect.
constexpr uint64_t kMaxSegmentBytes = uint64_t{1} << 30;
// Super index entries reserved in the header: each names one standard index.
constexpr uint32_t kSuperIndexEntries = 1024;
// Largest standard index reserved ahead (entries); smaller when a segment holds fewer frames.
constexpr uint32_t kMaxStandardIndexEntries = 16384;

struct AviLayout {
    AVISTREAMINFOA info;          // as the stream header says
    std::vector<uint8_t> format;  // the 'strf' bytes
    uint32_t frame_bytes = 0;     // every frame has this size
    DWORD chunk_id = 0;           // '00db'
    uint32_t avih_flags = 0;

    uint64_t avih_pos = 0;  // chunk starts ('avih' header), 0 when absent
    uint64_t strh_pos = 0;
    uint64_t dmlh_pos = 0;
    uint64_t indx_pos = 0;
    uint32_t indx_capacity = 0;
    uint32_t indx_used = 0;
    uint64_t indx_junk_pos = 0;  // room for a super index in a legacy file
    uint32_t indx_junk_size = 0;

    uint64_t total_frames = 0;
    uint32_t first_segment_frames = 0;

    // The segment frames go into, and where the next chunk starts.
    uint32_t segment_index = 0;
    uint64_t riff_pos = 0;
    uint64_t movi_pos = 0;
    uint64_t end = 0;
    uint64_t segment_frames = 0;

    // The standard index being filled; ix_pos 0 when a new one must be reserved first.
    uint64_t ix_pos = 0;
    uint64_t ix_base = 0;
    uint32_t ix_capacity = 0;
    uint32_t ix_used = 0;

    // Complete frames a killed writer left in the last 'movi' before indexing them.
    std::vector<uint64_t> unindexed_frames;
};

// Writes the headers of a new file (which must be empty) and fills *layout.
HRESULT WriteNewFile(int fd, const AVISTREAMINFOA& info, const uint8_t* format, uint32_t format_size,
                     AviLayout* layout);
// Reads an existing file into *layout without writing anything.
HRESULT ReadExistingFile(int fd, AviLayout* layout);
// Makes a file read by ReadExistingFile ready to take frames: drops what lies past the last
// 'movi' (an old legacy index, a frame cut short by a crash) and brings counts up to date.
HRESULT PrepareAppend(int fd, AviLayout* layout);
// Appends one frame of layout->frame_bytes bytes at the end.
HRESULT AppendFrame(int fd, AviLayout* layout, const void* data, uint32_t size, bool key_frame);

// Adds the frame chunk at pos (already inside the current 'movi') to the index and the counts.
HRESULT IndexFrame(int fd, AviLayout* layout, uint64_t pos, uint32_t size, bool key_frame);

// Picture size of an uncompressed format, 0 when the format is not one we write.
uint32_t UncompressedFrameBytes(const uint8_t* format, uint32_t format_size);

}  // namespace quorvex::win::avi_detail

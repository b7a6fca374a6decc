#pragma once
// Shared by the AVI tests: a temporary folder, frames with a pattern per frame number, a writer
// in the viewer's call order, and ffprobe/ffmpeg as the independent readers of what we wrote.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/avifile/avifile.h"

namespace quorvex::win::testing {

struct FrameSize {
    int width;
    int height;
};

// The 44-byte stream format the viewer gives: header plus one white RGBQUAD.
std::vector<uint8_t> ViewerFormat(FrameSize size);
AVISTREAMINFOA ViewerStreamInfo(FrameSize size);
// Bottom-up rows of width*3 bytes (no row padding at the widths the viewer records).
void FillFrame(FrameSize size, uint32_t frame_number, std::vector<uint8_t>* frame);

// Opens path for creation with the viewer's stream header and format.
HRESULT CreateVideoFile(const std::string& path, FrameSize size, PAVIFILE* file, PAVISTREAM* stream);
// Appends frames [first, first + count) at the end of the stream.
HRESULT WriteFrames(PAVISTREAM stream, FrameSize size, uint32_t first, uint32_t count);

// A whole recording: create, frames [0, count), release.
HRESULT RecordFile(const std::string& path, FrameSize size, uint32_t count);

struct Probe {
    bool ok = false;
    int width = 0;
    int height = 0;
    std::string pix_fmt;
    std::string rate;
    long frames_read = -1;  // counted by decoding, not from the header
    long frames_header = -1;
};
Probe ProbeFile(const std::string& path);
// Decodes every frame with ffmpeg and compares it with the pattern of frames [first, ...);
// returns the number of frames decoded, or -1 at the first frame that differs.
long DecodedFramesMatching(const std::string& path, FrameSize size, uint32_t first = 0);

// Every frame ffmpeg decodes, as bgr24 rows top-down, one after another.
std::vector<uint8_t> DecodeAll(const std::string& path);
// Runs a shell command; true when it exits with 0.
bool Shell(const std::string& command);

std::vector<uint8_t> ReadBytes(const std::string& path);
void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes);

class AviTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::string PathOf(const std::string& name) const { return (dir_ / name).string(); }
    std::filesystem::path dir_;
};

}  // namespace quorvex::win::testing

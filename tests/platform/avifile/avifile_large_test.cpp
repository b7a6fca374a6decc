// A recording past 1 GiB (about twelve minutes of live pictures) goes on in OpenDML segments
// that players read to the end, also after it is reopened to append.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "tests/platform/avifile/avi_fixture.h"

namespace quorvex::win::testing {
namespace {

// True when an 'AVIX' RIFF follows the first one: the file went on past 1 GiB in OpenDML form.
bool HasSecondSegment(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char head[12];
    if (!in.read(head, 12)) return false;
    uint32_t size;
    std::memcpy(&size, head + 4, 4);
    in.seekg(8 + static_cast<std::streamoff>(size) + (size & 1));
    return in.read(head, 12) && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "AVIX", 4) == 0;
}

TEST_F(AviTest, RecordingPastOneGibibyteIsReadToTheEnd) {
    constexpr FrameSize kLive{360, 288};
    constexpr uint32_t kFrames = 3600;  // 1.04 GiB of pictures
    const std::string path = PathOf("long.avi");
    ASSERT_EQ(RecordFile(path, kLive, kFrames), AVIERR_OK);
    PAVISTREAM stream;

    ASSERT_EQ(AVIStreamOpenFromFileA(&stream, path.c_str(), streamtypeVIDEO, 0, OF_WRITE, nullptr), AVIERR_OK);
    ASSERT_EQ(AVIStreamLength(stream), static_cast<LONG>(kFrames));
    ASSERT_EQ(WriteFrames(stream, kLive, kFrames, 2), AVIERR_OK);
    AVIStreamRelease(stream);

    EXPECT_GT(std::filesystem::file_size(path), uint64_t{1} << 30);
    EXPECT_TRUE(HasSecondSegment(path));

    Probe p = ProbeFile(path);
    EXPECT_EQ(p.frames_read, kFrames + 2);
    EXPECT_EQ(p.frames_header, kFrames + 2);
    EXPECT_EQ(DecodedFramesMatching(path, kLive), kFrames + 2);
}

}  // namespace
}  // namespace quorvex::win::testing

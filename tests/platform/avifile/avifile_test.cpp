// Files written through the AVIFile calls, read back by ffprobe and ffmpeg.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/platform/avifile/avi_fixture.h"

namespace quorvex::win::testing {
namespace {

// The frame size used wherever one size is enough. One bgr24 frame of it is 360 * 288 * 3 = 311040
// bytes, which is the buffer size used below.
constexpr FrameSize kLive{360, 288};

// Checks the whole file through ProbeFile: the size, the bgr24 pixel format, a rate of 5/1, and
// the count of frames both as read and as the header states it. It also asks DecodedFramesMatching
// how many decoded frames match. The ASSERT_TRUE leaves only this helper when the probe fails, so
// the calling test goes on to its later checks.
void ExpectReadable(const std::string& path, FrameSize size, long frames) {
    Probe p = ProbeFile(path);
    ASSERT_TRUE(p.ok) << path;
    EXPECT_EQ(p.width, size.width);
    EXPECT_EQ(p.height, size.height);
    EXPECT_EQ(p.pix_fmt, "bgr24");
    EXPECT_EQ(p.rate, "5/1");
    EXPECT_EQ(p.frames_read, frames);
    EXPECT_EQ(p.frames_header, frames);
    EXPECT_EQ(DecodedFramesMatching(path, size), frames);
}

// Runs the write test once per FrameSize value given below, on top of the AviTest fixture that
// supplies PathOf.
class AviWriteTest : public AviTest, public ::testing::WithParamInterface<FrameSize> {};

// Records 7 frames at the parameter size into a.avi and expects all 7 to be readable at that size.
TEST_P(AviWriteTest, FramesWrittenAreReadBackByFfmpeg) {
    const FrameSize size = GetParam();
    ASSERT_EQ(RecordFile(PathOf("a.avi"), size, 7), AVIERR_OK);
    ExpectReadable(PathOf("a.avi"), size, 7);
}

// The live sizes of levels 1-3 and the largest snapshot.
INSTANTIATE_TEST_SUITE_P(ViewerSizes, AviWriteTest,
                         ::testing::Values(FrameSize{360, 288}, FrameSize{180, 122}, FrameSize{90, 72},
                                           FrameSize{720, 576}));

// The file starts with 3 frames. Passes n = 3, 4 and 5 each reopen it for writing, see a length of
// n, find the stored format unchanged and append frame n, so 6 frames must come out at the end.
TEST_F(AviTest, ReopenedFileTakesMoreFramesAtItsEnd) {
    const std::string path = PathOf("snapshots.avi");
    ASSERT_EQ(RecordFile(path, kLive, 3), AVIERR_OK);
    PAVISTREAM stream;

    // The viewer's snapshot path: reopen the stream per snapshot, append one, release.
    for (uint32_t n = 3; n < 6; ++n) {
        ASSERT_EQ(AVIStreamOpenFromFileA(&stream, path.c_str(), streamtypeVIDEO, 0, OF_WRITE, nullptr), AVIERR_OK);
        EXPECT_EQ(AVIStreamLength(stream), static_cast<LONG>(n));
        // The buffer is larger than the format. The call rewrites format_size to the bytes it
        // filled, and only that prefix is compared.
        std::vector<uint8_t> format(64);
        LONG format_size = static_cast<LONG>(format.size());
        ASSERT_EQ(AVIStreamReadFormat(stream, 0, format.data(), &format_size), AVIERR_OK);
        EXPECT_EQ(std::vector<uint8_t>(format.begin(), format.begin() + format_size), ViewerFormat(kLive));
        ASSERT_EQ(WriteFrames(stream, kLive, n, 1), AVIERR_OK);
        AVIStreamRelease(stream);
    }
    ExpectReadable(path, kLive, 6);
}

// cam1 takes a frame on every one of the 5 passes. cam2 takes one only on even passes, so it ends
// with 3 frames.
TEST_F(AviTest, TwoRecordingsSideBySideStaySeparate) {
    const FrameSize other{180, 144};
    PAVIFILE f1, f2;
    PAVISTREAM s1, s2;
    ASSERT_EQ(CreateVideoFile(PathOf("cam1.avi"), kLive, &f1, &s1), AVIERR_OK);
    ASSERT_EQ(CreateVideoFile(PathOf("cam2.avi"), other, &f2, &s2), AVIERR_OK);
    for (uint32_t n = 0; n < 5; ++n) {
        ASSERT_EQ(WriteFrames(s1, kLive, n, 1), AVIERR_OK);
        // n = 0, 2, 4 gives cam2 frame indices n / 2 = 0, 1, 2, so its frames are numbered without
        // gaps.
        if (n % 2 == 0) {
            ASSERT_EQ(WriteFrames(s2, other, n / 2, 1), AVIERR_OK);
        }
    }
    // Released in the other order than opened, file before stream: both must be complete.
    AVIFileRelease(f2);
    AVIStreamRelease(s2);
    AVIStreamRelease(s1);
    AVIFileRelease(f1);
    ExpectReadable(PathOf("cam1.avi"), kLive, 5);
    ExpectReadable(PathOf("cam2.avi"), other, 3);
}

// After two good frames, each call that would overwrite a frame, write a short frame, change the
// format, add a stream, open a second writer or recreate the file must fail. The file must still
// hold exactly those 2 frames.
TEST_F(AviTest, CallsThatWouldDamageTheFileAreRefused) {
    PAVIFILE file;
    PAVISTREAM stream;
    const std::string path = PathOf("a.avi");
    ASSERT_EQ(CreateVideoFile(path, kLive, &file, &stream), AVIERR_OK);
    ASSERT_EQ(WriteFrames(stream, kLive, 0, 2), AVIERR_OK);
    std::vector<uint8_t> frame(360 * 288 * 3);

    EXPECT_EQ(
        AVIStreamWrite(stream, 0, 1, frame.data(), static_cast<LONG>(frame.size()), AVIIF_KEYFRAME, nullptr, nullptr),
        AVIERR_UNSUPPORTED);  // over frame 0
    // 1000 bytes is far short of the 311040 bytes one kLive frame needs, so the size is refused.
    EXPECT_EQ(AVIStreamWrite(stream, 2, 1, frame.data(), 1000, AVIIF_KEYFRAME, nullptr, nullptr), AVIERR_BADSIZE);
    std::vector<uint8_t> other = ViewerFormat({180, 144});
    // A 180x144 format offered after frames of 360x288 have already been written.
    EXPECT_EQ(AVIStreamSetFormat(stream, 0, other.data(), 44), AVIERR_UNSUPPORTED);
    AVISTREAMINFOA si = ViewerStreamInfo(kLive);
    PAVISTREAM second = nullptr;
    EXPECT_EQ(AVIFileCreateStreamA(file, &second, &si), AVIERR_UNSUPPORTED);
    // The refused creation must leave the out pointer null, not a half-made stream.
    EXPECT_EQ(second, nullptr);
    // A second writer would interleave its frames with ours, and a new file over it would empty it.
    PAVISTREAM intruder = nullptr;
    EXPECT_EQ(AVIStreamOpenFromFileA(&intruder, path.c_str(), streamtypeVIDEO, 0, OF_WRITE, nullptr), AVIERR_FILEOPEN);
    PAVIFILE creator = nullptr;
    EXPECT_EQ(AVIFileOpenA(&creator, path.c_str(), OF_CREATE | OF_WRITE, nullptr), AVIERR_FILEOPEN);
    AVIStreamRelease(stream);
    AVIFileRelease(file);
    // The refused calls did not disturb the file, which still reads back as 2 frames.
    ExpectReadable(path, kLive, 2);

    // Read-only opens read, never write.
    ASSERT_EQ(AVIStreamOpenFromFileA(&stream, path.c_str(), streamtypeVIDEO, 0, OF_READ, nullptr), AVIERR_OK);
    EXPECT_EQ(AVIStreamLength(stream), 2);
    EXPECT_EQ(
        AVIStreamWrite(stream, 2, 1, frame.data(), static_cast<LONG>(frame.size()), AVIIF_KEYFRAME, nullptr, nullptr),
        AVIERR_READONLY);
    AVIStreamRelease(stream);
}

// Each case damages one field of the viewer format at the byte offset that its name describes.
// Both AVIStreamSetFormat and the first write must then answer AVIERR_BADFORMAT. bad.avi is
// recreated with OF_CREATE on each pass.
TEST_F(AviTest, FormatsWeCannotWriteAreRefused) {
    struct Case {
        const char* what;
        int offset;
        uint32_t value;
    };
    const Case cases[] = {
        {"compressed", 16, MakeFourCC('M', 'J', 'P', 'G')},
        {"8 bits", 14, 8},
        {"zero width", 4, 0},
        {"header size beyond the format", 0, 400},
        {"picture size beyond the rows", 20, 360 * 288 * 3 + 1},
    };
    for (const Case& c : cases) {
        PAVIFILE file;
        PAVISTREAM stream;
        ASSERT_EQ(AVIFileOpenA(&file, PathOf("bad.avi").c_str(), OF_CREATE | OF_WRITE, nullptr), AVIERR_OK);
        AVISTREAMINFOA si = ViewerStreamInfo(kLive);
        ASSERT_EQ(AVIFileCreateStreamA(file, &stream, &si), AVIERR_OK);
        std::vector<uint8_t> format = ViewerFormat(kLive);
        // Offset 14 takes a single byte because a four-byte copy there would also overwrite the
        // field at offset 16, mixing a second bad field into the case. Every other case overwrites
        // four bytes in host byte order.
        if (c.offset == 14) format[14] = static_cast<uint8_t>(c.value);
        else std::memcpy(&format[c.offset], &c.value, 4);
        EXPECT_EQ(AVIStreamSetFormat(stream, 0, format.data(), 44), AVIERR_BADFORMAT) << c.what;
        std::vector<uint8_t> frame(360 * 288 * 3);
        HRESULT write = AVIStreamWrite(stream, 0, 1, frame.data(), static_cast<LONG>(frame.size()), AVIIF_KEYFRAME,
                                       nullptr, nullptr);
        // With its format refused, the stream has none, so even a full-size frame is refused.
        EXPECT_EQ(write, AVIERR_BADFORMAT) << c.what;
        AVIStreamRelease(stream);
        AVIFileRelease(file);
    }
    PAVIFILE file = nullptr;
    // Without OF_CREATE a missing file is not created. The call fails and leaves the out pointer
    // null.
    EXPECT_EQ(AVIFileOpenA(&file, PathOf("missing.avi").c_str(), OF_WRITE, nullptr), AVIERR_FILEOPEN);
    EXPECT_EQ(file, nullptr);
}

}  // namespace
}  // namespace quorvex::win::testing

// Opening existing files to append: files a killed writer left behind go on where they ended;
// damaged or foreign files are refused and left exactly as they were.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <random>

#include "tests/platform/avifile/avi_fixture.h"

namespace quorvex::win::testing {
namespace {

// One frame at this size is 90 * 72 * 3 = 19440 bytes.
constexpr FrameSize kSmall{90, 72};

// Returns the offset of the first fourcc at or after from, or bytes.size() when it is absent.
size_t Find(const std::vector<uint8_t>& bytes, const char* fourcc, size_t from = 0) {
    auto it = std::search(bytes.begin() + static_cast<long>(from), bytes.end(), fourcc, fourcc + 4);
    return static_cast<size_t>(it - bytes.begin());
}
// Overwrites the bytes at 'at' with the value's bytes in host order.
void Set32(std::vector<uint8_t>* bytes, size_t at, uint32_t value) { std::memcpy(&(*bytes)[at], &value, 4); }
void Set64(std::vector<uint8_t>* bytes, size_t at, uint64_t value) { std::memcpy(&(*bytes)[at], &value, 8); }

TEST_F(AviTest, DamagedOrForeignFilesAreRefusedAndLeftAlone) {
    const std::string path = PathOf("good.avi");
    ASSERT_EQ(RecordFile(path, kSmall, 3), AVIERR_OK);
    const std::vector<uint8_t> good = ReadBytes(path);
    // List types sit 8 bytes after the LIST id, so hdrl and movi subtract 8 to reach their list
    // header. The other offsets point at a chunk id: +4 is its size and +8 its data. ix00 is
    // searched from movi, and 00db from ix00.
    const size_t hdrl = Find(good, "hdrl") - 8, avih = Find(good, "avih"), strh = Find(good, "strh"),
                 strf = Find(good, "strf"), indx = Find(good, "indx"), movi = Find(good, "movi") - 8,
                 ix = Find(good, "ix00", movi), frame = Find(good, "00db", ix);
    const size_t frame_bytes = 90 * 72 * 3;

    using Damage = std::function<void(std::vector<uint8_t>*)>;
    struct Case {
        const char* what;
        Damage damage;
    };
    // Offsets inside chunk data follow the AVI structures: strh +24 is the rate, strf +16 the
    // compression and +20 the image size. In indx and ix00, +4 is the entries in use, ix00 +12 is
    // the base offset, and the first entries start at +24.
    const Case cases[] = {
        {"empty", [](auto* b) { b->clear(); }},
        {"cut inside the header", [](auto* b) { b->resize(11); }},
        {"cut inside the stream list", [&](auto* b) { b->resize(strf + 20); }},
        {"cut inside the last frame", [](auto* b) { b->resize(b->size() - 100); }},
        {"cut a byte short", [](auto* b) { b->pop_back(); }},
        {"not RIFF", [](auto* b) { (*b)[3] = 'X'; }},
        {"not AVI", [](auto* b) { (*b)[8] = 'W'; }},
        {"RIFF larger than the file", [](auto* b) { Set32(b, 4, 0xFFFFFFF0u); }},
        {"header list larger than the RIFF", [&](auto* b) { Set32(b, hdrl + 4, 0x7FFFFFF0u); }},
        {"list shorter than its type", [&](auto* b) { Set32(b, hdrl + 4, 2); }},
        {"main header cut short", [&](auto* b) { Set32(b, avih + 4, 8); }},
        {"main header size wraps", [&](auto* b) { Set32(b, avih + 4, 0xFFFFFFFFu); }},
        {"audio stream", [&](auto* b) { std::memcpy(&(*b)[strh + 8], "auds", 4); }},
        {"zero rate", [&](auto* b) { Set32(b, strh + 8 + 24, 0); }},
        {"compressed pictures", [&](auto* b) { std::memcpy(&(*b)[strf + 8 + 16], "MJPG", 4); }},
        {"format too short", [&](auto* b) { Set32(b, strf + 4, 12); }},
        {"picture size other than the frames'", [&](auto* b) { Set32(b, strf + 8 + 20, 90 * 72 * 3 + 4); }},
        {"second stream list", [&](auto* b) { std::memcpy(&(*b)[Find(*b, "odml")], "strl", 4); }},
        {"no super index and no room for one", [&](auto* b) { std::memcpy(&(*b)[indx], "strn", 4); }},
        {"super index uses more than it holds", [&](auto* b) { Set32(b, indx + 8 + 4, 0x10000000u); }},
        {"super index points past the file", [&](auto* b) { Set64(b, indx + 8 + 24, 0xFFFFFFFFFF00ull); }},
        {"super index points at itself", [&](auto* b) { Set64(b, indx + 8 + 24, indx); }},
        {"super index points into the header", [&](auto* b) { Set64(b, indx + 8 + 24, avih); }},
        {"standard index uses more than it holds", [&](auto* b) { Set32(b, ix + 8 + 4, 0x7FFFFFFFu); }},
        {"standard index base far away", [&](auto* b) { Set64(b, ix + 8 + 12, 0x7FFFFFFFFFFFull); }},
        {"frame entry outside movi", [&](auto* b) { Set32(b, ix + 8 + 24, 0xFFFFFF00u); }},
        {"frame entry longer than the file", [&](auto* b) { Set32(b, ix + 8 + 24 + 4, 0x7FFFFFF0u); }},
        {"movi larger than its RIFF", [&](auto* b) { Set32(b, movi + 4, 0x7FFFFFF0u); }},
        {"frame chunk larger than movi", [&](auto* b) { Set32(b, frame + 4, 0x7FFFFFF0u); }},
        {"grouped records", [&](auto* b) { std::memcpy(&(*b)[frame], "LIST", 4); }},
        {"stray bytes at the end of movi",
         [&](auto* b) {
             // Grows the RIFF and movi sizes to cover the 4 zero bytes added below, so the sizes
             // agree but movi ends in bytes that form no chunk. Example: a file of N bytes gets a
             // RIFF size of N + 4 - 8.
             Set32(b, 4, static_cast<uint32_t>(b->size() + 4 - 8));
             Set32(b, movi + 4, static_cast<uint32_t>(b->size() + 4 - movi - 8));
             b->insert(b->end(), 4, uint8_t{0});
         }},
        {"someone else's data after the file", [&](auto* b) { b->insert(b->end(), 2 * frame_bytes, uint8_t{0x5A}); }},
        {"second segment beyond the file",
         [](auto* b) {
             // An AVIX RIFF header whose size field reaches far past the 12 bytes added.
             const uint8_t avix[] = {'R', 'I', 'F', 'F', 0xF0, 0xFF, 0, 0, 'A', 'V', 'I', 'X'};
             b->insert(b->end(), avix, avix + sizeof avix);
         }},
    };
    // Each case damages a fresh copy of the good file. Opening it for writing must fail, give no
    // stream and leave every byte as it was.
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        c.damage(&bytes);
        const std::string hostile = PathOf("hostile.avi");
        WriteBytes(hostile, bytes);
        PAVISTREAM s = nullptr;
        HRESULT hr = AVIStreamOpenFromFileA(&s, hostile.c_str(), streamtypeVIDEO, 0, OF_WRITE, nullptr);
        EXPECT_TRUE(FAILED(hr)) << c.what;
        EXPECT_EQ(s, nullptr) << c.what;
        // Releases a stream that an open wrongly gave, so the next case starts without it.
        if (s) AVIStreamRelease(s);
        EXPECT_EQ(ReadBytes(hostile), bytes) << c.what;
    }
}

// The frames come from ffmpeg's testsrc, not FillFrame, so the test compares decoded bytes
// directly. The first 5 frames must decode unchanged after 3 frames numbered 5 to 7 are appended.
TEST_F(AviTest, FileOfAnotherWriterWithRoomForAnIndexIsContinued) {
    // ffmpeg writes a legacy index and leaves room for a super index in the stream header.
    const std::string path = PathOf("foreign.avi");
    ASSERT_TRUE(Shell("ffmpeg -v error -f lavfi -i testsrc=size=96x72:rate=5 -frames 5 -c:v rawvideo -pix_fmt bgr24 '" +
                      path + "'"));
    const std::vector<uint8_t> before = DecodeAll(path);
    ASSERT_EQ(before.size(), 5u * 96 * 72 * 3);

    PAVISTREAM stream = nullptr;
    ASSERT_EQ(AVIStreamOpenFromFileA(&stream, path.c_str(), streamtypeVIDEO, 0, OF_WRITE, nullptr), AVIERR_OK);
    EXPECT_EQ(AVIStreamLength(stream), 5);
    ASSERT_EQ(WriteFrames(stream, {96, 72}, 5, 3), AVIERR_OK);
    AVIStreamRelease(stream);

    Probe p = ProbeFile(path);
    EXPECT_EQ(p.frames_read, 8);
    EXPECT_EQ(p.frames_header, 8);
    const std::vector<uint8_t> after = DecodeAll(path);
    ASSERT_EQ(after.size(), 8u * 96 * 72 * 3);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), after.begin()));
}

// The states a writer killed inside one append leaves, made exactly: each reopens with every
// whole frame and takes more frames after them.
TEST_F(AviTest, EveryStateOfAnInterruptedAppendIsContinued) {
    ASSERT_EQ(RecordFile(PathOf("three.avi"), kSmall, 3), AVIERR_OK);
    ASSERT_EQ(RecordFile(PathOf("four.avi"), kSmall, 4), AVIERR_OK);
    const std::vector<uint8_t> three = ReadBytes(PathOf("three.avi")), four = ReadBytes(PathOf("four.avi"));
    // The two recordings differ by one frame chunk, 8 header bytes plus 19440, so whole below is
    // 19448.
    ASSERT_EQ(four.size() - three.size(), 8u + 90 * 72 * 3);
    const size_t movi = Find(three, "movi") - 8;
    // Appends the first bytes_of_it bytes that the 4-frame file has beyond the 3-frame file's
    // length.
    auto with_frame = [&](size_t bytes_of_it) {
        std::vector<uint8_t> b = three;
        b.insert(b.end(), four.begin() + static_cast<long>(three.size()),
                 four.begin() + static_cast<long>(three.size() + bytes_of_it));
        return b;
    };
    // Copies one 4-byte size field from the 4-frame file, as a writer that was stopped after
    // updating that size would leave it.
    auto copy_size = [&](std::vector<uint8_t> b, size_t at) {
        std::memcpy(&b[at], &four[at], 4);
        return b;
    };
    // Appends a second copy of the 3-frame file's ix00 chunk, 8 bytes plus its size, at the end
    // without updating any size.
    std::vector<uint8_t> index_ahead = three;
    const size_t ix = Find(three, "ix00", movi);
    uint32_t ix_size;
    std::memcpy(&ix_size, &three[ix + 4], 4);
    index_ahead.insert(index_ahead.end(), three.begin() + static_cast<long>(ix),
                       three.begin() + static_cast<long>(ix + 8 + ix_size));

    const size_t whole = four.size() - three.size();
    struct Case {
        const char* state;
        std::vector<uint8_t> bytes;
        LONG frames;
    };
    // Only a whole frame chunk counts. 100 bytes of it leave 3 frames, the whole chunk gives 4
    // whether or not the RIFF and movi sizes grew, and the copied index adds no frame.
    const Case cases[] = {
        {"frame cut short", with_frame(100), 3},
        {"frame written, no size yet", with_frame(whole), 4},
        {"RIFF size grown, movi not", copy_size(with_frame(whole), 4), 4},
        {"both sizes grown, not indexed", copy_size(copy_size(with_frame(whole), 4), movi + 4), 4},
        {"index reserved ahead, no size yet", index_ahead, 3},
    };
    // Each state must reopen, report its frames, take 2 more numbered after them, and then decode
    // in full.
    for (const Case& c : cases) {
        const std::string path = PathOf("interrupted.avi");
        WriteBytes(path, c.bytes);
        PAVISTREAM stream = nullptr;
        ASSERT_EQ(AVIStreamOpenFromFileA(&stream, path.c_str(), streamtypeVIDEO, 0, OF_WRITE, nullptr), AVIERR_OK)
            << c.state;
        EXPECT_EQ(AVIStreamLength(stream), c.frames) << c.state;
        ASSERT_EQ(WriteFrames(stream, kSmall, static_cast<uint32_t>(c.frames), 2), AVIERR_OK) << c.state;
        AVIStreamRelease(stream);
        Probe p = ProbeFile(path);
        EXPECT_EQ(p.frames_header, c.frames + 2) << c.state;
        EXPECT_EQ(p.frames_read, c.frames + 2) << c.state;
        EXPECT_EQ(DecodedFramesMatching(path, kSmall), c.frames + 2) << c.state;
    }
}

// A child records until it is killed; the parent learns from a pipe how many writes returned.
struct KilledRecording {
    // One per WriteFrames call that returned AVIERR_OK before the kill.
    long completed_writes = 0;
};

// The child writes one tick byte after each successful frame and exits with 1, 2 or 3 on failure.
// The parent sleeps kill_after_us, sends SIGKILL and reaps the child. The parent closes its own
// write end first, so read returns 0 once the child is gone and the loop counts every tick.
KilledRecording RecordUntilKilled(const std::string& path, FrameSize size, unsigned kill_after_us) {
    int progress[2];
    // Without a pipe no recording runs, and the count stays 0.
    if (::pipe(progress) != 0) return {};
    pid_t child = ::fork();
    if (child == 0) {
        ::close(progress[0]);
        PAVIFILE file;
        PAVISTREAM stream;
        if (CreateVideoFile(path, size, &file, &stream) != AVIERR_OK) ::_exit(1);
        for (uint32_t n = 0; n < 100000; ++n) {
            if (WriteFrames(stream, size, n, 1) != AVIERR_OK) ::_exit(2);
            char tick = 1;
            if (::write(progress[1], &tick, 1) != 1) ::_exit(3);
        }
        ::_exit(0);
    }
    ::close(progress[1]);
    ::usleep(kill_after_us);
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    KilledRecording r;
    char ticks[4096];
    ssize_t n;
    while ((n = ::read(progress[0], ticks, sizeof ticks)) > 0) r.completed_writes += n;
    ::close(progress[0]);
    return r;
}

TEST_F(AviTest, RecordingKilledAnywhereKeepsEveryFinishedFrameAndTakesMore) {
    const FrameSize size{180, 144};
    // A fixed seed makes the kill delays the same in every run; round 0 kills at once.
    std::mt19937 random(20261213);
    for (int round = 0; round < 8; ++round) {
        const std::string path = PathOf("killed" + std::to_string(round) + ".avi");
        unsigned delay = round == 0 ? 0 : std::uniform_int_distribution<unsigned>(200, 40000)(random);
        KilledRecording r = RecordUntilKilled(path, size, delay);
        SCOPED_TRACE("round " + std::to_string(round) + ", " + std::to_string(r.completed_writes) + " writes");
        if (r.completed_writes == 0) continue;  // killed before its first frame: nothing to keep

        // Every write that returned is there, in order and intact; a frame cut short is not.
        long decoded = DecodedFramesMatching(path, size);
        // A frame may be complete on disk while its tick is still unsent, so decoding finds the
        // completed writes or one more.
        EXPECT_GE(decoded, r.completed_writes);
        EXPECT_LE(decoded, r.completed_writes + 1);
        Probe p = ProbeFile(path);
        // ffprobe's decoded count must match, meaning nothing after the last whole frame is read
        // as a frame.
        EXPECT_EQ(p.frames_read, decoded);

        PAVISTREAM stream = nullptr;
        ASSERT_EQ(AVIStreamOpenFromFileA(&stream, path.c_str(), streamtypeVIDEO, 0, OF_WRITE, nullptr), AVIERR_OK);
        // Reopening must keep exactly the whole frames, and 3 frames appended after them must
        // decode in order.
        LONG kept = AVIStreamLength(stream);
        EXPECT_EQ(kept, decoded);
        ASSERT_EQ(WriteFrames(stream, size, static_cast<uint32_t>(kept), 3), AVIERR_OK);
        AVIStreamRelease(stream);
        p = ProbeFile(path);
        EXPECT_EQ(p.frames_read, kept + 3);
        EXPECT_EQ(p.frames_header, kept + 3);
        EXPECT_EQ(DecodedFramesMatching(path, size), kept + 3);
    }
}

}  // namespace
}  // namespace quorvex::win::testing

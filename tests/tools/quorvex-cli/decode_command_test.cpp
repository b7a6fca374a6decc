/*
 * Checks the decode path end to end: scenes from the simulator's frame encoder go through
 * DecodeCapture directly and through the built command-line program. The output must match the
 * expected dimensions, header fields and, judged by PSNR, the pixels of the source scene. Psnr
 * reads a decoded picture bottom-up in BGR order against the top-down RGB scene, so the same
 * yardstick serves both the in-memory buffer and the written BMP file. CliTest runs the program
 * through the shell inside a per-process temporary directory and sends its standard output and
 * error into files there, which its helpers read back. Failure tests check both the refusal and
 * the exact or contained message text.
 */
#include "tools/quorvex-cli/decode_command.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tools/quorvex-sim/encoder/frame_encoder.h"
#include "tools/quorvex-sim/encoder/scene.h"

namespace quorvex::cli {
namespace {

namespace fs = std::filesystem;
using encoder::FrameParams;
using encoder::Standard;

// Keeps the rendered scene next to its coded bytes, so a test can compare what the decoder returns
// with the picture the capture was made from.
struct Encoded {
    encoder::RgbPicture scene;
    std::vector<uint8_t> capture;
};

// Renders the scene that params call for, using one fixed second argument on every call so runs
// are repeatable, then codes that scene; the scene's size follows from params.
Encoded Encode(const FrameParams& params) {
    Encoded e;
    e.scene = encoder::RenderSceneFor(params, 12 * 3600 + 34 * 60 + 56);
    e.capture = encoder::EncodeFrame(e.scene, params);
    return e;
}

// PSNR of a bottom-up BGR picture against the top-down RGB scene it was coded from.
double Psnr(const encoder::RgbPicture& scene, const uint8_t* rows, int pitch) {
    double sum = 0;
    for (int y = 0; y < scene.height; ++y) {
        // The decoded rows are stored bottom-up, so scene row y is read from buffer row
        // height-1-y; with height 72, scene row 0 is buffer row 71, at 71 * pitch bytes.
        const uint8_t* row = rows + static_cast<size_t>(scene.height - 1 - y) * pitch;
        for (int x = 0; x < scene.width; ++x) {
            const uint8_t* rgb = scene.Pixel(x, y);
            for (int c = 0; c < 3; ++c) {
                // Byte 2-c of each pixel is compared with RGB channel c, because the buffer stores
                // blue, green, red: scene red (c=0) meets byte 2.
                const double d = double(row[3 * x + 2 - c]) - rgb[c];
                sum += d * d;
            }
        }
    }
    const double mse = sum / (3.0 * scene.width * scene.height);
    // Identical pictures give mse 0, where log10 would be infinite, so 99 dB stands in; an mse of
    // 1 gives 10*log10(65025), about 48.1 dB.
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

// A likeness check, not the codec's precision (the encoder's round-trip tests hold that): a
// wrong layout, field order or colour gives far less, a quality-3000 coding 29 to 38 dB.
constexpr double kLikeTheScene = 27.0;

// The cases mix frame types, scale levels and both standards; live_buffer says which fixed buffer
// size the decoder must hand back for that frame type.
TEST(DecodeCapture, EncodedScenesComeOutAsThePicture) {
    struct Case {
        int frame_type;
        int scale;
        Standard standard;
        int width, height;
        bool live_buffer;
    } cases[] = {
        {0, 1, Standard::k576, 360, 288, true},  {0, 2, Standard::k486, 180, 122, true},
        {0, 5, Standard::k486, 23, 16, true},    {1, 3, Standard::k576, 90, 72, false},
        {3, 1, Standard::k576, 45, 36, false},   {2, 0, Standard::k486, 720, 486, false},
        {2, 0, Standard::k576, 720, 576, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "type " << c.frame_type << " scale " << c.scale << " standard "
                                          << int(c.standard));
        FrameParams params;
        params.camera = 2;
        params.standard = c.standard;
        params.frame_type = c.frame_type;
        params.scale_level = c.scale;
        params.quality = 3000;
        const Encoded e = Encode(params);
        ASSERT_FALSE(e.capture.empty());
        DecodedPicture picture;
        std::string message;
        // The standard travels as its raw uint8_t value; on failure message carries the reason,
        // which is streamed into the assertion.
        ASSERT_TRUE(DecodeCapture(e.capture, static_cast<uint8_t>(c.standard), picture, message)) << message;
        EXPECT_EQ(picture.header.biWidth, c.width);
        EXPECT_EQ(picture.header.biHeight, c.height);
        EXPECT_EQ(picture.camera, 2);
        EXPECT_EQ(picture.frame_type, c.frame_type);
        // The buffer has a fixed size set by the kind of picture, not the picture's own size, so a
        // small picture still arrives in the full buffer.
        EXPECT_EQ(picture.buffer.size(), c.live_buffer ? kLivePictureBytes : kSnapshotPictureBytes);
        ASSERT_EQ(e.scene.width, c.width);
        ASSERT_EQ(e.scene.height, c.height);
        // Rows are read with the decoder's own RowPitch, which pads width*3 bytes: a 90-wide row
        // takes 272 bytes, as the BMP test below shows.
        EXPECT_GT(Psnr(e.scene, picture.buffer.data(), decoder::RowPitch(c.width)), kLikeTheScene);
    }
}

TEST(DecodeCapture, RefusesWhatIsNoWholeFrame) {
    FrameParams params;
    params.scale_level = 4;
    const Encoded e = Encode(params);
    DecodedPicture picture;
    std::string message;
    // Cutting the last 8 bytes removes the end of the frame, so the capture holds a start but no
    // complete frame.
    std::vector<uint8_t> cut(e.capture.begin(), e.capture.end() - 8);  // no end of frame
    EXPECT_FALSE(DecodeCapture(cut, decoder::kStandardPal, picture, message));
    EXPECT_EQ(message, "no complete frame in the capture");
}

TEST(DecodeCapture, NoiseGivesOneOverflowLineNotOnePerByte) {
    std::vector<uint8_t> noise(400000);
    uint32_t x = 1;
    for (uint8_t& b : noise) {
        // A fixed-seed linear congruential generator, so the noise is the same on every run.
        x = x * 1103515245u + 12345u;
        b = static_cast<uint8_t>((x >> 16) % 0xFF);  // no 0xFF: nothing but one long frame
    }
    DecodedPicture picture;
    std::string message;
    EXPECT_FALSE(DecodeCapture(noise, decoder::kStandardPal, picture, message));
    // The whole message is compared, so it must carry exactly one overflow line, whatever the
    // number of bytes dropped.
    EXPECT_EQ(message, "no complete frame in the capture:\nOVERFLOW OF THE ACTIVE STREAM: 250001 bytes dropped\n");
}

class CliTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id in the name keeps concurrent runs of the test binary from sharing or
        // deleting each other's directory.
        dir_ = fs::temp_directory_path() / ("quorvex-cli-decode-" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    std::string Path(const std::string& name) const { return (dir_ / name).string(); }
    void WriteFile(const std::string& name, const std::vector<uint8_t>& bytes) const {
        std::ofstream(Path(name), std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    }
    std::vector<uint8_t> ReadFile(const std::string& name) const {
        std::ifstream in(Path(name), std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }
    // Runs the program; returns its exit status, its standard error in err.
    int Run(const std::string& args, std::string* err = nullptr) const {
        // The program named by QUORVEX_CLI runs through the shell, with both output streams sent
        // to files in the test directory, so nothing reaches the test's own console.
        const std::string cmd = std::string(QUORVEX_CLI) + " " + args + " >" + Path("stdout") + " 2>" + Path("stderr");
        const int status = std::system(cmd.c_str());
        if (err) {
            const auto bytes = ReadFile("stderr");
            err->assign(bytes.begin(), bytes.end());
        }
        // std::system returns a wait status; a program killed by a signal yields -1, which no
        // expected status equals.
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    fs::path dir_;
};

uint32_t Le32(const std::vector<uint8_t>& b, size_t at) {
    // Reads four bytes little-endian; the top byte is widened to uint32_t first, because a byte of
    // 128 or more shifted 24 places as int would overflow.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}

TEST_F(CliTest, FullSizeSnapshotBecomesABmpFile) {
    FrameParams params;
    params.standard = Standard::k486;
    params.frame_type = 2;
    params.scale_level = 0;
    params.quality = 3000;
    const Encoded e = Encode(params);
    WriteFile("snap.cap", e.capture);
    ASSERT_EQ(Run("decode " + Path("snap.cap") + " -o " + Path("snap.bmp") + " --standard ntsc"), 0);
    const std::vector<uint8_t> bmp = ReadFile("snap.bmp");
    // 720 pixels * 3 bytes = 2160, already a multiple of four, so these rows carry no padding.
    const size_t rows = 2160u * 486;
    ASSERT_EQ(bmp.size(), 54 + rows);
    // The 54 header bytes are a 14-byte file header and a 40-byte info header: file size at 2,
    // pixel offset at 10, info size at 14, width at 18, height at 22, planes at 26, bits per pixel
    // at 28 and compression (0, none) at 30.
    EXPECT_EQ(bmp[0], 'B');
    EXPECT_EQ(bmp[1], 'M');
    EXPECT_EQ(Le32(bmp, 2), 54 + rows);
    EXPECT_EQ(Le32(bmp, 10), 54u);
    EXPECT_EQ(Le32(bmp, 14), 40u);
    EXPECT_EQ(Le32(bmp, 18), 720u);
    EXPECT_EQ(Le32(bmp, 22), 486u);
    EXPECT_EQ(bmp[26] | bmp[27] << 8, 1);
    EXPECT_EQ(bmp[28] | bmp[29] << 8, 24);
    EXPECT_EQ(Le32(bmp, 30), 0u);
    // The image size field counts only pixel bytes, width * height * 3, with no row padding.
    EXPECT_EQ(Le32(bmp, 34), 720u * 486 * 3);
    // The pixel rows start right after the 54 header bytes; a positive height means they run
    // bottom-up, which is what Psnr expects.
    EXPECT_GT(Psnr(e.scene, bmp.data() + 54, 2160), kLikeTheScene);
    const auto out = ReadFile("stdout");
    // Each written picture produces one summary line on standard output.
    EXPECT_EQ(std::string(out.begin(), out.end()),
              Path("snap.bmp") + ": 720 x 486, camera 0, frame type 2, scale level 0\n");
}

TEST_F(CliTest, PaddedRowsAreWrittenAsTheyStand) {
    FrameParams params;
    params.scale_level = 3;  // 90 x 72: rows of 272 bytes
    WriteFile("live.cap", Encode(params).capture);
    ASSERT_EQ(Run("decode " + Path("live.cap") + " -o " + Path("live.bmp")), 0);
    const std::vector<uint8_t> bmp = ReadFile("live.bmp");
    // 90 * 3 = 270 bytes per row, rounded up to 272, a multiple of four; the file holds the padded
    // rows while the size field at 34 below counts 90*72*3 without the padding.
    ASSERT_EQ(bmp.size(), 54u + 272 * 72);
    EXPECT_EQ(Le32(bmp, 34), 90u * 72 * 3);
    for (int row = 0; row < 72; ++row) {
        // Bytes 270 and 271 of each row are the padding; OR-ing them means both must be zero.
        EXPECT_EQ(bmp[54 + row * 272 + 270] | bmp[54 + row * 272 + 271], 0) << "padding of row " << row;
    }
}

TEST_F(CliTest, FailuresExplainThemselves) {
    FrameParams params;
    params.scale_level = 2;
    std::vector<uint8_t> bad = Encode(params).capture;
    // The first block header after a delimiter inside the frame gets an unknown block code.
    size_t at = 8;
    // Finds the first run of four 0xFF bytes past the first 8 bytes; if none exists at stays 8 and
    // the assertion below stops the test.
    for (size_t i = 8; i + 4 < bad.size(); ++i) {
        if (bad[i] == 0xFF && bad[i + 1] == 0xFF && bad[i + 2] == 0xFF && bad[i + 3] == 0xFF) {
            at = i + 4;
            break;
        }
    }
    ASSERT_GT(at, 8u);
    // Overwrites the block code right after the delimiter with a value the decoder does not know;
    // the error then reports position at+4.
    bad[at] = 0x85;
    WriteFile("bad.cap", bad);
    // An existing but empty capture must fail with its own message, apart from a missing file.
    WriteFile("empty.cap", {});

    struct Case {
        std::string args;
        int status;
        std::string err_contains;
    } cases[] = {
        {"decode " + Path("bad.cap") + " -o " + Path("x.bmp"), 1,
         "the frame could not be decoded:\nBAD_BLOCK_HEADER occured!Position " + std::to_string(at + 4) + "\n"},
        {"decode " + Path("none.cap") + " -o " + Path("x.bmp"), 1, "cannot open " + Path("none.cap")},
        {"decode " + Path("empty.cap") + " -o " + Path("x.bmp"), 1, Path("empty.cap") + " is empty"},
        {"decode " + Path("bad.cap"), 2, "usage: quorvex-cli decode CAPTURE -o PICTURE.bmp"},
        {"decode " + Path("bad.cap") + " -o x.bmp --standard secam", 2, "unknown standard \"secam\""},
        {"decode a b -o x.bmp", 2, "unexpected argument \"b\""},
        {"frobnicate", 2, "unknown command \"frobnicate\""},
        {"", 2, "usage: quorvex-cli [OPTIONS] COMMAND"},
    };
    for (const Case& c : cases) {
        std::string err;
        // Failures of the run itself (missing, empty or bad input) end with status 1; usage errors
        // in the arguments end with status 2.
        EXPECT_EQ(Run(c.args, &err), c.status) << c.args;
        EXPECT_NE(err.find(c.err_contains), std::string::npos) << c.args << "\n" << err;
    }
    // Not one of the failing runs, including the one that got as far as decoding, may leave an
    // output picture behind.
    EXPECT_FALSE(fs::exists(Path("x.bmp")));
}

}  // namespace
}  // namespace quorvex::cli

/*
 * Builds AVI recordings for tests and checks them from outside. The viewer's stream header and
 * 44-byte bitmap format go to CreateVideoFile, which opens a file, adds one video stream and sets
 * its format. WriteFrames then appends frames whose bytes follow FillFrame's per-frame pattern.
 * ProbeFile, DecodedFramesMatching and DecodeAll run ffprobe or ffmpeg through a pipe, so the
 * checks do not rely on the code under test. AviTest gives each test a fresh temporary folder and
 * deletes it afterwards.
 */
#include "tests/platform/avifile/avi_fixture.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>

namespace quorvex::win::testing {

// Lays out a BITMAPINFOHEADER: size 40, width, height, one plane, 24 bits, no compression, and the
// image size at offset 20. Bytes 40 to 42 form the white colour entry. For 90 by 72 the image size
// is 19440.
std::vector<uint8_t> ViewerFormat(FrameSize size) {
    std::vector<uint8_t> f(44, 0);
    const uint32_t image_bytes = static_cast<uint32_t>(size.width * size.height * 3);
    const uint32_t fields[] = {40, static_cast<uint32_t>(size.width), static_cast<uint32_t>(size.height)};
    std::memcpy(&f[0], fields, sizeof fields);
    f[12] = 1;
    f[14] = 24;
    std::memcpy(&f[20], &image_bytes, 4);
    f[40] = f[41] = f[42] = 255;
    return f;
}

// Rate over scale gives 5 frames per second, and the suggested buffer holds one frame.
AVISTREAMINFOA ViewerStreamInfo(FrameSize size) {
    AVISTREAMINFOA si;
    si.fccType = streamtypeVIDEO;
    si.dwScale = 1;
    si.dwRate = 5;
    si.dwSuggestedBufferSize = static_cast<DWORD>(size.width * size.height * 3);
    si.rcFrame = RECT{0, 0, size.width, size.height};
    return si;
}

// Each byte is i*7 + n*13 + (i >> 11), kept to 8 bits. The n*13 term makes every frame differ, and
// i >> 11 breaks the 256-byte period of i*7. Example: in frame 0, byte 2048 is 14336 + 1, which is
// 1 mod 256, while byte 0 is 0.
void FillFrame(FrameSize size, uint32_t n, std::vector<uint8_t>* frame) {
    frame->resize(static_cast<size_t>(size.width) * size.height * 3);
    for (size_t i = 0; i < frame->size(); ++i) (*frame)[i] = static_cast<uint8_t>(i * 7 + n * 13 + (i >> 11));
}

// Clears *stream first so RecordFile's release check holds on a failed open. The steps run as
// open, create stream, set format. The first failure is returned, and whatever was already opened
// is left for the caller to release.
HRESULT CreateVideoFile(const std::string& path, FrameSize size, PAVIFILE* file, PAVISTREAM* stream) {
    *stream = nullptr;
    HRESULT hr = AVIFileOpenA(file, path.c_str(), OF_CREATE | OF_WRITE, nullptr);
    if (hr != AVIERR_OK) return hr;
    AVISTREAMINFOA si = ViewerStreamInfo(size);
    hr = AVIFileCreateStreamA(*file, stream, &si);
    if (hr != AVIERR_OK) return hr;
    std::vector<uint8_t> format = ViewerFormat(size);
    return AVIStreamSetFormat(*stream, 0, format.data(), static_cast<LONG>(format.size()));
}

// Writes each frame at the current stream length, so frames are appended to a reopened stream as
// well. A write that reports anything other than 1 sample of a whole frame counts as
// AVIERR_INTERNAL.
HRESULT WriteFrames(PAVISTREAM stream, FrameSize size, uint32_t first, uint32_t count) {
    std::vector<uint8_t> frame;
    for (uint32_t n = first; n < first + count; ++n) {
        FillFrame(size, n, &frame);
        LONG samples = 0, bytes = 0;
        HRESULT hr = AVIStreamWrite(stream, AVIStreamLength(stream), 1, frame.data(), static_cast<LONG>(frame.size()),
                                    AVIIF_KEYFRAME, &samples, &bytes);
        if (hr != AVIERR_OK) return hr;
        if (samples != 1 || bytes != static_cast<LONG>(frame.size())) return AVIERR_INTERNAL;
    }
    return AVIERR_OK;
}

// Releases the stream before the file on every path and returns the first failure.
HRESULT RecordFile(const std::string& path, FrameSize size, uint32_t count) {
    PAVIFILE file = nullptr;
    PAVISTREAM stream = nullptr;
    HRESULT hr = CreateVideoFile(path, size, &file, &stream);
    if (hr == AVIERR_OK) hr = WriteFrames(stream, size, 0, count);
    if (stream) AVIStreamRelease(stream);
    if (file) AVIFileRelease(file);
    return hr;
}

namespace {

// Collects the command's standard output. The exit status is not checked, and a failed popen gives
// an empty string.
std::string Run(const std::string& command) {
    std::string out;
    FILE* p = ::popen(command.c_str(), "r");
    if (!p) return out;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0) out.append(buf, n);
    ::pclose(p);
    return out;
}

}  // namespace

// Standard error is merged into the output, so a line without '=' is an ffprobe error and parsing
// stops with ok still false. Fields reading 'N/A' become -1, and ok requires a positive width.
Probe ProbeFile(const std::string& path) {
    Probe p;
    std::string out =
        Run("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
            "stream=width,height,pix_fmt,r_frame_rate,nb_frames,nb_read_frames -of default=nw=1 '" +
            path + "' 2>&1");
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        auto eq = line.find('=');
        if (eq == std::string::npos) return p;  // an error line
        std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        auto number = [&] { return value == "N/A" ? -1L : std::stol(value); };
        if (key == "width") p.width = static_cast<int>(number());
        else if (key == "height") p.height = static_cast<int>(number());
        else if (key == "pix_fmt") p.pix_fmt = value;
        else if (key == "r_frame_rate") p.rate = value;
        else if (key == "nb_frames") p.frames_header = number();
        else if (key == "nb_read_frames") p.frames_read = number();
    }
    p.ok = p.width > 0;
    return p;
}

// Reads one whole bgr24 frame at a time, so a trailing partial frame ends the loop without being
// counted. The result -1 means the pipe failed or a frame differed. For 90 by 72, a row is 270
// bytes and a frame is 19440.
long DecodedFramesMatching(const std::string& path, FrameSize size, uint32_t first) {
    FILE* p = ::popen(("ffmpeg -v error -i '" + path + "' -f rawvideo -pix_fmt bgr24 - 2>/dev/null").c_str(), "r");
    if (!p) return -1;
    const size_t row = static_cast<size_t>(size.width) * 3;
    std::vector<uint8_t> decoded(row * size.height), expected;
    long frames = 0;
    bool same = true;
    while (same && std::fread(decoded.data(), 1, decoded.size(), p) == decoded.size()) {
        FillFrame(size, first + static_cast<uint32_t>(frames), &expected);
        // ffmpeg gives rows top-down; the file holds them bottom-up.
        for (int y = 0; y < size.height && same; ++y)
            same = std::memcmp(&decoded[y * row], &expected[(size.height - 1 - y) * row], row) == 0;
        if (same) ++frames;
    }
    ::pclose(p);
    return same ? frames : -1;
}

std::vector<uint8_t> DecodeAll(const std::string& path) {
    std::string out = Run("ffmpeg -v error -i '" + path + "' -f rawvideo -pix_fmt bgr24 - 2>/dev/null");
    return {out.begin(), out.end()};
}

bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

std::vector<uint8_t> ReadBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// mkdtemp replaces the XXXXXX in place and creates a new folder, so no two tests share files.
void AviTest::SetUp() {
    std::string pattern = (std::filesystem::temp_directory_path() / "avifile-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
}

// Errors go into ec and are ignored, so the cleanup does not throw.
void AviTest::TearDown() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
}

}  // namespace quorvex::win::testing

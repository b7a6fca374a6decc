// Files opened to append come from disk and may be damaged or hostile: opening one either
// fails and leaves every byte as it was, or succeeds and takes a frame that reads back.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/avifile/avifile.h"

using namespace quorvex::win;

namespace {

int Memfd() {
    static int fd = ::memfd_create("fuzz_avi_append", 0);
    return fd;
}

std::vector<uint8_t> Contents(int fd) {
    std::vector<uint8_t> bytes(static_cast<size_t>(::lseek(fd, 0, SEEK_END)));
    if (!bytes.empty() && ::pread(fd, bytes.data(), bytes.size(), 0) != static_cast<ssize_t>(bytes.size()))
        std::abort();
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const int fd = Memfd();
    if (fd < 0 || ::ftruncate(fd, 0) != 0) std::abort();
    if (size > 0 && ::pwrite(fd, data, size, 0) != static_cast<ssize_t>(size)) std::abort();
    const std::string path = "/proc/self/fd/" + std::to_string(fd);

    PAVISTREAM stream = nullptr;
    HRESULT hr = AVIStreamOpenFromFileA(&stream, path.c_str(), streamtypeVIDEO, 0, OF_WRITE, nullptr);
    if (FAILED(hr)) {
        if (stream) std::abort();
        std::vector<uint8_t> after = Contents(fd);
        if (after.size() != size || (size > 0 && std::memcmp(after.data(), data, size) != 0)) std::abort();
        return 0;
    }
    const LONG length = AVIStreamLength(stream);
    AVISTREAMINFOA info;
    if (AVIStreamInfoA(stream, &info, sizeof info) != AVIERR_OK) std::abort();
    uint8_t format[4096];
    LONG format_size = sizeof format;
    if (AVIStreamReadFormat(stream, 0, format, &format_size) != AVIERR_OK) std::abort();
    uint32_t image_size;
    std::memcpy(&image_size, format + 20, 4);
    // Frames up to a few megabytes are tried; larger formats are only opened.
    if (image_size > 0 && image_size <= (4u << 20)) {
        std::vector<uint8_t> frame(image_size, 0x42);
        hr = AVIStreamWrite(stream, length, 1, frame.data(), static_cast<LONG>(frame.size()), AVIIF_KEYFRAME, nullptr,
                            nullptr);
        if (hr != AVIERR_OK) std::abort();
        AVIStreamRelease(stream);
        // What we appended must read back as one more frame.
        if (AVIStreamOpenFromFileA(&stream, path.c_str(), streamtypeVIDEO, 0, OF_READ, nullptr) != AVIERR_OK)
            std::abort();
        if (AVIStreamLength(stream) != length + 1) std::abort();
    }
    AVIStreamRelease(stream);
    return 0;
}

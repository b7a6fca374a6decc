/*
 * Writes a BMP file in three parts: a 14-byte file header holding the file size and the pixel
 * offset, then the bitmap information header written out little-endian, then the caller's rows
 * unchanged.
 */
#include "tools/quorvex-cli/bmp_file.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

namespace quorvex::cli {

namespace {

// Stores the low 16 bits of v, low byte first; higher bits are dropped.
void PutLe16(uint8_t* p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}
void PutLe32(uint8_t* p, uint32_t v) {
    PutLe16(p, v);
    PutLe16(p + 2, v >> 16);
}

}  // namespace

bool WriteBmpFile(const std::string& path, const decoder::BitmapInfoHeader& header,
                  const uint8_t* rows, size_t row_bytes, std::string& error) {
    constexpr uint32_t kFileHeaderBytes = 14;
    // The pixels start right after both headers, and the size field adds row_bytes to that offset.
    const uint32_t offset = kFileHeaderBytes + sizeof header;
    // The bytes after the signature start at zero, so the two reserved fields at offsets 6 and 8
    // stay zero.
    uint8_t file_header[kFileHeaderBytes] = {'B', 'M'};
    PutLe32(file_header + 2, static_cast<uint32_t>(offset + row_bytes));
    PutLe32(file_header + 10, offset);

    // The information header goes out field by field, little-endian, whatever the host.
    uint8_t info[40];
    PutLe32(info, header.biSize);
    PutLe32(info + 4, static_cast<uint32_t>(header.biWidth));
    PutLe32(info + 8, static_cast<uint32_t>(header.biHeight));
    PutLe16(info + 12, header.biPlanes);
    PutLe16(info + 14, header.biBitCount);
    PutLe32(info + 16, header.biCompression);
    PutLe32(info + 20, header.biSizeImage);
    PutLe32(info + 24, static_cast<uint32_t>(header.biXPelsPerMeter));
    PutLe32(info + 28, static_cast<uint32_t>(header.biYPelsPerMeter));
    PutLe32(info + 32, header.biClrUsed);
    PutLe32(info + 36, header.biClrImportant);

    // The deleter closes the file on any early return.
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!file) {
        error = std::strerror(errno);
        return false;
    }
    const bool written = std::fwrite(file_header, 1, sizeof file_header, file.get()) == sizeof file_header &&
                         std::fwrite(info, 1, sizeof info, file.get()) == sizeof info &&
                         std::fwrite(rows, 1, row_bytes, file.get()) == row_bytes;
    // release hands the file over, so fclose runs exactly once, here. Its result, which can report
    // a failed final flush, counts as a write failure.
    const int close_result = std::fclose(file.release());
    if (!written || close_result != 0) {
        error = std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace quorvex::cli

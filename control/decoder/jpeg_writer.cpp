#include "control/decoder/jpeg_writer.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>

// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

#include "platform/ui/message_box.h"

namespace quorvex::decoder {
namespace {

struct ErrorManager {
    jpeg_error_mgr pub;  // first, so the library's pointer is ours
    std::jmp_buf jump;
};

// The library's fatal exit: show its message, then leave the compression by longjmp.
void FatalExit(j_common_ptr cinfo) {
    char message[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, message);
    win::MessageBoxA(nullptr, message, "JPEG Fatal Error", win::MB_OK | win::MB_ICONERROR);
    std::longjmp(reinterpret_cast<ErrorManager*>(cinfo->err)->jump, 1);
}

// Where the compressed bytes go: a file, or a memory block the library grows.
struct Destination {
    std::FILE* file = nullptr;
    unsigned char** memory = nullptr;
    unsigned long* memory_size = nullptr;
};

// Kept free of objects with destructors: the fatal exit jumps back into it.
bool Compress(const Destination& dest, const uint8_t* rgb, int width, int height, int pitch, int quality) {
    jpeg_compress_struct cinfo;
    ErrorManager errors;
    cinfo.err = jpeg_std_error(&errors.pub);
    errors.pub.error_exit = FatalExit;
    if (setjmp(errors.jump) != 0) {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    if (dest.file != nullptr) {
        jpeg_stdio_dest(&cinfo, dest.file);
    } else {
        jpeg_mem_dest(&cinfo, dest.memory, dest.memory_size);
    }
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(rgb + static_cast<size_t>(cinfo.next_scanline) * pitch);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

}  // namespace

SaveResult WriteJpegFile(const std::string& path, const uint8_t* rgb, int width, int height, int pitch, int quality) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        const std::string text = "JpegFile :\nCan't open " + path + "\n";
        win::MessageBoxA(nullptr, text.c_str(), "Error", win::MB_OK | win::MB_ICONERROR);
        return SaveResult::kCannotOpen;
    }
    const bool ok = Compress(Destination{file, nullptr, nullptr}, rgb, width, height, pitch, quality);
    const bool closed = std::fclose(file) == 0;
    return ok && closed ? SaveResult::kSaved : SaveResult::kWriteFailed;
}

bool EncodeJpeg(const uint8_t* rgb, int width, int height, int pitch, int quality, std::vector<uint8_t>* out) {
    unsigned char* memory = nullptr;
    unsigned long size = 0;
    const bool ok = Compress(Destination{nullptr, &memory, &size}, rgb, width, height, pitch, quality);
    if (ok) out->assign(memory, memory + size);
    std::free(memory);  // the library's block, also after a failure part way
    return ok;
}

}  // namespace quorvex::decoder

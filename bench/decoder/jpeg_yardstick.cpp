/*
 * Wraps libjpeg-turbo for the decoder benchmarks. EncodeJpeg builds an in-memory baseline JPEG
 * with luma sampled 2 x 1, and JpegDecoder decodes such JPEGs into bottom-up BGR rows. Both
 * replace libjpeg's error exit with a longjmp back to a setjmp in the calling function, which then
 * destroys or aborts its libjpeg object and returns false. JpegDecoder keeps one decompress object
 * from its constructor to its destructor and aborts it after a failed Decode, so the next Decode
 * starts from a clean object.
 */
#include "bench/decoder/jpeg_yardstick.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
// jpeglib.h needs FILE and size_t declared first.
#include <jpeglib.h>

namespace quorvex::bench {

namespace {

// libjpeg's default error handler exits the process; this one jumps back to the caller.
struct ErrorManager {
    // base must stay the first member: libjpeg hands back only info->err, a pointer to base, and
    // JumpOnError casts it to the whole ErrorManager to reach jump.
    jpeg_error_mgr base;
    std::jmp_buf jump;
};

[[noreturn]] void JumpOnError(j_common_ptr info) {
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

// Warnings and trace messages are dropped, so a benchmark run prints nothing from libjpeg.
void Quiet(j_common_ptr, int) {}

void InstallErrorManager(ErrorManager& errors, jpeg_common_struct& info) {
    info.err = jpeg_std_error(&errors.base);
    errors.base.error_exit = JumpOnError;
    errors.base.emit_message = Quiet;
}

// Compresses into out; separate from EncodeJpeg so that no object with a destructor lives in
// the frame that setjmp marks.
bool Compress(const RgbImage& image, int quality, unsigned char** out, unsigned long* size) {
    jpeg_compress_struct info{};
    ErrorManager errors;
    InstallErrorManager(errors, *reinterpret_cast<jpeg_common_struct*>(&info));
    // setjmp returns nonzero only when JumpOnError jumps back here from inside a libjpeg call.
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    // With *out null, jpeg_mem_dest allocates the output buffer itself with malloc, which is why
    // EncodeJpeg frees it with std::free.
    jpeg_mem_dest(&info, out, size);
    info.image_width = static_cast<JDIMENSION>(image.width);
    info.image_height = static_cast<JDIMENSION>(image.height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // jpeg_set_defaults reads in_color_space, so the colour space must be set first; it also
    // resets the sampling factors, which are therefore set afterwards.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    info.comp_info[0].h_samp_factor = 2;  // 4:2:2
    info.comp_info[0].v_samp_factor = 1;
    for (int c = 1; c < 3; ++c) {
        info.comp_info[c].h_samp_factor = 1;
        info.comp_info[c].v_samp_factor = 1;
    }
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < info.image_height) {
        // Input rows are packed top-down, 3 * width bytes apart; for width 360, scanline 2 starts
        // at byte 2160.
        JSAMPROW row = const_cast<JSAMPROW>(&image.rgb[static_cast<size_t>(info.next_scanline) * image.width * 3]);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

}  // namespace

std::vector<uint8_t> EncodeJpeg(const RgbImage& image, int quality) {
    unsigned char* bytes = nullptr;
    unsigned long size = 0;
    const bool ok = Compress(image, quality, &bytes, &size);
    std::vector<uint8_t> out;
    // The buffer is freed whether or not compression succeeded, since a failure can leave it
    // allocated; std::free(nullptr) does nothing.
    if (ok && bytes != nullptr) out.assign(bytes, bytes + size);
    std::free(bytes);
    return out;
}

struct JpegDecoder::State {
    jpeg_decompress_struct info{};
    ErrorManager errors;
};

JpegDecoder::JpegDecoder() : state_(new State) {
    InstallErrorManager(state_->errors, *reinterpret_cast<jpeg_common_struct*>(&state_->info));
    jpeg_create_decompress(&state_->info);
}

JpegDecoder::~JpegDecoder() {
    jpeg_destroy_decompress(&state_->info);
    delete state_;
}

bool JpegDecoder::Decode(const std::vector<uint8_t>& jpeg, uint8_t* buffer, int pitch, int max_height) {
    jpeg_decompress_struct& info = state_->info;
    if (setjmp(state_->errors.jump)) {
        jpeg_abort_decompress(&info);
        return false;
    }
    jpeg_mem_src(&info, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
    jpeg_read_header(&info, TRUE);
    // The BGR output order is a libjpeg-turbo extension; it must be set after the header is read
    // and before decompression starts.
    info.out_color_space = JCS_EXT_BGR;
    jpeg_start_decompress(&info);
    const int height = static_cast<int>(info.output_height);
    // Output dimensions are known only after jpeg_start_decompress, so the fit check comes here
    // and aborts the object before any row is written.
    if (height > max_height || static_cast<int>(info.output_width) * 3 > pitch) {
        jpeg_abort_decompress(&info);
        return false;
    }
    while (info.output_scanline < info.output_height) {
        // Scanline y goes to buffer row height - 1 - y, so for height 288 the top scanline 0 lands
        // in row 287.
        JSAMPROW row = buffer + static_cast<size_t>(height - 1 - static_cast<int>(info.output_scanline)) * pitch;
        jpeg_read_scanlines(&info, &row, 1);
    }
    jpeg_finish_decompress(&info);
    return true;
}

}  // namespace quorvex::bench

/*
 * Wraps OpenJPEG for the decoder benchmarks. EncodeJpeg2000 codes an RGB picture as a lossy,
 * single-layer J2K codestream aimed at a byte target, and DecodeJpeg2000 turns such a codestream
 * back into bottom-up BGR rows. Both drive the codec over a Memory record through the callbacks
 * that MemoryStream installs: a read stream takes bytes from a fixed buffer, and a write stream
 * appends to a vector that grows as OpenJPEG writes. unique_ptr deleters hand the stream, codec
 * and image back to OpenJPEG on every return path.
 */
#include "bench/decoder/openjpeg_yardstick.h"

#include <openjpeg.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace quorvex::bench {

namespace {

// A memory stream: reads from a fixed buffer, or appends to a growing one.
struct Memory {
    // Read source; null for a write stream.
    const uint8_t* data = nullptr;
    // Write target; null for a read stream, which is how Skip and Seek tell the two kinds apart.
    std::vector<uint8_t>* sink = nullptr;
    // Bytes readable for a read stream, or the furthest byte written so far for a write stream.
    size_t size = 0;
    size_t position = 0;
};

OPJ_SIZE_T Read(void* out, OPJ_SIZE_T count, void* user) {
    Memory& m = *static_cast<Memory*>(user);
    // (OPJ_SIZE_T)-1 is how a read callback tells OpenJPEG the stream has ended.
    if (m.position >= m.size) return static_cast<OPJ_SIZE_T>(-1);
    const size_t n = std::min<size_t>(count, m.size - m.position);
    std::memcpy(out, m.data + m.position, n);
    m.position += n;
    return n;
}

OPJ_SIZE_T Write(void* in, OPJ_SIZE_T count, void* user) {
    Memory& m = *static_cast<Memory*>(user);
    // After a backward Seek a write can land inside bytes already written, so the vector only ever
    // grows, and size keeps the furthest end.
    if (m.sink->size() < m.position + count) m.sink->resize(m.position + count);
    std::memcpy(m.sink->data() + m.position, in, count);
    m.position += count;
    m.size = std::max(m.size, m.position);
    return count;
}

OPJ_OFF_T Skip(OPJ_OFF_T count, void* user) {
    Memory& m = *static_cast<Memory*>(user);
    if (m.sink == nullptr) {
        const OPJ_OFF_T room = static_cast<OPJ_OFF_T>(m.size - m.position);
        // A read stream's skip is clamped to the buffer: with size 100 and position 90, a skip of
        // 30 moves 10 and reports 10.
        count = std::clamp<OPJ_OFF_T>(count, -static_cast<OPJ_OFF_T>(m.position), room);
    } else if (count < -static_cast<OPJ_OFF_T>(m.position)) {
        return -1;
    }
    m.position = static_cast<size_t>(static_cast<OPJ_OFF_T>(m.position) + count);
    return count;
}

OPJ_BOOL Seek(OPJ_OFF_T to, void* user) {
    Memory& m = *static_cast<Memory*>(user);
    // Only a read stream refuses positions past its end; a write stream may seek anywhere from 0
    // upward.
    if (to < 0 || (m.sink == nullptr && static_cast<size_t>(to) > m.size)) return OPJ_FALSE;
    m.position = static_cast<size_t>(to);
    return OPJ_TRUE;
}

struct StreamDeleter {
    void operator()(opj_stream_t* s) const { opj_stream_destroy(s); }
};
struct CodecDeleter {
    void operator()(opj_codec_t* c) const { opj_destroy_codec(c); }
};
struct ImageDeleter {
    void operator()(opj_image_t* i) const { opj_image_destroy(i); }
};
using Stream = std::unique_ptr<opj_stream_t, StreamDeleter>;
using Codec = std::unique_ptr<opj_codec_t, CodecDeleter>;
using Image = std::unique_ptr<opj_image_t, ImageDeleter>;

Stream MemoryStream(Memory& memory, bool input) {
    Stream s(opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, input ? OPJ_TRUE : OPJ_FALSE));
    if (!s) return s;
    if (input) {
        opj_stream_set_read_function(s.get(), Read);
        // Giving the stream its total length lets the decoder know where the codestream ends.
        opj_stream_set_user_data_length(s.get(), memory.size);
    } else {
        opj_stream_set_write_function(s.get(), Write);
    }
    opj_stream_set_skip_function(s.get(), Skip);
    opj_stream_set_seek_function(s.get(), Seek);
    // No free function is passed: memory belongs to the caller, and both callers declare it before
    // the stream so it outlives the stream.
    opj_stream_set_user_data(s.get(), &memory, nullptr);
    return s;
}

// Lossy decoding can yield samples outside 0..255, so each one is clamped before narrowing.
uint8_t ToByte(OPJ_INT32 v) { return static_cast<uint8_t>(std::clamp<OPJ_INT32>(v, 0, 255)); }

}  // namespace

std::vector<uint8_t> EncodeJpeg2000(const RgbImage& image, size_t target_bytes) {
    if (image.width <= 0 || image.height <= 0 || target_bytes == 0) return {};
    opj_image_cmptparm_t components[3];
    std::memset(components, 0, sizeof components);
    for (auto& c : components) {
        c.dx = c.dy = 1;
        c.w = static_cast<OPJ_UINT32>(image.width);
        c.h = static_cast<OPJ_UINT32>(image.height);
        c.prec = 8;
        c.sgnd = 0;
    }
    Image picture(opj_image_create(3, components, OPJ_CLRSPC_SRGB));
    if (!picture) return {};
    picture->x0 = picture->y0 = 0;
    picture->x1 = static_cast<OPJ_UINT32>(image.width);
    picture->y1 = static_cast<OPJ_UINT32>(image.height);
    const size_t pixels = static_cast<size_t>(image.width) * image.height;
    // OpenJPEG holds one plane per component, so the interleaved RGB bytes are split into three
    // planes.
    for (size_t k = 0; k < pixels; ++k) {
        for (int c = 0; c < 3; ++c) picture->comps[c].data[k] = image.rgb[3 * k + c];
    }

    opj_cparameters_t params;
    opj_set_default_encoder_parameters(&params);
    params.irreversible = 1;  // 9/7 wavelet
    params.tcp_mct = 1;       // irreversible colour transform
    params.tcp_numlayers = 1;
    params.cp_disto_alloc = 1;
    // tcp_rates is a compression ratio: raw bytes over target. A 360 x 288 picture has 311040
    // bytes, so a target of 31104 gives ratio 10.
    params.tcp_rates[0] = static_cast<float>(pixels * 3) / static_cast<float>(target_bytes);
    Codec codec(opj_create_compress(OPJ_CODEC_J2K));
    if (!codec || !opj_setup_encoder(codec.get(), &params, picture.get())) return {};

    std::vector<uint8_t> out;
    Memory memory;
    memory.sink = &out;
    Stream stream = MemoryStream(memory, false);
    if (!stream || !opj_start_compress(codec.get(), picture.get(), stream.get()) ||
        !opj_encode(codec.get(), stream.get()) || !opj_end_compress(codec.get(), stream.get())) {
        return {};
    }
    // The vector is cut to the furthest byte written, which memory.size records.
    out.resize(memory.size);
    return out;
}

bool DecodeJpeg2000(const std::vector<uint8_t>& codestream, uint8_t* buffer, int pitch, int max_height) {
    Memory memory;
    memory.data = codestream.data();
    memory.size = codestream.size();
    Stream stream = MemoryStream(memory, true);
    Codec codec(opj_create_decompress(OPJ_CODEC_J2K));
    if (!stream || !codec) return false;
    opj_dparameters_t params;
    opj_set_default_decoder_parameters(&params);
    if (!opj_setup_decoder(codec.get(), &params)) return false;
    opj_image_t* raw = nullptr;
    if (!opj_read_header(stream.get(), codec.get(), &raw)) return false;
    Image picture(raw);
    if (!opj_decode(codec.get(), stream.get(), picture.get()) || !opj_end_decompress(codec.get(), stream.get())) {
        return false;
    }
    if (picture->numcomps < 3) return false;
    const int width = static_cast<int>(picture->comps[0].w);
    const int height = static_cast<int>(picture->comps[0].h);
    // The picture must fit the caller's buffer: width * 3 bytes per row within pitch, and no more
    // rows than max_height.
    if (height > max_height || width * 3 > pitch) return false;
    for (int c = 1; c < 3; ++c) {
        // All three planes must share the first plane's size, since one index at + x reads each of
        // them.
        if (static_cast<int>(picture->comps[c].w) != width || static_cast<int>(picture->comps[c].h) != height) return false;
    }
    const OPJ_INT32* red = picture->comps[0].data;
    const OPJ_INT32* green = picture->comps[1].data;
    const OPJ_INT32* blue = picture->comps[2].data;
    for (int y = 0; y < height; ++y) {
        // Row y of the codestream goes to buffer row height - 1 - y, giving the same bottom-up
        // layout as the other decoders.
        uint8_t* row = buffer + static_cast<size_t>(height - 1 - y) * pitch;
        const size_t at = static_cast<size_t>(y) * width;
        for (int x = 0; x < width; ++x) {
            // Output bytes are ordered blue, green, red within each pixel.
            row[3 * x] = ToByte(blue[at + x]);
            row[3 * x + 1] = ToByte(green[at + x]);
            row[3 * x + 2] = ToByte(red[at + x]);
        }
    }
    return true;
}

}  // namespace quorvex::bench

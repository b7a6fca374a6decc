/*
 * Decodes one captured frame into a BMP file without a unit attached. RunDecode parses its own
 * arguments, reads the whole capture file and passes it to DecodeCapture. DecodeCapture feeds the
 * bytes through a StreamDemux into FrameSlots, attaches the first filled slot to a WaveletDecoder,
 * and has DecodeSlot fill a DecodedPicture. WriteBmpFile then writes the picture's header and
 * rows. Debug lines produced during the decode are collected and appended to the message when it
 * fails.
 */
#include "tools/quorvex-cli/decode_command.h"

#include <fstream>
#include <memory>
#include <iterator>
#include <ostream>

#include "control/decoder/wavelet_decoder.h"
#include "control/link/frame_slots.h"
#include "control/link/stream_demux.h"
#include "platform/debug/debug_output.h"
#include "tools/quorvex-cli/bmp_file.h"
#include "tools/quorvex-cli/commands.h"

namespace quorvex::cli {

const char kDecodeUsage[] = "decode CAPTURE -o PICTURE.bmp [--standard pal|ntsc]";

namespace {

using decoder::FieldOutcome;
using decoder::PictureStatus;

// Decodes the slot the decoder is attached to into picture; the decoder's lines land on the
// debug channel.
bool DecodeSlot(decoder::WaveletDecoder& dec, DecodedPicture& picture, std::string& message) {
    // The first DecodeField reads the frame, so its camera, frame type and scale level are known
    // only after this call.
    decoder::FieldResult result = dec.DecodeField();
    if (result.outcome != FieldOutcome::kDecoded) {
        message = "the frame could not be decoded";
        return false;
    }
    const decoder::FrameFields& frame = dec.frame();
    picture.camera = frame.camera;
    picture.frame_type = frame.frame_type;
    picture.scale_level = dec.current_scale_level();
    const bool live = frame.frame_type == decoder::kFrameLive;
    // The buffer size follows the frame type, and the zero fill leaves any part the decoder does
    // not write black.
    picture.buffer.assign(live ? kLivePictureBytes : kSnapshotPictureBytes, 0);

    PictureStatus status;
    // A nonzero scale level writes the picture in one call. Level 0 takes the two-field path,
    // which only the snapshot buffer allows.
    if (dec.current_scale_level() != 0) {
        status = dec.WritePicture(picture.buffer.data(), picture.buffer.size());
    } else if (live) {
        message = "a live picture at scale level 0 does not fit the live picture buffer";
        return false;
    } else {
        // A full-size snapshot: the second field follows the first in the same slot.
        status = dec.WriteField(0, picture.buffer.data(), picture.buffer.size());
        if (status == PictureStatus::kWritten) {
            // The second DecodeField continues in the same attached slot, so the fields must be
            // decoded in this order. Field 1 is written only when field 0 was.
            result = dec.DecodeField();
            if (result.outcome != FieldOutcome::kDecoded) {
                message = "the second field of the full-size picture could not be decoded";
                return false;
            }
            status = dec.WriteField(1, picture.buffer.data(), picture.buffer.size());
        }
    }
    // The colour error is checked before the general failure so that its own message is the one
    // reported.
    if (status == PictureStatus::kColourError) {
        message = "the picture's colours are out of range";
        return false;
    }
    if (status != PictureStatus::kWritten) {
        message = "the picture does not fit its picture buffer";
        return false;
    }
    picture.header = dec.picture_header();
    // Pitch times height includes the padding at the end of each row: for example, a pitch of 1080
    // and a height of 288 give 311,040 bytes.
    picture.row_bytes = static_cast<size_t>(dec.layout().pitch) * dec.layout().height;
    return true;
}

}  // namespace

bool DecodeCapture(const std::vector<uint8_t>& capture, uint8_t standard_code, DecodedPicture& picture,
                   std::string& message) {
    // Collects the debug lines written while decoding; on failure they are appended to message.
    debug::Capture lines;
    link::FrameSlots slots;
    link::StreamDemux demux(slots, nullptr, nullptr);
    demux.BeginChunk(false);
    demux.Feed(capture.data(), capture.size());
    demux.FlushDebugLines();  // a capture may stop in the middle of a frame
    // A negative index means no slot holds a complete frame.
    const int slot = slots.FirstBusy();
    bool ok = false;
    if (slot < 0) {
        message = "no complete frame in the capture";
    } else {
        // The decoder is built on the heap, and HasPlanes reports whether its planes could be
        // allocated.
        auto dec = std::make_unique<decoder::WaveletDecoder>();
        if (!dec->HasPlanes()) {
            message = "not enough memory for the decoder";
        } else {
            // Every camera gets the same standard, because the frame's camera is known only after
            // decoding starts.
            for (int camera = 0; camera < decoder::kCameraCount; ++camera) {
                dec->SetCameraStandard(camera, standard_code);
            }
            dec->AttachSlot(slots.Words(slot), slots.WordCount(slot));
            ok = DecodeSlot(*dec, picture, message);
        }
    }
    // Debug text is added to the message only on failure, after a colon.
    if (!ok && !lines.Text().empty()) message += ":\n" + lines.Text();
    return ok;
}

int RunDecode(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::string capture_path;
    std::string picture_path;
    uint8_t standard = decoder::kStandardPal;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // Arguments are scanned by hand: "-o" or "--standard" with no following word falls through
        // to the unexpected-argument error.
        if (a == "-o" && i + 1 < args.size()) {
            picture_path = args[++i];
        } else if (a == "--standard" && i + 1 < args.size()) {
            const std::string& s = args[++i];
            if (s == "pal") {
                standard = decoder::kStandardPal;
            } else if (s == "ntsc") {
                standard = decoder::kStandardNtsc;
            } else {
                err << "quorvex-cli decode: unknown standard \"" << s << "\" (pal or ntsc)\n";
                return kExitUsage;
            }
        } else if (!a.empty() && a[0] != '-' && capture_path.empty()) {
            capture_path = a;
        } else {
            err << "quorvex-cli decode: unexpected argument \"" << a << "\"\nusage: quorvex-cli "
                << kDecodeUsage << "\n";
            return kExitUsage;
        }
    }
    // Both paths are required, but the words may come in any order.
    if (capture_path.empty() || picture_path.empty()) {
        err << "usage: quorvex-cli " << kDecodeUsage << "\n";
        return kExitUsage;
    }

    std::ifstream in(capture_path, std::ios::binary);
    if (!in) {
        err << "quorvex-cli decode: cannot open " << capture_path << "\n";
        return kExitFailed;
    }
    // The whole file is read into memory; the extra parentheses keep this from parsing as a
    // function declaration.
    const std::vector<uint8_t> capture((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad()) {
        err << "quorvex-cli decode: cannot read " << capture_path << "\n";
        return kExitFailed;
    }
    // An empty file is rejected before the demultiplexer sees it.
    if (capture.empty()) {
        err << "quorvex-cli decode: " << capture_path << " is empty\n";
        return kExitFailed;
    }

    DecodedPicture picture;
    std::string message;
    if (!DecodeCapture(capture, standard, picture, message)) {
        // Each failure path of DecodeCapture sets message, so back() has a character to read. A
        // newline is added only when the appended debug text does not already end with one.
        err << "quorvex-cli decode: " << capture_path << ": " << message << (message.back() == '\n' ? "" : "\n");
        return kExitFailed;
    }
    std::string error;
    if (!WriteBmpFile(picture_path, picture.header, picture.buffer.data(), picture.row_bytes, error)) {
        err << "quorvex-cli decode: cannot write " << picture_path << ": " << error << "\n";
        return kExitFailed;
    }
    out << picture_path << ": " << picture.header.biWidth << " x " << picture.header.biHeight << ", camera "
        << picture.camera << ", frame type " << picture.frame_type << ", scale level " << picture.scale_level
        << "\n";
    return kExitOk;
}

namespace {
// Adapts RunDecode to the command table's signature; decode talks to no unit, so the context's
// global options go unused.
int RunDecodeCommand(CommandContext& context, const std::vector<std::string>& args) {
    return RunDecode(args, context.out, context.err);
}
}  // namespace

const Command kDecodeCommand = {
    "decode", &RunDecodeCommand, kDecodeUsage, "decode a captured compressed frame into a BMP picture",
    "CAPTURE holds one frame as its bytes came on the line in video mode, from the start-of-frame\n"
    "delimiter through the end-of-frame delimiter. It runs through the stream demultiplexer and the\n"
    "wavelet decoder as live frames do; the picture buffer is written as a 24-bit BMP.\n"
    "  --standard pal|ntsc   the camera's video standard (default pal)\n"};

}  // namespace quorvex::cli

#pragma once
// Errors that drop the field being decoded. Raised deep inside the bit reader, the modellers
// and the colour conversion as a DecodeError and caught by the field loop and the picture
// writers, which print the error's debugger line and report a result code; nothing thrown
// here leaves the decoder's public entry points (WaveletDecoder::DecodeField, WritePicture,
// WriteField).
#include <cstdint>

namespace quorvex::decoder {

enum DecodeErrorCode : int {
    kUnexpectedDelimiter = 2,  // a delimiter met while loading a word for bit reading
    kMissingDelimiter = 3,     // no delimiter before the second or a later block header
    kUnexpectedEof = 6,        // the stream ended while reading
    kModellerError = 7,        // an invalid modeller symbol or a run past the band's end
    kBadBlockHeader = 8,       // an unknown block code
    kColourOutOfRange = 9,     // a colour value outside -255..511
};

struct DecodeError {
    int code;
    uint32_t byte_offset;  // position of the current word times 4
};

// Prints the debugger line of an error ("UNEXPECTED EOF!\n", "MODELLER_ERROR occured!..." ...).
void PrintDecodeError(const DecodeError& error);

}  // namespace quorvex::decoder

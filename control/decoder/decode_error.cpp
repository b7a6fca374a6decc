/*
 * Writes one debugger line per DecodeError. Delimiter, modeller and block-header errors print
 * their name and byte offset. End-of-stream and colour-range errors print a fixed text without a
 * position. Any other code prints its number with the offset.
 */
#include "control/decoder/decode_error.h"

#include "platform/debug/debug_output.h"

namespace quorvex::decoder {

void PrintDecodeError(const DecodeError& error) {
    // The offset is narrowed to int because every position here is printed with %d.
    const int offset = static_cast<int>(error.byte_offset);
    switch (error.code) {
    case kUnexpectedDelimiter:
        debug::Printf("UNEXPECTED_DELIMITER occured!Position %d\n", offset);
        break;
    case kMissingDelimiter:
        debug::Printf("MISSING_DELIMITER occured!Position %d\n", offset);
        break;
    case kUnexpectedEof:
        debug::Output("UNEXPECTED EOF!\n");
        break;
    case kModellerError:
        debug::Printf("MODELLER_ERROR occured!Position %d\n", offset);
        break;
    case kBadBlockHeader:
        debug::Printf("BAD_BLOCK_HEADER occured!Position %d\n", offset);
        break;
    case kColourOutOfRange:
        debug::Output("Произошла мистическая ошибка!\n");
        break;
    default:
        debug::Printf("Decoder error %d at %d\n", error.code, offset);
        break;
    }
}

}  // namespace quorvex::decoder

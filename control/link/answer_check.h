#pragma once
// Checks of an answer packet received for a request, in the order the protocol fixes.
#include <cstddef>
#include <cstdint>

namespace quorvex::link {

// Transport result codes of SendRequestGetAnswer (a count n >= 0 means success).
enum LinkFailure : int32_t {
    kFailBuffers = -1,    // buffers could not be had (also: request too long for the line)
    kFailBlocked = -2,    // link blocked; nothing sent
    kFailNoAnswer = -3,   // time-out, fewer than 10 bytes, or an answer with no data bytes
    kFailChecksum = -4,
    kFailFormat = -5,     // not an answer packet
    kFailId = -6,         // answer to another command code
    kFailLength = -7,     // more data than accepted, or a length field below 2
};

// Checks count received bytes as the answer to a request with command code request_code when at
// most answer_length data bytes are accepted. Returns the data count n
// (at least 1; data start at offset 6) or a negative LinkFailure. Checks: fewer than 10 bytes -3;
// STX/'K'/ETB -5; ID -6; length -7; no data bytes -3; fewer bytes than the packet announces -3;
// checksum -4. The ETX byte is not checked.
int32_t CheckAnswer(const uint8_t* bytes, size_t count, uint8_t request_code, int32_t answer_length);

// The failure text shown (when error boxes are on) for a code, or nullptr when it has none.
const char* FailureText(int32_t code);

}  // namespace quorvex::link

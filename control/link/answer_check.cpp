#include "control/link/answer_check.h"

#include "control/link/request_packet.h"
#include "control/link/wire_format.h"

namespace quorvex::link {

LinkResult CheckAnswer(const uint8_t* bytes, size_t count, uint8_t request_code, int32_t answer_length) {
    if (bytes == nullptr || count < kShortestAnswer) return LinkFailure::kNoAnswer;
    if (bytes[0] != kStx || bytes[1] != kPacketLetter || bytes[4] != kEtb) return LinkFailure::kFormat;
    if (bytes[5] != request_code) return LinkFailure::kId;
    const int32_t n = static_cast<int16_t>(static_cast<uint16_t>(bytes[2] | (bytes[3] << 8)) - 2);
    // A length field below 2 would give a negative count: nothing to copy, a length failure.
    if (n > answer_length || n < 0) return LinkFailure::kLength;
    // A packet with no data bytes (9 bytes and a stray one, or a malformed in-stream packet) is
    // no answer: a count of 0 would read as success to callers that await data.
    if (n == 0) return LinkFailure::kNoAnswer;
    // The packet announces more bytes than came: its end (and checksum) never arrived.
    if (count < static_cast<size_t>(n) + kAnswerOverhead) return LinkFailure::kNoAnswer;
    const size_t sum_at = 7 + static_cast<size_t>(n);
    const uint16_t received = static_cast<uint16_t>(bytes[sum_at] | (bytes[sum_at + 1] << 8));
    if (Checksum16(bytes, sum_at) != received) return LinkFailure::kChecksum;
    return LinkResult::Received(n);
}

const char* FailureText(LinkFailure failure) {
    switch (failure) {
        case LinkFailure::kBuffers: return "Failed to allocate buffers, SendRequestGetAnswer failed!";
        case LinkFailure::kChecksum: return "Wrong checksum of Quorvex answer!";
        case LinkFailure::kFormat: return "Wrong packet format of Quorvex answer!";
        case LinkFailure::kId: return "ID of request differs from ID of Quorvex answer!";
        case LinkFailure::kLength: return "Length of response differs from expected!";
        case LinkFailure::kBlocked:
        case LinkFailure::kNoAnswer: return nullptr;
    }
    return nullptr;
}

}  // namespace quorvex::link

#pragma once
// Checks of an answer packet received for a request, in the order the protocol fixes.
#include <cstddef>
#include <cstdint>

namespace quorvex::link {

// Why an exchange brought no answer data.
enum class LinkFailure : int32_t {
    kBuffers = -1,    // buffers could not be had (also: request too long for the line)
    kBlocked = -2,    // link blocked; nothing sent
    kNoAnswer = -3,   // time-out, fewer than 10 bytes, or an answer with no data bytes
    kChecksum = -4,
    kFormat = -5,     // not an answer packet
    kId = -6,         // answer to another command code
    kLength = -7,     // more data than accepted, or a length field below 2
};

// The failure as the control's interface reports it: the transport result codes of
// SendRequestGetAnswer, whose results n >= 0 are data counts. The kFail constants are these
// codes for code that passes results on to the interface.
constexpr int32_t ResultCode(LinkFailure failure) { return static_cast<int32_t>(failure); }
constexpr int32_t kFailBuffers = ResultCode(LinkFailure::kBuffers);
constexpr int32_t kFailBlocked = ResultCode(LinkFailure::kBlocked);
constexpr int32_t kFailNoAnswer = ResultCode(LinkFailure::kNoAnswer);
constexpr int32_t kFailChecksum = ResultCode(LinkFailure::kChecksum);
constexpr int32_t kFailFormat = ResultCode(LinkFailure::kFormat);
constexpr int32_t kFailId = ResultCode(LinkFailure::kId);
constexpr int32_t kFailLength = ResultCode(LinkFailure::kLength);

// A data count, or the failure that left none.
class LinkResult {
public:
    constexpr LinkResult(LinkFailure failure) : code_(ResultCode(failure)) {}  // a failure is a result
    static constexpr LinkResult Received(int32_t data_count) { return LinkResult(data_count); }

    constexpr bool Ok() const { return code_ >= 0; }
    constexpr int32_t DataCount() const { return Ok() ? code_ : 0; }
    constexpr LinkFailure Failure() const { return static_cast<LinkFailure>(code_); }  // when !Ok()
    // The number the interface reports: the count, or the failure's result code.
    constexpr int32_t Code() const { return code_; }
    constexpr bool operator==(const LinkResult&) const = default;

private:
    constexpr explicit LinkResult(int32_t code) : code_(code) {}
    int32_t code_;
};

// Checks count received bytes as the answer to a request with command code request_code when at
// most answer_length data bytes are accepted. Gives the data count n (at least 1; data start at
// offset 6) or the failure. Checks, in order: fewer than 10 bytes kNoAnswer; STX/'K'/ETB kFormat;
// ID kId; length kLength; no data bytes kNoAnswer; fewer bytes than the packet announces
// kNoAnswer; checksum kChecksum. The ETX byte is not checked.
LinkResult CheckAnswer(const uint8_t* bytes, size_t count, uint8_t request_code, int32_t answer_length);

// The failure text shown (when error boxes are on), or nullptr when the failure has none.
const char* FailureText(LinkFailure failure);

}  // namespace quorvex::link

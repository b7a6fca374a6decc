// Request packets and the checks of answer packets.
#include <gtest/gtest.h>

#include "control/link/answer_check.h"
#include "control/link/request_packet.h"
#include "tests/control/link/frame_builder.h"

namespace quorvex::link {
namespace {

using testing::AnswerPacket;
using testing::Bytes;

TEST(RequestPacket, StreamStartRequestBytes) {
    const Bytes payload{0x04, 0x01};
    // The layout this example shows is 0x02, 0x4B, a little-endian length of payload + 1 (here 3),
    // 0x17, the payload, 0x03, then a little-endian sum of every earlier byte. Here that sum is 2
    // + 75 + 3 + 0 + 23 + 4 + 1 + 3 = 111 = 0x6F.
    EXPECT_EQ(BuildRequestPacket(payload.data(), payload.size()),
              (Bytes{0x02, 0x4B, 0x03, 0x00, 0x17, 0x04, 0x01, 0x03, 0x6F, 0x00}));
}

TEST(RequestPacket, OneBytePayloadIsNineBytesWithLengthTwo) {
    const uint8_t code = 0x21;
    const Bytes p = BuildRequestPacket(&code, 1);
    // 8 framing bytes plus the one payload byte.
    ASSERT_EQ(p.size(), 9u);
    EXPECT_EQ(p[2], 2);
    EXPECT_EQ(p[3], 0);
    EXPECT_EQ(p[5], 0x21);
    EXPECT_EQ(p[6], 0x03);
}

TEST(RequestPacket, SameRequestTwiceGivesIdenticalBytes) {
    const Bytes payload{0x10, 0xFF, 0xFE, 0x80};
    EXPECT_EQ(BuildRequestPacket(payload.data(), payload.size()), BuildRequestPacket(payload.data(), payload.size()));
}

TEST(RequestPacket, ChecksumIsPlainSumWithoutCarryFolding) {
    // 300 payload bytes of 0xFF: the sum passes 65535 and must wrap, not fold.
    const Bytes payload(300, 0xFF);
    const Bytes p = BuildRequestPacket(payload.data(), payload.size());
    // 300 payload bytes plus 8 framing bytes make 308, and the length field holds 301.
    ASSERT_EQ(p.size(), 308u);
    EXPECT_EQ(p[2] | (p[3] << 8), 301);
    uint32_t sum = 0;
    for (size_t i = 0; i < 306; ++i) sum += p[i];
    EXPECT_EQ(p[306] | (p[307] << 8), static_cast<int>(sum & 0xFFFF));
    // 300 * 255 alone is 76500, so the sum passed 16 bits and only its low 16 bits are stored.
    EXPECT_GT(sum, 0xFFFFu);
}

TEST(RequestPacket, RefusesEmptyPayloadAndSmallBuffer) {
    uint8_t out[16];
    const uint8_t code = 1;
    // A result of 0 means refused: either the payload is empty, or an 8-byte buffer is too small
    // for a 9-byte packet.
    EXPECT_EQ(BuildRequestPacket(&code, 0, out, sizeof out), 0u);
    EXPECT_EQ(BuildRequestPacket(&code, 1, out, 8), 0u);
    EXPECT_EQ(BuildRequestPacket(&code, 1, out, 9), 9u);
}

Bytes WithByte(Bytes b, size_t at, uint8_t value) {
    b[at] = value;
    return b;
}

Bytes WithLengthField(Bytes b, uint16_t length) {
    b[2] = static_cast<uint8_t>(length & 0xFF);
    b[3] = static_cast<uint8_t>(length >> 8);
    return b;
}

Bytes Truncated(Bytes b, size_t n) {
    b.resize(n);
    return b;
}

struct AnswerCase {
    const char* name;
    Bytes bytes;
    // answer_length is the most data bytes the caller will take. expected is the data count on
    // success, or a kFail code.
    int32_t answer_length;
    int32_t expected;
};

class AnswerChecks : public ::testing::TestWithParam<AnswerCase> {};

TEST_P(AnswerChecks, GiveTheCodeOfTheFirstFailingCheck) {
    const AnswerCase& c = GetParam();
    // Every case is checked against request id 0x04.
    EXPECT_EQ(CheckAnswer(c.bytes.data(), c.bytes.size(), 0x04, c.answer_length).Code(), c.expected);
}

// kOk has one data byte in 10 bytes, like the Example row; kThree carries three data bytes.
const Bytes kOk = AnswerPacket(0x04, {0x30});
const Bytes kThree = AnswerPacket(0x04, {1, 2, 3});

// Rows with two faults show the check order: a bad format byte with a bad id gives kFailFormat,
// and a bad id with a bad length gives kFailId. EtxIgnored raises byte 7 and the checksum by the
// same 0x52, so the sum still holds and the packet passes. The length 0x8001 read as signed 16-bit
// is -32767.
INSTANTIATE_TEST_SUITE_P(
    Table, AnswerChecks,
    ::testing::Values(
        AnswerCase{"Example", Bytes{0x02, 0x4B, 0x03, 0x00, 0x17, 0x04, 0x30, 0x03, 0x9E, 0x00}, 1, 1},
        AnswerCase{"NoData", AnswerPacket(0x04, {}), 1, kFailNoAnswer},
        // Ten bytes came, the packet itself is well formed: still no data, still no answer.
        AnswerCase{"NoDataAndAStrayByte", [] { Bytes b = AnswerPacket(0x04, {}); b.push_back(0x30); return b; }(), 1,
                   kFailNoAnswer},
        AnswerCase{"NineBytesOfNothing", Truncated(kOk, 9), 1, kFailNoAnswer},
        AnswerCase{"Empty", Bytes{}, 1, kFailNoAnswer},
        AnswerCase{"WrongStx", WithByte(kOk, 0, 0x03), 1, kFailFormat},
        AnswerCase{"WrongLetter", WithByte(kOk, 1, 'k'), 1, kFailFormat},
        AnswerCase{"WrongEtb", WithByte(kOk, 4, 0x18), 1, kFailFormat},
        // format is checked before the id, the id before the length
        AnswerCase{"WrongEtbAndId", WithByte(WithByte(kOk, 4, 0), 5, 9), 1, kFailFormat},
        AnswerCase{"WrongId", WithByte(kOk, 5, 0x05), 1, kFailId},
        AnswerCase{"WrongIdAndLength", WithLengthField(WithByte(kOk, 5, 0x05), 50), 1, kFailId},
        AnswerCase{"WrongChecksum", WithByte(kOk, 8, 0x9F), 1, kFailChecksum},
        AnswerCase{"WrongChecksumHighByte", WithByte(kOk, 9, 0x01), 1, kFailChecksum},
        AnswerCase{"EtxIgnored", WithByte(WithByte(kOk, 7, 0x55), 8, static_cast<uint8_t>(kOk[8] + 0x52)), 1, 1},
        AnswerCase{"ShortAnswerAccepted", kThree, 8, 3},
        AnswerCase{"LongerThanAccepted", kThree, 2, kFailLength},
        AnswerCase{"LengthFieldOne", WithLengthField(kOk, 1), 1, kFailLength},
        AnswerCase{"LengthFieldZero", WithLengthField(kOk, 0), 1, kFailLength},
        AnswerCase{"LengthFieldNegativeAsInt16", WithLengthField(kOk, 0x8001), 1, kFailLength},
        AnswerCase{"AnnouncesMoreThanCame", Truncated(kThree, 11), 8, kFailNoAnswer},
        AnswerCase{"TrailingBytesIgnored", [] { Bytes b = kOk; b.insert(b.end(), {7, 7}); return b; }(), 1, 1}),
    [](const ::testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

// kBlocked and kNoAnswer have no text, so FailureText returns null for them.
TEST(FailureTexts, ExactTextsForCodesThatHaveOne) {
    EXPECT_STREQ(FailureText(LinkFailure::kBuffers), "Failed to allocate buffers, SendRequestGetAnswer failed!");
    EXPECT_EQ(FailureText(LinkFailure::kBlocked), nullptr);
    EXPECT_EQ(FailureText(LinkFailure::kNoAnswer), nullptr);
    EXPECT_STREQ(FailureText(LinkFailure::kChecksum), "Wrong checksum of Quorvex answer!");
    EXPECT_STREQ(FailureText(LinkFailure::kFormat), "Wrong packet format of Quorvex answer!");
    EXPECT_STREQ(FailureText(LinkFailure::kId), "ID of request differs from ID of Quorvex answer!");
    EXPECT_STREQ(FailureText(LinkFailure::kLength), "Length of response differs from expected!");
}

}  // namespace
}  // namespace quorvex::link

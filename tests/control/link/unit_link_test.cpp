// SendRequestGetAnswer, the version probe and closing, over a scripted transport.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>

#include "control/link/answer_check.h"
#include "control/link/link_message_box.h"
#include "control/link/request_packet.h"
#include "control/link/unit_link.h"
#include "platform/debug/debug_output.h"
#include "tests/control/link/frame_builder.h"

namespace quorvex::link {
namespace {

using testing::AnswerPacket;
using testing::Bytes;

// What a scripted unit was sent and will answer; shared with the transport the link owns.
struct Script {
    // Transfer takes this lock around every read and write of the queues below.
    std::mutex mutex;
    std::deque<Bytes> replies;  // one per transfer, in order; missing = silence
    std::vector<Bytes> sent;
    // The answer length the link asked for on each transfer, kept in step with sent; for a packet
    // request it is the caller's answer capacity plus 9.
    std::vector<int32_t> expected;
    // Set by the transport's destructor, so a test can tell when the link has freed its port.
    std::atomic<bool> destroyed{false};
    std::atomic<bool> hold{false};  // blocks transfers while set
    // Counts transfers that have started; it rises before the hold loop, so a test can wait until
    // a request is inside the transport.
    std::atomic<int> entered{0};
};

// Plays the unit's side of the line from a Script: it records each request and hands back the next
// queued reply.
class ScriptedTransport : public LinkTransport {
public:
    explicit ScriptedTransport(std::shared_ptr<Script> s) : s_(std::move(s)) {}
    ~ScriptedTransport() override { s_->destroyed = true; }
    bool HasLine() const override { return true; }
    // Returns the number of answer bytes delivered, the smaller of the awaited length and the
    // queued reply. Example: expected 14 with a 12-byte reply copies 12 bytes and returns 12. An
    // empty reply with expected 8 zero-fills all 8 bytes and returns 0.
    int32_t Transfer(const uint8_t* request, int32_t length, int32_t expected, uint8_t* answer, int32_t) override {
        // A request over 1000 bytes fails with -1 before it is counted or recorded, so it never
        // shows in sent.
        if (length > 1000) return -1;
        ++s_->entered;
        while (s_->hold) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::lock_guard<std::mutex> lock(s_->mutex);
        s_->sent.emplace_back(request, request + length);
        s_->expected.push_back(expected);
        Bytes reply;
        if (!s_->replies.empty()) {
            reply = s_->replies.front();
            s_->replies.pop_front();
        }
        const size_t n = std::min<size_t>(static_cast<size_t>(expected), reply.size());
        if (expected > 0 && n == 0) std::memset(answer, 0, static_cast<size_t>(expected));
        if (n) std::memcpy(answer, reply.data(), n);
        return static_cast<int32_t>(n);
    }

private:
    std::shared_ptr<Script> s_;
};

// An eight-byte reply that the probe accepts; the probe table below shows that letter case does
// not matter.
const Bytes kVersionText{'M', 'C', '3', '1', '4', '8', '\n', '\r'};
// The probe is this one raw byte. It is sent without the framing that BuildRequestPacket adds to
// requests.
const Bytes kProbe{0x56};

class UnitLinkTest : public ::testing::Test {
protected:
    // Small timing values shorten the pause before a probe and ClosePort's polling, so these tests
    // run in milliseconds.
    UnitLinkTest() {
        UnitLink::Timing t;
        t.probe_pause_ms = 1;
        t.close_poll_ms = 5;
        t.close_polls = 4;
        link = std::make_unique<UnitLink>(t);
    }
    // The transport shares the fixture's Script, so the test can still read sent, expected and
    // destroyed after the link takes ownership.
    void Connect() { ASSERT_TRUE(link->InstallTransport(std::make_unique<ScriptedTransport>(script))); }
    void Reply(const Bytes& b) { script->replies.push_back(b); }
    // What the link should put on the line for a payload, built with the same function so tests
    // compare whole frames.
    Bytes Packet(const Bytes& payload) { return BuildRequestPacket(payload.data(), payload.size()); }

    std::shared_ptr<Script> script = std::make_shared<Script>();
    std::unique_ptr<UnitLink> link;
};

// Until InstallTransport succeeds the link reports itself blocked, and SetLinkBlocked(true) blocks
// it again afterwards. In both states the request fails with kFailBlocked before reaching the
// transport.
TEST_F(UnitLinkTest, BlockedUntilAPortIsInstalledAndNothingIsSent) {
    const uint8_t req[] = {0x21};
    uint8_t answer[4];
    EXPECT_TRUE(link->LinkBlocked());
    EXPECT_EQ(link->SendRequestGetAnswer(req, 1, 1, answer), kFailBlocked);
    // The version probe returns 1 while no port is installed.
    EXPECT_EQ(link->ResponceGet(), 1);
    Connect();
    link->SetLinkBlocked(true);
    EXPECT_EQ(link->SendRequestGetAnswer(req, 1, 1, answer), kFailBlocked);
    EXPECT_TRUE(script->sent.empty());
}

// The answer packet carries 2 data bytes while the caller allows 5. The result is 2, only
// answer[0] and answer[1] change, and the transport is asked for 5 + 9 = 14 bytes.
TEST_F(UnitLinkTest, SuccessCopiesTheDataAndReturnsItsCount) {
    Connect();
    Reply(AnswerPacket(0x12, {7, 8}));
    const uint8_t req[] = {0x12, 0x01, 0x02};
    uint8_t answer[5] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
    EXPECT_EQ(link->SendRequestGetAnswer(req, 3, 5, answer), 2);
    EXPECT_EQ(Bytes(answer, answer + 3), (Bytes{7, 8, 0xEE}));
    ASSERT_EQ(script->sent.size(), 1u);
    EXPECT_EQ(script->sent[0], Packet({0x12, 0x01, 0x02}));
    EXPECT_EQ(script->expected[0], 5 + 9);
    // The in-flight count is back to zero once the exchange ends.
    EXPECT_EQ(link->RequestsInFlight(), 0);
}

// With 0 awaited bytes the answer pointer may be null; the transport is asked for 0 bytes and the
// result is 0, with no answer check.
TEST_F(UnitLinkTest, NoAnswerAwaitedReturnsZeroWithoutChecking) {
    Connect();
    const uint8_t req[] = {0x09};
    EXPECT_EQ(link->SendRequestGetAnswer(req, 1, 0, nullptr), 0);
    ASSERT_EQ(script->expected.size(), 1u);
    EXPECT_EQ(script->expected[0], 0);
}

TEST_F(UnitLinkTest, RequestLongerThanTheWriteBufferIsRefused) {
    Connect();
    // A payload of 993 bytes takes 1001 on the line, so framing adds 8; 992 bytes make exactly
    // 1000, the transport's limit.
    const Bytes req(993, 0x01);  // 1001 bytes on the line
    uint8_t answer[1];
    EXPECT_EQ(link->SendRequestGetAnswer(req.data(), 993, 1, answer), kFailBuffers);
    const Bytes fits(992, 0x01);
    Reply(AnswerPacket(0x01, {0x30}));
    EXPECT_EQ(link->SendRequestGetAnswer(fits.data(), 992, 1, answer), 1);
    // Only the request that fits is recorded; the transport itself would not have recorded the
    // longer one either.
    EXPECT_EQ(script->sent.size(), 1u);
}

// One way a first answer can go wrong, and the code SendRequestGetAnswer must return for it.
struct FailureCase {
    const char* name;
    Bytes reply;
    int32_t code;
};

// Flips the lowest bit of one byte, so the packet keeps its length but no longer checks out at
// that position.
Bytes Corrupt(Bytes b, size_t at) {
    b[at] ^= 0x01;
    return b;
}

// An answer to id 0x30 with one data byte, which matches the one-byte buffers the failure tests
// pass.
const Bytes kGood = AnswerPacket(0x30, {0x30});

Bytes WithStrayByte(Bytes b) {
    b.push_back(0x30);
    return b;
}

class FailedAttempt : public UnitLinkTest, public ::testing::WithParamInterface<FailureCase> {};

// The expected sequence is the failed attempt, then the probe receiving its 8-byte version text,
// then a retry that fails the same way. The caller's buffer is never written, and there are
// exactly 3 transfers, so there is no second probe.
TEST_P(FailedAttempt, IsRetriedOnceAfterAProbeThatGotAVersionText) {
    Connect();
    Reply(GetParam().reply);
    Reply(kVersionText);
    Reply(GetParam().reply);
    const uint8_t req[] = {0x30, 0x05};
    uint8_t answer[1] = {0xEE};
    EXPECT_EQ(link->SendRequestGetAnswer(req, 2, 1, answer), GetParam().code);
    EXPECT_EQ(answer[0], 0xEE);  // nothing copied
    ASSERT_EQ(script->sent.size(), 3u);
    EXPECT_EQ(script->sent[0], Packet({0x30, 0x05}));
    EXPECT_EQ(script->sent[1], kProbe);
    EXPECT_EQ(script->expected[1], 8);
    EXPECT_EQ(script->sent[2], script->sent[0]);  // rebuilt byte for byte
}

// The retry may succeed after any of the failures; lowercase version text is accepted for the
// probe.
TEST_P(FailedAttempt, SecondAttemptCanSucceed) {
    Connect();
    Reply(GetParam().reply);
    Reply(Bytes{'m', 'c', '3', '1', '4', '1', '\n', '\r'});
    Reply(kGood);
    const uint8_t req[] = {0x30};
    uint8_t answer[1] = {0};
    EXPECT_EQ(link->SendRequestGetAnswer(req, 1, 1, answer), 1);
    EXPECT_EQ(answer[0], 0x30);
    EXPECT_EQ(script->sent.size(), 3u);
}

// The queue is empty after the first attempt, so the probe hears silence and the link returns the
// first failure without a retry.
TEST_P(FailedAttempt, SilentUnitGetsNoSecondRequest) {
    Connect();
    Reply(GetParam().reply);  // the probe then gets nothing
    const uint8_t req[] = {0x30};
    uint8_t answer[1];
    EXPECT_EQ(link->SendRequestGetAnswer(req, 1, 1, answer), GetParam().code);
    ASSERT_EQ(script->sent.size(), 2u);
    EXPECT_EQ(script->sent[1], kProbe);
}

// Flipping byte 8 of kGood gives a checksum failure and flipping byte 1 a format failure. Id 0x31
// gives kFailId, two data bytes where one was awaited give kFailLength, and a packet without data
// counts as no answer even with a trailing byte.
INSTANTIATE_TEST_SUITE_P(
    Codes, FailedAttempt,
    ::testing::Values(FailureCase{"Silence", Bytes{}, kFailNoAnswer},
                      FailureCase{"NoData", AnswerPacket(0x30, {}), kFailNoAnswer},
                      FailureCase{"NoDataAndAStrayByte", WithStrayByte(AnswerPacket(0x30, {})), kFailNoAnswer},
                      FailureCase{"Checksum", Corrupt(kGood, 8), kFailChecksum},
                      FailureCase{"Format", Corrupt(kGood, 1), kFailFormat},
                      FailureCase{"OtherId", AnswerPacket(0x31, {0x30}), kFailId},
                      FailureCase{"TooLong", AnswerPacket(0x30, {0x30, 0x30}), kFailLength}),
    [](const auto& info) { return std::string(info.param.name); });

// An 8-byte probe reply that is not a version text ends the exchange after 2 transfers, with the
// first attempt's code.
TEST_F(UnitLinkTest, ProbeAnsweringSomethingElseStopsTheRetry) {
    Connect();
    Reply(Bytes{});
    Reply(Bytes{'X', 'Y', 'Z', '1', '2', '3', '4', '5'});
    const uint8_t req[] = {0x30};
    uint8_t answer[1];
    EXPECT_EQ(link->SendRequestGetAnswer(req, 1, 1, answer), kFailNoAnswer);
    EXPECT_EQ(script->sent.size(), 2u);
}

// A probe reply and what ResponceGet(text) must return for it.
struct ProbeCase {
    const char* name;
    Bytes reply;
    int32_t result;
};

class VersionProbe : public UnitLinkTest, public ::testing::WithParamInterface<ProbeCase> {};

// ResponceGet sends the probe byte as its first transfer.
TEST_P(VersionProbe, Result) {
    Connect();
    Reply(GetParam().reply);
    uint8_t text[8];
    EXPECT_EQ(link->ResponceGet(text), GetParam().result);
    EXPECT_EQ(script->sent.at(0), kProbe);
}

// In this table, replies starting with the version text's four characters, in any case, give 0
// even when only 4 bytes long. Silence gives kFailNoAnswer, replies of 1 and 3 bytes give 1 and 3,
// and a full 8-byte other text gives 2.
INSTANTIATE_TEST_SUITE_P(
    Table, VersionProbe,
    ::testing::Values(ProbeCase{"UpperCase", kVersionText, 0},
                      ProbeCase{"LowerCase", Bytes{'m', 'c', '3', '1', '4', '8', '\n', '\r'}, 0},
                      ProbeCase{"MixedCase", Bytes{'M', 'c', '3', '1'}, 0},
                      ProbeCase{"Silence", Bytes{}, kFailNoAnswer},
                      ProbeCase{"OneByte", Bytes{'x'}, 1},
                      ProbeCase{"ThreeBytes", Bytes{'a', 'b', 'c'}, 3},
                      ProbeCase{"OtherText", Bytes{'V', 'E', 'R', '3', '1', '4', '8', '\n'}, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// Installs a presenter that records each title and caption. Failures are shown only after
// SetErrorBoxSwitch(true), the switch starts off, and the previous presenter is put back at the
// end.
TEST_F(UnitLinkTest, FailureTextsAreShownOnlyWhileTheSwitchIsOn) {
    std::vector<std::pair<std::string, std::string>> shown;
    auto previous = SetLinkMessagePresenter([&](const std::string& t, const std::string& c) { shown.emplace_back(t, c); });
    Connect();
    const uint8_t req[] = {0x30};
    uint8_t answer[1];
    Reply(Corrupt(kGood, 8));
    EXPECT_EQ(link->SendRequestGetAnswer(req, 1, 1, answer), kFailChecksum);
    EXPECT_TRUE(shown.empty());
    EXPECT_FALSE(link->ErrorBoxSwitch());
    link->SetErrorBoxSwitch(true);
    Reply(Corrupt(kGood, 8));
    EXPECT_EQ(link->SendRequestGetAnswer(req, 1, 1, answer), kFailChecksum);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].first, "Wrong checksum of Quorvex answer!");
    EXPECT_EQ(shown[0].second, "Error");
    SetLinkMessagePresenter(previous);
}

// ClosePort blocks the link and destroys the transport, so later requests fail with kFailBlocked.
TEST_F(UnitLinkTest, CloseBlocksTheLinkAndDestroysThePort) {
    Connect();
    link->ClosePort();
    EXPECT_TRUE(link->LinkBlocked());
    EXPECT_FALSE(link->HasPort());
    EXPECT_TRUE(script->destroyed);
    const uint8_t req[] = {0x30};
    uint8_t answer[1];
    EXPECT_EQ(link->SendRequestGetAnswer(req, 1, 1, answer), kFailBlocked);
}

// hold keeps the caller's transfer inside the transport, and the wait on entered ensures the
// request is in flight before ClosePort runs.
TEST_F(UnitLinkTest, CloseWaitsForARequestInFlightAndNeverFreesThePortUnderIt) {
    Connect();
    script->hold = true;
    Reply(kGood);
    int32_t result = 0;
    std::thread caller([&] {
        const uint8_t req[] = {0x30};
        uint8_t answer[1];
        result = link->SendRequestGetAnswer(req, 1, 1, answer);
    });
    while (script->entered == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    debug::Capture capture;
    link->ClosePort();  // gives up waiting after 4 polls
    // Once its polls run out, ClosePort writes this complaint to debug output but leaves the
    // transport alive.
    EXPECT_TRUE(capture.Contains("COMPORT OBJECT IS INCORRECTLY KILLED !!!!!!!!!!!!!!"));
    EXPECT_FALSE(script->destroyed);  // the exchange still holds it
    script->hold = false;
    caller.join();
    EXPECT_EQ(result, 1);
    // The transport is destroyed only after the exchange using it finishes, and that exchange
    // still returns its 1 byte.
    EXPECT_TRUE(script->destroyed);
    EXPECT_EQ(link->RequestsInFlight(), 0);
}

// With no request in flight, ClosePort finishes without the complaint.
TEST_F(UnitLinkTest, CloseWithNothingInFlightDoesNotComplain) {
    Connect();
    debug::Capture capture;
    link->ClosePort();
    EXPECT_FALSE(capture.Contains("INCORRECTLY KILLED"));
}

}  // namespace
}  // namespace quorvex::link

// The simulated unit without a line: frame layout, request framing, commands and its stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "tests/tools/quorvex-sim/sim/unit_driver.h"
#include "tools/quorvex-sim/request_reader.h"
#include "tools/quorvex-sim/sim_frame_format.h"
#include "tools/quorvex-sim/sim_manifest.h"
#include "tools/quorvex-sim/sim_options.h"
#include "tools/quorvex-sim/sim_unit.h"

namespace quorvex::sim {
namespace {

using Bytes = std::vector<uint8_t>;

// Shorthand for the shared helper that wraps a payload as a framed request.
Bytes Framed(const Bytes& payload) { return sim::testing::FramedRequest(payload); }

// Builds the framed answer for a code and its data: 02 4B, a length equal to the payload plus one
// (code and data are the payload, hence data + 2), 00 17, code, data, 03, then the 16-bit byte sum
// of all bytes before it, low byte first.
Bytes AnswerPacket(uint8_t code, Bytes data) {
    Bytes p{0x02, 0x4B, uint8_t(data.size() + 2), 0x00, 0x17, code};
    p.insert(p.end(), data.begin(), data.end());
    p.push_back(0x03);
    // unsigned keeps the whole sum; only its low 16 bits are sent.
    unsigned sum = 0;
    for (uint8_t b : p) sum += b;
    p.push_back(uint8_t(sum));
    p.push_back(uint8_t(sum >> 8));
    return p;
}

// ---------------------------------------------------------------- frame layout

struct FrameCase {
    const char* name;
    uint8_t type;
    // Size asked for the first part and, for type 2 only, for the second.
    size_t bytes, second;
    // Size BuildSimFrame must produce once rounding and limits apply.
    size_t expected_total;
};

// Each shape is built, its fields read where a receiver finds them, then verified both as
// line-order bytes and as packed 32-bit slot words; both views must give one hash.
TEST(SimFrameFormat, BuildsFramesThatVerifyInLineOrderAndAsSlotWords) {
    // Size rules: 101 rounds down to 100, whole 4-byte words; 10 is raised to the 64-byte minimum;
    // 40000 is capped at kSimMaxPartBytes; a snapshot totals 300 + 500 = 800.
    const FrameCase cases[] = {
        {"smallest live", 0, 64, 0, 64},
        {"live rounded to words", 0, 101, 0, 100},
        {"live below the minimum", 0, 10, 0, 64},
        {"largest live", 0, 40000, 0, kSimMaxPartBytes},
        {"two-part snapshot", 2, 300, 500, 800},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Camera 3 and sequence 12345, then type and part sizes from the case.
        SimFrameShape shape{3, 12345, c.type, c.bytes, c.second};
        Bytes f;
        BuildSimFrame(shape, &f);
        ASSERT_EQ(f.size(), c.expected_total);
        // The receiver's view: header fields at their positions, end delimiter at the length.
        EXPECT_EQ(f[13] >> 4, 3);
        // Bytes 14 and 15 give the length in 16-bit units, high byte first; for a snapshot that is
        // the first part only, 300 bytes, not the 800 total.
        EXPECT_EQ(size_t((f[14] << 8 | f[15]) * 2), c.type == 2 ? c.bytes : f.size());
        EXPECT_EQ(f[16], c.type);
        EXPECT_EQ(f[17], 0);
        // Every frame ends in FF FF FF FF 44 00 00 00.
        EXPECT_EQ(Bytes(f.end() - 8, f.end()), (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0x44, 0, 0, 0}));
        // From byte 8 up to the end delimiter no byte is 0xFF, so 0xFF runs can only mark
        // delimiters; the single exception is the four bytes where a snapshot's second part
        // begins.
        for (size_t i = 8; i + 8 < f.size(); ++i)
            if (!(c.type == 2 && i >= c.bytes && i < c.bytes + 4)) {
                ASSERT_NE(f[i], 0xFF) << "at " << i;
            }

        const SimFrameCheck check = VerifySimFrame(f.data(), f.size());
        ASSERT_TRUE(check.ok) << check.error;
        EXPECT_EQ(check.camera, 3);
        EXPECT_EQ(check.sequence, 12345u);
        EXPECT_EQ(check.parts, c.type == 2 ? 2 : 1);
        EXPECT_EQ(check.hash, SimFrameHash(f.data(), f.size()));

        // A slot holds little-endian words and may run past the frame.
        std::vector<uint32_t> words(f.size() / 4 + 3, 0xDEADBEEF);
        for (size_t i = 0; i < f.size() / 4; ++i)
            words[i] = uint32_t(f[4 * i]) << 24 | uint32_t(f[4 * i + 1]) << 16 | uint32_t(f[4 * i + 2]) << 8 | f[4 * i + 3];
        // The slot view must verify to the same hash as the byte view.
        const SimFrameCheck from_slot = VerifySimFrameWords(words.data(), words.size());
        ASSERT_TRUE(from_slot.ok) << from_slot.error;
        EXPECT_EQ(from_slot.hash, check.hash);
    }
}

// Changing only the sequence or only the camera must change the hash.
TEST(SimFrameFormat, FramesDifferByCameraAndSequence) {
    Bytes a, b, c;
    BuildSimFrame({1, 7, 0, 512, 0}, &a);
    BuildSimFrame({1, 8, 0, 512, 0}, &b);
    BuildSimFrame({2, 7, 0, 512, 0}, &c);
    EXPECT_NE(SimFrameHash(a.data(), a.size()), SimFrameHash(b.data(), b.size()));
    EXPECT_NE(SimFrameHash(a.data(), a.size()), SimFrameHash(c.data(), c.size()));
}

// Each damage is applied to a frame that verified before it, and the verifier must then refuse the
// frame.
TEST(SimFrameFormat, VerifyRejectsDamagedFrames) {
    struct Damage {
        const char* name;
        uint8_t type;
        void (*apply)(Bytes&);
    };
    // Snapshot damages use a 300-byte first part, so offset 300 + n lies n bytes into the second
    // part; lowering byte 15 by 2 shortens the stated length by 4 bytes.
    const Damage damages[] = {
        {"content byte changed", 0, [](Bytes& f) { f[100] ^= 0x01; }},
        {"0xFF in the content", 0, [](Bytes& f) { f[200] = 0xFF; }},
        {"length one word short", 0, [](Bytes& f) { f[15] -= 2; }},
        {"end delimiter damaged", 0, [](Bytes& f) { f[f.size() - 4] = 0x45; }},
        {"start delimiter damaged", 0, [](Bytes& f) { f[2] = 0xFE; }},
        {"camera out of range", 0, [](Bytes& f) { f[13] = 0x70; }},
        {"sequence field not 7-bit", 0, [](Bytes& f) { f[19] |= 0x80; }},
        {"truncated", 0, [](Bytes& f) { f.resize(f.size() - 4); }},
        {"second part marker 0x40", 2, [](Bytes& f) { f[300 + 4] = 0x40; }},
        {"second part of another frame", 2, [](Bytes& f) { f[300 + 21] ^= 1; }},
        {"second part content changed", 2, [](Bytes& f) { f[300 + 60] ^= 0x10; }},
    };
    for (const auto& d : damages) {
        SCOPED_TRACE(d.name);
        Bytes f;
        // Camera 2, sequence 99; type 2 uses parts of 300 and 400 bytes, type 0 a single 1024-byte
        // part.
        BuildSimFrame({2, 99, d.type, d.type == 2 ? 300u : 1024u, 400}, &f);
        // Ensures each refusal below comes from the damage rather than from the build.
        ASSERT_TRUE(VerifySimFrame(f.data(), f.size()).ok);
        d.apply(f);
        EXPECT_FALSE(VerifySimFrame(f.data(), f.size()).ok);
    }
}

// Formatting then parsing a line restores sequence, hash, size and the spoiled, dropped and cut
// flags; the three entries set those flags differently.
TEST(SimManifest, LinesRoundTrip) {
    for (ManifestEntry e : {ManifestEntry{5, 2, 0, 1024, 0xDEADBEEF, false, false, false},
                            ManifestEntry{6, 0, 2, 4096, 0x1, true, true, false},
                            ManifestEntry{7, 5, 0, 64, 0x0, false, false, true}}) {
        ManifestEntry back;
        ASSERT_TRUE(ParseManifestLine(FormatManifestLine(e), &back));
        EXPECT_EQ(back.sequence, e.sequence);
        EXPECT_EQ(back.hash, e.hash);
        EXPECT_EQ(back.bytes, e.bytes);
        EXPECT_EQ(back.spoiled, e.spoiled);
        EXPECT_EQ(back.dropped, e.dropped);
        EXPECT_EQ(back.cut, e.cut);
    }
    ManifestEntry e;
    // A comment line and a line with a malformed field are both refused.
    EXPECT_FALSE(ParseManifestLine("# comment", &e));
    EXPECT_FALSE(ParseManifestLine("1 2 0 64 abcd broken", &e));
}

// ---------------------------------------------------------------- request framing

struct Recorder : RequestListener {
    // Each callback is recorded as text, so a whole run of events compares as one vector.
    std::vector<std::string> events;
    void OnFramedRequest(std::span<const uint8_t> p) override { events.push_back("framed " + Hex(p)); }
    void OnRawExchange(std::span<const uint8_t> b) override { events.push_back("raw " + Hex(b)); }
    void OnRejected(const std::string&, std::span<const uint8_t> b) override { events.push_back("rejected " + Hex(b)); }
    // Upper-case hex, two digits per byte, no separators.
    static std::string Hex(std::span<const uint8_t> b) {
        std::string s;
        for (uint8_t x : b) {
            char t[4];
            std::snprintf(t, sizeof t, "%02X", x);
            s += t;
        }
        return s;
    }
};

// Tells the reader how long a raw exchange is: a leading 'V' is one byte, and -1 for anything else
// means only 'V' is ever reported raw here.
long MeasureVOnly(std::span<const uint8_t> b) { return b[0] == 'V' ? 1 : -1; }

TEST(RequestReader, SplitsFramedRequestsAndRawExchanges) {
    Bytes good = Framed({0x04, 0x01});
    // 0x6F is the sum 02 + 4B + 03 + 00 + 17 + 04 + 01 + 03 = 111, and the high sum byte is 00.
    ASSERT_EQ(good, (Bytes{0x02, 0x4B, 0x03, 0x00, 0x17, 0x04, 0x01, 0x03, 0x6F, 0x00}));
    Bytes bad_sum = good;
    // Flips the low checksum byte, 0x6F → 0x6E.
    bad_sum[8] ^= 1;
    Bytes bad_etx = Framed({0x0A, 0x05});
    // Puts 0x04 where the ETX byte 0x03 belongs.
    bad_etx[7] = 0x04;
    auto cat = [](std::initializer_list<Bytes> parts) {
        Bytes all;
        for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
        return all;
    };
    struct Case {
        const char* name;
        Bytes input;
        std::vector<std::string> expected;
    };
    // Every case ends with the good request, which must still come out framed whatever bad bytes
    // came first.
    const Case cases[] = {
        {"one request", good, {"framed 0401"}},
        {"version probe", {'V'}, {"raw 56"}},
        {"probe then request", cat({{'V'}, good}), {"raw 56", "framed 0401"}},
        {"wrong checksum dropped whole", cat({bad_sum, good}), {"rejected 024B0300170401036E00", "framed 0401"}},
        {"missing ETX dropped whole", cat({bad_etx, good}), {"rejected 024B0300170A05047900", "framed 0401"}},
        {"garbage before a request", cat({{0x11, 0x22, 0x02, 0x99}, good}), {"rejected 11220299", "framed 0401"}},
        {"bad ETB resynchronises", cat({{0x02, 0x4B, 0x03, 0x00, 0x18}, good}), {"rejected 024B030018", "framed 0401"}},
        {"length below 2 rejected", cat({{0x02, 0x4B, 0x01, 0x00, 0x17}, good}), {"rejected 024B010017", "framed 0401"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Whole, and byte by byte: the result may not depend on how the bytes arrive.
        for (bool bytewise : {false, true}) {
            // A new reader per pass, so nothing buffered carries over from the other way of
            // feeding.
            RequestReader reader(MeasureVOnly);
            Recorder rec;
            const auto now = RequestReader::Clock::now();
            if (bytewise) {
                for (uint8_t b : c.input) reader.Feed(&b, 1, now, rec);
            } else {
                reader.Feed(c.input.data(), c.input.size(), now, rec);
            }
            // Byte-wise feeding reports rejected runs piecemeal; compare the accepted events
            // exactly and the rejected bytes joined.
            std::vector<std::string> accepted, expected_accepted;
            std::string rejected, expected_rejected;
            // The comma gives both branches of the conditional a string, so each event is sorted
            // in one expression: rejected bytes are joined, accepted events kept in order.
            for (const auto& e : rec.events) (e.rfind("rejected ", 0) == 0 ? rejected += e.substr(9) : (accepted.push_back(e), rejected));
            for (const auto& e : c.expected)
                (e.rfind("rejected ", 0) == 0 ? expected_rejected += e.substr(9) : (expected_accepted.push_back(e), expected_rejected));
            EXPECT_EQ(accepted, expected_accepted) << (bytewise ? "byte by byte" : "whole");
            EXPECT_EQ(rejected, expected_rejected) << (bytewise ? "byte by byte" : "whole");
            if (!bytewise) {
                // Fed whole, the events must match exactly, including how rejected bytes are
                // grouped.
                EXPECT_EQ(rec.events, c.expected);
            }
        }
    }
}

// A request whose length promises bytes that never arrive is held until kStaleAfter passes, then
// dropped.
TEST(RequestReader, GivesUpAStaleIncompleteRequest) {
    RequestReader reader(MeasureVOnly);
    Recorder rec;
    const auto t0 = RequestReader::Clock::now();
    // Length 0x10, but only one payload byte follows.
    const Bytes partial{0x02, 0x4B, 0x10, 0x00, 0x17, 0x0A};  // announces more than ever comes
    reader.Feed(partial.data(), partial.size(), t0, rec);
    // Expiring before kStaleAfter has passed reports nothing.
    reader.Expire(t0 + std::chrono::milliseconds(100), rec);
    EXPECT_TRUE(rec.events.empty());
    reader.Expire(t0 + RequestReader::kStaleAfter + std::chrono::milliseconds(1), rec);
    ASSERT_FALSE(rec.events.empty());
    // The first event rejects only the leading 0x02, not the whole partial request.
    EXPECT_EQ(rec.events.front(), "rejected 02");
    const Bytes good = Framed({0x0B});
    reader.Feed(good.data(), good.size(), t0 + std::chrono::seconds(2), rec);
    EXPECT_EQ(rec.events.back(), "framed 0B");
    // After the good request nothing is left buffered.
    EXPECT_EQ(reader.Pending(), 0u);
}

// ---------------------------------------------------------------- the unit

class SimUnitTest : public ::testing::Test {
protected:
    using Clock = SimUnit::Clock;

    // Parses the arguments as a command line with the program name and --synthetic in front, then
    // builds the unit on a synthetic frame source using the parsed frame bounds and seed.
    void Make(std::vector<const char*> args = {}) {
        args.insert(args.begin(), {"quorvex-sim", "--synthetic"});
        std::string error;
        SimOptions o;
        ASSERT_TRUE(ParseSimOptions(int(args.size()), args.data(), &o, &error)) << error;
        unit_ = std::make_unique<SimUnit>(o, std::make_unique<SyntheticFrameSource>(o.frame_min, o.frame_max, o.seed),
                                          nullptr, nullptr);
    }
    // Receive and TakeOutput both run at now_, which moves only when a test advances it.
    void Send(const Bytes& b) { unit_->Receive(b.data(), b.size(), now_); }
    // Takes up to max bytes the unit has ready; a smaller max leaves the rest queued, which the
    // line-speed test relies on.
    Bytes Take(size_t max = 1 << 20) {
        Bytes out(max);
        out.resize(unit_->TakeOutput(out.data(), max, now_));
        return out;
    }

    std::unique_ptr<SimUnit> unit_;
    Clock::time_point now_ = Clock::now();
};

TEST_F(SimUnitTest, AnswersInCommandModeAsPlainBytes) {
    Make();
    Send({'V'});
    // The default microcode answers the probe with "MC3148\n\r" as plain bytes outside video mode.
    EXPECT_EQ(Take(), Bytes({'M', 'C', '3', '1', '4', '8', '\n', '\r'}));
    Send(Framed({0x0A, 0x05}));
    EXPECT_EQ(Take(), AnswerPacket(0x0A, {0x05}));
    Send(Framed({0x0B}));
    EXPECT_EQ(Take(), AnswerPacket(0x0B, {0x05}));
    Send(Framed({0x7E, 1, 2}));  // unknown to this unit: no answer
    EXPECT_TRUE(Take().empty());
}

TEST_F(SimUnitTest, PasswordCheckFollowsTheMicrocodeVersion) {
    // Old units take "P", the password and NUL, and answer so that the PC, which swaps the
    // digits 0 and 1, reads 0x30 for accepted. Newer ones take the framed request.
    struct Case {
        const char* version;
        bool framed;
        const char* password;
        Bytes expected;
    };
    // Microcode 3141 answers raw lumpy with 0x31 and grumpy with 0x30, the swapped digits; 3142
    // already answers the framed check.
    const Case cases[] = {
        {"3141", false, "lumpy", {0x31}},
        {"3141", false, "grumpy", {0x30}},
        {"3141", true, "lumpy", {}},  // old microcode does not know the framed check
        {"3142", true, "lumpy", AnswerPacket(0x01, {0x30})},
        {"3148", true, "lumpy!", AnswerPacket(0x01, {0x31})},
        {"3148", false, "lumpy", {}},  // nor newer microcode the raw one
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.version) + (c.framed ? " framed " : " raw ") + c.password);
        Make({"--version", c.version});
        // Raw requests begin with 'P', framed ones with code 0x01; both end in a NUL after the
        // password.
        Bytes request{'P'};
        if (c.framed) request = {0x01};
        request.insert(request.end(), c.password, c.password + std::strlen(c.password));
        request.push_back(0);
        Send(c.framed ? Framed(request) : request);
        EXPECT_EQ(Take(), c.expected);
    }
}

// A speed change must wait until the last byte of its answer has left at the old speed.
TEST_F(SimUnitTest, LineSpeedChangesAfterTheAnswerHasLeft) {
    Make();
    EXPECT_EQ(unit_->LineBaud(), 115200u);
    Send(Framed({0x03, 0x03, 0xC0}));  // 9600 / 10 = 0x03C0
    const Bytes answer = AnswerPacket(0x03, {0x30});
    // With one answer byte still queued the speed stays at 115200.
    EXPECT_EQ(Take(answer.size() - 1), Bytes(answer.begin(), answer.end() - 1));
    EXPECT_EQ(unit_->LineBaud(), 115200u) << "changed before the answer was out";
    EXPECT_EQ(Take(), Bytes{answer.back()});
    EXPECT_EQ(unit_->LineBaud(), 9600u);

    // 0x0007 × 10 = 70 baud.
    Send(Framed({0x03, 0x00, 0x07}));  // 70 baud: refused, speed kept
    EXPECT_EQ(Take(), AnswerPacket(0x03, {0x31}));
    EXPECT_EQ(unit_->LineBaud(), 9600u);
}

// In video mode an answer travels in a packet: FF FF FF FF, a type byte, three zeros, a length
// byte, the data, then zero padding to a multiple of four.
TEST_F(SimUnitTest, VideoModeAnswersTravelInWordAlignedPackets) {
    Make({"--frames", "3", "--unit-commands", "0", "--audio", "0"});
    Send(Framed({0x04, 0x01}));
    EXPECT_TRUE(unit_->VideoMode());
    Bytes stream = Take();
    // The answer to the stream start comes first, as an in-stream packet.
    Bytes expected{0xFF, 0xFF, 0xFF, 0xFF, 0x43, 0, 0, 0, 10};
    const Bytes answer = AnswerPacket(0x04, {0x30});
    expected.insert(expected.end(), answer.begin(), answer.end());
    expected.push_back(0);  // 1 + 10 + 1 = 12 bytes, whole words
    // Then the sensor report every stream opens with: inputs at their normal levels, relays off.
    for (uint8_t b : {0xFF, 0xFF, 0xFF, 0xFF, 0x42, 0, 0, 0, 4, 0xAA, 0x01, 0x00, 0x00, 0, 0, 0}) expected.push_back(b);
    ASSERT_GE(stream.size(), expected.size());
    EXPECT_EQ(Bytes(stream.begin(), stream.begin() + long(expected.size())), expected);
    EXPECT_EQ(stream.size() % 4, 0u);
    // Three frames follow back to back, each one verifying.
    size_t at = expected.size();
    // Frames follow the two packets with no gap; sequences and cameras both count 0, 1, 2.
    for (int i = 0; i < 3; ++i) {
        const SimFrameCheck c = VerifySimFrame(stream.data() + at, stream.size() - at);
        ASSERT_TRUE(c.ok) << c.error;
        EXPECT_EQ(c.sequence, uint32_t(i));
        EXPECT_EQ(c.camera, i);
        at += c.bytes;
    }
    // Nothing follows the third frame, as --frames 3 ends the stream there.
    EXPECT_EQ(at, stream.size());
    EXPECT_TRUE(unit_->StreamEnded());

    // In video mode the version probe is answered inside the stream too.
    Send({'V'});
    const Bytes probe = Take();
    // The probe text is 8 bytes: 8 + 1 + 8 + 3 padding = 20.
    EXPECT_EQ(probe, (Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0x43, 0, 0, 0, 8, 'M', 'C', '3', '1', '4', '8', '\n', '\r', 0, 0, 0}));

    Send(Framed({0x04, 0x00}));
    EXPECT_FALSE(unit_->VideoMode());
    // The stop's answer still comes as a 20-byte in-stream packet, though VideoMode() is already
    // false.
    EXPECT_EQ(Take().size(), 20u);  // the answer, still in the stream
    Send(Framed({0x0B}));
    EXPECT_EQ(Take(), AnswerPacket(0x0B, {0x00}));  // plain again
}

// A stop must not wait for the 4096-byte frame under way: the frame is cut short and the answer
// packet follows.
TEST_F(SimUnitTest, StreamStopCutsTheFrameUnderWayAndAnswersAtOnce) {
    Make({"--frame-bytes", "4096:4096", "--unit-commands", "0", "--audio", "0"});
    Send(Framed({0x04, 0x01}));
    // Taking only 1000 bytes leaves most of frame 0 unsent.
    Take(1000);  // the answer and part of frame 0
    Send(Framed({0x04, 0x00}));
    Bytes rest = Take();
    ASSERT_LT(rest.size(), 4096u) << "the rest of the frame was sent before the answer";
    // The last 20 bytes are the in-stream answer: type 0x43 at offset 4, length 10 at offset 8.
    const Bytes tail(rest.end() - 20, rest.end());
    EXPECT_EQ(tail[4], 0x43);
    EXPECT_EQ(tail[8], 10);
    EXPECT_FALSE(unit_->VideoMode());
}

TEST_F(SimUnitTest, SilentUnitActsButNeverAnswers) {
    // With --silent every request still takes effect, but nothing is written back, the probe
    // included.
    Make({"--silent", "--frames", "1"});
    Send({'V'});
    Send(Framed({0x0A, 0x03}));
    EXPECT_TRUE(Take().empty());
    Send(Framed({0x0B}));
    EXPECT_TRUE(Take().empty());
    EXPECT_EQ(unit_->State().relays, 0x03);
    Send(Framed({0x04, 0x01}));
    EXPECT_TRUE(unit_->VideoMode());
    const Bytes stream = Take();
    ASSERT_FALSE(stream.empty());
    // Byte 4 of the first delimiter is the frame's 0x40, not the 0x43 of an answer packet.
    EXPECT_EQ(stream[4], 0x40) << "the stream must begin with the frame, no answer before it";
}

TEST_F(SimUnitTest, StallHoldsTheOutputAfterEveryNthFrame) {
    // --stall 200@2 holds the output for 200 ms after every second frame.
    Make({"--frames", "4", "--stall", "200@2", "--unit-commands", "0", "--audio", "0"});
    Send(Framed({0x04, 0x01}));
    Bytes first = Take();
    // Output stops at the end of frame 1 (two frames), for 200 ms.
    size_t at = 20 + 16;  // the answer and the sensor report
    for (int i = 0; i < 2; ++i) at += VerifySimFrame(first.data() + at, first.size() - at).bytes;
    EXPECT_EQ(first.size(), at);
    EXPECT_TRUE(Take().empty());
    // 150 ms is inside the 200 ms hold; 60 ms more, 210 in all, ends it.
    now_ += std::chrono::milliseconds(150);
    EXPECT_TRUE(Take().empty());
    now_ += std::chrono::milliseconds(60);
    EXPECT_FALSE(Take().empty());
}

TEST_F(SimUnitTest, SameSeedSameStream) {
    // Each run rebuilds the unit with every randomised mix and fault turned on, so equal seeds
    // must give byte-identical streams and a different seed a different one.
    auto run = [&](const char* seed) {
        Make({"--seed", seed, "--frames", "50", "--snapshots", "0.2", "--unit-commands", "0.5", "--audio", "0.5",
              "--drop-commands", "0.2", "--bit-error-rate", "0.0001", "--drop-bytes", "0.0001"});
        Send(Framed({0x04, 0x01}));
        return Take();
    };
    const Bytes a = run("7"), b = run("7"), c = run("8");
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
}

TEST_F(SimUnitTest, ArbitraryBytesBetweenRequestsLeaveTheUnitAnswering) {
    // Line noise in both modes: whatever it is taken for, a valid request after it is answered.
    Make({"--frames", "20"});
    // A fixed seed makes the noise the same on every run.
    Random noise(42);
    for (int round = 0; round < 200; ++round) {
        // Between 1 and 300 random bytes per round.
        Bytes junk(1 + noise.Below(300));
        for (auto& b : junk) b = uint8_t(noise.Next());
        // Round 100 sends a stream start instead of noise, so the later rounds reach the unit in
        // video mode.
        if (round == 100) junk = Framed({0x04, 0x01});  // half of it in video mode
        Send(junk);
        Take();
        // Moving past kStaleAfter and ticking lets the reader drop any partial request the noise
        // left, so each round starts afresh.
        now_ += RequestReader::kStaleAfter + std::chrono::milliseconds(1);
        unit_->Tick(now_);
        unit_->Tick(now_ + RequestReader::kStaleAfter * 2);
    }
    Take();
    Send(Framed({0x0A, 0x05}));
    const Bytes out = Take();
    const Bytes answer = AnswerPacket(0x0A, {0x05});
    // The answer is looked for anywhere in the output, since it may sit among stream data inside
    // an in-stream packet.
    EXPECT_NE(std::search(out.begin(), out.end(), answer.begin(), answer.end()), out.end());
}

// Each bad command line must fail with a message; one good line is then checked field by field,
// and the help text must name every option.
TEST(SimOptions, RejectsBadValuesAndExplainsEveryOption) {
    const std::vector<std::vector<const char*>> bad = {
        {"--port", "0"},          {"--version", "314"},    {"--cameras", "6"},       {"--cameras", "1,,2"},
        {"--frame-bytes", "10:20"}, {"--frame-bytes", "900:800"}, {"--bit-error-rate", "2"}, {"--stall", "100"},
        {"--frames"},             {"--no-such-option"},    {"--unpaced=1"},         {"--lose-download", "0"},
    };
    // Taken by value so the program name can be put in front.
    for (auto args : bad) {
        args.insert(args.begin(), "quorvex-sim");
        SimOptions o;
        std::string error;
        EXPECT_FALSE(ParseSimOptions(int(args.size()), args.data(), &o, &error)) << args[1];
        EXPECT_FALSE(error.empty());
    }
    // "0,2:3" expands to the cycle {0, 2, 2, 2}, camera 2 three times; values given with "=" and
    // as a following argument both parse.
    const char* good[] = {"quorvex-sim", "--cameras=0,2:3", "--stall", "50@10", "--port", "4", "--unpaced",
                          "--lose-download=2"};
    SimOptions o;
    std::string error;
    // 8 is the number of entries in good.
    ASSERT_TRUE(ParseSimOptions(8, good, &o, &error)) << error;
    EXPECT_EQ(o.lose_download, 2u);
    EXPECT_EQ(o.camera_cycle, (std::vector<int>{0, 2, 2, 2}));
    EXPECT_EQ(o.stall_ms, 50u);
    EXPECT_EQ(o.stall_every, 10u);
    EXPECT_EQ(o.port, 4);
    EXPECT_TRUE(o.unpaced);

    const std::string help = SimHelpText();
    for (const char* option : {"--port", "--version", "--password", "--baud", "--unpaced", "--silent", "--cameras",
                               "--frames", "--frame-bytes", "--snapshots", "--unit-commands", "--audio",
                               "--drop-commands", "--manifest", "--bit-error-rate", "--drop-bytes", "--insert-bytes",
                               "--stall", "--lose-download", "--seed", "--verbose", "--help"})
        EXPECT_NE(help.find(option), std::string::npos) << option;
}

}  // namespace
}  // namespace quorvex::sim

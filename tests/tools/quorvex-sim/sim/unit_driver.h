/*
 * Runs a SimUnit in process under a clock that only the test moves. The constructor parses
 * command-line style options and ticks the unit once at now; Send hands bytes to the unit at now,
 * Take collects whatever output is ready, and Advance moves now forward and ticks again. Exchange
 * chains FramedRequest, Send and Take, checks the answer packet and returns only its data bytes.
 * If the options do not parse, the failure is recorded and unit stays null, so no other member may
 * be used.
 */
#pragma once
// Drives a SimUnit in process for the command and state tests: framed requests in, answer
// data out, the unit's time under the test's control.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tools/quorvex-sim/scene_frame_source.h"
#include "tools/quorvex-sim/sim_options.h"
#include "tools/quorvex-sim/sim_unit.h"

namespace quorvex::sim::testing {

using Bytes = std::vector<uint8_t>;

// Layout: 0x02, 0x4B, payload length plus one as little-endian 16 bits, 0x17, the payload, 0x03,
// then the low 16 bits of the sum of every byte before them, little-endian. For payload {0x1D}: 02
// 4B 02 00 17 1D 03, whose sum is 0x86, so the packet ends 86 00.
inline Bytes FramedRequest(const Bytes& payload) {
    Bytes p;
    p.reserve(payload.size() + 8);
    for (uint8_t b : {uint8_t(0x02), uint8_t(0x4B), uint8_t(payload.size() + 1), uint8_t((payload.size() + 1) >> 8), uint8_t(0x17)})
        p.push_back(b);
    for (uint8_t b : payload) p.push_back(b);
    p.push_back(0x03);
    unsigned sum = 0;
    for (uint8_t b : p) sum += b;
    p.push_back(uint8_t(sum));
    p.push_back(uint8_t(sum >> 8));
    return p;
}

// Copies the characters without their terminator; with_nul appends a single zero byte for requests
// whose text must end in one.
inline Bytes Text(const char* s, bool with_nul = false) {
    Bytes b(s, s + std::char_traits<char>::length(s));
    if (with_nul) b.push_back(0);
    return b;
}

inline Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

class UnitDriver {
public:
    using Clock = SimUnit::Clock;

    // args as on the command line (without the program name).
    explicit UnitDriver(std::vector<std::string> args = {}) {
        std::vector<const char*> argv{"quorvex-sim"};
        for (const std::string& a : args) argv.push_back(a.c_str());
        std::string error;
        SimOptions options;
        if (!ParseSimOptions(int(argv.size()), argv.data(), &options, &error)) {
            ADD_FAILURE() << error;
            return;
        }
        unit = std::make_unique<SimUnit>(options, MakeFrameSource(options), nullptr, nullptr);
        unit->Tick(now);
    }

    void Send(const Bytes& bytes) { unit->Receive(bytes.data(), bytes.size(), now); }
    // Reads up to 4 MiB by default, which is more than one exchange produces, and shrinks the
    // buffer to what TakeOutput wrote.
    Bytes Take(size_t max = 1 << 22) {
        Bytes out(max);
        out.resize(unit->TakeOutput(out.data(), max, now));
        return out;
    }
    void Advance(std::chrono::milliseconds ms) {
        now += ms;
        unit->Tick(now);
    }

    // A framed request in command mode: the answer's data bytes, or nothing when the unit did
    // not answer. A malformed answer packet fails the test.
    std::optional<Bytes> Exchange(const Bytes& payload) {
        Send(FramedRequest(payload));
        const Bytes out = Take();
        // No output gives nullopt, so a comparison against Bytes fails and ASSERT_TRUE on the
        // result checks only that an answer came.
        if (out.empty()) return std::nullopt;
        return AnswerData(payload[0], out);
    }
    // The answer header mirrors the request: the length field counts the data bytes plus two, data
    // starts at offset 6, and the packet is n + 9 bytes long. A one-byte answer such as 0x30 has
    // length field 3 and a 10-byte packet whose checksum covers its first 8 bytes.
    static Bytes AnswerData(uint8_t code, const Bytes& packet) {
        if (packet.size() < 9 || packet[0] != 0x02 || packet[1] != 0x4B || packet[4] != 0x17 || packet[5] != code) {
            ADD_FAILURE() << "not an answer packet for code " << int(code);
            return {};
        }
        const size_t n = size_t(packet[2] | packet[3] << 8) - 2;
        EXPECT_EQ(packet.size(), n + 9) << "answer packet length";
        unsigned sum = 0;
        // The sum covers the six header bytes, the data and the byte after the data, stopping at
        // the packet's end if it is shorter than announced.
        for (size_t i = 0; i < 7 + n && i < packet.size(); ++i) sum += packet[i];
        EXPECT_EQ(packet[7 + n] | packet[8 + n] << 8, int(sum & 0xFFFF)) << "answer checksum";
        return Bytes(packet.begin() + 6, packet.begin() + 6 + long(n));
    }

    Clock::time_point now = Clock::now();
    std::unique_ptr<SimUnit> unit;
};

}  // namespace quorvex::sim::testing

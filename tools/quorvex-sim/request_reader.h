#pragma once
// Splits the bytes the PC writes into requests: framed request packets (checked for framing and
// checksum) and raw exchanges, whose extent the command set tells from their first bytes.
// Anything else is rejected byte by byte until a request starts again.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

namespace quorvex::sim {

class RequestListener {
public:
    virtual ~RequestListener() = default;
    // payload[0] is the command code.
    virtual void OnFramedRequest(std::span<const uint8_t> payload) = 0;
    virtual void OnRawExchange(std::span<const uint8_t> bytes) = 0;
    virtual void OnRejected(const std::string& why, std::span<const uint8_t> bytes) = 0;
};

class RequestReader {
public:
    using Clock = std::chrono::steady_clock;
    // Length of the raw exchange at the start of bytes: > 0 its full length, 0 when more bytes
    // are needed, < 0 when these bytes begin no raw exchange.
    using RawMeasure = std::function<long(std::span<const uint8_t> bytes)>;

    static constexpr size_t kMaxPayload = 992;  // the PC's write buffer holds 1000 bytes
    // A request still incomplete after this long is given up and the reader resynchronises.
    static constexpr std::chrono::milliseconds kStaleAfter{1000};

    explicit RequestReader(RawMeasure raw_measure) : raw_measure_(std::move(raw_measure)) {}

    void Feed(const uint8_t* data, size_t count, Clock::time_point now, RequestListener& listener);
    // Gives up a partial request that has waited too long.
    void Expire(Clock::time_point now, RequestListener& listener);
    size_t Pending() const { return buffer_.size(); }

private:
    void Parse(RequestListener& listener);
    void Consume(size_t n);

    RawMeasure raw_measure_;
    std::vector<uint8_t> buffer_;
    Clock::time_point waiting_since_{};
};

}  // namespace quorvex::sim

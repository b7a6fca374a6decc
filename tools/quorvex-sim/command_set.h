#pragma once
// The unit's commands: a dispatch table of framed requests by command code and of raw
// exchanges by first byte, over the unit's state. Handlers answer and act through UnitActions,
// so the same handler serves command mode (plain answers) and video mode (in-stream answers).
#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace quorvex::sim {

// What the unit remembers between requests.
struct UnitState {
    uint32_t version = 3148;         // microcode version, four digits
    std::string password = "lumpy";
    uint8_t relays = 0;
};

// The first microcode version that checks the password with the framed request; older units
// take the raw exchange.
constexpr uint32_t kFirstFramedPasswordVersion = 3142;

class UnitActions {
public:
    virtual ~UnitActions() = default;
    // A framed answer packet echoing code.
    virtual void Answer(uint8_t code, std::span<const uint8_t> data) = 0;
    // The plain answer of a raw exchange.
    virtual void AnswerRaw(std::span<const uint8_t> bytes) = 0;
    // Video mode on: answers from now on travel inside the stream, frames follow.
    virtual void StartStream() = 0;
    // Video mode off after what was answered so far; the frame under way is abandoned.
    virtual void StopStream() = 0;
    // The line speed changes once the answer given before this call has left.
    virtual void SetLineSpeedAfterAnswer(uint32_t baud) = 0;
};

class CommandSet {
public:
    using FramedHandler = std::function<void(UnitState&, std::span<const uint8_t> params, UnitActions&)>;
    // > 0: full length of the exchange at the start of bytes; 0: more bytes needed; < 0: none.
    using RawMeasure = std::function<long(const UnitState&, std::span<const uint8_t> bytes)>;
    using RawHandler = std::function<void(UnitState&, std::span<const uint8_t> bytes, UnitActions&)>;

    CommandSet();  // the commands this unit knows

    void Register(uint8_t code, FramedHandler handler) { framed_[code] = std::move(handler); }
    void RegisterRaw(uint8_t first_byte, RawMeasure measure, RawHandler handler) {
        raw_[first_byte] = Raw{std::move(measure), std::move(handler)};
    }

    // False for an unknown command code (nothing answered).
    bool HandleFramed(UnitState& state, std::span<const uint8_t> payload, UnitActions& actions) const;
    long MeasureRaw(const UnitState& state, std::span<const uint8_t> bytes) const;
    bool HandleRaw(UnitState& state, std::span<const uint8_t> bytes, UnitActions& actions) const;

private:
    struct Raw {
        RawMeasure measure;
        RawHandler handler;
    };
    std::array<FramedHandler, 256> framed_{};
    std::array<Raw, 256> raw_{};
};

// The version probe's answer: "MC", four digits, "\n\r".
std::string VersionText(uint32_t version);

}  // namespace quorvex::sim

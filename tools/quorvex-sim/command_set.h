#pragma once
// The unit's commands: a dispatch table of framed requests by command code and of raw
// exchanges by first byte, over the unit's state. Handlers answer and act through UnitActions,
// so the same handler serves command mode (plain answers) and video mode (in-stream answers).
#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "tools/quorvex-sim/camera_frame_source.h"
#include "tools/quorvex-sim/unit_state.h"

namespace quorvex::sim {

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

    // When the request came.
    virtual std::chrono::steady_clock::time_point Now() const = 0;
    // The frame a request would give, made by the unit's frame source (to size a snapshot).
    virtual bool ProduceFrame(const FrameRequest& request, SourceFrame* out) = 0;
    // A ready frame (a stored snapshot) goes into the stream before the next live picture.
    virtual void SendFrame(const SourceFrame& frame, int camera) = 0;
    // A unit command (AA, code, data) goes into the stream; none is sent in command mode.
    virtual void SendUnitCommand(std::vector<uint8_t> payload) = 0;
    // Bytes the PTZ pass-through carried to the cameras' serial line.
    virtual void RecordPtz(std::span<const uint8_t> bytes) = 0;
    // Flash reprogrammed: the unit restarts after the answer given before this call.
    virtual void Reboot() = 0;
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

// The request for snapshot n of the memory as a stored picture or as its preview.
FrameRequest StoredFrameRequest(const UnitState& state, int n, FrameKind kind);

}  // namespace quorvex::sim

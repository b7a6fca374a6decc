#pragma once
// What leaves the link besides frames: the owner's events (fired on the reader thread), the
// diagnostics tap, and the sink that receives in-stream answers.
#include <cstddef>
#include <cstdint>

namespace quorvex::link {

class LinkEvents {
public:
    virtual ~LinkEvents() = default;
    // Snapshot (type 2) frame progress.
    virtual void ProgressData(int32_t /*x*/, int32_t /*maxx*/) {}
    // Live (type 0) frame progress; (Camera, 0, 0) at every start of frame.
    virtual void ProgressData2(int32_t /*Camera*/, int32_t /*data*/, int32_t /*maxdata*/) {}
    // A unit command other than motion data: its code, little-endian value and data count.
    virtual void CommandFromQX(int32_t /*command*/, int32_t /*cmd_data*/, int32_t /*nDataBytes*/) {}
    // Motion data: camera byte as received, the camera's 4-byte cell (motion value as a
    // little-endian 32-bit integer; valid during the call), and 3.
    virtual void MotionEvent(int32_t /*Camera*/, const uint8_t* /*cell*/, int32_t /*nDataBytes*/) {}
    // Diagnostics tap (categories in wire_format.h). Fired only for categories in the tap mask.
    virtual void Tap(int /*category*/, const uint8_t* /*bytes*/, size_t /*count*/) {}
    // The line hung up or its device vanished. Fired once; the reader thread then stops and
    // requests waiting for answers have returned. The owner is expected to close the port.
    virtual void LineLost() {}
};

// Receives the payload of each in-stream answer packet (replacing what was there).
class AnswerSink {
public:
    virtual ~AnswerSink() = default;
    virtual void ReplaceAnswer(const uint8_t* payload, size_t count) = 0;
};

}  // namespace quorvex::link

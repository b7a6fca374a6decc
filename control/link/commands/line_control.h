#pragma once
// What the stream and speed commands need of the port object beyond the exchange: video mode,
// the count of frames started and the local line speed. PortLineControl works on the link's
// serial port; tests put their own in its place.
#include <cstdint>

namespace quorvex::link {

class UnitLink;

class LineControl {
public:
    virtual ~LineControl() = default;
    virtual bool VideoMode() = 0;
    virtual void SetVideoMode(bool on) = 0;
    virtual void ResetFramesStarted() = 0;
    // Changes the local line speed; false when the link is blocked (nothing changed).
    virtual bool SetBaud(uint32_t rate) = 0;
};

// Each call is counted as a request in flight, so closing the port waits for it; calls on a
// blocked link or on a transport that is no serial port do nothing (VideoMode is false).
class PortLineControl final : public LineControl {
public:
    explicit PortLineControl(UnitLink& link) : link_(link) {}
    bool VideoMode() override;
    void SetVideoMode(bool on) override;
    void ResetFramesStarted() override;
    bool SetBaud(uint32_t rate) override;

private:
    UnitLink& link_;
};

}  // namespace quorvex::link

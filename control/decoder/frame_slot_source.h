#pragma once
// Where the decompressor finds its frame slots. The slots belong to the port object, which
// comes and goes with the connection: WithSlots keeps the port alive (and counted as in use,
// so that closing waits) for as long as the decompressor reads a slot.
#include <atomic>
#include <functional>

namespace quorvex::link {
class FrameSlots;
class StreamDemux;
class UnitLink;
}  // namespace quorvex::link

namespace quorvex::decoder {

class FrameSource {
public:
    virtual ~FrameSource() = default;
    virtual bool LinkBlocked() const = 0;
    // Runs fn on the frame slots while they cannot go away; false (fn not run) when the link
    // is blocked or has no frame slots.
    virtual bool WithSlots(const std::function<void(link::FrameSlots&)>& fn) = 0;
    // Statistics counter of the demultiplexer, reset when the decompressor thread starts.
    virtual void ResetFramesDropped() = 0;
    // The decompressor thread switches video mode off when it ends on an open link.
    virtual void SetVideoMode(bool on) = 0;
};

// The control's link: the slots of its serial port.
class UnitLinkFrameSource final : public FrameSource {
public:
    explicit UnitLinkFrameSource(link::UnitLink& link) : link_(link) {}
    bool LinkBlocked() const override;
    bool WithSlots(const std::function<void(link::FrameSlots&)>& fn) override;
    void ResetFramesDropped() override;
    void SetVideoMode(bool on) override;

private:
    link::UnitLink& link_;
};

// Slots and a demultiplexer owned elsewhere (capture replay, benchmarks, tests). The blocked
// flag and video mode are plain state here.
class LocalFrameSource final : public FrameSource {
public:
    // demux may be null (no counter to reset).
    explicit LocalFrameSource(link::FrameSlots& slots, link::StreamDemux* demux = nullptr)
        : slots_(slots), demux_(demux) {}
    bool LinkBlocked() const override { return blocked_.load(); }
    void SetLinkBlocked(bool blocked) { blocked_.store(blocked); }
    bool WithSlots(const std::function<void(link::FrameSlots&)>& fn) override;
    void ResetFramesDropped() override;
    void SetVideoMode(bool on) override { video_mode_.store(on); }
    bool VideoMode() const { return video_mode_.load(); }
    int DroppedResets() const { return dropped_resets_.load(); }

private:
    link::FrameSlots& slots_;
    link::StreamDemux* demux_;
    std::atomic<bool> blocked_{false};
    std::atomic<bool> video_mode_{true};
    std::atomic<int> dropped_resets_{0};
};

}  // namespace quorvex::decoder

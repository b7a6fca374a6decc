/*
 * Lets the decompressor reach its frame slots either through a unit link or through slots owned
 * elsewhere. The link version reaches the slots, the demultiplexer counter and video mode only
 * through the link's current transport, and only when that transport is a serial Port; otherwise
 * each call does nothing and WithSlots returns false. LocalFrameSource works directly on its own
 * slots unless its blocked flag is set.
 */
#include "control/decoder/frame_slot_source.h"

#include "control/link/frame_slots.h"
#include "control/link/port.h"
#include "control/link/stream_demux.h"
#include "control/link/unit_link.h"

namespace quorvex::decoder {

namespace {

// Runs fn on the link's serial port, counted in flight; false when blocked or not a port.
template <class Fn>
bool OnPort(link::UnitLink& link, Fn&& fn) {
    bool ran = false;
    link.WithTransport([&](link::LinkTransport& transport) {
        if (auto* port = dynamic_cast<link::Port*>(&transport)) {
            fn(*port);
            ran = true;
        }
    });
    return ran;
}

}  // namespace

bool UnitLinkFrameSource::LinkBlocked() const { return link_.LinkBlocked(); }

bool UnitLinkFrameSource::WithSlots(const std::function<void(link::FrameSlots&)>& fn) {
    return OnPort(link_, [&](link::Port& port) { fn(port.Slots()); });
}

void UnitLinkFrameSource::ResetFramesDropped() {
    OnPort(link_, [](link::Port& port) { port.Demux().ResetFramesDropped(); });
}

void UnitLinkFrameSource::SetVideoMode(bool on) {
    OnPort(link_, [on](link::Port& port) { port.SetVideoMode(on); });
}

bool LocalFrameSource::WithSlots(const std::function<void(link::FrameSlots&)>& fn) {
    if (LinkBlocked()) return false;
    fn(slots_);
    return true;
}

void LocalFrameSource::ResetFramesDropped() {
    // Counted even without a demultiplexer, so tests can see that the thread's start reset the
    // counter.
    dropped_resets_.fetch_add(1);
    if (demux_ != nullptr) demux_->ResetFramesDropped();
}

}  // namespace quorvex::decoder

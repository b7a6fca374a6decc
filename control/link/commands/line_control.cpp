/*
 * Forwards video mode, frame-count reset and local baud changes to the link's serial port. Each
 * call runs inside UnitLink::WithTransport and acts only when the transport is a Port.
 */
#include "control/link/commands/line_control.h"

#include "control/link/port.h"
#include "control/link/unit_link.h"

namespace quorvex::link {
namespace {

// Runs fn on the link's serial port, counted in flight; false when blocked.
template <class Fn>
bool OnPort(UnitLink& link, Fn&& fn) {
    return link.WithTransport([&](LinkTransport& transport) {
        // dynamic_cast gives null for a transport of any other type, so fn is skipped and the
        // caller's defaults stand.
        if (auto* port = dynamic_cast<Port*>(&transport)) fn(*port);
    });
}

}  // namespace

bool PortLineControl::VideoMode() {
    bool on = false;
    OnPort(link_, [&](Port& port) { on = port.VideoMode(); });
    return on;
}

void PortLineControl::SetVideoMode(bool on) {
    OnPort(link_, [&](Port& port) { port.SetVideoMode(on); });
}

void PortLineControl::ResetFramesStarted() {
    OnPort(link_, [](Port& port) { port.Demux().ResetFramesStarted(); });
}

bool PortLineControl::SetBaud(uint32_t rate) {
    return OnPort(link_, [&](Port& port) { port.SetBaud(rate); });
}

}  // namespace quorvex::link

#pragma once
// What the dialler needs from the control that owns it: the two events, and the link to hand
// a connected modem line to. All calls come on the dialler's (the client's) thread.
#include <cstdint>
#include <string>

#include "platform/win_types.h"

namespace quorvex::dialler {

// StatusLine states of the connection indicator (func 10) the dialler fires.
constexpr int16_t kStatusLineFunc = 10;
constexpr int16_t kLineConnected = 1;
constexpr int16_t kLineDialling = 11;
constexpr int16_t kLineHungUp = 12;
constexpr int16_t kLineDirectCom = 13;

class DiallerHost {
public:
    // The Status event.
    virtual void DiallerStatus(const std::string& text, win::LONG code) = 0;
    // StatusLine(10, state).
    virtual void DiallerStatusLine(int16_t state) = 0;
    // Builds the link around the connected modem's descriptor (on a duplicate of its own: the
    // dialler closes fd afterwards); true when the link is up on it.
    virtual bool AttachModemLine(int fd) = 0;
    // Closes the link that runs on the modem's descriptor.
    virtual void CloseModemLink() = 0;
    // The modem set-up program of the system, asked for when no line device exists; false when
    // it cannot be started.
    virtual bool LaunchModemSetup() { return false; }

protected:
    ~DiallerHost() = default;
};

// What an open connection dialog wants to hear of (set while it is open).
class DialDialogHooks {
public:
    virtual void CancelDialog() = 0;     // a hang-up while the dialog is open ends it
    virtual void RefreshLocations() = 0;  // the telephony locations changed
    virtual void RefreshDevices() = 0;    // a line device was added

protected:
    ~DialDialogHooks() = default;
};

}  // namespace quorvex::dialler

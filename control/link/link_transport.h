#pragma once
// The request/answer transfer that SendRequestGetAnswer and the raw exchanges use; the port
// object implements it, tests substitute their own.
#include <cstdint>

namespace quorvex::link {

class LinkTransport {
public:
    virtual ~LinkTransport() = default;
    // True when the object has a live line.
    virtual bool HasLine() const = 0;
    // Writes request (length bytes) and waits up to timeout_ms until expected answer bytes are
    // in (a shorter complete answer packet ends the wait too). Copies at most expected bytes
    // into answer and returns their count; 0 when nothing came (answer zero-filled) or nothing
    // was expected; -1 when the request was refused (too long; nothing written).
    virtual int32_t Transfer(const uint8_t* request, int32_t length, int32_t expected, uint8_t* answer,
                             int32_t timeout_ms) = 0;
    // True on the thread that fires the transport's events (its reader thread).
    virtual bool OnReaderThread() const { return false; }
    // Transfers waiting for an answer, and those still to come, return at once with what they
    // have: nothing will answer them any more.
    virtual void AbandonTransfers() {}
    // The owner lets go: no events after this, whoever still holds the object.
    virtual void Close() {}
};

}  // namespace quorvex::link

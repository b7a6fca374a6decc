#pragma once
// Base of the objects that receive events through a connection point: everything an event
// sink's IDispatch needs except Invoke. It answers QueryInterface for IUnknown, IDispatch and
// the event interface it was made for, counts references atomically (events arrive on other
// threads) and provides no type information.
#include <atomic>

#include "platform/com/interfaces.h"

namespace quorvex::win {

class DispatchSink : public IDispatch {
public:
    // What the last Release does. A sink made with new and handed out with its one reference
    // deletes itself; one that lives on the stack or inside another object only counts.
    enum class Lifetime { kDeleteAtZero, kCountOnly };

    // Starts with one reference, the creator's.
    DispatchSink(const IID& events, Lifetime lifetime) : events_(events), lifetime_(lifetime) {}
    DispatchSink(const DispatchSink&) = delete;
    DispatchSink& operator=(const DispatchSink&) = delete;

    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetTypeInfoCount(UINT* count) override;
    HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo** info) override;
    HRESULT GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID lcid, DISPID* dispids) override;

protected:
    // Virtual: a kDeleteAtZero sink is deleted through this class.
    virtual ~DispatchSink() = default;

    // The live count, for tests that watch what a connection point holds.
    const std::atomic<ULONG>& References() const { return refs_; }

private:
    const IID events_;
    const Lifetime lifetime_;
    std::atomic<ULONG> refs_{1};
};

}  // namespace quorvex::win

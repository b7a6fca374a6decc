/*
 * Supplies the IUnknown and IDispatch plumbing shared by event sinks, leaving only Invoke to
 * subclasses. QueryInterface hands out the same IDispatch pointer for IUnknown, IDispatch and the
 * event IID. AddRef and Release keep an atomic count, and the type-information members report that
 * none exists.
 */
#include "platform/com/dispatch_sink.h"

namespace quorvex::win {

HRESULT DispatchSink::QueryInterface(REFIID riid, void** object) {
    if (object == nullptr) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == events_) {
        *object = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

ULONG DispatchSink::AddRef() { return refs_.fetch_add(1) + 1; }

ULONG DispatchSink::Release() {
    const ULONG left = refs_.fetch_sub(1) - 1;
    // A kCountOnly sink is not deleted here, even at zero, because its storage belongs to its
    // owner.
    if (left == 0 && lifetime_ == Lifetime::kDeleteAtZero) delete this;
    return left;
}

HRESULT DispatchSink::GetTypeInfoCount(UINT* count) {
    if (count != nullptr) *count = 0;
    return S_OK;
}

HRESULT DispatchSink::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
    if (info != nullptr) *info = nullptr;
    return E_NOTIMPL;
}

HRESULT DispatchSink::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) { return E_NOTIMPL; }

}  // namespace quorvex::win

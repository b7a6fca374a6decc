#pragma once
// A reusable connection point for an outgoing dispatch interface. The owning object embeds
// one per event interface and answers FindConnectionPoint with it. Thread-safe: events may be
// fired from any thread while others Advise or Unadvise; no lock is held while a sink runs,
// so a sink may Unadvise (itself or others) from inside an event.
#include <array>
#include <atomic>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/com/interfaces.h"

namespace quorvex::win {

// Converts one event argument to a VARIANT (the variant owns any BSTR):
// 32-bit integers VT_I4, 16-bit VT_I2, bytes VT_UI1, unsigned 16/32-bit VT_UI2/VT_UI4,
// 64-bit integers VT_I8, bool VT_BOOL, text (char pointers, std::string, string_view, UTF-8)
// VT_BSTR, UTF-16 text VT_BSTR, any other pointer a pointer-sized integer (VT_INT_PTR).
// Pass an address held in a char pointer as INT_PTR, or it is taken for text.
template <class T>
VARIANT ToEventArg(const T& arg) {
    using U = std::decay_t<const T>;  // const: text literals become const char*
    const U& value = arg;  // string literals decay to pointers
    if constexpr (std::is_same_v<U, bool>) {
        return MakeVariantBool(value);
    } else if constexpr (std::is_same_v<U, const char*> || std::is_same_v<U, char*> ||
                         std::is_same_v<U, std::string> || std::is_same_v<U, std::string_view>) {
        return MakeVariantBstr(std::string_view(value));
    } else if constexpr (std::is_same_v<U, const char16_t*> || std::is_same_v<U, char16_t*> ||
                         std::is_same_v<U, std::u16string> || std::is_same_v<U, std::u16string_view>) {
        const std::u16string_view text(value);
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_BSTR;
        v.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        return v;
    } else if constexpr (std::is_pointer_v<U>) {
        return MakeVariantIntPtr(reinterpret_cast<INT_PTR>(value));
    } else if constexpr (std::is_integral_v<U> && std::is_signed_v<U>) {
        if constexpr (sizeof(U) == 8) {
            VARIANT v;
            VariantInit(&v);
            v.vt = VT_I8;
            v.llVal = value;
            return v;
        } else if constexpr (sizeof(U) == 4) {
            return MakeVariantI4(value);
        } else {
            return MakeVariantI2(value);
        }
    } else if constexpr (std::is_integral_v<U> && std::is_unsigned_v<U> && sizeof(U) <= 4) {
        VARIANT v;
        VariantInit(&v);
        if constexpr (sizeof(U) == 1) {
            v.vt = VT_UI1;
            v.bVal = value;
        } else if constexpr (sizeof(U) == 2) {
            v.vt = VT_UI2;
            v.uiVal = value;
        } else {
            v.vt = VT_UI4;
            v.ulVal = value;
        }
        return v;
    } else if constexpr (std::is_same_v<U, VARIANT>) {
        VARIANT v;
        VariantInit(&v);
        VariantCopy(&v, &value);
        return v;
    } else {
        static_assert(sizeof(U) == 0, "no VARIANT form for this event argument type");
    }
}

class ConnectionPoint final : public IConnectionPoint {
public:
    // owner: the object that embeds this point; its reference count stands for this one's.
    // event_iid: the outgoing interface; Advise asks each sink for it.
    ConnectionPoint(IConnectionPointContainer* owner, REFIID event_iid);
    ~ConnectionPoint();
    ConnectionPoint(const ConnectionPoint&) = delete;
    ConnectionPoint& operator=(const ConnectionPoint&) = delete;

    HRESULT QueryInterface(REFIID riid, void** object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetConnectionInterface(IID* iid) override;
    HRESULT GetConnectionPointContainer(IConnectionPointContainer** container) override;
    // Cookies are never 0; a sink advised twice is connected twice.
    HRESULT Advise(IUnknown* sink, DWORD* cookie) override;
    HRESULT Unadvise(DWORD cookie) override;
    HRESULT EnumConnections(IEnumConnections** connections) override;  // E_NOTIMPL

    const IID& EventInterface() const { return event_iid_; }
    std::size_t ConnectionCount() const;
    // Drops every connection (the owner does this before it goes away).
    void UnadviseAll();

    // Calls Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD) on every sink in
    // connection order with the arguments in reverse order as dispatch requires; each sink is
    // held for its call and its result is discarded. A sink unadvised before its turn is
    // skipped.
    template <class... Args>
    void Fire(DISPID id, const Args&... args) {
        if (count_.load(std::memory_order_relaxed) == 0) return;  // no sink: build nothing
        std::array<VARIANT, sizeof...(Args)> reversed{};
        std::size_t i = sizeof...(Args);
        ((reversed[--i] = ToEventArg(args)), ...);
        (void)i;
        FireReversed(id, reversed.data(), static_cast<UINT>(reversed.size()));
        for (VARIANT& v : reversed) VariantClear(&v);
    }
    // The same with an argument array already in dispatch (reverse) order.
    void FireReversed(DISPID id, VARIANTARG* reversed, UINT count);

private:
    struct Connection;
    using ConnectionRef = std::shared_ptr<Connection>;

    IConnectionPointContainer* const owner_;
    const IID event_iid_;
    mutable std::mutex mutex_;
    std::vector<ConnectionRef> connections_;  // in connection order
    std::atomic<std::size_t> count_{0};       // connections_.size(), readable without the lock
    DWORD next_cookie_ = 1;
};

// FindConnectionPoint over the points an object owns.
HRESULT FindConnectionPointAmong(std::initializer_list<ConnectionPoint*> points, REFIID riid,
                                 IConnectionPoint** point);

}  // namespace quorvex::win

/*
 * Tracks the sinks advised on one outgoing interface as a vector of shared Connection records
 * guarded by a mutex. Advise asks each sink for the event interface and keeps that reference in a
 * record with a new cookie. Unadvise and UnadviseAll mark records disconnected, move them out of
 * the vector, and release them after the lock. Firing copies the record pointers under the lock,
 * then calls the sinks with the lock released. A sink is therefore released only once the vector
 * and every snapshot have let go of its record.
 */
#include "platform/com/connection_point.h"

#include <algorithm>

namespace quorvex::win {

// One Advise: holds the sink's event interface until the last firing that saw it is done.
struct ConnectionPoint::Connection {
    DWORD cookie;
    IDispatch* sink;
    // Cleared under the lock on removal and read without it by firing threads, so a sink removed
    // after a snapshot was taken is skipped.
    std::atomic<bool> connected{true};

    Connection(DWORD c, IDispatch* s) : cookie(c), sink(s) {}
    // Releases the reference Advise obtained; this runs when the last ConnectionRef goes, which
    // may be in a firing thread after Unadvise.
    ~Connection() { sink->Release(); }
};

ConnectionPoint::ConnectionPoint(IConnectionPointContainer* owner, REFIID event_iid)
    : owner_(owner), event_iid_(event_iid) {}

ConnectionPoint::~ConnectionPoint() { UnadviseAll(); }

HRESULT ConnectionPoint::QueryInterface(REFIID riid, void** object) {
    if (object == nullptr) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IConnectionPoint) {
        *object = static_cast<IConnectionPoint*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

// The point has no count of its own: a client holding the point keeps the owner alive, and the
// owner embeds the point.
ULONG ConnectionPoint::AddRef() { return owner_->AddRef(); }
ULONG ConnectionPoint::Release() { return owner_->Release(); }

HRESULT ConnectionPoint::GetConnectionInterface(IID* iid) {
    if (iid == nullptr) return E_POINTER;
    *iid = event_iid_;
    return S_OK;
}

HRESULT ConnectionPoint::GetConnectionPointContainer(IConnectionPointContainer** container) {
    if (container == nullptr) return E_POINTER;
    owner_->AddRef();
    *container = owner_;
    return S_OK;
}

HRESULT ConnectionPoint::Advise(IUnknown* sink, DWORD* cookie) {
    if (cookie == nullptr) return E_POINTER;
    *cookie = 0;
    if (sink == nullptr) return E_POINTER;
    IDispatch* events = nullptr;
    // The record keeps the reference from this QueryInterface, not the sink pointer that was
    // passed in.
    if (FAILED(sink->QueryInterface(event_iid_, reinterpret_cast<void**>(&events))) ||
        events == nullptr) {
        return CONNECT_E_CANNOTCONNECT;
    }
    ConnectionRef connection;
    {
        std::lock_guard lock(mutex_);
        // Cookies wrap after 2^32 - 1 connections; skip 0 and any still in use.
        auto in_use = [&](DWORD c) {
            return std::any_of(connections_.begin(), connections_.end(),
                               [c](const ConnectionRef& r) { return r->cookie == c; });
        };
        while (next_cookie_ == 0 || in_use(next_cookie_)) ++next_cookie_;
        const DWORD assigned = next_cookie_++;
        try {
            connection = std::make_shared<Connection>(assigned, events);
            connections_.push_back(connection);
            // Updated inside the lock after every change, so Fire's unlocked check sees the
            // current size.
            count_.store(connections_.size());
        } catch (const std::bad_alloc&) {
            connection.reset();
        }
        // *cookie stays 0 when the record could not be stored.
        if (connection) *cookie = assigned;
    }
    if (!connection) {
        events->Release();
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

HRESULT ConnectionPoint::Unadvise(DWORD cookie) {
    ConnectionRef removed;  // its sink is released after the lock is dropped
    {
        std::lock_guard lock(mutex_);
        auto it = std::find_if(connections_.begin(), connections_.end(),
                               [cookie](const ConnectionRef& r) { return r->cookie == cookie; });
        if (it == connections_.end()) return CONNECT_E_NOCONNECTION;
        // Moving the record out means its destructor, and the sink's Release, runs after mutex_ is
        // released.
        removed = std::move(*it);
        // Stops firing threads that already copied this record from calling its sink.
        removed->connected.store(false);
        connections_.erase(it);
        count_.store(connections_.size());
    }
    return S_OK;
}

HRESULT ConnectionPoint::EnumConnections(IEnumConnections** connections) {
    if (connections != nullptr) *connections = nullptr;
    // Only clears the out pointer.
    return E_NOTIMPL;
}

std::size_t ConnectionPoint::ConnectionCount() const {
    // Unlike count_, this value is read under the lock.
    std::lock_guard lock(mutex_);
    return connections_.size();
}

void ConnectionPoint::UnadviseAll() {
    std::vector<ConnectionRef> removed;
    {
        std::lock_guard lock(mutex_);
        // The swap empties the vector in one step; the sinks are released when removed is
        // destroyed, after the lock.
        removed.swap(connections_);
        count_.store(0);
        for (const ConnectionRef& r : removed) r->connected.store(false);
    }
}

void ConnectionPoint::FireReversed(DISPID id, VARIANTARG* reversed, UINT count) {
    // Events may come per decoded field: take the snapshot without allocating for the usual
    // handful of sinks.
    constexpr std::size_t kInline = 8;
    // The snapshot holds references, so each record outlives its sink call even if it is unadvised
    // meanwhile.
    std::array<ConnectionRef, kInline> inline_snapshot;
    std::vector<ConnectionRef> overflow;
    std::size_t n = 0;
    {
        std::lock_guard lock(mutex_);
        // More than 8 sinks copies the whole vector to the heap; otherwise up to 8 references go
        // into the array, counted by n.
        if (connections_.size() > kInline) {
            overflow = connections_;
        } else {
            for (const ConnectionRef& r : connections_) inline_snapshot[n++] = r;
        }
    }
    ConnectionRef* begin = overflow.empty() ? inline_snapshot.data() : overflow.data();
    ConnectionRef* end = overflow.empty() ? begin + n : begin + overflow.size();
    // No named arguments; every sink receives the caller's same argument array.
    DISPPARAMS params{reversed, nullptr, count, 0};
    for (ConnectionRef* it = begin; it != end; ++it) {
        Connection& c = **it;
        if (!c.connected.load()) continue;
        // The sink is held for its call, and Invoke's result is ignored.
        c.sink->AddRef();
        c.sink->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr,
                       nullptr, nullptr);
        c.sink->Release();
        // Dropping each reference right after its call lets an unadvised record and its sink go
        // then, not at the end of the loop.
        it->reset();
    }
}

HRESULT FindConnectionPointAmong(std::initializer_list<ConnectionPoint*> points, REFIID riid,
                                 IConnectionPoint** point) {
    if (point == nullptr) return E_POINTER;
    *point = nullptr;
    // The first non-null point whose event interface matches wins, with a reference added for the
    // caller.
    for (ConnectionPoint* p : points) {
        if (p != nullptr && p->EventInterface() == riid) {
            p->AddRef();
            *point = p;
            return S_OK;
        }
    }
    return CONNECT_E_NOCONNECTION;
}

}  // namespace quorvex::win

/*
 * Checks ConnectionPoint using an Owner container and logging sinks. Advise hands out non-zero
 * cookies and holds a reference to each sink until Unadvise or UnadviseAll. Fire calls every sink
 * that is still connected, in connection order, and holds one more reference on each for the
 * length of its call. Its arguments arrive in rgvarg in reverse order. Sinks may disconnect
 * themselves or others from inside an event, and a sink whose last reference goes during its call
 * is deleted only after that call. The fixture's destructor disconnects every sink and then frees
 * the argument copies that were logged.
 */
#include "platform/com/connection_point.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/com/com_ptr.h"
#include "platform/com/dispatch_args.h"
#include "platform/com/dispatch_sink.h"

namespace win = quorvex::win;

namespace {

// Two IIDs. Only kEvents has a connection point, so a lookup with kOtherEvents must miss.
constexpr win::IID kEvents = win::MakeGuid("{1483766A-A512-45FD-B78D-03600E60521B}");
constexpr win::IID kOtherEvents = win::MakeGuid("{1483766B-A512-45FD-B78D-03600E60521B}");

// The object that owns the connection point.
class Owner final : public win::IConnectionPointContainer {
public:
    // The point is given its owner and its interface. The point's reference counting lands on the
    // owner's refs, as the container test checks.
    Owner() : point(this, kEvents) {}
    win::HRESULT QueryInterface(win::REFIID riid, void** object) override {
        if (riid == win::IID_IUnknown || riid == win::IID_IConnectionPointContainer) {
            *object = this;
            AddRef();
            return win::S_OK;
        }
        *object = nullptr;
        return win::E_NOINTERFACE;
    }
    // Only counts and never deletes, because every Owner lives on the stack or inside the fixture.
    win::ULONG AddRef() override { return ++refs; }
    win::ULONG Release() override { return --refs; }
    win::HRESULT EnumConnectionPoints(win::IEnumConnectionPoints**) override { return win::E_NOTIMPL; }
    win::HRESULT FindConnectionPoint(win::REFIID riid, win::IConnectionPoint** p) override {
        return win::FindConnectionPointAmong({&point}, riid, p);
    }

    std::atomic<win::ULONG> refs{1};
    win::ConnectionPoint point;
};

struct Call {
    std::string sink;
    win::DISPID id;
    win::WORD flags;
    win::LCID lcid;
    bool iid_null;
    bool result_null;
    win::UINT named;
    // rgvarg keeps deep copies, so text arguments outlive the BSTRs that Fire frees.
    std::vector<win::VARIANT> rgvarg;  // copies, in array order
    // The sink's reference count read on entry to Invoke, so a test can see the firer's extra
    // hold.
    win::ULONG refs_during_call;
};

// An event sink like the viewer's: answers only the event interface and IUnknown, so a point
// that asked for IDispatch instead of its own interface would find no sink. Lives in the
// fixture and only counts its references.
class Sink final : public win::DispatchSink {
public:
    Sink(std::string name, std::vector<Call>* log, std::mutex* log_mutex)
        : DispatchSink(kEvents, Lifetime::kCountOnly), name_(std::move(name)), log_(log), log_mutex_(log_mutex) {}
    win::HRESULT QueryInterface(win::REFIID riid, void** object) override {
        if (riid == win::IID_IDispatch) {
            *object = nullptr;
            return win::E_NOINTERFACE;
        }
        return DispatchSink::QueryInterface(riid, object);
    }
    win::HRESULT Invoke(win::DISPID id, win::REFIID riid, win::LCID lcid, win::WORD flags,
                        win::DISPPARAMS* p, win::VARIANT* result, win::EXCEPINFO*, win::UINT*) override {
        ++events;
        if (log_ != nullptr) {
            // cNamedArgs must be 0 because Fire passes only positional arguments.
            Call c{name_, id, flags, lcid, riid == win::IID_NULL, result == nullptr, p->cNamedArgs, {}, refs.load()};
            for (win::UINT i = 0; i < p->cArgs; ++i) {
                win::VARIANT copy;
                win::VariantInit(&copy);
                // A deep copy is needed because the firer frees its own arguments once the call
                // returns. The fixture destructor clears these copies.
                win::VariantCopy(&copy, &p->rgvarg[i]);
                c.rgvarg.push_back(copy);
            }
            // The copies are made before the lock is taken. Only the append to the shared vector
            // happens under it, so calls from several threads cannot race on the log.
            std::lock_guard lock(*log_mutex_);
            log_->push_back(c);
        }
        if (on_event) on_event();
        return win::E_FAIL;  // results are discarded by the firer
    }

    // Bound to DispatchSink's own counter. It is declared before events, so it is set up in the
    // constructor's member order.
    const std::atomic<win::ULONG>& refs = References();
    std::atomic<int> events{0};
    std::function<void()> on_event;

private:
    std::string name_;
    std::vector<Call>* log_;
    std::mutex* log_mutex_;
};

// Something that is not an event sink at all.
class NotASink final : public win::IUnknown {
public:
    win::HRESULT QueryInterface(win::REFIID riid, void** object) override {
        if (riid == win::IID_IUnknown) {
            *object = this;
            AddRef();
            return win::S_OK;
        }
        *object = nullptr;
        return win::E_NOINTERFACE;
    }
    win::ULONG AddRef() override { return ++refs; }
    win::ULONG Release() override { return --refs; }
    std::atomic<win::ULONG> refs{1};
};

class ConnectionPointTest : public ::testing::Test {
protected:
    // The destructor body runs before a, b, c and owner are destroyed. UnadviseAll therefore gives
    // back the sinks' references while they still exist, and then the logged VARIANTs, which may
    // own BSTRs, are cleared.
    ~ConnectionPointTest() override {
        owner.point.UnadviseAll();
        for (Call& c : log) {
            for (win::VARIANT& v : c.rgvarg) win::VariantClear(&v);
        }
    }
    // Expects the connection to be granted and hands back its cookie for later Unadvise calls.
    win::DWORD Advise(Sink& s) {
        win::DWORD cookie = 0;
        EXPECT_EQ(owner.point.Advise(&s, &cookie), win::S_OK);
        return cookie;
    }
    std::vector<std::string> Order() const {
        std::vector<std::string> names;
        for (const Call& c : log) names.push_back(c.sink);
        return names;
    }

    std::vector<Call> log;
    std::mutex log_mutex;
    Owner owner;
    Sink a{"a", &log, &log_mutex}, b{"b", &log, &log_mutex}, c{"c", &log, &log_mutex};
};

// Sinks are advised as b, a, c, and that connection order is the order in which they must be
// called. The pointer argument arrives as VT_INT_PTR.
TEST_F(ConnectionPointTest, FiresToEverySinkInConnectionOrderWithArgumentsReversed) {
    Advise(b);
    Advise(a);
    Advise(c);
    win::LONG cell = 0;
    owner.point.Fire(11, 3, win::SHORT{12}, "Disconnect", &cell);
    ASSERT_EQ(Order(), (std::vector<std::string>{"b", "a", "c"}));
    for (const Call& call : log) {
        SCOPED_TRACE(call.sink);
        EXPECT_EQ(call.id, 11);
        EXPECT_EQ(call.flags, win::DISPATCH_METHOD);
        EXPECT_EQ(call.lcid, 0x400u);
        EXPECT_TRUE(call.iid_null);
        EXPECT_TRUE(call.result_null);
        EXPECT_EQ(call.named, 0u);
        EXPECT_EQ(call.refs_during_call, 3u) << "own + connection + held for the call";
        ASSERT_EQ(call.rgvarg.size(), 4u);
        // The last array element is the first argument.
        EXPECT_EQ(call.rgvarg[3].vt, win::VT_I4);
        EXPECT_EQ(call.rgvarg[3].lVal, 3);
        EXPECT_EQ(call.rgvarg[2].vt, win::VT_I2);
        EXPECT_EQ(call.rgvarg[2].iVal, 12);
        EXPECT_EQ(call.rgvarg[1].vt, win::VT_BSTR);
        EXPECT_EQ(win::Utf8FromBstr(call.rgvarg[1].bstrVal), "Disconnect");
        EXPECT_EQ(call.rgvarg[0].vt, win::VT_INT_PTR);
        win::INT_PTR address = 0;
        win::DISPPARAMS p{const_cast<win::VARIANT*>(call.rgvarg.data()), nullptr, 4, 0};
        // GetArgIntPtr counts in argument order. With 4 arguments, index 3 reads rgvarg[4 - 1 - 3]
        // = rgvarg[0], which holds the address of cell.
        EXPECT_EQ(win::GetArgIntPtr(&p, 3, &address, nullptr), win::S_OK);
        EXPECT_EQ(address, reinterpret_cast<win::INT_PTR>(&cell));
    }
    // Back to the sink's own reference plus its connection.
    EXPECT_EQ(a.refs, 2u) << "the hold for the call is given back";
}

// Cookies are non-zero and distinct, and Unadvise gives back the sink's reference. A cookie
// already used, a zero cookie or one never granted all give CONNECT_E_NOCONNECTION.
TEST_F(ConnectionPointTest, CookiesUnadviseAndUnknownCookies) {
    const win::DWORD ca = Advise(a);
    const win::DWORD cb = Advise(b);
    EXPECT_NE(ca, 0u);
    EXPECT_NE(cb, 0u);
    EXPECT_NE(ca, cb);
    EXPECT_EQ(a.refs, 2u);

    EXPECT_EQ(owner.point.Unadvise(ca), win::S_OK);
    EXPECT_EQ(a.refs, 1u) << "Unadvise releases the sink";
    EXPECT_EQ(owner.point.Unadvise(ca), win::CONNECT_E_NOCONNECTION);
    EXPECT_EQ(owner.point.Unadvise(0), win::CONNECT_E_NOCONNECTION);
    EXPECT_EQ(owner.point.Unadvise(cb + 1000), win::CONNECT_E_NOCONNECTION);

    owner.point.Fire(4);
    EXPECT_EQ(Order(), (std::vector<std::string>{"b"}));
    // Firing with no arguments produces an empty rgvarg.
    EXPECT_EQ(log[0].rgvarg.size(), 0u);

    // A cookie is not reused for a later connection.
    const win::DWORD again = Advise(a);
    EXPECT_NE(again, ca);
    EXPECT_NE(again, cb);
}

// Advising the same sink twice makes two connections: refs is own + 2 = 3 and each event arrives
// twice. After one Unadvise, the second fire adds only one, for a total of 3.
TEST_F(ConnectionPointTest, SinkAdvisedTwiceGetsEachEventTwice) {
    const win::DWORD first = Advise(a);
    Advise(a);
    EXPECT_EQ(a.refs, 3u);
    owner.point.Fire(5, win::SHORT{10}, win::SHORT{1});
    EXPECT_EQ(a.events, 2);
    EXPECT_EQ(owner.point.Unadvise(first), win::S_OK);
    owner.point.Fire(5, win::SHORT{10}, win::SHORT{1});
    EXPECT_EQ(a.events, 3);
}

// An object that answers only IUnknown is refused. The cookie is reset to 0 from 77 and the object
// keeps no added reference. A null sink or a null cookie pointer gives E_POINTER, and no
// connection is made in any of these cases.
TEST_F(ConnectionPointTest, RefusesWhatIsNotASink) {
    NotASink not_a_sink;
    win::DWORD cookie = 77;
    EXPECT_EQ(owner.point.Advise(&not_a_sink, &cookie), win::CONNECT_E_CANNOTCONNECT);
    EXPECT_EQ(cookie, 0u);
    EXPECT_EQ(not_a_sink.refs, 1u) << "no reference kept";
    EXPECT_EQ(owner.point.Advise(nullptr, &cookie), win::E_POINTER);
    EXPECT_EQ(owner.point.Advise(&a, nullptr), win::E_POINTER);
    EXPECT_EQ(owner.point.ConnectionCount(), 0u);
}

// b was connected when Fire began but is removed before its turn, so it must not be called. c,
// which comes after it, still is.
TEST_F(ConnectionPointTest, SinksMayUnadviseFromInsideAnEvent) {
    const win::DWORD ca = Advise(a);
    const win::DWORD cb = Advise(b);
    Advise(c);
    // a disconnects itself and b; b must then be skipped, c still gets the event.
    a.on_event = [&] {
        EXPECT_EQ(owner.point.Unadvise(ca), win::S_OK);
        EXPECT_EQ(owner.point.Unadvise(cb), win::S_OK);
        EXPECT_GE(a.refs, 2u) << "still held while its call runs";
    };
    owner.point.Fire(9, 1, 2, 3);
    EXPECT_EQ(Order(), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(a.refs, 1u);
    EXPECT_EQ(b.refs, 1u);
    // Only c stays connected, and both removed sinks are back to their own single reference.
    EXPECT_EQ(owner.point.ConnectionCount(), 1u);
}

// Deletes itself at the last Release, like the viewer's sink.
class SelfDeletingSink final : public win::DispatchSink {
public:
    // Counts itself into alive when built and out of it in its destructor, so the test can see
    // exactly when the sink is deleted.
    SelfDeletingSink(win::ConnectionPoint* point, std::atomic<int>* alive)
        : DispatchSink(kEvents, Lifetime::kDeleteAtZero), point_(point), alive_(alive) {
        ++*alive_;
    }
    win::HRESULT Invoke(win::DISPID, win::REFIID, win::LCID, win::WORD, win::DISPPARAMS*, win::VARIANT*,
                        win::EXCEPINFO*, win::UINT*) override {
        // Drops the connection's reference; the firer's hold must keep this object alive.
        EXPECT_EQ(point_->Unadvise(cookie), win::S_OK);
        seen = 1;  // touches the object after its connection is gone
        return win::S_OK;
    }
    win::DWORD cookie = 0;
    int seen = 0;

private:
    ~SelfDeletingSink() override { --*alive_; }
    win::ConnectionPoint* point_;
    std::atomic<int>* alive_;
};

// The sink's refs go 1, then 2 after Advise, then 1 after Release. During Fire they go to 2 with
// the firer's hold, back to 1 with Unadvise inside Invoke, and to 0 when the hold is given back,
// which deletes the sink.
TEST_F(ConnectionPointTest, SinkWhoseLastConnectionGoesDuringItsEventIsDeletedAfterTheCall) {
    std::atomic<int> alive{0};
    auto* sink = new SelfDeletingSink(&owner.point, &alive);
    ASSERT_EQ(owner.point.Advise(sink, &sink->cookie), win::S_OK);
    sink->Release();  // only the connection holds it now
    ASSERT_EQ(alive, 1);
    owner.point.Fire(3, 1, 2);
    EXPECT_EQ(alive, 0) << "released once the call is over";
    EXPECT_EQ(owner.point.ConnectionCount(), 0u);
}

TEST_F(ConnectionPointTest, ContainerFindsThePointAndThePointKnowsItsContainer) {
    win::ComPtr<win::IConnectionPoint> found;
    // A miss leaves the out pointer null.
    EXPECT_EQ(owner.FindConnectionPoint(kOtherEvents, found.GetAddressOf()), win::CONNECT_E_NOCONNECTION);
    EXPECT_FALSE(found);
    ASSERT_EQ(owner.FindConnectionPoint(kEvents, found.GetAddressOf()), win::S_OK);
    EXPECT_EQ(found.Get(), &owner.point);
    EXPECT_EQ(owner.refs, 2u) << "the point's references are the owner's";

    win::IID iid{};
    EXPECT_EQ(found->GetConnectionInterface(&iid), win::S_OK);
    EXPECT_EQ(iid, kEvents);
    win::ComPtr<win::IConnectionPointContainer> container;
    EXPECT_EQ(found->GetConnectionPointContainer(container.GetAddressOf()), win::S_OK);
    EXPECT_EQ(container.Get(), &owner);
    win::IEnumConnections* connections = nullptr;
    // Enumerating connections is not implemented and answers E_NOTIMPL.
    EXPECT_EQ(found->EnumConnections(&connections), win::E_NOTIMPL);
    container.Reset();
    found.Reset();
    // Every reference handed out through the point or the container has been given back to the
    // owner.
    EXPECT_EQ(owner.refs, 1u);
}

// Three threads each fire 2000 events while a churn thread keeps connecting and disconnecting four
// transient sinks. The steady sink must receive all 6000 events, and no transient sink may be left
// holding a reference. The log pointers are null, so nothing is recorded.
TEST(ConnectionPointThreads, FiringFromSeveralThreadsWhileSinksComeAndGo) {
    Owner owner;
    Sink steady{"steady", nullptr, nullptr};
    win::DWORD cookie = 0;
    ASSERT_EQ(owner.point.Advise(&steady, &cookie), win::S_OK);

    constexpr int kFirers = 3;
    constexpr int kEventsEach = 2000;
    std::atomic<bool> stop{false};
    std::vector<std::unique_ptr<Sink>> transient;
    for (int i = 0; i < 4; ++i) transient.push_back(std::make_unique<Sink>("t", nullptr, nullptr));

    std::thread churn([&] {
        // A cookie of 0 marks a sink as not connected, which relies on granted cookies being
        // non-zero, as the cookie test checks.
        std::vector<win::DWORD> cookies(transient.size(), 0);
        while (!stop.load()) {
            for (std::size_t i = 0; i < transient.size(); ++i) {
                if (cookies[i] == 0) {
                    EXPECT_EQ(owner.point.Advise(transient[i].get(), &cookies[i]), win::S_OK);
                } else {
                    EXPECT_EQ(owner.point.Unadvise(cookies[i]), win::S_OK);
                    cookies[i] = 0;
                }
            }
        }
        // Disconnects whatever is still connected, so every transient sink should be back to refs
        // 1 before the checks.
        for (win::DWORD c : cookies) {
            if (c != 0) {
                EXPECT_EQ(owner.point.Unadvise(c), win::S_OK);
            }
        }
    });
    std::vector<std::thread> firers;
    for (int t = 0; t < kFirers; ++t) {
        firers.emplace_back([&, t] {
            for (int i = 0; i < kEventsEach; ++i) owner.point.Fire(8, t, i, "frame");
        });
    }
    for (std::thread& f : firers) f.join();
    // stop is set only after all firers have joined, so the churn goes on for the whole firing
    // period.
    stop.store(true);
    churn.join();

    EXPECT_EQ(steady.events, kFirers * kEventsEach) << "no event lost for a sink that stayed";
    for (const auto& s : transient) {
        // Only an upper bound applies, because a transient sink is connected for just part of the
        // run.
        EXPECT_LE(s->events, kFirers * kEventsEach);
        EXPECT_EQ(s->refs, 1u) << "every connection and hold given back";
    }
    EXPECT_EQ(owner.point.Unadvise(cookie), win::S_OK);
    EXPECT_EQ(steady.refs, 1u);
}

}  // namespace

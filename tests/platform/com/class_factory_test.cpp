/*
 * Checks CreateClassFactory together with the module-wide count in ServerModule. Each live
 * factory, each live object it created and each LockServer(1) add to the count, and CanUnloadNow
 * answers S_OK only once the count is back to zero. Plain is a minimal reference-counted object
 * that answers only IUnknown. Throws fails in its constructor, to show that an exception becomes
 * E_FAIL. The first test expects to start with nothing alive in the process.
 */
#include "platform/com/class_factory.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "platform/com/com_ptr.h"

namespace win = quorvex::win;

namespace {

// Deletes itself when its RefCount reaches zero. The private destructor means it can only go away
// through Release.
class Plain final : public win::IUnknown {
public:
    win::HRESULT QueryInterface(win::REFIID riid, void** object) override {
        *object = riid == win::IID_IUnknown ? this : nullptr;
        if (*object == nullptr) return win::E_NOINTERFACE;
        AddRef();
        return win::S_OK;
    }
    win::ULONG AddRef() override { return refs_.Add(); }
    win::ULONG Release() override {
        const win::ULONG left = refs_.Release();
        if (left == 0) delete this;
        return left;
    }

private:
    ~Plain() = default;
    win::RefCount refs_;
};

class Throws final : public win::IUnknown {
public:
    // Every construction throws, so none of its other members are ever called on an instance.
    Throws() { throw std::runtime_error("settings unreadable"); }
    win::HRESULT QueryInterface(win::REFIID, void**) override { return win::E_NOINTERFACE; }
    win::ULONG AddRef() override { return 1; }
    win::ULONG Release() override { return 1; }
};

TEST(ClassFactory, CreatesCountsAndRefuses) {
    ASSERT_EQ(win::ServerModule::CanUnloadNow(), win::S_OK);
    win::ComPtr<win::IClassFactory> factory;
    ASSERT_EQ(win::CreateClassFactory<Plain>(win::IID_IClassFactory, factory.GetVoidAddressOf()), win::S_OK);
    EXPECT_EQ(win::ServerModule::CanUnloadNow(), win::S_FALSE) << "a live factory keeps the library";

    win::ComPtr<win::IUnknown> object;
    ASSERT_EQ(factory->CreateInstance(nullptr, win::IID_IUnknown, object.GetVoidAddressOf()), win::S_OK);
    // Two counts: the factory and the one object it made.
    EXPECT_EQ(win::ServerModule::LockCount(), 2);

    void* raw = reinterpret_cast<void*>(1);
    // A non-null outer object is refused. The sentinel value 1 shows that the out pointer is
    // cleared on refusal.
    EXPECT_EQ(factory->CreateInstance(object.Get(), win::IID_IUnknown, &raw), win::CLASS_E_NOAGGREGATION);
    EXPECT_EQ(raw, nullptr);
    raw = reinterpret_cast<void*>(1);
    EXPECT_EQ(factory->CreateInstance(nullptr, win::IID_IDispatch, &raw), win::E_NOINTERFACE);
    EXPECT_EQ(raw, nullptr);
    EXPECT_EQ(win::ServerModule::LockCount(), 2) << "the refused object is gone";

    object.Reset();
    // The lock outlives the factory that took it. LockServer(0) on a second factory removes it,
    // because the count belongs to the module.
    EXPECT_EQ(factory->LockServer(1), win::S_OK);
    factory.Reset();
    EXPECT_EQ(win::ServerModule::CanUnloadNow(), win::S_FALSE) << "locked";
    win::ComPtr<win::IClassFactory> again;
    ASSERT_EQ(win::CreateClassFactory<Plain>(win::IID_IClassFactory, again.GetVoidAddressOf()), win::S_OK);
    EXPECT_EQ(again->LockServer(0), win::S_OK);
    again.Reset();
    EXPECT_EQ(win::ServerModule::CanUnloadNow(), win::S_OK);
}

TEST(ClassFactory, AThrowingConstructorIsAFailedCreation) {
    win::ComPtr<win::IClassFactory> factory;
    ASSERT_EQ(win::CreateClassFactory<Throws>(win::IID_IClassFactory, factory.GetVoidAddressOf()), win::S_OK);
    void* raw = reinterpret_cast<void*>(1);
    EXPECT_EQ(factory->CreateInstance(nullptr, win::IID_IUnknown, &raw), win::E_FAIL);
    EXPECT_EQ(raw, nullptr);
}

}  // namespace

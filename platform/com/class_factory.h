#pragma once
// Class factory for an object type T that is default-constructible, is created with a
// reference count of 1 (see RefCount) and answers QueryInterface. A library's
// DllGetClassObject returns one with CreateClassFactory<T>.
#include <new>

#include "platform/com/interfaces.h"
#include "platform/com/server_module.h"

namespace quorvex::win {

template <class T>
class ClassFactory final : public IClassFactory {
public:
    HRESULT QueryInterface(REFIID riid, void** object) override {
        if (object == nullptr) return E_POINTER;
        if (riid == IID_IUnknown || riid == IID_IClassFactory) {
            *object = static_cast<IClassFactory*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG AddRef() override { return refs_.Add(); }
    ULONG Release() override {
        const ULONG left = refs_.Release();
        if (left == 0) delete this;
        return left;
    }

    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        // No exception may cross the interface: a constructor that throws is a failed creation.
        T* instance = nullptr;
        try {
            instance = new T();
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        } catch (...) {
            return E_FAIL;
        }
        const HRESULT hr = instance->QueryInterface(riid, object);
        instance->Release();  // the creator's reference; QueryInterface took its own
        return hr;
    }
    HRESULT LockServer(BOOL lock) override {
        if (lock) {
            ServerModule::Lock();
        } else {
            ServerModule::Unlock();
        }
        return S_OK;
    }

private:
    ~ClassFactory() = default;
    RefCount refs_;
};

template <class T>
HRESULT CreateClassFactory(REFIID riid, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    auto* factory = new (std::nothrow) ClassFactory<T>();
    if (factory == nullptr) return E_OUTOFMEMORY;
    const HRESULT hr = factory->QueryInterface(riid, object);
    factory->Release();
    return hr;
}

}  // namespace quorvex::win

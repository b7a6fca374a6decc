// A tiny in-process server for the object model's tests: one class with a dual interface and
// an event connection point, and the four library entry points.
#include <string>

#include "platform/com/com.h"
#include "tests/platform/com/test_component/calc_interface.h"

using namespace quorvex::win;
using namespace quorvex::win::test;

namespace {

// Each name here maps to the dispatch id that Invoke switches on; GetIDsOfNames resolves names
// only through this table, so a method missing from it cannot be reached by name.
constexpr DispatchName kNames[] = {{"Subtract", DISPID_Subtract}, {"Repeat", DISPID_Repeat}};

class TestCalc final : public ITestCalc, public IConnectionPointContainer {
public:
    // The connection point is tied to this object and to the event interface id, which is how
    // FindConnectionPoint matches a request for DIID_ITestCalcEvents.
    TestCalc() : events_(this, DIID_ITestCalcEvents) {}

    HRESULT QueryInterface(REFIID riid, void** object) override {
        if (object == nullptr) return E_POINTER;
        // IUnknown, IDispatch and ITestCalc all yield the same ITestCalc pointer, so IUnknown
        // identity comparisons agree. The container needs its own cast because its base sits at a
        // different offset in the object.
        if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_ITestCalc) {
            *object = static_cast<ITestCalc*>(this);
        } else if (riid == IID_IConnectionPointContainer) {
            *object = static_cast<IConnectionPointContainer*>(this);
        } else {
            *object = nullptr;
            return E_NOINTERFACE;
        }
        // Every pointer handed out counts as a new reference that the caller must Release.
        AddRef();
        return S_OK;
    }
    ULONG AddRef() override { return refs_.Add(); }
    ULONG Release() override {
        const ULONG left = refs_.Release();
        // The count is copied into a local before delete this, because the member no longer exists
        // after the delete.
        if (left == 0) delete this;
        return left;
    }

    // Reporting zero type infos tells callers to go through GetIDsOfNames and Invoke instead.
    HRESULT GetTypeInfoCount(UINT* count) override {
        if (count == nullptr) return E_POINTER;
        *count = 0;
        return S_OK;
    }
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** info) override {
        if (info != nullptr) *info = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetIDsOfNames(REFIID, LPOLESTR* names, UINT count, LCID, DISPID* ids) override {
        return LookupDispIds(kNames, names, count, ids);
    }
    HRESULT Invoke(DISPID member, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                   EXCEPINFO*, UINT* arg_error) override {
        // A call without the method flag, such as a plain property get or put, is treated as an
        // unknown member.
        if ((flags & DISPATCH_METHOD) == 0) return DISP_E_MEMBERNOTFOUND;
        switch (member) {
            case DISPID_Subtract: {
                LONG a = 0, b = 0, difference = 0;
                // Each step runs only while every earlier one succeeded, so the first failing code
                // is what Invoke returns.
                HRESULT hr = CheckArgCount(params, 2);
                if (SUCCEEDED(hr)) hr = GetArgI4(params, 0, &a, arg_error);
                if (SUCCEEDED(hr)) hr = GetArgI4(params, 1, &b, arg_error);
                if (SUCCEEDED(hr)) hr = Subtract(a, b, &difference);
                // With a null result the subtraction still runs and still fires Computed; only the
                // returned value is dropped.
                if (SUCCEEDED(hr) && result != nullptr) *result = MakeVariantI4(difference);
                return hr;
            }
            case DISPID_Repeat: {
                std::string text;
                SHORT times = 0;
                HRESULT hr = CheckArgCount(params, 2);
                if (SUCCEEDED(hr)) hr = GetArgString(params, 0, &text, arg_error);
                if (SUCCEEDED(hr)) hr = GetArgI2(params, 1, &times, arg_error);
                // Both strings start out null so that the frees below are harmless when argument
                // parsing failed, since SysFreeString accepts null.
                BSTR in = nullptr;
                BSTR out = nullptr;
                if (SUCCEEDED(hr)) {
                    in = BstrFromUtf8(text);
                    hr = Repeat(in, times, &out);
                }
                // Repeat copies out of in into a new string, so in can be freed here in every
                // case.
                SysFreeString(in);
                if (SUCCEEDED(hr) && result != nullptr) {
                    // On success ownership of out passes to the caller's VARIANT; on any other
                    // path it is freed so nothing leaks.
                    VariantInit(result);
                    result->vt = VT_BSTR;
                    result->bstrVal = out;
                } else {
                    SysFreeString(out);
                }
                return hr;
            }
            default:
                return DISP_E_MEMBERNOTFOUND;
        }
    }

    // Example: a = 10, b = 3 stores 7 in last_ and fires Computed(7, 7, "10-3", &last_); with b =
    // -2 and a = 5 the text is "5--2".
    HRESULT Subtract(LONG a, LONG b, LONG* result) override {
        if (result == nullptr) return E_POINTER;
        *result = last_ = a - b;
        events_.Fire(DISPID_Computed, last_, SHORT{7},
                     std::to_string(a) + "-" + std::to_string(b), &last_);
        return S_OK;
    }
    HRESULT Repeat(BSTR text, SHORT times, BSTR* result) override {
        if (result == nullptr) return E_POINTER;
        *result = nullptr;
        if (times < 0) return E_INVALIDARG;
        const UINT len = SysStringLen(text);
        // Example: text "ab" with times 3 gives len 2 and a string of 6 characters. Copy i is
        // written at offset i * 2, which yields "ababab". A times of 0 allocates an empty string.
        BSTR out = SysAllocStringLen(nullptr, len * static_cast<UINT>(times));
        if (out == nullptr) return E_OUTOFMEMORY;
        for (SHORT i = 0; i < times; ++i) {
            for (UINT k = 0; k < len; ++k) out[i * len + k] = text[k];
        }
        *result = out;
        return S_OK;
    }
    // This is the same address that Subtract passes as the event's last argument, so tests can
    // compare the two pointers.
    const LONG* LastResultCell() override { return &last_; }

    HRESULT EnumConnectionPoints(IEnumConnectionPoints** points) override {
        if (points != nullptr) *points = nullptr;
        return E_NOTIMPL;
    }
    HRESULT FindConnectionPoint(REFIID riid, IConnectionPoint** point) override {
        return FindConnectionPointAmong({&events_}, riid, point);
    }

private:
    // The destructor is private, so the object can only be destroyed through Release; every sink
    // is unadvised before events_ itself goes away.
    ~TestCalc() { events_.UnadviseAll(); }

    RefCount refs_;
    ConnectionPoint events_;
    // Holds the most recent difference and starts at 0 until the first Subtract.
    LONG last_ = 0;
};

// The registration entry point and the unregistration entry point both describe the server from
// this one record.
const InprocServerInfo kServer{CLSID_TestCalc, kCalcDescription, kCalcProgId,
                               kCalcVersionIndependentProgId};

}  // namespace

// Gives each entry point C linkage and default visibility, so the loader can find it by its plain
// name.
#define EXPORT extern "C" __attribute__((visibility("default")))

EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    // Any CLSID other than the one this library serves is refused before a factory is made.
    if (clsid != CLSID_TestCalc) return CLASS_E_CLASSNOTAVAILABLE;
    return CreateClassFactory<TestCalc>(riid, object);
}

EXPORT HRESULT DllCanUnloadNow() { return ServerModule::CanUnloadNow(); }

EXPORT HRESULT DllRegisterServer() {
    // Hands RegisterInprocServer both kServer and an address that lies inside this library.
    return RegisterInprocServer(kServer, reinterpret_cast<const void*>(&DllRegisterServer));
}

EXPORT HRESULT DllUnregisterServer() { return UnregisterInprocServer(kServer); }

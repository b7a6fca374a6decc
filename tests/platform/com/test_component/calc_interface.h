#pragma once
// The interface of the test component: a dual interface with two methods and an event
// interface, shared by the component library and the tests that drive it.
#include "platform/com/interfaces.h"

namespace quorvex::win::test {

constexpr CLSID CLSID_TestCalc = MakeGuid("{6B1C2E0A-4F3D-4C8E-9A51-0D2E7F3B9C11}");
constexpr IID IID_ITestCalc = MakeGuid("{6B1C2E0B-4F3D-4C8E-9A51-0D2E7F3B9C11}");
constexpr IID DIID_ITestCalcEvents = MakeGuid("{6B1C2E0C-4F3D-4C8E-9A51-0D2E7F3B9C11}");
constexpr const char* kCalcProgId = "QuorvexTest.Calc.1";
constexpr const char* kCalcVersionIndependentProgId = "QuorvexTest.Calc";
constexpr const char* kCalcDescription = "Quorvex test calculator";

constexpr DISPID DISPID_Subtract = 1;
constexpr DISPID DISPID_Repeat = 2;
// Event fired by Subtract: Computed(value, code, text, cell) where code is the 16-bit 7, text
// is "a-b" in decimal and cell is the address of the component's last-result cell.
constexpr DISPID DISPID_Computed = 1;

class ITestCalc : public IDispatch {
public:
    // *result = a - b; fires Computed.
    virtual HRESULT Subtract(LONG a, LONG b, LONG* result) = 0;
    // *result = text repeated `times` times; E_INVALIDARG for a negative count.
    virtual HRESULT Repeat(BSTR text, SHORT times, BSTR* result) = 0;
    // Address of the cell that Computed passes (to check pointer-sized arguments).
    virtual const LONG* LastResultCell() = 0;

protected:
    ~ITestCalc() = default;
};

}  // namespace quorvex::win::test

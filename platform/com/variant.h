#pragma once
// The VARIANT subset that dispatch calls and events carry: integers, booleans and BSTR text.
#include "platform/com/bstr.h"
#include "platform/com/com_types.h"

namespace quorvex::win {

enum : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_BSTR = 8,
    VT_BOOL = 11,
    VT_UI1 = 17,
    VT_UI2 = 18,
    VT_UI4 = 19,
    VT_I8 = 20,
    VT_INT = 22,
    VT_UINT = 23,
};
// Pointer-sized integers (addresses that a 32-bit build passed as long) travel as VT_I8 on
// 64-bit builds and as VT_I4 on 32-bit ones, read through llVal or lVal respectively.
constexpr VARTYPE VT_INT_PTR = sizeof(void*) == 8 ? VT_I8 : VT_I4;

struct VARIANT {
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        LONGLONG llVal;
        LONG lVal;
        BYTE bVal;
        SHORT iVal;
        USHORT uiVal;
        ULONG ulVal;
        int32_t intVal;
        uint32_t uintVal;
        VARIANT_BOOL boolVal;
        BSTR bstrVal;
        // Keeps the Windows size (two pointers of payload).
        struct {
            void* pvRecord;
            void* pRecInfo;
        } brecVal;
    };
};
using VARIANTARG = VARIANT;
static_assert(sizeof(VARIANT) == 8 + 2 * sizeof(void*), "VARIANT must keep the Windows size");

// VariantChangeType flag: booleans to and from "True"/"False" instead of "-1"/"0".
constexpr USHORT VARIANT_ALPHABOOL = 0x02;

void VariantInit(VARIANTARG* v);
// Frees what the variant owns and leaves it VT_EMPTY; DISP_E_BADVARTYPE for a type outside
// the subset (left untouched).
HRESULT VariantClear(VARIANTARG* v);
// Deep copy (BSTR duplicated); dest is cleared first.
HRESULT VariantCopy(VARIANTARG* dest, const VARIANTARG* src);
// Coerces src into dest (they may be the same variant). Integers convert between each other
// with range checks (DISP_E_OVERFLOW), booleans are 0 / VARIANT_TRUE, VT_EMPTY reads as 0 or "",
// BSTR text converts to and from decimal integers; VT_NULL and unparsable text give
// DISP_E_TYPEMISMATCH; a type outside the subset gives DISP_E_BADVARTYPE. On failure dest is
// unchanged.
HRESULT VariantChangeType(VARIANTARG* dest, const VARIANTARG* src, USHORT flags, VARTYPE vt);

// Builders for the common cases (the variant owns the BSTR).
VARIANT MakeVariantI2(SHORT value);
VARIANT MakeVariantI4(LONG value);
VARIANT MakeVariantIntPtr(INT_PTR value);
VARIANT MakeVariantBool(bool value);
VARIANT MakeVariantBstr(std::string_view utf8);

}  // namespace quorvex::win

/*
 * Implements VARIANT handling for a subset of types: empty, null, the signed and unsigned
 * integers, booleans and BSTRs. VariantClear, VariantCopy and VariantChangeType refuse any other
 * type with DISP_E_BADVARTYPE. Conversions to numbers and booleans pass through a 64-bit integer:
 * AsInteger reads the source, and StoreInteger writes the value back with a range check.
 * VariantChangeType builds a separate result and touches dest only on success, so a failed
 * conversion leaves dest as it was.
 */
#include "platform/com/variant.h"

#include <cctype>
#include <charconv>
#include <limits>
#include <string>

namespace quorvex::win {
namespace {

bool InSubset(VARTYPE vt) {
    switch (vt) {
        case VT_EMPTY: case VT_NULL: case VT_I2: case VT_I4: case VT_BSTR: case VT_BOOL:
        case VT_UI1: case VT_UI2: case VT_UI4: case VT_I8: case VT_INT: case VT_UINT:
            return true;
        default:
            return false;
    }
}

bool IsInteger(VARTYPE vt) {
    switch (vt) {
        case VT_I2: case VT_I4: case VT_UI1: case VT_UI2: case VT_UI4: case VT_I8: case VT_INT:
        case VT_UINT:
            return true;
        default:
            return false;
    }
}

// Unsigned members widen without sign extension, so a VT_UI4 of 0xFFFFFFFF reads as 4294967295,
// not -1.
int64_t IntegerOf(const VARIANT& v) {
    switch (v.vt) {
        case VT_I2: return v.iVal;
        case VT_I4: return v.lVal;
        case VT_UI1: return v.bVal;
        case VT_UI2: return v.uiVal;
        case VT_UI4: return v.ulVal;
        case VT_I8: return v.llVal;
        case VT_INT: return v.intVal;
        case VT_UINT: return v.uintVal;
        default: return 0;
    }
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i]))) {
            return false;
        }
    }
    return true;
}

std::string_view Trimmed(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// Decimal text (surrounding spaces allowed, optional sign) to an integer.
HRESULT ParseInteger(BSTR text, int64_t* out) {
    const std::string utf8 = Utf8FromBstr(text);
    std::string_view s = Trimmed(utf8);
    // from_chars accepts a leading minus but not a plus, so the plus is stripped here; " +7 "
    // parses as 7.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return DISP_E_TYPEMISMATCH;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), *out);
    if (ec == std::errc::result_out_of_range) return DISP_E_OVERFLOW;
    // Trailing characters, as in "12abc", make the whole text a mismatch.
    if (ec != std::errc() || end != s.data() + s.size()) return DISP_E_TYPEMISMATCH;
    return S_OK;
}

// Reads any subset value as a 64-bit integer (booleans as 0 / -1).
HRESULT AsInteger(const VARIANT& v, int64_t* out) {
    if (IsInteger(v.vt)) {
        *out = IntegerOf(v);
        return S_OK;
    }
    switch (v.vt) {
        case VT_EMPTY: *out = 0; return S_OK;
        // Any nonzero boolean counts as true and reads as -1, the value of VARIANT_TRUE.
        case VT_BOOL: *out = v.boolVal != 0 ? -1 : 0; return S_OK;
        case VT_BSTR: {
            const std::string text(Trimmed(Utf8FromBstr(v.bstrVal)));
            // The words true and false are accepted in any ASCII case, with spaces around them.
            if (EqualsIgnoringCase(text, "true")) { *out = -1; return S_OK; }
            if (EqualsIgnoringCase(text, "false")) { *out = 0; return S_OK; }
            return ParseInteger(v.bstrVal, out);
        }
        default: return DISP_E_TYPEMISMATCH;
    }
}

template <class T>
bool Fits(int64_t value) {
    // The comparison is done in int64_t. The middle test skips the upper bound when T's maximum is
    // at least int64_t's, because that maximum would not survive the cast. For example,
    // Fits<uint8_t>(256) passes 256 >= 0 but fails 256 <= 255.
    return value >= int64_t{std::numeric_limits<T>::min()} &&
           (std::numeric_limits<T>::max() >= std::numeric_limits<int64_t>::max() ||
            value <= static_cast<int64_t>(std::numeric_limits<T>::max()));
}

HRESULT StoreInteger(int64_t value, VARTYPE vt, VARIANT* out) {
    VariantInit(out);
    // vt is set before the range check, so on overflow out is typed but holds zero, and
    // VariantChangeType clears it.
    out->vt = vt;
    switch (vt) {
        case VT_I2: if (!Fits<int16_t>(value)) return DISP_E_OVERFLOW; out->iVal = static_cast<SHORT>(value); break;
        case VT_I4: if (!Fits<int32_t>(value)) return DISP_E_OVERFLOW; out->lVal = static_cast<LONG>(value); break;
        case VT_INT: if (!Fits<int32_t>(value)) return DISP_E_OVERFLOW; out->intVal = static_cast<int32_t>(value); break;
        case VT_UI1: if (!Fits<uint8_t>(value)) return DISP_E_OVERFLOW; out->bVal = static_cast<BYTE>(value); break;
        case VT_UI2: if (!Fits<uint16_t>(value)) return DISP_E_OVERFLOW; out->uiVal = static_cast<USHORT>(value); break;
        case VT_UI4: if (!Fits<uint32_t>(value)) return DISP_E_OVERFLOW; out->ulVal = static_cast<ULONG>(value); break;
        case VT_UINT: if (!Fits<uint32_t>(value)) return DISP_E_OVERFLOW; out->uintVal = static_cast<uint32_t>(value); break;
        case VT_I8: out->llVal = value; break;
        // Any nonzero integer becomes VARIANT_TRUE; for example, 2 gives true.
        case VT_BOOL: out->boolVal = value != 0 ? VARIANT_TRUE : VARIANT_FALSE; break;
        default: return DISP_E_BADVARTYPE;
    }
    return S_OK;
}

HRESULT ToText(const VARIANT& v, USHORT flags, VARIANT* out) {
    std::string text;
    if (v.vt == VT_BSTR) {
        // A BSTR source is copied as it is, into a newly allocated string.
        return VariantCopy(out, &v);
    } else if (v.vt == VT_BOOL && (flags & VARIANT_ALPHABOOL) != 0) {
        // Without VARIANT_ALPHABOOL, a boolean falls to the integer branch and becomes "-1" or
        // "0".
        text = v.boolVal != 0 ? "True" : "False";
    } else if (v.vt == VT_EMPTY) {
        text.clear();
    } else {
        int64_t value = 0;
        HRESULT hr = AsInteger(v, &value);
        if (FAILED(hr)) return hr;
        text = std::to_string(value);
    }
    *out = MakeVariantBstr(text);
    // A null string from MakeVariantBstr is treated as an allocation failure.
    return out->bstrVal != nullptr ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

void VariantInit(VARIANTARG* v) {
    v->vt = VT_EMPTY;
    v->wReserved1 = v->wReserved2 = v->wReserved3 = 0;
    v->brecVal = {nullptr, nullptr};
}

HRESULT VariantClear(VARIANTARG* v) {
    if (v == nullptr) return E_INVALIDARG;
    // Types outside the subset are left untouched, because their storage rules are not handled
    // here.
    if (!InSubset(v->vt)) return DISP_E_BADVARTYPE;
    if (v->vt == VT_BSTR) SysFreeString(v->bstrVal);
    VariantInit(v);
    return S_OK;
}

HRESULT VariantCopy(VARIANTARG* dest, const VARIANTARG* src) {
    if (dest == nullptr || src == nullptr) return E_INVALIDARG;
    if (dest == src) return S_OK;
    if (!InSubset(src->vt)) return DISP_E_BADVARTYPE;
    // The string is duplicated before dest is cleared, so if the clear fails, dest is unchanged
    // and the duplicate is freed.
    VARIANT copy = *src;
    if (src->vt == VT_BSTR && src->bstrVal != nullptr) {
        copy.bstrVal = SysAllocStringLen(src->bstrVal, SysStringLen(src->bstrVal));
        if (copy.bstrVal == nullptr) return E_OUTOFMEMORY;
    }
    HRESULT hr = VariantClear(dest);
    if (FAILED(hr)) {
        VariantClear(&copy);
        return hr;
    }
    *dest = copy;
    return S_OK;
}

HRESULT VariantChangeType(VARIANTARG* dest, const VARIANTARG* src, USHORT flags, VARTYPE vt) {
    if (dest == nullptr || src == nullptr) return E_INVALIDARG;
    if (!InSubset(src->vt) || !InSubset(vt)) return DISP_E_BADVARTYPE;
    VARIANT result;
    VariantInit(&result);
    HRESULT hr = S_OK;
    // Null converts only to null, and nothing converts to null or empty unless it already has that
    // type; empty to empty gives the VariantInit result.
    if (src->vt == VT_NULL) {
        if (vt != VT_NULL) return DISP_E_TYPEMISMATCH;
        result.vt = VT_NULL;
    } else if (vt == VT_EMPTY || vt == VT_NULL) {
        if (src->vt != vt) return DISP_E_TYPEMISMATCH;
    } else if (vt == VT_BSTR) {
        hr = ToText(*src, flags, &result);
    } else {
        int64_t value = 0;
        // For example, converting a BSTR " 42 " to VT_I2 stores 42, "70000" gives DISP_E_OVERFLOW
        // and "yes" gives DISP_E_TYPEMISMATCH.
        hr = AsInteger(*src, &value);
        if (SUCCEEDED(hr)) hr = StoreInteger(value, vt, &result);
    }
    if (FAILED(hr)) {
        VariantClear(&result);
        return hr;
    }
    // dest is released only now that the result exists on its own, so dest may be the same variant
    // as src.
    VariantClear(dest);
    *dest = result;
    return S_OK;
}

VARIANT MakeVariantI2(SHORT value) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I2;
    v.iVal = value;
    return v;
}

VARIANT MakeVariantI4(LONG value) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = value;
    return v;
}

VARIANT MakeVariantIntPtr(INT_PTR value) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_INT_PTR;
    // The member written is chosen at compile time to match VT_INT_PTR's width.
    if constexpr (VT_INT_PTR == VT_I8) {
        v.llVal = value;
    } else {
        v.lVal = static_cast<LONG>(value);
    }
    return v;
}

VARIANT MakeVariantBool(bool value) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BOOL;
    v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    return v;
}

VARIANT MakeVariantBstr(std::string_view utf8) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = BstrFromUtf8(utf8);
    return v;
}

}  // namespace quorvex::win

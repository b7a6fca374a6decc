/*
 * Reads positional arguments from DISPPARAMS, whose array holds them last-to-first after any named
 * ones. ArgAt maps a caller's index to an array slot. GetArg coerces that slot with
 * VariantChangeType, and the typed getters wrap GetArg through GetTyped, which copies out one
 * field and clears the temporary. LookupDispIds resolves a member name by a case-insensitive ASCII
 * search of a table.
 */
#include "platform/com/dispatch_args.h"

#include <cctype>

namespace quorvex::win {
namespace {

template <class T, class Read>
HRESULT GetTyped(const DISPPARAMS* params, UINT index, VARTYPE vt, T* out, UINT* arg_error,
                 Read read) {
    if (out == nullptr) return E_POINTER;
    VARIANT v;
    VariantInit(&v);
    HRESULT hr = GetArg(params, index, vt, &v, arg_error);
    // *out is written only on success; VariantClear then frees any BSTR the coercion made, after
    // read has copied it.
    if (SUCCEEDED(hr)) *out = read(v);
    VariantClear(&v);
    return hr;
}

bool SameNameIgnoringCase(const char* a, LPCOLESTR b) {
    for (; *a != 0 && *b != 0; ++a, ++b) {
        // A non-ASCII character in the requested name never matches.
        if (*b > 0x7F) return false;
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<int>(*b))) {
            return false;
        }
    }
    // Both must end together, so "Get" does not match "GetX".
    return *a == 0 && *b == 0;
}

}  // namespace

UINT PositionalArgCount(const DISPPARAMS* params) {
    // Null params, or more named than total arguments, count as no positional arguments.
    if (params == nullptr || params->cNamedArgs > params->cArgs) return 0;
    return params->cArgs - params->cNamedArgs;
}

HRESULT CheckArgCount(const DISPPARAMS* params, UINT expected) {
    return PositionalArgCount(params) == expected ? S_OK : DISP_E_BADPARAMCOUNT;
}

const VARIANTARG* ArgAt(const DISPPARAMS* params, UINT index) {
    if (index >= PositionalArgCount(params) || params->rgvarg == nullptr) return nullptr;
    // With cArgs 3, index 0 maps to rgvarg[2] and index 2 to rgvarg[0]; slots below cNamedArgs are
    // never returned.
    return &params->rgvarg[params->cArgs - 1 - index];
}

int64_t IntegerArg(const DISPPARAMS* params, UINT index) {
    const VARIANTARG* v = ArgAt(params, index);
    if (v == nullptr) return 0;
    // Only exact integer types are read, with no coercion; any other type, or a missing argument,
    // gives 0.
    switch (v->vt) {
        case VT_I2: return v->iVal;
        case VT_I4: return v->lVal;
        case VT_I8: return v->llVal;
        default: return 0;
    }
}

HRESULT GetArg(const DISPPARAMS* params, UINT index, VARTYPE vt, VARIANT* out, UINT* arg_error) {
    if (out == nullptr) return E_POINTER;
    const VARIANTARG* arg = ArgAt(params, index);
    if (arg == nullptr) return DISP_E_BADPARAMCOUNT;
    HRESULT hr = VariantChangeType(out, arg, 0, vt);
    // Reports the array slot, not the positional index: index 0 of 3 arguments gives 2.
    if (FAILED(hr) && arg_error != nullptr) *arg_error = params->cArgs - 1 - index;
    return hr;
}

HRESULT GetArgI2(const DISPPARAMS* params, UINT index, SHORT* out, UINT* arg_error) {
    return GetTyped(params, index, VT_I2, out, arg_error, [](const VARIANT& v) { return v.iVal; });
}

HRESULT GetArgI4(const DISPPARAMS* params, UINT index, LONG* out, UINT* arg_error) {
    return GetTyped(params, index, VT_I4, out, arg_error, [](const VARIANT& v) { return v.lVal; });
}

HRESULT GetArgIntPtr(const DISPPARAMS* params, UINT index, INT_PTR* out, UINT* arg_error) {
    return GetTyped(params, index, VT_INT_PTR, out, arg_error, [](const VARIANT& v) {
        // Which branch is compiled depends on whether VT_INT_PTR is VT_I8.
        if constexpr (VT_INT_PTR == VT_I8) {
            return static_cast<INT_PTR>(v.llVal);
        } else {
            return static_cast<INT_PTR>(v.lVal);
        }
    });
}

HRESULT GetArgBool(const DISPPARAMS* params, UINT index, bool* out, UINT* arg_error) {
    return GetTyped(params, index, VT_BOOL, out, arg_error,
                    [](const VARIANT& v) { return v.boolVal != VARIANT_FALSE; });
}

HRESULT GetArgString(const DISPPARAMS* params, UINT index, std::string* utf8, UINT* arg_error) {
    return GetTyped(params, index, VT_BSTR, utf8, arg_error,
                    [](const VARIANT& v) { return Utf8FromBstr(v.bstrVal); });
}

HRESULT LookupDispIds(std::span<const DispatchName> table, LPOLESTR* names, UINT count,
                      DISPID* ids) {
    // A count of 0 succeeds without touching names or ids.
    if (count == 0) return S_OK;
    if (names == nullptr || ids == nullptr) return E_POINTER;
    HRESULT hr = S_OK;
    // Only names[0] is looked up, so any further names stay DISPID_UNKNOWN and make the result
    // DISP_E_UNKNOWNNAME even when the first name is found.
    for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
    if (names[0] != nullptr) {
        for (const DispatchName& entry : table) {
            // The first matching entry wins, so a name that appears twice in the table resolves to
            // the earlier entry.
            if (SameNameIgnoringCase(entry.name, names[0])) {
                ids[0] = entry.id;
                break;
            }
        }
    }
    if (ids[0] == DISPID_UNKNOWN || count > 1) hr = DISP_E_UNKNOWNNAME;
    return hr;
}

}  // namespace quorvex::win

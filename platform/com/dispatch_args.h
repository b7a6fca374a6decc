#pragma once
// Helpers for IDispatch::Invoke implementations: reading positional arguments (counted from
// the first, i.e. from the end of rgvarg) with coercion, and mapping member names to DISPIDs.
#include <cstdint>
#include <span>
#include <string>

#include "platform/com/interfaces.h"

namespace quorvex::win {

// Positional arguments (named ones excluded); 0 for null params.
UINT PositionalArgCount(const DISPPARAMS* params);
// S_OK when there are exactly `expected` positional arguments, else DISP_E_BADPARAMCOUNT.
HRESULT CheckArgCount(const DISPPARAMS* params, UINT expected);
// The index-th positional argument (0 = first), or null when there is none.
const VARIANTARG* ArgAt(const DISPPARAMS* params, UINT index);

// The integer in the index-th argument as an event sink reads it: VT_I2, VT_I4 or VT_I8 taken
// as they are (a caller narrowing the result keeps the low bits, as a read of the smaller
// union member would); a missing argument or any other type reads as 0. No coercion.
int64_t IntegerArg(const DISPPARAMS* params, UINT index);

// Coerces the index-th argument to vt into *out (which must be initialised; the caller clears
// it). A missing argument gives DISP_E_BADPARAMCOUNT; a failed coercion gives the coercion's
// code (DISP_E_TYPEMISMATCH, DISP_E_OVERFLOW) and, when arg_error is not null, stores the
// argument's index within rgvarg there.
HRESULT GetArg(const DISPPARAMS* params, UINT index, VARTYPE vt, VARIANT* out, UINT* arg_error);
HRESULT GetArgI2(const DISPPARAMS* params, UINT index, SHORT* out, UINT* arg_error);
HRESULT GetArgI4(const DISPPARAMS* params, UINT index, LONG* out, UINT* arg_error);
HRESULT GetArgIntPtr(const DISPPARAMS* params, UINT index, INT_PTR* out, UINT* arg_error);
HRESULT GetArgBool(const DISPPARAMS* params, UINT index, bool* out, UINT* arg_error);
HRESULT GetArgString(const DISPPARAMS* params, UINT index, std::string* utf8, UINT* arg_error);

struct DispatchName {
    const char* name;
    DISPID id;
};
// GetIDsOfNames over a table: the first name is the member (matched without regard to ASCII
// case); parameter names are not known. Unknown names get DISPID_UNKNOWN and the call
// returns DISP_E_UNKNOWNNAME.
HRESULT LookupDispIds(std::span<const DispatchName> table, LPOLESTR* names, UINT count,
                      DISPID* ids);

}  // namespace quorvex::win

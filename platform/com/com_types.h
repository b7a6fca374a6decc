/*
 * Defines the object model's scalar aliases, its UTF-16 string types and its result codes as
 * constexpr values with their Win32 numbers. An HRESULT is a signed 32-bit value whose sign bit
 * marks failure. SUCCEEDED and FAILED test only that sign, so S_FALSE counts as success. Each code
 * is written as unsigned hex and converted by MakeHresult.
 */
#pragma once
// Scalar types and result codes of the component object model, with their Win32 values.
#include <cstdint>

#include "platform/win_types.h"

namespace quorvex::win {

using HRESULT = int32_t;
using SCODE = int32_t;
using LCID = DWORD;
using DISPID = LONG;
using VARTYPE = USHORT;
using VARIANT_BOOL = int16_t;
using LONGLONG = int64_t;
using ULONGLONG = uint64_t;
using INT_PTR = intptr_t;

// Strings of the object model are UTF-16, as on Windows, so that layouts match.
using OLECHAR = char16_t;
using LPOLESTR = OLECHAR*;
using LPCOLESTR = const OLECHAR*;
using BSTR = OLECHAR*;

// True is -1 (all bits set), not 1, so a truth test should compare against VARIANT_FALSE, as
// GetArgBool does.
constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

// S_FALSE (1) also passes, so a caller that needs exactly S_OK must compare with it.
constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

// Keeps the bits and reads them as signed: 0x80004005 becomes -2147467259.
constexpr HRESULT MakeHresult(uint32_t value) { return static_cast<HRESULT>(value); }

// Win32 error (registry, loader) as an HRESULT of FACILITY_WIN32.
constexpr HRESULT HRESULT_FROM_WIN32(LONG error) {
    // Zero and negative values pass through unchanged. A positive error keeps its low 16 bits
    // under 0x8007: error 5 becomes 0x80070005, the same value as E_ACCESSDENIED.
    return error <= 0 ? error : MakeHresult((static_cast<uint32_t>(error) & 0xFFFFu) | 0x80070000u);
}

// S_OK and NOERROR are the same value, 0.
constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT NOERROR = 0;

constexpr HRESULT E_NOTIMPL = MakeHresult(0x80004001u);
constexpr HRESULT E_NOINTERFACE = MakeHresult(0x80004002u);
constexpr HRESULT E_POINTER = MakeHresult(0x80004003u);
constexpr HRESULT E_ABORT = MakeHresult(0x80004004u);
constexpr HRESULT E_FAIL = MakeHresult(0x80004005u);
constexpr HRESULT E_UNEXPECTED = MakeHresult(0x8000FFFFu);
// These three carry facility 7, so they equal HRESULT_FROM_WIN32 of Win32 errors 5, 14 and 87.
constexpr HRESULT E_ACCESSDENIED = MakeHresult(0x80070005u);
constexpr HRESULT E_OUTOFMEMORY = MakeHresult(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = MakeHresult(0x80070057u);

constexpr HRESULT RPC_E_CHANGED_MODE = MakeHresult(0x80010106u);

constexpr HRESULT DISP_E_UNKNOWNINTERFACE = MakeHresult(0x80020001u);
constexpr HRESULT DISP_E_MEMBERNOTFOUND = MakeHresult(0x80020003u);
constexpr HRESULT DISP_E_PARAMNOTFOUND = MakeHresult(0x80020004u);
constexpr HRESULT DISP_E_TYPEMISMATCH = MakeHresult(0x80020005u);
constexpr HRESULT DISP_E_UNKNOWNNAME = MakeHresult(0x80020006u);
constexpr HRESULT DISP_E_NONAMEDARGS = MakeHresult(0x80020007u);
constexpr HRESULT DISP_E_BADVARTYPE = MakeHresult(0x80020008u);
constexpr HRESULT DISP_E_EXCEPTION = MakeHresult(0x80020009u);
constexpr HRESULT DISP_E_OVERFLOW = MakeHresult(0x8002000Au);
constexpr HRESULT DISP_E_BADPARAMCOUNT = MakeHresult(0x8002000Eu);
constexpr HRESULT DISP_E_PARAMNOTOPTIONAL = MakeHresult(0x8002000Fu);

constexpr HRESULT CLASS_E_NOAGGREGATION = MakeHresult(0x80040110u);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = MakeHresult(0x80040111u);
constexpr HRESULT REGDB_E_READREGDB = MakeHresult(0x80040150u);
constexpr HRESULT REGDB_E_WRITEREGDB = MakeHresult(0x80040151u);
constexpr HRESULT REGDB_E_CLASSNOTREG = MakeHresult(0x80040154u);
// FACILITY_ITF codes overlap by design: the meaning depends on the interface that returned it.
constexpr HRESULT CONNECT_E_NOCONNECTION = MakeHresult(0x80040200u);
constexpr HRESULT CONNECT_E_ADVISELIMIT = MakeHresult(0x80040201u);
constexpr HRESULT CONNECT_E_CANNOTCONNECT = MakeHresult(0x80040202u);
// Same value as CONNECT_E_ADVISELIMIT, so a switch that lists both as case labels does not
// compile.
constexpr HRESULT SELFREG_E_CLASS = MakeHresult(0x80040201u);
constexpr HRESULT CO_E_NOTINITIALIZED = MakeHresult(0x800401F0u);
constexpr HRESULT CO_E_CLASSSTRING = MakeHresult(0x800401F3u);
constexpr HRESULT CO_E_DLLNOTFOUND = MakeHresult(0x800401F8u);
constexpr HRESULT CO_E_ERRORINDLL = MakeHresult(0x800401F9u);

}  // namespace quorvex::win

// IQX30Control through IDispatch: one table row per method (name, DISPID, caller). Callers are
// generated from the vtable signatures: positional arguments in order (the dispatch array holds
// them reversed), LONG parameters read as 32-bit integers, INT_PTR ones as pointer-sized
// integers; a trailing LONG* or BSTR* is the return value. Text parameters also accept a
// string (BSTR), passed on as a zero-terminated UTF-8 copy that lives for the call.
#include <array>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "control/link/component/qx30_control.h"
#include "platform/com/dispatch_args.h"

namespace quorvex::control {

using namespace quorvex::win;

namespace {

// Upper bound on any method's input arguments. It sizes ArgReader's per-position text buffers, and
// MethodShape rejects at compile time any method with more inputs.
constexpr UINT kMaxArgs = 8;

// Reads the positional arguments of one Invoke call. It owns the UTF-8 copies of text arguments,
// so the raw pointers it hands out stay valid for as long as the reader lives. In Invoke, that is
// until the method has returned.
class ArgReader {
public:
    ArgReader(const DISPPARAMS* params, unsigned text_mask, UINT* arg_error)
        : params_(params), text_mask_(text_mask), arg_error_(arg_error) {}

    HRESULT Read(UINT index, LONG* out) { return GetArgI4(params_, index, out, arg_error_); }
    // A pointer-sized parameter takes a BSTR only at positions whose bit is set in the row's text
    // mask. For TP_Make_Call (mask 0b10), argument 1 may be a string, while argument 0 is always
    // read as an integer.
    HRESULT Read(UINT index, INT_PTR* out) {
        const VARIANTARG* arg = ArgAt(params_, index);
        if (arg != nullptr && arg->vt == VT_BSTR && ((text_mask_ >> index) & 1u) != 0) {
            // Each position has its own slot, so two text arguments do not overwrite each other.
            // QX_PasswordChange (mask 0b11) keeps both copies alive for the call.
            texts_[index] = Utf8FromBstr(arg->bstrVal);
            *out = reinterpret_cast<INT_PTR>(texts_[index].c_str());
            return S_OK;
        }
        // Any other argument, including a BSTR at a position without its text bit, is left to the
        // integer conversion.
        return GetArgIntPtr(params_, index, out, arg_error_);
    }

private:
    const DISPPARAMS* params_;
    unsigned text_mask_;
    UINT* arg_error_;
    // The method receives only the c_str() pointer, so the string behind it must outlive the call.
    std::array<std::string, kMaxArgs> texts_;
};

template <class F>
struct MethodTraits;
// Only matches IQX30Control member functions that return HRESULT. Any other member type leaves
// MethodTraits incomplete and fails to compile.
template <class... P>
struct MethodTraits<HRESULT (IQX30Control::*)(P...)> {
    using Params = std::tuple<P...>;
    static constexpr size_t kCount = sizeof...(P);
};

void StoreResult(VARIANT* result, LONG value) {
    if (result != nullptr) *result = MakeVariantI4(value);
}

// Takes ownership of the BSTR. When the caller asked for no result, the string is freed here so it
// does not leak. A null string leaves the result as Invoke initialised it (VT_EMPTY).
void StoreResult(VARIANT* result, BSTR value) {
    if (result == nullptr || value == nullptr) {
        SysFreeString(value);
        return;
    }
    VariantInit(result);
    result->vt = VT_BSTR;
    result->bstrVal = value;
}

// A trailing parameter of any pointer type is taken as the out value. For example, (LONG, INT_PTR,
// LONG*) gives kCount 3, HasResult true and kInputs 2, so only two arguments are read.
template <auto Method>
struct MethodShape {
    using Traits = MethodTraits<decltype(Method)>;
    using Params = typename Traits::Params;
    static constexpr size_t kCount = Traits::kCount;
    static constexpr bool HasResult() {
        if constexpr (kCount == 0) {
            return false;
        } else {
            return std::is_pointer_v<std::tuple_element_t<kCount - 1, Params>>;
        }
    }
    static constexpr size_t kInputs = HasResult() ? kCount - 1 : kCount;
    static_assert(kInputs <= kMaxArgs);
};

template <auto Method, class Inputs>
struct MethodCaller;

template <auto Method, size_t... I>
struct MethodCaller<Method, std::index_sequence<I...>> {
    using Shape = MethodShape<Method>;
    using Params = typename Shape::Params;

    // The count check comes first. Then the arguments are read in order 0..n-1 into
    // value-initialised slots, so any slot left unread stays zero.
    static HRESULT Call(IQX30Control* self, ArgReader& reader, const DISPPARAMS* params, VARIANT* result) {
        HRESULT hr = CheckArgCount(params, static_cast<UINT>(Shape::kInputs));
        std::tuple<std::tuple_element_t<I, Params>...> args{};
        ((hr = SUCCEEDED(hr) ? reader.Read(static_cast<UINT>(I), &std::get<I>(args)) : hr), ...);
        if (FAILED(hr)) return hr;
        if constexpr (Shape::HasResult()) {
            // The out value starts as 0 or a null BSTR. StoreResult is called whatever HRESULT the
            // method returns.
            std::remove_pointer_t<std::tuple_element_t<Shape::kCount - 1, Params>> out{};
            hr = (self->*Method)(std::get<I>(args)..., &out);
            StoreResult(result, out);
        } else {
            hr = (self->*Method)(std::get<I>(args)...);
        }
        return hr;
    }
};

// The index sequence covers only the inputs, which keeps the trailing out parameter out of
// argument reading.
template <auto Method>
HRESULT CallMethod(IQX30Control* self, ArgReader& reader, const DISPPARAMS* params, VARIANT* result) {
    return MethodCaller<Method, std::make_index_sequence<MethodShape<Method>::kInputs>>::Call(self, reader, params,
                                                                                            result);
}

using Caller = HRESULT (*)(IQX30Control*, ArgReader&, const DISPPARAMS*, VARIANT*);

struct MethodRow {
    const char* name;
    DISPID id;
    Caller call;
    unsigned text_mask;  // bit i: argument i is a text
};

// Stringizing the member name and pasting the DISPID_ prefix keeps each row's name, DISPID and
// member function in step.
#define QX_ROW(name, texts) {#name, DISPID_##name, &CallMethod<&IQX30Control::name>, texts}

// FindMethod returns the first row with a matching DISPID. MakeNames copies the names in this same
// order.
constexpr MethodRow kMethods[] = {
    QX_ROW(QX_GetVersion, 0),
    QX_ROW(TP_Make_Call, 0b10),
    QX_ROW(TP_Hang_Up, 0),
    QX_ROW(QX_SwitchToMotionDetection, 0),
    QX_ROW(QX_GetRateConnect, 0),
    QX_ROW(QX_DataToRS232andAnswer, 0),
    QX_ROW(TP_Make_Call_Ex, 0b10),
    QX_ROW(GetAmountModems, 0),
    QX_ROW(GetModemName, 0),
    QX_ROW(QX_SaveJpg, 0b10),
    QX_ROW(QX_SetBaudRate, 0),
    QX_ROW(CreateI2CDlg, 0),
    QX_ROW(CreateTransPTZDlg, 0),
    QX_ROW(QX_StreamStart, 0),
    QX_ROW(QX_StreamStop, 0),
    QX_ROW(QX_MotionDetectionStart, 0),
    QX_ROW(QX_MotionDetectionStop, 0),
    QX_ROW(QX_PasswordCheck, 0b1),
    QX_ROW(QX_PasswordChange, 0b11),
    QX_ROW(QX_CameraTouringStart, 0),
    QX_ROW(QX_CameraTouringStop, 0),
    QX_ROW(ComportOpen, 0),
    QX_ROW(ComportClose, 0),
    QX_ROW(QX_SensorsRelaySettingsGet, 0),
    QX_ROW(QX_SensorsRelaySettingsSet, 0),
    QX_ROW(QX_RelayStateSet, 0),
    QX_ROW(QX_RelayStateGet, 0),
    QX_ROW(QX_SetCamBrightness, 0),
    QX_ROW(QX_SetCamContrast, 0),
    QX_ROW(QX_SetCamSaturation, 0),
    QX_ROW(QX_SetCamQuality, 0),
    QX_ROW(QX_SetCamBlockSkipMask, 0),
    QX_ROW(QX_SetCamImageSize, 0),
    QX_ROW(QX_MotionThresholdSet, 0),
    QX_ROW(QX_CyclePrioritySet, 0),
    QX_ROW(QX_StreamSuspend, 0),
    QX_ROW(QX_StreamResume, 0),
    QX_ROW(QX_SearchCam, 0),
    QX_ROW(QX_SwitchCam, 0),
    QX_ROW(QX_TimerSet, 0),
    QX_ROW(QX_TimerGet, 0),
    QX_ROW(QX_SnapshotCapture, 0),
    QX_ROW(QX_SnapshotDownload, 0),
    QX_ROW(QX_SnapshotDelete, 0),
    QX_ROW(QX_SnapshotClearMem, 0),
    QX_ROW(QX_SnapshotInfoGet, 0),
    QX_ROW(QX_SnapshotPreviewsSend, 0),
    QX_ROW(QX_SnapshotPreviewAck, 0),
    QX_ROW(QX_ModemInitStringSet, 0b1000),
    QX_ROW(QX_ModemInitStringGet, 0),
    QX_ROW(QX_CallbackSettingsSet, 0b1000),
    QX_ROW(QX_CallbackSettingsGet, 0),
    QX_ROW(QX_RingCountSet, 0),
    QX_ROW(QX_RingCountGet, 0),
    QX_ROW(QX_PTZDataTransfer, 0),
    QX_ROW(DoMicrocodeUpdate, 0),
    QX_ROW(QX_SnapshotPreviewEnable, 0),
    QX_ROW(QX_SnapshotPreviewDisable, 0),
    QX_ROW(QX_ResponceGet, 0),
};

#undef QX_ROW

constexpr size_t kMethodCount = std::size(kMethods);

// Built at compile time, so GetIDsOfNames needs no table setup at run time.
constexpr std::array<DispatchName, kMethodCount> MakeNames() {
    std::array<DispatchName, kMethodCount> names{};
    for (size_t i = 0; i < kMethodCount; ++i) names[i] = {kMethods[i].name, kMethods[i].id};
    return names;
}
constexpr std::array<DispatchName, kMethodCount> kNames = MakeNames();

// A linear search. It returns nullptr for an unknown DISPID, which Invoke turns into
// DISP_E_MEMBERNOTFOUND.
const MethodRow* FindMethod(DISPID id) {
    for (const MethodRow& row : kMethods)
        if (row.id == id) return &row;
    return nullptr;
}

}  // namespace

// IDispatch requires IID_NULL here. The locale is ignored because names do not depend on it.
HRESULT QX30Control::GetIDsOfNames(REFIID riid, LPOLESTR* names, UINT count, LCID, DISPID* dispids) {
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    return LookupDispIds(kNames, names, count, dispids);
}

HRESULT QX30Control::Invoke(DISPID member, REFIID riid, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                            EXCEPINFO*, UINT* arg_error) {
    if (riid != IID_NULL) return DISP_E_UNKNOWNINTERFACE;
    const MethodRow* row = FindMethod(member);
    // A property get is accepted as well, so a caller can read a method that has no inputs as if
    // it were a property.
    if (row == nullptr || (flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET)) == 0) return DISP_E_MEMBERNOTFOUND;
    // Named arguments are refused because arguments are only read by position.
    if (params != nullptr && params->cNamedArgs > 0) return DISP_E_NONAMEDARGS;
    // Initialised before the call, so a failing or result-less method leaves VT_EMPTY rather than
    // whatever the caller passed in.
    if (result != nullptr) VariantInit(result);
    static const DISPPARAMS kNoArgs{nullptr, nullptr, 0, 0};
    // A null DISPPARAMS is treated as zero arguments, so the per-method count check still runs
    // against it.
    const DISPPARAMS* args = params != nullptr ? params : &kNoArgs;
    ArgReader reader(args, row->text_mask, arg_error);
    return row->call(static_cast<IQX30Control*>(this), reader, args, result);
}

}  // namespace quorvex::control

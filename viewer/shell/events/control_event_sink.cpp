/*
 * Turns the control's COM events into typed calls on a ControlEventHandler, using a table indexed
 * by DISPID. Invoke checks the id and the positional argument count against the row, then runs the
 * row's lambda, which unpacks the DISPPARAMS positions. An atomic count of calls in progress lets
 * SetHandler(nullptr) wait until no call is still inside the old handler. After that, the old
 * handler may be destroyed.
 */
#include "viewer/shell/events/control_event_sink.h"

#include <array>

#include "control/link/component/control_ids.h"
#include "control/link/component/iqx30control.h"
#include "platform/com/com.h"
#include "platform/com/dispatch_args.h"

namespace quorvex::viewer {

using namespace quorvex::win;
using namespace quorvex::control;

namespace {

int32_t Long(const DISPPARAMS* p, UINT i) { return static_cast<int32_t>(IntegerArg(p, i)); }
int16_t Short(const DISPPARAMS* p, UINT i) { return static_cast<int16_t>(IntegerArg(p, i)); }
template <class T>
const T* Address(const DISPPARAMS* p, UINT i) {
    // Addresses arrive as integers and are turned back into pointers through intptr_t. They point
    // into the control's memory and are valid only while the event runs.
    return reinterpret_cast<const T*>(static_cast<intptr_t>(IntegerArg(p, i)));
}

std::string Text(const DISPPARAMS* p, UINT i) {
    const VARIANTARG* v = ArgAt(p, i);
    // A missing argument, or one that is not a BSTR, gives an empty text.
    return v != nullptr && v->vt == VT_BSTR ? NarrowStatusText(v->bstrVal) : std::string();
}

constexpr int kAnyCount = -1;

struct EventRow {
    DISPID id;
    int args;  // kAnyCount: the event does nothing, whatever it carries
    void (*call)(ControlEventHandler&, const DISPPARAMS*);
};

using H = ControlEventHandler;
using P = const DISPPARAMS*;

// One row per DISPID 1..12, in order.
constexpr std::array<EventRow, 12> kEvents{{
    {DISPID_Test, kAnyCount, nullptr},
    {DISPID_Test2, kAnyCount, nullptr},
    {DISPID_ProgressData, 2, [](H& h, P p) { h.ProgressData(Long(p, 0), Long(p, 1)); }},
    {DISPID_Status, 2, [](H& h, P p) { h.Status(Text(p, 0), Long(p, 1)); }},
    {DISPID_StatusLine, 2, [](H& h, P p) { h.StatusLine(Short(p, 0), Short(p, 1)); }},
    {DISPID_ProgressData2, 3, [](H& h, P p) { h.ProgressData2(Long(p, 0), Long(p, 1), Long(p, 2)); }},
    {DISPID_AlarmEvent, 1, nullptr},
    {DISPID_Decompressed, 3, [](H& h, P p) { h.Decompressed(Long(p, 0), Address<uint8_t>(p, 1), Long(p, 2)); }},
    {DISPID_CommandFromQX, 3, [](H& h, P p) { h.CommandFromQX(Long(p, 0), Long(p, 1), Long(p, 2)); }},
    {DISPID_MotionEvent, 3, [](H& h, P p) { h.MotionEvent(Long(p, 0), Address<uint8_t>(p, 1), Long(p, 2)); }},
    {DISPID_DecompressedFoto, 6,
     [](H& h, P p) {
         h.DecompressedFoto(Long(p, 0), Address<uint8_t>(p, 1), Long(p, 2), Long(p, 3), Address<char>(p, 4),
                            Address<char>(p, 5));
     }},
    {DISPID_DecompressedPreview, 5,
     [](H& h, P p) { h.DecompressedPreview(Long(p, 0), Address<uint8_t>(p, 1), Long(p, 2), Long(p, 3), Long(p, 4)); }},
}};

// Checks at compile time that row i holds DISPID i + 1, so Invoke can index by member - 1 without
// searching.
static_assert([] {
    for (size_t i = 0; i < kEvents.size(); ++i)
        if (kEvents[i].id != static_cast<DISPID>(i + 1)) return false;
    return true;
}());

}  // namespace

std::string NarrowStatusText(BSTR text) {
    std::string narrow;
    const UINT length = SysStringLen(text);
    // Stops at the BSTR length, at the limit or at the first zero. For example, a 300-character
    // text keeps 255 characters.
    for (UINT i = 0; i < length && narrow.size() < kStatusTextLimit && text[i] != 0; ++i)
        narrow.push_back(static_cast<char>(text[i] & 0xFF));
    return narrow;
}

ControlEventSink::ControlEventSink() : DispatchSink(DIID__IQX30ControlEvents, Lifetime::kDeleteAtZero) {}

void ControlEventSink::SetHandler(ControlEventHandler* handler) {
    handler_.store(handler);
    if (handler != nullptr) return;
    // Each wait returns once the count moves away from n, and the loop re-reads it until it is 0.
    // A call from inside a handler would count itself and never see 0.
    for (int n = calls_.load(); n != 0; n = calls_.load()) calls_.wait(n);
}

// Unlike the base, the sink does not hand out IDispatch: a client asks for the event
// interface it connects, and nothing else is offered.
HRESULT ControlEventSink::QueryInterface(REFIID riid, void** object) {
    if (object == nullptr) return E_POINTER;
    if (riid == IID_IUnknown || riid == DIID__IQX30ControlEvents) {
        *object = static_cast<IDispatch*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

HRESULT ControlEventSink::GetTypeInfoCount(UINT*) { return S_OK; }
HRESULT ControlEventSink::GetTypeInfo(UINT, LCID, ITypeInfo**) { return S_OK; }
HRESULT ControlEventSink::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) { return S_OK; }

HRESULT ControlEventSink::Invoke(DISPID member, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) {
    if (member == 0) return E_INVALIDARG;
    // Unknown ids answer S_OK, so the event source does not see a failure.
    if (member < 1 || member > static_cast<DISPID>(kEvents.size())) return S_OK;
    const EventRow& row = kEvents[static_cast<size_t>(member - 1)];
    if (row.call == nullptr || PositionalArgCount(params) != static_cast<UINT>(row.args)) return S_OK;
    // The count is raised before the handler is loaded. A SetHandler(nullptr) that stored null
    // before this load makes the load see null. One that stored it after the load finds the count
    // raised and waits.
    calls_.fetch_add(1);
    if (ControlEventHandler* handler = handler_.load()) row.call(*handler, params);
    // The call that brings the count to zero wakes any SetHandler waiting on it.
    if (calls_.fetch_sub(1) == 1) calls_.notify_all();
    return S_OK;
}

}  // namespace quorvex::viewer

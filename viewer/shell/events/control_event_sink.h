#pragma once
// The viewer's sink for the control's events (_IQX30ControlEvents): unpacks each dispatch
// call into a typed call on a ControlEventHandler.
//
// COM behaviour: QueryInterface answers the event interface and IUnknown only (IDispatch
// included, anything else gets E_NOINTERFACE); the reference count starts at 1 and the last
// Release deletes the sink; the type information calls answer S_OK and fill nothing.
// Invoke: DISPID 0 is E_INVALIDARG; a DISPID outside 1..12, or a call with another argument
// count than the event has, is ignored (S_OK). Arguments come reversed in the dispatch array.
// They are read as 32-bit integers, addresses as pointer-sized ones, StatusLine's two as
// 16-bit, and Status's text is narrowed to the low byte of each character, at most 255.
//
// Threads: events arrive on the control's reader and decoder threads and on the thread of the
// operation that causes them; the handler is called on that thread, several at once.
#include <atomic>
#include <cstdint>
#include <string>

#include "platform/com/dispatch_sink.h"

namespace quorvex::viewer {

// One call per event that does something; Test, Test2 and AlarmEvent do nothing.
class ControlEventHandler {
public:
    virtual ~ControlEventHandler() = default;
    virtual void ProgressData(int32_t x, int32_t maxx) = 0;
    virtual void Status(const std::string& text, int32_t messcode) = 0;
    virtual void StatusLine(int16_t func, int16_t state) = 0;
    virtual void ProgressData2(int32_t camera, int32_t data, int32_t maxdata) = 0;
    virtual void Decompressed(int32_t camera, const uint8_t* pFrame, int32_t comprSize) = 0;
    virtual void CommandFromQX(int32_t command, int32_t cmdData, int32_t nDataBytes) = 0;
    virtual void MotionEvent(int32_t camera, const uint8_t* cmdData, int32_t nDataBytes) = 0;
    virtual void DecompressedFoto(int32_t camera, const uint8_t* pFrame, int32_t comprSize, int32_t scaleLevel,
                                  const char* pTime, const char* pDateTime) = 0;
    virtual void DecompressedPreview(int32_t camera, const uint8_t* pFrame, int32_t fileNum, int32_t origScaleLevel,
                                     int32_t memEofPtr) = 0;
};

// Longest status text kept, in characters.
constexpr size_t kStatusTextLimit = 255;

class ControlEventSink final : public win::DispatchSink {
public:
    // One reference, the creator's.
    ControlEventSink();

    // Set after a successful Advise; until then, and after SetHandler(nullptr), every event
    // is ignored. Setting null waits until the calls already in the old handler have
    // returned, so the handler may be destroyed afterwards; never call it from a handler.
    void SetHandler(ControlEventHandler* handler);

    win::HRESULT QueryInterface(win::REFIID riid, void** object) override;
    win::HRESULT GetTypeInfoCount(win::UINT* count) override;
    win::HRESULT GetTypeInfo(win::UINT index, win::LCID lcid, win::ITypeInfo** info) override;
    win::HRESULT GetIDsOfNames(win::REFIID riid, win::LPOLESTR* names, win::UINT count, win::LCID lcid,
                               win::DISPID* dispids) override;
    win::HRESULT Invoke(win::DISPID member, win::REFIID riid, win::LCID lcid, win::WORD flags, win::DISPPARAMS* params,
                        win::VARIANT* result, win::EXCEPINFO* exception, win::UINT* argError) override;

    using DispatchSink::References;

private:
    ~ControlEventSink() override = default;

    std::atomic<ControlEventHandler*> handler_{nullptr};
    std::atomic<int> calls_{0};  // Invoke calls under way
};

// Status's text as the viewer keeps it: the low byte of each character up to the first zero,
// at most kStatusTextLimit characters. A null BSTR is empty.
std::string NarrowStatusText(win::BSTR text);

}  // namespace quorvex::viewer

/*
 * Implements the component: client calls go to the link (port, raw exchanges), the unit command
 * set, the decoder or the dialler, and the results come back as HRESULTs and out-values. Events
 * raised on the port's reader thread and the decompressor thread are fired through the single
 * connection point while the control holds a reference of its own. Raw exchanges take the link's
 * request lock, just as the framed commands do. Dialogs, diagnostics windows and the microcode
 * update run only after the host has supplied its functions through IQX30ControlHost. Settings are
 * loaded on construction and saved on destruction.
 */
#include "control/link/component/qx30_control.h"

#include <fcntl.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

#include "control/link/answer_check.h"
#include "control/dialler/connection_dialog_dialler.h"
#include "control/link/microcode/microcode_session.h"
#include "control/link/component/host_message_box.h"
#include "control/link/component/unit_version.h"
#include "control/link/wire_format.h"
#include "platform/com/bstr.h"
#include "platform/debug/debug_output.h"
#include "platform/telephony/message_queue.h"

namespace quorvex::control {

using namespace quorvex::win;

namespace {
// QX_GetVersion hands back a string with room for this many characters.
constexpr UINT kVersionStringChars = 20;
}  // namespace

// Members are built in declaration order, so link_ already exists when decoder_ and commands_ are
// given it, and commands_ can take the decoder's hooks.
QX30Control::QX30Control()
    : events_(static_cast<IConnectionPointContainer*>(this), DIID__IQX30ControlEvents),
      decoder_(*this, link_),
      commands_(link_, &decoder_.Hooks()),
      dialler_(*this, dialler::SystemTelephony()) {
    // Loading runs in the body, after all members are built; the saved COM speed then becomes the
    // commands' default line speed.
    settings_.Load();
    commands_.SetDefaultLineSpeed(settings_.com_port_speed);
    link_.SetTapMask(0);  // until the "Debug" window asks for traffic
}

// The body runs before any member is destroyed, so the port is closed and the settings saved while
// the dialler, link and events are all still alive.
QX30Control::~QX30Control() {
    // The host's wake must not outlive the control that was given it.
    if (hooked_queue_) hooked_queue_->SetPostHook(nullptr);
    events_.UnadviseAll();
    ClosePort();
    settings_.Save();
}

// ---- IUnknown ----

HRESULT QX30Control::QueryInterface(REFIID riid, void** object) {
    if (object == nullptr) return E_POINTER;
    // IUnknown and IDispatch resolve to the same IQX30Control pointer, so identity comparisons
    // through IUnknown hold.
    if (riid == IID_IUnknown || riid == IID_IDispatch || riid == IID_IQX30Control) {
        *object = static_cast<IQX30Control*>(this);
    } else if (riid == IID_IConnectionPointContainer) {
        *object = static_cast<IConnectionPointContainer*>(this);
    } else if (riid == IID_IQX30ControlHost) {
        *object = static_cast<IQX30ControlHost*>(this);
    } else {
        *object = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

ULONG QX30Control::AddRef() { return refs_.Add(); }

ULONG QX30Control::Release() {
    const ULONG left = refs_.Release();
    if (left != 0) return left;
    // Destroying stops the decompressor thread and waits for it; a last Release from a picture
    // handler is on that very thread, so the control is destroyed on a thread of its own.
    if (decoder_.OnDecompressorThread()) {
        std::thread([this] { delete this; }).detach();
    } else {
        delete this;
    }
    // left is zero here, whether the delete ran now or on the detached thread.
    return left;
}

// ---- IDispatch (type information is not provided) ----

HRESULT QX30Control::GetTypeInfoCount(UINT* count) {
    if (count == nullptr) return E_POINTER;
    *count = 0;
    return S_OK;
}

HRESULT QX30Control::GetTypeInfo(UINT, LCID, ITypeInfo** info) {
    if (info != nullptr) *info = nullptr;
    return E_NOTIMPL;
}

// ---- IConnectionPointContainer ----

HRESULT QX30Control::EnumConnectionPoints(IEnumConnectionPoints** points) {
    if (points != nullptr) *points = nullptr;
    return E_NOTIMPL;
}

HRESULT QX30Control::FindConnectionPoint(REFIID riid, IConnectionPoint** point) {
    // The event interface is the only connection point; any other IID is handled by
    // FindConnectionPointAmong.
    return FindConnectionPointAmong({&events_}, riid, point);
}

// ---- IQX30ControlHost ----

HRESULT QX30Control::SetMessageBoxFunction(HostMessageBoxFunction show) {
    RouteMessageBoxesTo(show);
    return S_OK;
}

HRESULT QX30Control::SetMessagePump(HostWakeFunction wake, HostPumpFunction pump, void* context) {
    // The previous hook is removed first, so a null wake only unhooks and a new one never stacks
    // on an old one.
    if (hooked_queue_) hooked_queue_->SetPostHook(nullptr);
    hooked_queue_.reset();
    if (wake != nullptr) {
        hooked_queue_ = ThreadQueue();
        hooked_queue_->SetPostHook([wake, context] { wake(context); });
    }
    // A null pump clears the dialler's pump, and the same context is captured for both wake and
    // pump.
    dialler_.SetHostPump(pump != nullptr ? std::function<void()>([pump, context] { pump(context); }) : nullptr);
    return S_OK;
}

HRESULT QX30Control::PumpMessages(LONG timeout_ms, LONG* dispatched) {
    LONG count = 0;
    MSG msg;
    // Waits for one message only when the timeout is positive, then drains whatever is already
    // queued; for example, a 100 ms wait that receives one message, followed by two already
    // queued, reports 3.
    if (timeout_ms > 0 && ThreadQueue()->Wait(&msg, timeout_ms)) {
        DispatchMessage(msg);
        ++count;
    }
    count += win::PumpMessages();
    if (dispatched != nullptr) *dispatched = count;
    return S_OK;
}

HRESULT QX30Control::SetConnectionDialogFunction(HostConnectionDialogFunction show) {
    connection_dialog_ = show;
    return S_OK;
}

// ---- events ----

void QX30Control::FireStatus(const std::string& text, LONG code) {
    std::u16string wide = Utf16FromUtf8(text);
    {
        // The text is stored under the mutex, but the event fires outside it, so a handler never
        // runs while status_mutex_ is held.
        std::lock_guard<std::mutex> lock(status_mutex_);
        status_text_ = wide;
    }
    events_.Fire(DISPID_Status, wide, code);
}

void QX30Control::FireStatusLine(int16_t func, int16_t state) { events_.Fire(DISPID_StatusLine, func, state); }

// The link's events come on the port's reader thread; a handler may close the port or release
// the control from there.
void QX30Control::ProgressData(int32_t x, int32_t maxx) {
    // Capturing by reference is fine because HoldingSelf calls fn before it returns.
    HoldingSelf([&] { events_.Fire(DISPID_ProgressData, LONG{x}, LONG{maxx}); });
}

void QX30Control::ProgressData2(int32_t camera, int32_t data, int32_t maxdata) {
    HoldingSelf([&] { events_.Fire(DISPID_ProgressData2, LONG{camera}, LONG{data}, LONG{maxdata}); });
}

void QX30Control::CommandFromQX(int32_t command, int32_t cmd_data, int32_t nDataBytes) {
    HoldingSelf([&] { events_.Fire(DISPID_CommandFromQX, LONG{command}, LONG{cmd_data}, LONG{nDataBytes}); });
}

void QX30Control::MotionEvent(int32_t camera, const uint8_t* cell, int32_t nDataBytes) {
    HoldingSelf([&] { events_.Fire(DISPID_MotionEvent, LONG{camera}, AddressArg(cell), LONG{nDataBytes}); });
}

void QX30Control::LineLost() {
    HoldingSelf([&] {
        // The port is closed before the client hears of the loss, so a handler that reopens it
        // starts from a closed link.
        ClosePort();
        FireStatusLine(kStatusLineConnection, kConnectionDown);
        FireStatus(kConnectionLostText, kStatusDisconnect);
    });
}

void QX30Control::Decompressed(int32_t camera, const uint8_t* frame, int32_t compressed_size) {
    HoldingSelf([&] { events_.Fire(DISPID_Decompressed, LONG{camera}, AddressArg(frame), LONG{compressed_size}); });
}

void QX30Control::DecompressedFoto(int32_t camera, const uint8_t* frame, int32_t compressed_size,
                                   int32_t scale_level, const char* time, const char* date_time) {
    HoldingSelf([&] {
        events_.Fire(DISPID_DecompressedFoto, LONG{camera}, AddressArg(frame), LONG{compressed_size},
                     LONG{scale_level}, AddressArg(time), AddressArg(date_time));
    });
}

void QX30Control::DecompressedPreview(int32_t camera, const uint8_t* frame, int32_t file_number,
                                      int32_t original_scale_level, int32_t memory_end) {
    HoldingSelf([&] {
        events_.Fire(DISPID_DecompressedPreview, LONG{camera}, AddressArg(frame), LONG{file_number},
                     LONG{original_scale_level}, LONG{memory_end});
    });
}

// ---- port ----

HRESULT QX30Control::ComportOpen(LONG port) {
    if (link_.OpenPort(port, this)) {
        // A port opened here is a direct cable: the rate to report is the COM speed, and the
        // flag is written back so that the next session starts from a direct link too.
        settings_.modem_connect = 0;
        FireStatusLine(kStatusLineConnection, kConnectionUp);
        return S_OK;
    }
    // On failure the link is blocked and the ordinary close path runs through the interface,
    // firing the down line state and the Disconnect status before the inaccessible one.
    link_.SetLinkBlocked(true);
    static_cast<IQX30Control*>(this)->ComportClose(port);
    char text[48];
    std::snprintf(text, sizeof text, "COM%d is inaccessible", static_cast<int>(port));
    FireStatus(text, kStatusPortInaccessible);
    // S_OK is returned on both paths; the client learns of a failed open only from the status
    // events.
    return S_OK;
}

HRESULT QX30Control::ComportClose(LONG) {
    FireStatusLine(kStatusLineConnection, kConnectionDown);
    ClosePort();
    FireStatus("Disconnect", kStatusDisconnect);
    return S_OK;
}

void QX30Control::ClosePort() { link_.ClosePort(); }

// ---- raw exchanges ----
// They take the request lock like the framed requests: a probe or pass-through running beside
// a framed request would take its answer.

HRESULT QX30Control::QX_GetVersion(BSTR* pVersion) {
    if (pVersion == nullptr) return E_POINTER;
    *pVersion = SysAllocStringLen(nullptr, kVersionStringChars);
    if (*pVersion == nullptr) return E_OUTOFMEMORY;
    if (link_.LinkBlocked()) return S_FALSE;
    uint8_t text[link::kVersionAnswerLength] = {};
    int32_t n = 0;
    {
        // The lock covers only the exchange; widening the answer and setting the unit version
        // happen after it is released.
        std::lock_guard<std::mutex> lock(link_.RequestLock());
        n = link_.RawExchange(&link::kVersionProbe, 1, link::kVersionAnswerLength, text,
                              link_.Timings().probe_timeout_ms);
    }
    if (n <= 0) return S_FALSE;
    // Each answer byte is widened on its own to one UTF-16 character.
    for (int32_t i = 0; i < n; ++i) (*pVersion)[i] = text[i];
    commands_.SetUnitVersion(UnitVersionFromText(text, static_cast<size_t>(n)));
    return S_OK;
}

HRESULT QX30Control::QX_ResponceGet(LONG* pResult) {
    if (pResult == nullptr) return E_POINTER;
    std::lock_guard<std::mutex> lock(link_.RequestLock());
    *pResult = link_.ResponceGet();
    return S_OK;
}

HRESULT QX30Control::QX_DataToRS232andAnswer(LONG sendCount, INT_PTR pReceiveCount, INT_PTR pSend,
                                             INT_PTR pAnswer) {
    auto* receive_count = reinterpret_cast<LONG*>(pReceiveCount);
    const auto* send = reinterpret_cast<const uint8_t*>(pSend);
    auto* answer = reinterpret_cast<uint8_t*>(pAnswer);
    if (receive_count == nullptr) return E_POINTER;
    // *pReceiveCount works both ways: it carries in the number of bytes expected and carries out
    // the number actually received.
    const LONG expected = *receive_count;
    if (sendCount < 1 || send == nullptr || expected < 0 || (expected > 0 && answer == nullptr))
        return E_INVALIDARG;
    if (link_.LinkBlocked()) return S_FALSE;
    // The answer buffer is zeroed first, so bytes the unit does not send read as zero; with 8
    // expected and 5 received, bytes 5 to 7 stay 0 and the count comes back as 5.
    if (expected > 0) std::memset(answer, 0, static_cast<size_t>(expected));
    int32_t n = 0;
    {
        std::lock_guard<std::mutex> lock(link_.RequestLock());
        n = link_.RawExchange(send, sendCount, expected, answer, link_.Timings().transfer_timeout_ms);
    }
    if (n < 0) {  // blocked meanwhile, or a request too long for the line
        *receive_count = 0;
        return S_FALSE;
    }
    *receive_count = n;
    return S_OK;
}

HRESULT QX30Control::QX_GetRateConnect(LONG* pResult) {
    if (pResult == nullptr) return E_POINTER;
    // Opening a COM port clears the flag and a connected call sets it, so a direct link
    // reports its speed and a modem link the call's rate.
    *pResult = settings_.modem_connect ? static_cast<LONG>(dialler_.ConnectionRate()) : settings_.com_port_speed;
    return S_OK;
}

// ---- JPEG saving ----

HRESULT QX30Control::QX_SaveJpg(LONG camera, INT_PTR path, LONG mode, LONG*) {
    // The camera must lie in [0, kCameras); the final out argument is not written.
    if (camera < 0 || camera >= link::kCameras) return E_INVALIDARG;
    return decoder_.SaveJpg(camera, reinterpret_cast<const char*>(path), mode);
}

// ---- modem dialling ----

void QX30Control::DiallerStatus(const std::string& text, LONG code) { FireStatus(text, code); }

void QX30Control::DiallerStatusLine(int16_t state) { FireStatusLine(kStatusLineConnection, state); }

bool QX30Control::AttachModemLine(int fd) {
    // A port already open (a direct cable) keeps the link; the call's line is not used.
    if (link_.HasPort()) return false;
    // The line is built on a close-on-exec duplicate of fd, so the caller keeps its own
    // descriptor; a failed duplicate or attach leaves modem_connect unchanged.
    auto line = serial::SerialLine::Adopt(::fcntl(fd, F_DUPFD_CLOEXEC, 0));
    if (line == nullptr || !link_.AttachLine(std::move(line), this)) return false;
    // Marks the link as a modem one, which QX_GetRateConnect reads to report the call's rate.
    settings_.modem_connect = 1;
    return true;
}

void QX30Control::CloseModemLink() { ClosePort(); }

HRESULT QX30Control::TP_Hang_Up() {
    dialler_.ShutdownTelephony();
    return S_OK;
}

HRESULT QX30Control::QX_SwitchToMotionDetection(LONG on, LONG* pResult) {
    LONG result = 1;
    // Switching on reports whether the line could be opened; switching off always reports 1.
    if (on != 0) {
        result = dialler_.OpenLineOnly() ? 1 : 0;
    } else {
        dialler_.ShutdownTelephony();
    }
    if (pResult != nullptr) *pResult = result;
    return S_OK;
}

HRESULT QX30Control::TP_Make_Call_Ex(LONG device, INT_PTR number) {
    const auto* text = reinterpret_cast<const char*>(number);
    if (text == nullptr) return E_POINTER;
    return dialler_.MakeCallEx(device, text) ? S_OK : S_FALSE;
}

HRESULT QX30Control::GetAmountModems(LONG* pResult) {
    if (pResult == nullptr) return E_POINTER;
    *pResult = static_cast<LONG>(dialler_.AmountModems());
    // No modems still fills *pResult with 0 but returns S_FALSE.
    return *pResult != 0 ? S_OK : S_FALSE;
}

HRESULT QX30Control::GetModemName(LONG device, BSTR* pName) {
    if (pName == nullptr) return E_POINTER;
    const std::u16string name = Utf16FromUtf8(dialler_.ModemName(static_cast<dialler::DWORD>(device)));
    *pName = SysAllocStringLen(name.data(), static_cast<UINT>(name.size()));
    return *pName != nullptr ? S_OK : E_OUTOFMEMORY;
}

// ---- dialogs and microcode update: not available in this build ----

// The flag and the number are not used: the dialog asks for the number.
HRESULT QX30Control::TP_Make_Call(LONG, INT_PTR, LONG* pResult) {
    if (pResult == nullptr) return E_POINTER;
    *pResult = dialler::kDialogCancelled;
    if (connection_dialog_ == nullptr) {
        debug::Output("TP_Make_Call: no connection dialog in this program\n");
        return S_FALSE;
    }
    *pResult = dialler::RunConnectionDialog(dialler_, *this, connection_dialog_, nullptr);
    return S_OK;
}

void QX30Control::SetComSpeed(int speed) {
    // Keeps the saved speed and the commands' default line speed in step, as the constructor does.
    settings_.com_port_speed = speed;
    commands_.SetDefaultLineSpeed(speed);
}

bool QX30Control::OpenComPort(int port) {
    // ComportOpen returns S_OK either way, so success is judged by whether the link now has a
    // port.
    ComportOpen(port);
    return link_.HasPort();
}

// Shows the core's window, opening one through the host's function when none is open.
template <class Core, class OpenWindow>
static HRESULT ShowDiagnosticsWindow(Core& core, OpenWindow open, INT_PTR parent, LONG* pResult) {
    // An open window is only raised; otherwise the host's function opens one with the parent and
    // the core, and a null result gives -1 and S_FALSE.
    if (diagnostics::DiagnosticsWindow* window = core.Window()) {
        window->Raise();
    } else if (diagnostics::DiagnosticsWindow* opened = open(reinterpret_cast<void*>(parent), &core)) {
        core.AttachWindow(opened);
    } else {
        if (pResult != nullptr) *pResult = -1;
        return S_FALSE;
    }
    if (pResult != nullptr) *pResult = 0;
    return S_OK;
}

HRESULT QX30Control::SetDiagnosticsWindowFunctions(HostPtzDebugWindowFunction ptz, HostI2CDebugWindowFunction i2c) {
    ptz_window_ = ptz;
    i2c_window_ = i2c;
    return S_OK;
}

HRESULT QX30Control::CreateI2CDlg(INT_PTR parent, LONG* pResult) {
    if (i2c_window_ == nullptr) {
        if (pResult != nullptr) *pResult = -1;
        return S_FALSE;
    }
    // The core is made once and kept for the control's lifetime; later calls reuse it with
    // whatever window is attached.
    if (!i2c_debug_) i2c_debug_ = std::make_unique<diagnostics::I2CDebugCore>(commands_, kSettingsKey);
    return ShowDiagnosticsWindow(*i2c_debug_, i2c_window_, parent, pResult);
}

HRESULT QX30Control::CreateTransPTZDlg(INT_PTR parent, LONG* pResult) {
    if (ptz_window_ == nullptr) {
        if (pResult != nullptr) *pResult = -1;
        return S_FALSE;
    }
    if (!ptz_debug_) {
        ptz_debug_ = std::make_unique<diagnostics::PtzDebugCore>(link_, kSettingsKey);
        // Published with release ordering after construction, so the reader thread's acquire load
        // in Tap sees a fully built core; until then taps are dropped.
        ptz_tap_.store(ptz_debug_.get(), std::memory_order_release);
    }
    return ShowDiagnosticsWindow(*ptz_debug_, ptz_window_, parent, pResult);
}

void QX30Control::Tap(int category, const uint8_t* bytes, size_t count) {
    if (diagnostics::PtzDebugCore* core = ptz_tap_.load(std::memory_order_acquire)) core->Tap(category, bytes, count);
}


HRESULT QX30Control::SetMicrocodeDialogFunction(HostMicrocodeDialogFunction show) {
    microcode_dialog_ = show;
    return S_OK;
}

HRESULT QX30Control::DoMicrocodeUpdate(LONG, LONG* pResult) {
    // Without the host's widgets there is no dialog to run the update in.
    if (microcode_dialog_ == nullptr) {
        if (pResult != nullptr) *pResult = -1;
        return S_FALSE;
    }
    std::error_code error;
    // With the error_code overload a failure yields an empty path, so the folder is then an empty
    // string instead of an exception.
    const std::string folder = std::filesystem::current_path(error).string();
    microcode::MicrocodeSession session(link_, static_cast<uint32_t>(commands_.UnitVersion()),
                                        kExpectedMicrocodeVersion, settings_.update != 0, folder,
                                        [this] { settings_.update = 0; });
    // Whatever the host's dialog returns becomes *pResult, and the call itself always reports
    // S_OK.
    const LONG end = microcode_dialog_(nullptr, &session);
    if (pResult != nullptr) *pResult = end;
    return S_OK;
}

}  // namespace quorvex::control

/*
 * Keeps a serial or modem link to the unit alive through the control component. A link thread
 * connects by COM port or dial, reads the version, cameras, sensors and relays, and starts
 * streaming and motion detection. It then waits for the link to be lost and retries with growing
 * delays. A sink object turns the control's dispatch events into the On* calls, which feed
 * pictures to the hub and camera, sensor, relay, motion and error events to the bus. HTTP requests
 * take control_mutex_ through ControlForRequest, so their calls never overlap the link thread's
 * connect, probe or disconnect. Shared state sits under mutex_, and where both locks are needed
 * control_mutex_ is taken first.
 */
#include "tools/quorvex-bridge/unit_link.h"

#include <cstring>

#include <nlohmann/json.hpp>

#include "control/decoder/band_geometry.h"
#include "control/decoder/jpeg_writer.h"
#include "control/decoder/picture_saver.h"
#include "control/decoder/picture_texts.h"
#include "control/link/component/control_client.h"
#include "control/link/component/control_host.h"
#include "control/link/unit_errors.h"
#include "platform/com/com.h"
#include "platform/com/dispatch_args.h"
#include "platform/com/dispatch_sink.h"
#include "platform/serial/serial_line.h"
#include "tools/quorvex-bridge/json_text.h"
#include "tools/quorvex-bridge/log.h"
#include "tools/quorvex-cli/device_link.h"
#include "tools/quorvex-cli/unit_settings.h"

namespace quorvex::bridge {

using namespace quorvex::win;
using namespace quorvex::control;
using nlohmann::json;
using Clock = std::chrono::steady_clock;

namespace {

// The cap of ReconnectDelay: from the sixth attempt on, every wait is this long.
constexpr auto kMaxReconnectDelay = std::chrono::seconds(30);
// A link that delivers nothing this long while streaming is asked whether the unit is still
// there: a pulled cable gives silence, not a hang-up.
constexpr auto kSilenceLimit = std::chrono::seconds(10);
// One wait step: Dial and WaitForLoss pump the control's messages or sleep in slices of this
// length, so a stop or a lost link is noticed within about a quarter second.
constexpr auto kWaitSlice = std::chrono::milliseconds(250);
// Motion reports come with every picture; between changes of the over-threshold mark the bus
// gets at most one per camera this often.
constexpr auto kMotionEventInterval = std::chrono::seconds(1);
// The motion threshold Connect hands to motion detection for every camera.
constexpr LONG kMotionThreshold = 50;
// The priority that leaves a camera out of the motion cycle; Connect gives it to cameras without a
// standard and also skips setting their picture size.
constexpr LONG kNotInCycle = 255;
// Command codes OnUnitCommand acts on: a sensor report carries two bytes, a unit error one.
constexpr int kSensorReport = 1;
constexpr int kUnitErrorReport = 3;
// Any bit of the camera byte's high nibble marks motion over the threshold; the low nibble is the
// camera.
constexpr int kMotionOverThreshold = 0xF0;
// The unit's snapshot list holds up to 89 pictures.
constexpr int kSnapshotCapacity = 89;
// Settings sent with QX_SnapshotCapture; the timeout is how long CaptureSnapshot waits for the
// downloaded picture.
constexpr int kSnapshotScale = 1;
constexpr LONG kSnapshotQuality = 2000;
constexpr auto kSnapshotTimeout = std::chrono::seconds(20);
// Dialling, the unit's rings and the modems' handshake.
constexpr auto kDialTimeout = std::chrono::seconds(120);

// Steady-clock nanoseconds, so last_activity_ns_ can be an atomic integer stamped by event threads
// without mutex_.
int64_t NowNs() { return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count(); }

// Any other standard, including 0 (no camera), gives an empty name, which the camera event sends
// as null.
std::string StandardName(int standard) { return standard == 2 ? "PAL" : standard == 4 ? "NTSC" : ""; }

// "MC3148" -> 3148 (characters 2 to 5); 0 when they are not digits.
int VersionNumber(const std::string& text) {
    // Text shorter than six characters, such as "MC31", also gives 0.
    if (text.size() < 6) return 0;
    int value = 0;
    for (size_t i = 2; i < 6; ++i) {
        if (text[i] < '0' || text[i] > '9') return 0;
        value = value * 10 + (text[i] - '0');
    }
    return value;
}

// Deleted when its count reaches zero, so its destructor is private and it ends only through the
// Release in Stop.
class LinkSink final : public DispatchSink {
public:
    explicit LinkSink(UnitLink* link) : DispatchSink(DIID__IQX30ControlEvents, Lifetime::kDeleteAtZero), link_(link) {}

    // Each argument is read by position as an integer; pointer arguments arrive as integers and
    // are cast back. Unknown members are ignored and every call returns S_OK.
    HRESULT Invoke(DISPID member, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*, UINT*) override {
        auto n = [&](UINT i) { return static_cast<int32_t>(IntegerArg(params, i)); };
        auto address = [&](UINT i) { return reinterpret_cast<const uint8_t*>(static_cast<intptr_t>(IntegerArg(params, i))); };
        switch (member) {
            case DISPID_StatusLine: link_->OnStatusLine(n(0), n(1)); break;
            case DISPID_Status: {
                const VARIANT* text = ArgAt(params, 0);
                if (text != nullptr && text->vt == VT_BSTR) link_->OnStatusText(Utf8FromBstr(text->bstrVal));
                break;
            }
            case DISPID_ProgressData2: link_->OnFrameProgress(n(0), n(1), n(2)); break;
            case DISPID_Decompressed: link_->OnPicture(n(0), address(1)); break;
            case DISPID_DecompressedFoto: link_->OnSnapshotPicture(n(0), address(1), n(3)); break;
            case DISPID_CommandFromQX: link_->OnUnitCommand(n(0), n(1), n(2)); break;
            case DISPID_MotionEvent: {
                // The level is copied out with memcpy because the cell need not be aligned; a null
                // cell leaves level 0.
                const uint8_t* cell = address(1);
                int32_t level = 0;
                if (cell != nullptr) std::memcpy(&level, cell, sizeof level);
                link_->OnMotion(n(0), level);
                break;
            }
            default: break;
        }
        return S_OK;
    }

private:
    ~LinkSink() override = default;
    UnitLink* const link_;
};

}  // namespace

// Attempts 0, 1, 2, 3 and 4 give 1, 2, 4, 8 and 16 s; attempt 5 and beyond give 30 s, and a
// negative attempt counts as 0. Returning early keeps the shift small.
std::chrono::seconds ReconnectDelay(int attempt) {
    if (attempt >= 5) return kMaxReconnectDelay;
    return std::min(kMaxReconnectDelay, std::chrono::seconds(1 << std::max(attempt, 0)));
}

UnitLink::UnitLink(const BridgeOptions& options, PictureHub& hub, EventBus& bus)
    : options_(options), hub_(hub), bus_(bus), quality_(options.quality) {}

UnitLink::~UnitLink() { Stop(); }

// The sink is advised before the thread starts, so no event of the first connect is missed. On
// failure no thread runs, and the destructor's Stop releases the control, sink and point.
bool UnitLink::Start(std::string* error) {
    control_ = CreateControl(error);
    if (!control_) return false;
    RouteControlMessageBoxesToHost(control_.Get());
    sink_ = new LinkSink(this);
    const HRESULT hr = AdviseControlEvents(control_.Get(), sink_, &point_, &cookie_);
    if (FAILED(hr)) {
        *error = "cannot connect to the control's events: " + HresultText(hr);
        return false;
    }
    thread_ = std::thread([this] { Run(); });
    return true;
}

void UnitLink::Stop() {
    // Taking and dropping mutex_ between setting stopping_ and notifying means a waiter that
    // checked stopping_ under the mutex is already blocked in its wait and gets the notify instead
    // of missing it.
    stopping_ = true;
    {
        std::lock_guard<std::mutex> lock(mutex_);
    }
    wake_.notify_all();
    // The link thread is joined before the control is unadvised and released, so none of its calls
    // can still be running on it.
    if (thread_.joinable()) thread_.join();
    if (control_ && point_ && cookie_ != 0) point_->Unadvise(cookie_);
    point_.Reset();
    control_.Reset();
    if (sink_ != nullptr) sink_->Release();
    sink_ = nullptr;
}

void UnitLink::SetLink(LinkState state) {
    std::lock_guard<std::mutex> lock(mutex_);
    link_ = state;
}

// One pass connects under control_mutex_, reports up, waits for the loss, disconnects, reports
// down and sleeps ReconnectDelay(attempt). attempt goes back to 0 after each successful connect,
// so the first retry after a loss waits 1 s and each further failure doubles the wait.
void UnitLink::Run() {
    int attempt = 0;
    while (!stopping_) {
        SetLink(LinkState::kConnecting);
        std::string reason;
        bool up = false;
        {
            std::lock_guard<std::mutex> lock(control_mutex_);
            up = Connect(&reason);
        }
        if (up) {
            attempt = 0;
            LogInfo("link up", {{"version", std::to_string(version_)}, {"speed", std::to_string(speed_)},
                                {"device", device_}});
            bus_.Publish("link", JsonText(json{{"state", "up"}, {"reason", ""}}));
            reason = WaitForLoss();
        }
        // When the bridge stops, lost is false, so Disconnect still stops a live stream; after a
        // real loss it skips that request to a unit that may be gone.
        const bool lost = up && !stopping_;
        {
            std::lock_guard<std::mutex> lock(control_mutex_);
            Disconnect(lost);
        }
        if (stopping_) break;
        SetLink(LinkState::kDown);
        if (up) {
            LogWarn("link down", {{"reason", reason}});
            bus_.Publish("link", JsonText(json{{"state", "down"}, {"reason", reason}}));
        } else {
            LogWarn("connect failed", {{"reason", reason}, {"retry_s", std::to_string(ReconnectDelay(attempt).count())}});
        }
        std::unique_lock<std::mutex> lock(mutex_);
        // The stop predicate lets Stop cut the delay short.
        wake_.wait_for(lock, ReconnectDelay(attempt), [&] { return stopping_.load(); });
        ++attempt;
    }
}

bool UnitLink::OpenComPort(std::string* reason) {
    int port = options_.port;
    // A named device overrides the port number; LinkDeviceAsComPort gives 0, with the reason set,
    // when it cannot map it.
    if (!options_.device.empty()) {
        port = cli::LinkDeviceAsComPort(options_.device, reason);
        if (port == 0) return false;
    }
    port_ = port;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        device_ = serial::DevicePathForComPort(port);
    }
    control_->ComportOpen(port);
    // Set even when no connection follows, so Disconnect still closes the port.
    open_ = true;
    // Success is read from connected_, which OnStatusLine sets from the control's connection
    // event; it counts only if that event came before ComportOpen returned. The failure reason
    // appends the control's last status text.
    if (connected_) return true;
    std::lock_guard<std::mutex> lock(mutex_);
    *reason = "cannot open COM" + std::to_string(port) + (last_status_.empty() ? "" : ": " + last_status_);
    return false;
}

// The dialler's messages come through this thread's queue: the link thread pumps them while
// it waits for the call, and while the call stands (that is how a dropped call is noticed).
bool UnitLink::Dial(std::string* reason) {
    LONG modems = 0;
    control_->GetAmountModems(&modems);
    // Modems are numbered from 1 in the options and from 0 for the control, hence modem - 1 below;
    // modem 2 with one modem found gives "no modem 2 (1 found)".
    if (modems < options_.modem) {
        *reason = "no modem " + std::to_string(options_.modem) + " (" +
                  (modems <= 0 ? std::string("no modems") : std::to_string(modems) + " found") + ")";
        return false;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        device_ = "modem " + std::to_string(options_.modem) + ", number " + options_.number;
    }
    // Cleared before the call, so a line-down left over from an earlier call cannot end this wait.
    line_down_ = false;
    const HRESULT hr = control_->TP_Make_Call_Ex(options_.modem - 1, AddressArg(options_.number.c_str()));
    // Set whatever the call returned, so Disconnect hangs up.
    on_modem_ = true;
    const auto deadline = Clock::now() + kDialTimeout;
    // Waits in 250 ms slices for the connection, a line-down, a stop or 120 s; if the call did not
    // return S_OK there is no wait.
    while (hr == S_OK && !connected_ && !line_down_ && !stopping_ && Clock::now() < deadline)
        PumpControlMessages(control_.Get(), LONG(kWaitSlice.count()), nullptr);
    if (connected_) return true;
    std::lock_guard<std::mutex> lock(mutex_);
    *reason = "the call to " + options_.number + " failed" + (last_status_.empty() ? "" : ": " + last_status_);
    return false;
}

bool UnitLink::UnitAnswers() {
    // Takes control_mutex_ itself because WaitForLoss calls it from the link thread, which does
    // not hold that lock while waiting.
    std::lock_guard<std::mutex> control_lock(control_mutex_);
    LONG relays = 0, result = 0;
    // The relay state read serves only as a probe; its value is dropped.
    control_->QX_RelayStateGet(AddressArg(&relays), &result);
    return result >= 0;  // negative: the transport got no answer
}

std::string UnitLink::ReadVersion() {
    BSTR version = nullptr;
    const HRESULT hr = control_->QX_GetVersion(&version);
    std::string text = version != nullptr ? Utf8FromBstr(version) : std::string();
    SysFreeString(version);
    // Trailing NULs, line ends and spaces are cut, so "MC3148\r\n" becomes "MC3148". The BSTR is
    // freed in every case, and a failing call gives empty text even if some text came.
    while (!text.empty() && (text.back() == '\0' || text.back() == '\n' || text.back() == '\r' || text.back() == ' '))
        text.pop_back();
    return hr == S_OK ? text : std::string();
}

bool UnitLink::Connect(std::string* reason) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Resets for a new link: lost_ from the last one, and inputs_ back to -1 so the first
        // sensor report after this connect counts as a first report again.
        lost_ = false;
        last_status_.clear();
        inputs_ = -1;
    }
    if (!(options_.modem != 0 ? Dial(reason) : OpenComPort(reason))) return false;

    std::string text = ReadVersion();
    if (text.rfind("MC", 0) != 0) {
        // A unit whose call dropped while it streamed streams on into the next call; a stream
        // start and stop bring it back to answering requests.
        LONG ignored = 0;
        control_->QX_StreamStart(0, &ignored);
        control_->QX_StreamStop(0, &ignored);
        text = ReadVersion();
    }
    if (text.empty()) {
        *reason = "no unit answers";
        return false;
    }
    // QX_SearchCam fills found, and CameraStandard reads each camera's standard from it below.
    LONG speed = 0, found = 0xFF, result = 0;
    control_->QX_GetRateConnect(&speed);
    control_->QX_SearchCam(0, AddressArg(&found), &result);
    if (result != 0) {
        *reason = "camera search failed (result " + std::to_string(result) + ")";
        return false;
    }
    LONG active = 0, defaults = 0, current = 0;
    std::array<LONG, 8> cameras{}, relays{}, delays{}, images{};
    std::array<LONG, 4> timeouts{};
    control_->QX_SensorsRelaySettingsGet(AddressArg(&active), AddressArg(&defaults), AddressArg(cameras.data()),
                                         AddressArg(relays.data()), AddressArg(delays.data()),
                                         AddressArg(images.data()), AddressArg(timeouts.data()),
                                         AddressArg(&current), &result);
    // These reads are optional: a failure keeps the earlier sensor defaults and relays, and a
    // snapshot count of -1 keeps snapshot memory out of the status.
    const bool have_defaults = result == 0;
    LONG relay_state = 0;
    control_->QX_RelayStateGet(AddressArg(&relay_state), &result);
    const bool have_relays = result == 0;
    LONG free_memory = 0, count = 0;
    control_->QX_SnapshotInfoGet(AddressArg(&free_memory), AddressArg(&count), &result);
    const int snapshot_count = result == 0 ? int(count) : -1;

    std::array<LONG, kCameraCount> priorities{}, thresholds{};
    std::array<int, kCameraCount> scales{};
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Scales are copied out here so the unit is called below without mutex_ held.
        for (int c = 0; c < kCameraCount; ++c) {
            CameraInfo& cam = cameras_[size_t(c)];
            const int standard = int(cli::CameraStandard(found, c));
            cam.standard = standard;
            cam.frame_pending = false;
            scales[size_t(c)] = cam.scale;
            priorities[size_t(c)] = standard != 0 ? 1 : kNotInCycle;
            thresholds[size_t(c)] = kMotionThreshold;
        }
        version_text_ = text;
        version_ = VersionNumber(text);
        speed_ = int(speed);
        // Only the low 8 sensor bits and 4 relay bits are kept.
        if (have_defaults) sensor_defaults_ = int(defaults) & 0xFF;
        if (have_relays) relays_ = int(relay_state) & 0x0F;
        snapshot_count_ = snapshot_count;
    }
    for (int c = 0; c < kCameraCount; ++c) {
        if (priorities[size_t(c)] == kNotInCycle) continue;
        // The scale level goes in the second byte, so level 3 is sent as 768. It is the level kept
        // in cameras_, so a reconnect restores what was last asked for; a refusal is only logged.
        control_->QX_SetCamImageSize(c, LONG(scales[size_t(c)]) << 8, &result);
        if (result != 0) LogWarn("picture size refused", {{"camera", std::to_string(c + 1)}, {"result", std::to_string(result)}});
    }
    // Activity is stamped before streaming, so WaitForLoss measures silence from this link and not
    // the previous one.
    last_activity_ns_ = NowNs();
    control_->QX_StreamStart(0, &result);
    // Results 0 and 2 both let the link go on.
    if (result != 0 && result != 2) {
        *reason = "the unit refused the stream (result " + std::to_string(result) + ")";
        return false;
    }
    // Set only once the unit took the stream, so Disconnect stops only a stream that began.
    streaming_ = true;
    control_->QX_MotionDetectionStart(AddressArg(priorities.data()), AddressArg(thresholds.data()), &result);
    // A refused motion detection is only logged; the link still counts as up.
    if (result != 0) LogWarn("motion detection refused", {{"result", std::to_string(result)}});
    std::lock_guard<std::mutex> lock(mutex_);
    // reconnects_ counts the links after the first, so three ups give 2.
    if (ever_up_) ++reconnects_;
    ever_up_ = true;
    link_ = LinkState::kUp;
    return true;
}

void UnitLink::Disconnect(bool lost) {
    // There is nothing to undo if neither a port nor a call was opened.
    if (!control_ || !(open_ || on_modem_)) return;
    // Stopping the stream needs a live connection; after a loss or a failed connect it is skipped.
    if (streaming_ && !lost && connected_) {
        LONG result = 0;
        control_->QX_StreamStop(0, &result);
    }
    streaming_ = false;
    if (open_) control_->ComportClose(port_);
    if (on_modem_) control_->TP_Hang_Up();
    open_ = false;
    on_modem_ = false;
    connected_ = false;
}

// mutex_ is held throughout except around calls into the control.
std::string UnitLink::WaitForLoss() {
    std::unique_lock<std::mutex> lock(mutex_);
    while (!stopping_) {
        // A loss reports the control's last status text, or kConnectionLostText when there was
        // none.
        if (lost_) return last_status_.empty() ? std::string(kConnectionLostText) : last_status_;
        const auto silent = std::chrono::nanoseconds(NowNs() - last_activity_ns_.load());
        // That is, more than 10 s without progress, picture or unit command.
        if (silent > kSilenceLimit) {
            // Quiet is not yet lost (a unit without cameras streams nothing): ask the unit.
            lock.unlock();
            const bool answered = UnitAnswers();
            lock.lock();
            if (!answered) return "the unit stopped answering";
            last_activity_ns_ = NowNs();
            continue;
        }
        // On a modem the dialler's messages must be pumped on this thread; otherwise wake_ sleeps
        // one slice, ended early by a loss from OnStatusLine or by Stop.
        if (on_modem_) {
            lock.unlock();
            PumpControlMessages(control_.Get(), LONG(kWaitSlice.count()), nullptr);
            lock.lock();
        } else {
            wake_.wait_for(lock, kWaitSlice);
        }
    }
    return std::string();
}

void UnitLink::OnStatusLine(int func, int state) {
    // Only the connection line is acted on.
    if (func != kStatusLineConnection) return;
    const bool up = state == kConnectionUp;
    if (state == kConnectionDown) line_down_ = true;
    // exchange returns the previous flag, so a loss is raised only on a change from up to any
    // other state, once per link. A down while not up, as in a failed dial, only sets line_down_.
    const bool was_up = connected_.exchange(up);
    if (!up && was_up) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            lost_ = true;
        }
        wake_.notify_all();
    }
}

void UnitLink::OnStatusText(const std::string& text) {
    LogInfo("control status", {{"text", text}});
    std::lock_guard<std::mutex> lock(mutex_);
    last_status_ = text;
}

void UnitLink::OnFrameProgress(int camera, int data, int maxdata) {
    if (camera < 0 || camera >= kCameraCount) return;
    last_activity_ns_ = NowNs();
    std::lock_guard<std::mutex> lock(mutex_);
    CameraInfo& cam = cameras_[size_t(camera)];
    // A (0,0) progress marks a frame starting; if the previous frame is still pending, OnPicture
    // never cleared it, so it counts as dropped. A progress with data equal to a positive maxdata
    // is a finished frame, whose size goes to bytes_received_.
    if (data == 0 && maxdata == 0) {
        if (cam.frame_pending) ++cam.dropped;  // its last frame never became a picture
        cam.frame_pending = true;
    } else if (maxdata > 0 && data == maxdata) {
        bytes_received_ += uint64_t(maxdata);
    }
}

void UnitLink::OnPicture(int camera, const uint8_t* pixels) {
    if (camera < 0 || camera >= kCameraCount || pixels == nullptr) return;
    last_activity_ns_ = NowNs();
    int width = 0, height = 0;
    bool changed = false;
    std::string standard;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        CameraInfo& cam = cameras_[size_t(camera)];
        cam.frame_pending = false;
        width = decoder::OutputWidth(cam.scale);
        height = decoder::OutputHeight(cam.scale, uint8_t(cam.standard));
        // A camera event goes out only when the size changes. last_width starts at 0, so a
        // camera's first picture always sends one, while a reconnect at the same size sends none.
        changed = width != cam.last_width || height != cam.last_height;
        cam.last_width = width;
        cam.last_height = height;
        standard = StandardName(cam.standard);
    }
    // The hub gets the pixels outside mutex_; cameras are 0-based here and 1-based on the bus.
    hub_.Publish(camera, pixels, width, height, decoder::LocalStampTime());
    if (changed)
        bus_.Publish("camera", JsonText(json{{"camera", camera + 1},
                                             {"standard", standard.empty() ? json(nullptr) : json(standard)},
                                             {"width", width},
                                             {"height", height}}));
}

void UnitLink::OnUnitCommand(int command, int32_t data, int bytes) {
    // Any unit command, even one that is ignored, counts as activity for the silence check.
    last_activity_ns_ = NowNs();
    if (command == kUnitErrorReport && bytes == 1) {
        const std::string text(quorvex::link::UnitErrorText(data));
        LogWarn("unit error", {{"code", std::to_string(data)}});
        bus_.Publish("unit_error", JsonText(json{{"code", data}, {"text", text}}));
        return;
    }
    if (command != kSensorReport || bytes != 2) return;
    // The low byte holds the eight sensor inputs, and bits 8 to 11 the four relays.
    const int inputs = data & 0xFF;
    const int relays = (data >> 8) & 0x0F;
    std::vector<std::string> events;  // published outside the lock
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // An alarm is an input that differs from its default: defaults 0x01 and inputs 0x03 give
        // alarms 0x02, which puts sensor 2 in alarm. old_alarms of -1 means no report yet.
        const int old_alarms = inputs_ < 0 ? -1 : (inputs_ ^ sensor_defaults_);
        const int alarms = inputs ^ sensor_defaults_;
        for (int i = 0; i < 8; ++i) {
            const bool alarm = (alarms >> i) & 1;
            if (old_alarms >= 0 && ((old_alarms >> i) & 1) == alarm) continue;
            if (old_alarms < 0 && !alarm) continue;  // first report: only alarms are news
            // events holds topic and payload in turns and is published only after mutex_ is
            // released.
            events.push_back("sensor");
            events.push_back(JsonText(json{{"sensor", i + 1}, {"alarm", alarm}}));
        }
        for (int r = 0; r < 4; ++r) {
            const bool on = (relays >> r) & 1;
            if (((relays_ >> r) & 1) == on) continue;
            events.push_back("relay");
            events.push_back(JsonText(json{{"relay", r + 1}, {"on", on}}));
        }
        inputs_ = inputs;
        relays_ = relays;
    }
    for (size_t i = 0; i + 1 < events.size(); i += 2) bus_.Publish(events[i], events[i + 1]);
}

void UnitLink::OnMotion(int camera_byte, int32_t level) {
    const int camera = camera_byte & 0x0F;
    if (camera >= kCameraCount) return;
    const bool over = (camera_byte & kMotionOverThreshold) != 0;
    const auto now = Clock::now();
    {
        std::lock_guard<std::mutex> lock(mutex_);
        CameraInfo& cam = cameras_[size_t(camera)];
        // A repeat of the same state within 1 s is dropped, and a change of state is always
        // published. Over-threshold reports at 0.0, 0.4 and 1.2 s give events at 0.0 and 1.2.
        if (over == cam.last_motion && now - cam.last_motion_event < kMotionEventInterval) return;
        cam.last_motion = over;
        cam.last_motion_event = now;
    }
    bus_.Publish("motion", JsonText(json{{"camera", camera + 1}, {"level", level}, {"motion", over}}));
}

void UnitLink::OnSnapshotPicture(int camera, const uint8_t* pixels, int scale_level) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only the first picture for the camera CaptureSnapshot is waiting on is taken; a
    // snapshot_camera_ of -1 turns all pictures away.
    if (camera != snapshot_camera_ || snapshot_arrived_ || pixels == nullptr) return;
    decoder::PictureSaver saver;  // a snapshot is rare: its canvas is not kept
    decoder::PictureToSave picture;
    picture.pixels = pixels;
    // The size comes from the scale level the event reports, not from the camera's streaming
    // scale.
    picture.width = decoder::OutputWidth(scale_level);
    picture.height = decoder::OutputHeight(scale_level, uint8_t(cameras_[size_t(camera)].standard));
    picture.camera = camera;
    picture.stamp = decoder::LocalStampTime();
    // Cleared first, so an empty snapshot_jpeg_ tells CaptureSnapshot that encoding failed.
    // Encoding runs with mutex_ held, so the waiter sees the arrival only once the JPEG is ready.
    snapshot_jpeg_.clear();
    if (saver.Prepare(picture) == decoder::SaveResult::kSaved)
        decoder::EncodeJpeg(saver.Canvas(), picture.width, picture.height, saver.Pitch(), quality_, &snapshot_jpeg_);
    snapshot_arrived_ = true;
    wake_.notify_all();
}

void UnitLink::FillStatus(BridgeStatus* status) const {
    std::lock_guard<std::mutex> lock(mutex_);
    status->version = version_;
    status->version_text = version_text_;
    status->link = link_;
    status->device = device_;
    status->speed = speed_;
    status->reconnects = reconnects_;
    status->bytes_received = bytes_received_;
    for (int c = 0; c < kCameraCount; ++c) {
        const CameraInfo& cam = cameras_[size_t(c)];
        CameraStatus& out = status->cameras[size_t(c)];
        const PictureCounters counters = hub_.Counters(c);
        out.present = cam.standard != 0;
        out.standard = StandardName(cam.standard);
        out.scale = cam.scale;
        // Cameras without a standard report a size of 0.
        out.width = out.present ? decoder::OutputWidth(cam.scale) : 0;
        out.height = out.present ? decoder::OutputHeight(cam.scale, uint8_t(cam.standard)) : 0;
        out.fps = counters.fps;
        out.pictures = counters.pictures;
        out.skipped = counters.skipped;
        out.dropped = cam.dropped;
    }
    for (int r = 0; r < 4; ++r) status->relays[size_t(r)] = (relays_ >> r) & 1;
    // Before any sensor report, every sensor shows no alarm.
    const int alarms = inputs_ < 0 ? 0 : (inputs_ ^ sensor_defaults_);
    for (int i = 0; i < 8; ++i) status->sensors[size_t(i)] = (alarms >> i) & 1;
    // Snapshot memory is left out while the count is unknown (-1).
    if (snapshot_count_ >= 0) status->snapshot_memory = SnapshotMemory{snapshot_count_, kSnapshotCapacity};
}

std::unique_lock<std::mutex> UnitLink::ControlForRequest(int camera, ControlOutcome* refusal) {
    auto usable = [&] {
        std::lock_guard<std::mutex> lock(mutex_);
        if (link_ != LinkState::kUp) {
            *refusal = {503, "the link to the unit is down"};
        } else if (camera > 0 && cameras_[size_t(camera - 1)].standard == 0) {
            *refusal = {409, "no camera is connected there"};
        } else {
            return true;
        }
        return false;
    };
    // Asked before waiting for the control too: while the link thread connects or dials (which
    // may take long) the answer is at once.
    if (!usable()) return {};
    // Checked again once the control is held, since the link may have dropped during the wait. An
    // empty lock returned means a refusal.
    std::unique_lock<std::mutex> control_lock(control_mutex_);
    if (!usable()) return {};
    return control_lock;
}

// HTTP 502 means the unit answered, but with a non-zero result.
ControlOutcome UnitLink::Refused(const char* what, int result) {
    return {502, std::string(what) + " failed: the unit answered with result " + std::to_string(result)};
}

ControlOutcome UnitLink::SetRelay(int relay, bool on) {
    ControlOutcome refusal;
    const std::unique_lock<std::mutex> control_lock = ControlForRequest(0, &refusal);
    if (!control_lock.owns_lock()) return refusal;
    int state = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // relays_ 0b0101 with relay 2 switched on gives 0b0111, and relay 3 switched off gives
        // 0b0001; the other relays are sent as last known.
        state = on ? relays_ | (1 << (relay - 1)) : relays_ & ~(1 << (relay - 1));
    }
    LONG result = 0;
    control_->QX_RelayStateSet(state, &result);
    if (result != 0) return Refused("relay switch", int(result));
    // What the unit says its relays are now is what the status shows.
    LONG now = 0;
    control_->QX_RelayStateGet(AddressArg(&now), &result);
    if (result != 0) return Refused("relay read-back", int(result));
    // A bit that did not change gives 502 even though the set returned 0.
    if (((now >> (relay - 1)) & 1) != (on ? 1 : 0)) return {502, "the unit did not switch the relay"};
    std::vector<std::pair<int, bool>> changed;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Each relay whose read-back differs from the known state gets an event, including one
        // changed by something other than this request.
        for (int r = 0; r < 4; ++r)
            if (((relays_ ^ now) >> r) & 1) changed.emplace_back(r + 1, (now >> r) & 1);
        relays_ = int(now) & 0x0F;
    }
    for (const auto& [number, is_on] : changed) bus_.Publish("relay", JsonText(json{{"relay", number}, {"on", is_on}}));
    return {};
}

ControlOutcome UnitLink::SetScale(int camera, int level) {
    ControlOutcome refusal;
    const std::unique_lock<std::mutex> control_lock = ControlForRequest(camera, &refusal);
    if (!control_lock.owns_lock()) return refusal;
    LONG result = 0;
    control_->QX_SetCamImageSize(camera - 1, LONG(level) << 8, &result);
    // The level is stored only once the unit accepted it, so later pictures and reconnects use it.
    if (result != 0) return Refused("picture size", int(result));
    std::lock_guard<std::mutex> lock(mutex_);
    cameras_[size_t(camera - 1)].scale = level;
    return {};
}

ControlOutcome UnitLink::CaptureSnapshot(int camera, std::vector<uint8_t>* jpeg) {
    ControlOutcome refusal;
    const std::unique_lock<std::mutex> control_lock = ControlForRequest(camera, &refusal);
    if (!control_lock.owns_lock()) return refusal;
    LONG free_memory = 0, count = 0, result = 0;
    control_->QX_SnapshotCapture(camera - 1, kSnapshotScale, kSnapshotQuality, 0, AddressArg(&free_memory),
                                 AddressArg(&count), &result);
    // Result 12 maps to 507; any other non-zero result, or no picture stored, maps to 502.
    if (result == 12) return {507, "the unit's picture memory is full"};
    if (result != 0 || count <= 0) return Refused("snapshot capture", int(result));
    {
        // Marked before the download so OnSnapshotPicture accepts the picture; snapshot_count_
        // takes the count after the capture.
        std::lock_guard<std::mutex> lock(mutex_);
        snapshot_count_ = int(count);
        snapshot_camera_ = camera - 1;
        snapshot_arrived_ = false;
    }
    // The newest picture sits at index count - 1, so a count of 5 downloads picture 4.
    control_->QX_SnapshotDownload(count - 1, &result);
    std::unique_lock<std::mutex> lock(mutex_);
    // control_mutex_ stays held through this wait, so other requests and the link thread's connect
    // queue behind the snapshot. The wait ends on arrival, loss, stop or after 20 s.
    if (result == 0)
        wake_.wait_for(lock, kSnapshotTimeout, [&] { return snapshot_arrived_ || lost_ || stopping_; });
    // Reset so that a late picture is ignored.
    snapshot_camera_ = -1;
    if (result != 0) return Refused("snapshot download", int(result));
    if (!snapshot_arrived_) return {504, "the snapshot did not arrive"};
    if (snapshot_jpeg_.empty()) return {500, "the snapshot could not be encoded"};
    // The JPEG is handed to the caller by swapping vectors.
    jpeg->swap(snapshot_jpeg_);
    return {};
}

}  // namespace quorvex::bridge

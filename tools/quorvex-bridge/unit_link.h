#pragma once
// The link to the unit: owns the control (QX30Control from libquorctl.so), connects, streams
// every camera, turns the control's events into pictures for the hub and events for the bus,
// and keeps the link: when it drops (the line hangs up, or no data comes for a while) it closes
// the port and tries again after 1, 2, 4 ... 30 s, and the streams resume by themselves.
//
// Threads: the link thread connects and waits; the control's reader and decoder threads fire
// events (they never wait for the link thread); HTTP threads make control requests, which are
// serialised with the link thread's own calls on the control. Status may be read from any thread.
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "control/link/component/iqx30control.h"
#include "platform/com/com_ptr.h"
#include "tools/quorvex-bridge/event_bus.h"
#include "tools/quorvex-bridge/options.h"
#include "tools/quorvex-bridge/picture_hub.h"
#include "tools/quorvex-bridge/status.h"

namespace quorvex::bridge {

// What a control request from HTTP came to: status 200, or an HTTP error status with a message.
struct ControlOutcome {
    int status = 200;
    std::string error;
    bool ok() const { return status == 200; }
};

// The wait before the next attempt: 1, 2, 4, ... capped at 30 seconds (attempt from 0).
std::chrono::seconds ReconnectDelay(int attempt);

class UnitLink {
public:
    UnitLink(const BridgeOptions& options, PictureHub& hub, EventBus& bus);
    ~UnitLink();  // Stop()
    UnitLink(const UnitLink&) = delete;
    UnitLink& operator=(const UnitLink&) = delete;

    // Creates the control and starts the link thread; false with a reason when there is no
    // control library.
    bool Start(std::string* error);
    void Stop();

    // The unit's part of the status (everything but the HTTP clients).
    void FillStatus(BridgeStatus* status) const;

    // camera 1..6, relay 1..4, level 1..5.
    ControlOutcome SetRelay(int relay, bool on);
    ControlOutcome SetScale(int camera, int level);
    // Captures a picture into the unit's memory and downloads it; *jpeg the picture as JPEG.
    ControlOutcome CaptureSnapshot(int camera, std::vector<uint8_t>* jpeg);

    // Called by the control's event sink (any thread).
    void OnStatusLine(int func, int state);
    void OnStatusText(const std::string& text);
    void OnFrameProgress(int camera, int data, int maxdata);
    void OnPicture(int camera, const uint8_t* pixels);
    void OnUnitCommand(int command, int32_t data, int bytes);
    void OnMotion(int camera_byte, int32_t level);
    void OnSnapshotPicture(int camera, const uint8_t* pixels, int scale_level);

private:
    struct CameraInfo {
        int standard = 0;  // 2 PAL, 4 NTSC, 0 none
        int scale = 1;     // asked for; kept across reconnects
        bool frame_pending = false;
        uint64_t dropped = 0;
        int last_width = 0, last_height = 0;  // of the last picture published
        bool last_motion = false;
        std::chrono::steady_clock::time_point last_motion_event{};
    };

    void Run();
    // With control_mutex_ held. False with a reason.
    bool Connect(std::string* reason);
    bool OpenComPort(std::string* reason);
    bool Dial(std::string* reason);
    // The unit's version text without its line end; empty when none came.
    std::string ReadVersion();
    // A request the unit must answer, also while it streams.
    bool UnitAnswers();
    void Disconnect(bool lost);
    // Waits until the link is lost or the bridge stops; the reason of a loss.
    std::string WaitForLoss();
    void SetLink(LinkState state);
    ControlOutcome Refused(const char* what, int result);
    // The control locked for a request from HTTP, with the link up and, for camera 1..6 (0:
    // none), a camera connected there; else not locked, and *refusal says why.
    std::unique_lock<std::mutex> ControlForRequest(int camera, ControlOutcome* refusal);

    const BridgeOptions options_;
    PictureHub& hub_;
    EventBus& bus_;

    std::mutex control_mutex_;  // serialises calls on the control
    win::ComPtr<control::IQX30Control> control_;
    win::IDispatch* sink_ = nullptr;
    win::ComPtr<win::IConnectionPoint> point_;
    win::DWORD cookie_ = 0;
    int port_ = 0;
    bool open_ = false;      // the COM port
    bool on_modem_ = false;  // a call made (standing or not)
    bool streaming_ = false;

    std::thread thread_;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> connected_{false};  // the control's link flag
    std::atomic<bool> line_down_{false};  // the control said the line went down
    std::atomic<int64_t> last_activity_ns_{0};

    mutable std::mutex mutex_;  // guards what follows
    std::condition_variable wake_;
    bool lost_ = false;
    std::string last_status_;
    LinkState link_ = LinkState::kConnecting;
    std::string device_;
    int version_ = 0;
    std::string version_text_;
    int speed_ = 0;
    uint64_t reconnects_ = 0;
    bool ever_up_ = false;
    std::array<CameraInfo, kCameraCount> cameras_{};
    int sensor_defaults_ = 0;
    int inputs_ = -1;  // -1: no report yet
    int relays_ = 0;
    int snapshot_count_ = -1;
    uint64_t bytes_received_ = 0;
    // A snapshot download in progress: the picture it delivers.
    int snapshot_camera_ = -1;
    bool snapshot_arrived_ = false;
    std::vector<uint8_t> snapshot_jpeg_;
    int quality_ = 85;
};

}  // namespace quorvex::bridge

#pragma once
// The simulated unit without its line: bytes from the PC go in through Receive, bytes for the
// PC come out of TakeOutput (answers, and in video mode the composed stream), faults already
// applied. Stalls and line speed changes take effect at their place in the output. No I/O,
// no threads: the pseudo-terminal server drives it, and tests drive it directly.
//
// Time comes in with every call. With it the unit's clock runs, its sensor inputs follow
// their pattern (alarms switch relays, take snapshots and raise motion on the cameras they
// name), relay time-outs end, previews go out, and live fields come at most at the field rate.
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <span>
#include <utility>
#include <vector>

#include "tools/quorvex-sim/camera_frame_source.h"
#include "tools/quorvex-sim/command_set.h"
#include "tools/quorvex-sim/fault_injector.h"
#include "tools/quorvex-sim/request_reader.h"
#include "tools/quorvex-sim/sim_options.h"
#include "tools/quorvex-sim/stream_composer.h"

namespace quorvex::sim {

class SimUnit final : private StreamSink, private UnitActions, private RequestListener, private FramePlanner {
public:
    using Clock = std::chrono::steady_clock;

    // manifest and log may be null. The unit uses source for its frames.
    SimUnit(const SimOptions& options, std::unique_ptr<FrameSource> source, std::FILE* manifest, std::FILE* log);
    ~SimUnit() override;

    void Receive(const uint8_t* data, size_t count, Clock::time_point now);
    // Housekeeping: gives up requests that never completed, runs the unit's timed events.
    void Tick(Clock::time_point now);
    // When the next live field is due (for a server that sleeps until then).
    Clock::time_point NextFieldDue() const { return next_field_at_; }
    // PTZ pass-through bytes are written there, one line of hex per transfer (may be null).
    void SetPtzLog(std::FILE* log) { ptz_log_ = log; }
    // Every PTZ transfer received so far.
    const std::vector<std::vector<uint8_t>>& PtzReceived() const { return ptz_received_; }
    bool Rebooting(Clock::time_point now) const { return now < rebooting_until_; }
    // True once after a restart began (a modem call drops with it).
    bool TakeRebootStarted() { return std::exchange(reboot_started_, false); }

    // Up to max bytes to send now (0 during a stall or when there is nothing to send).
    size_t TakeOutput(uint8_t* out, size_t max, Clock::time_point now);
    // True when TakeOutput could give bytes now.
    bool HasOutput(Clock::time_point now) const;
    // End of a stall under way (or a past time point when none is).
    Clock::time_point StalledUntil() const { return stalled_until_; }
    // The line went dead: what was waiting to be sent is lost.
    void DiscardOutput();

    uint32_t LineBaud() const { return baud_; }
    bool VideoMode() const { return video_; }
    UnitState& MutableState() { return state_; }  // tests arrange the unit's state
    // Frame limit reached, the last frame composed and every byte taken.
    bool StreamEnded() const;
    uint64_t FramesBegun() const { return composer_.FramesBegun(); }
    const UnitState& State() const { return state_; }
    const StreamCounts& Counts() const { return composer_.Counts(); }
    const FaultInjector& Faults() const { return faults_; }
    // True once after an alarm began or a camera's motion crossed its threshold, when the
    // alarm images are taken: what makes the unit call the PC when it has call-back settings
    // and no call stands.
    bool TakeCallbackCause();

private:
    // StreamSink
    void Emit(const uint8_t* bytes, size_t count, uint32_t owner) override;
    void FrameBegun(const ManifestEntry& entry) override;
    void FrameEnded(uint32_t sequence, bool cut) override;
    void AnswerEmitted() override;
    // UnitActions
    void Answer(uint8_t code, std::span<const uint8_t> data) override;
    void AnswerRaw(std::span<const uint8_t> bytes) override;
    void StartStream() override;
    void StopStream() override;
    void SetLineSpeedAfterAnswer(uint32_t baud) override;
    Clock::time_point Now() const override { return now_; }
    bool ProduceFrame(const FrameRequest& request, SourceFrame* out) override;
    void SendFrame(const SourceFrame& frame, int camera) override;
    void SendUnitCommand(std::vector<uint8_t> payload) override;
    void RecordPtz(std::span<const uint8_t> bytes) override;
    void Reboot() override;
    // FramePlanner
    bool PlanFrame(FrameRequest* request) override;
    // RequestListener
    void OnFramedRequest(std::span<const uint8_t> payload) override;
    void OnRawExchange(std::span<const uint8_t> bytes) override;
    void OnRejected(const std::string& why, std::span<const uint8_t> bytes) override;

    // Runs what is due at now: sensor pattern and alarms, relay time-outs, alarm snapshots,
    // previews, and the sensor report when inputs or relays changed.
    void Advance(Clock::time_point now);
    uint8_t ForcedInputs(uint64_t elapsed_ms);
    void WatchMotion();
    void CaptureForAlarm(int camera);
    void ReportSensors();
    bool FrameDue(Clock::time_point now) const;
    std::vector<int> TourCameras() const;
    uint16_t MotionValue(int camera) const;
    void Queue(const uint8_t* bytes, size_t count, int64_t owner);
    size_t Queued() const { return queue_.size() - head_; }
    void Log(const char* what, std::span<const uint8_t> bytes) const;

    struct Marker {
        uint64_t at;        // output offset where it takes effect
        uint32_t baud;      // 0: a stall instead
    };

    struct PendingCapture {
        Clock::time_point at;
        int camera;
    };

    SimOptions options_;
    std::unique_ptr<FrameSource> source_;
    std::FILE* manifest_;
    std::FILE* log_;
    std::FILE* ptz_log_ = nullptr;
    UnitState state_;
    CommandSet commands_;
    RequestReader reader_;
    StreamComposer composer_;
    FaultInjector faults_;

    bool video_ = false;
    uint32_t baud_;
    uint32_t baud_after_answer_ = 0;
    std::vector<uint8_t> queue_;
    size_t head_ = 0;
    uint64_t taken_ = 0;
    std::deque<Marker> markers_;
    Clock::time_point stalled_until_{};
    uint64_t frames_ended_ = 0;
    std::map<uint32_t, ManifestEntry> open_frames_;
    std::set<uint32_t> spoiled_ahead_;  // frames spoiled by bytes sent before they began

    Clock::time_point started_{};
    Clock::time_point now_{};
    Clock::time_point next_field_at_{};
    Clock::time_point rebooting_until_{};
    bool reboot_started_ = false;
    size_t tour_index_ = 0;
    std::vector<PendingCapture> pending_captures_;
    std::vector<bool> alarms_raised_;  // per forced alarm of the options, once logged
    uint8_t motion_over_ = 0;          // cameras over their motion threshold, one bit each
    bool callback_cause_ = false;
    bool sensors_reported_ = false;
    uint8_t reported_inputs_ = 0, reported_relays_ = 0;
    std::vector<std::vector<uint8_t>> ptz_received_;
};

}  // namespace quorvex::sim

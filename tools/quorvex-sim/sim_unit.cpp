/*
 * Implements SimUnit. Incoming bytes go through Receive to the request reader, which calls back
 * OnFramedRequest, OnRawExchange or OnRejected; the first two hand the bytes to the command set
 * together with the unit's state and the unit itself as its actions. Every entry point first calls
 * Advance, which moves the unit's time forward and runs sensors, relays, alarm captures, motion
 * watching and previews. Answers, and in video mode the bytes the composer emits, go through
 * Queue, where the fault injector applies faults and frames are marked spoiled. TakeOutput hands
 * out queued bytes and applies speed changes and stalls at their recorded output offsets.
 */
#include "tools/quorvex-sim/sim_unit.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "tools/quorvex-sim/unit_wire.h"

namespace quorvex::sim {
namespace {

StreamSettings ToStreamSettings(const SimOptions& o) {
    StreamSettings s;
    s.frame_limit = o.frames;
    s.snapshot_rate = o.snapshots;
    s.unit_command_rate = o.unit_commands;
    s.audio_rate = o.audio;
    s.drop_command_rate = o.drop_commands;
    return s;
}

FaultRates ToFaultRates(const SimOptions& o) {
    FaultRates r;
    r.bit_error_rate = o.bit_error_rate;
    r.drop_rate = o.drop_bytes;
    r.insert_rate = o.insert_bytes;
    return r;
}

// CaptureForAlarm uses these in place of the camera's own scale level and quality.
constexpr int kAlarmSnapshotLevel = 1;
constexpr uint16_t kAlarmSnapshotQuality = 2000;
constexpr uint8_t kMotionOverThreshold = 0x10;  // beside the camera number in motion data
constexpr uint64_t kForcedAlarmMs = 2000;        // how long a forced input stays off its level

}  // namespace

// composer_ dereferences source_ here, so source_ must stay declared before composer_. The
// reader's lambda only touches commands_ and state_ when it is called. The composer and the fault
// injector get the same seed.
SimUnit::SimUnit(const SimOptions& options, std::unique_ptr<FrameSource> source, std::FILE* manifest, std::FILE* log)
    : options_(options),
      source_(std::move(source)),
      manifest_(manifest),
      log_(log),
      reader_([this](std::span<const uint8_t> b) { return commands_.MeasureRaw(state_, b); }),
      composer_(*source_, *this, ToStreamSettings(options), options.seed),
      faults_(ToFaultRates(options), options.seed),
      baud_(options.baud) {
    state_.version = options.version;
    state_.version_text = options.version_text;
    state_.password = options.password;
    state_.baud = options.baud;
    state_.lose_download = options.lose_download;
    state_.refuse_pages = options.refuse_pages;
    state_.ptz_visca_cameras = options.ptz_visca_cameras;
    state_.ptz_answer_late = options.ptz_answer_late;
    for (size_t c = 0; c < kCameraCount; ++c) state_.cameras[c].picture.standard = options.standards[c];
    // Each PTZ setup puts a camera object on that camera's slot and resets that camera's picture
    // view to a default CameraView.
    for (const PtzCameraSetup& setup : options.ptz_cameras) {
        state_.ptz_cameras[size_t(setup.camera)].emplace(setup);
        state_.cameras[size_t(setup.camera)].picture.view = encoder::CameraView{};
    }
    state_.i2c = InitialI2cCells();
    if (options.sensor_rules_given) state_.sensors.SetRules(options.sensor_rules.data());
    if (!options.callback_dial.empty())
        state_.callback = CallbackSettings{options.callback_attempts, options.callback_pause, true, options.callback_dial};
    // One flag per forced alarm of the options, so ForcedInputs logs each alarm only once.
    alarms_raised_.assign(options.alarms.size(), false);
    // Written once here; FrameEnded adds one line per ended frame.
    if (manifest_) std::fputs("# sequence camera type bytes hash fate\n", manifest_);
}

// The manifest is only flushed, not closed.
SimUnit::~SimUnit() {
    if (manifest_) std::fflush(manifest_);
}

void SimUnit::Log(const char* what, std::span<const uint8_t> bytes) const {
    if (!log_) return;
    std::fprintf(log_, "quorvex-sim: %s:", what);
    // At most 48 bytes are printed, and " ..." marks the cut: a 60-byte payload shows 48 bytes and
    // then the dots.
    const size_t shown = std::min<size_t>(bytes.size(), 48);
    for (size_t i = 0; i < shown; ++i) std::fprintf(log_, " %02X", bytes[i]);
    std::fputs(bytes.size() > shown ? " ...\n" : "\n", log_);
}

// ---- input ----

void SimUnit::Receive(const uint8_t* data, size_t count, Clock::time_point now) {
    // Advance runs first so that the reboot check and the reader see the current time.
    Advance(now);
    // Bytes arriving during the reboot window are logged and dropped.
    if (Rebooting(now)) {
        Log("rebooting, input lost", std::span(data, count));
        return;
    }
    reader_.Feed(data, count, now, *this);
}

void SimUnit::Tick(Clock::time_point now) {
    Advance(now);
    // Gives up incomplete requests; the reader reports them back through this unit.
    reader_.Expire(now, *this);
}

void SimUnit::OnFramedRequest(std::span<const uint8_t> payload) {
    Log("request", payload);
    if (Rebooting(now_)) return;  // a request that restarted the unit ends what came with it
    // An unknown command is logged but gets no answer.
    if (!commands_.HandleFramed(state_, payload, *this)) Log("unknown command, not answered", payload);
    // The command may have changed relays or inputs, so the report goes out right after it.
    ReportSensors();
}

void SimUnit::OnRawExchange(std::span<const uint8_t> bytes) {
    Log("raw exchange", bytes);
    if (Rebooting(now_)) return;
    commands_.HandleRaw(state_, bytes, *this);
}

// ---- time ----

void SimUnit::Advance(Clock::time_point now) {
    // A default time point in started_ means no call has come yet: the first call fixes the start,
    // makes the first field due at once and sets the unit's clock from the options or from the
    // local calendar.
    if (started_ == Clock::time_point{}) {
        started_ = now;
        next_field_at_ = now;
        state_.clock.Set(options_.clock_given ? options_.clock : LocalCalendarNow(), now);
    }
    // now_ never moves backwards, even if a caller passes an earlier time.
    if (now > now_) now_ = now;
    // PTZ cameras keep moving during a reboot; everything below waits until the reboot window
    // ends.
    state_.FollowPtzCameras(now_);
    if (Rebooting(now_)) return;

    const auto elapsed_ms = uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(now_ - started_).count());
    // Forced bits are XORed in, so a forced sensor flips away from its pattern level. For example,
    // pattern bit 1 with forced bit 1 gives input 0 for the 2000 ms window.
    const uint8_t inputs = state_.sensors.PatternAt(elapsed_ms, options_.sensor_period_ms) ^ ForcedInputs(elapsed_ms);
    const uint8_t began = state_.sensors.Update(inputs);
    // Any alarm that began is a reason to call back; TakeCallbackCause hands it out.
    if (began) callback_cause_ = true;
    for (int i = 0; i < kSensorCount; ++i) {
        if (!(began & (1u << i))) continue;
        // An alarm: its relays on (for their time-out), its images after its delay.
        const uint8_t relays = state_.sensors.RelaysOf(i);
        for (int r = 0; r < kRelayCount; ++r) {
            if (!(relays & (1u << r))) continue;
            state_.relays |= uint8_t(1u << r);
            const int seconds = RelayTimeoutSeconds(state_.sensors.TimeoutIndexOf(r));
            // A timeout of 0 seconds stores no off time, so the relay stays on until a reboot or a
            // command clears it.
            state_.relay_off_at[size_t(r)] = seconds ? now_ + std::chrono::seconds(seconds) : Clock::time_point{};
        }
        const int camera = state_.sensors.CameraOf(i);
        // Images come one per second after the sensor's delay: delay 2 with 3 images gives
        // captures at +2, +3 and +4 s. A negative camera schedules none.
        for (int k = 0; camera >= 0 && k < state_.sensors.ImagesOf(i); ++k)
            pending_captures_.push_back({now_ + std::chrono::seconds(state_.sensors.DelayOf(i) + k), camera});
    }
    for (int r = 0; r < kRelayCount; ++r) {
        Clock::time_point& off = state_.relay_off_at[size_t(r)];
        // The off time is reset once the relay is cleared, so it cannot clear the relay again
        // later.
        if (off != Clock::time_point{} && now_ >= off) {
            state_.relays &= uint8_t(~(1u << r));
            off = {};
        }
    }
    // i only advances when nothing is erased, so the element that moves into slot i after an erase
    // is not skipped.
    for (size_t i = 0; i < pending_captures_.size();) {
        if (now_ < pending_captures_[i].at) {
            ++i;
            continue;
        }
        CaptureForAlarm(pending_captures_[i].camera);
        pending_captures_.erase(pending_captures_.begin() + long(i));
    }
    WatchMotion();
    if (video_) {
        // Previews go out only in video mode, at most one per Advance; NextPreview paces them
        // against acknowledgments.
        if (const auto n = state_.memory.NextPreview(now_)) {
            SourceFrame preview;
            if (ProduceFrame(StoredFrameRequest(state_, *n, FrameKind::Preview), &preview))
                composer_.QueueFrame(preview, state_.memory.At(*n).camera);
        }
    }
    ReportSensors();
}

// Inputs the options force off their normal level now; each is logged when it begins.
uint8_t SimUnit::ForcedInputs(uint64_t elapsed_ms) {
    uint8_t forced = 0;
    for (size_t i = 0; i < options_.alarms.size(); ++i) {
        const auto& alarm = options_.alarms[i];
        // The window is [at_ms, at_ms + 2000): an alarm at 5000 ms forces its sensor from 5000 to
        // 6999 ms.
        if (elapsed_ms < alarm.at_ms || elapsed_ms >= alarm.at_ms + kForcedAlarmMs) continue;
        forced |= uint8_t(1u << alarm.sensor);
        if (alarms_raised_[i]) continue;
        alarms_raised_[i] = true;
        if (log_) {
            // Sensors are numbered from 1 in the log.
            std::fprintf(log_, "quorvex-sim: alarm raised on sensor %d%s\n", alarm.sensor + 1,
                         state_.sensors.Active() & (1u << alarm.sensor) ? "" : " (not an active sensor)");
            std::fflush(log_);
        }
    }
    return forced;
}

// With motion detection on, a camera whose motion crosses its threshold is a reason to call.
void SimUnit::WatchMotion() {
    uint8_t over = 0;
    if (state_.motion_detection)
        for (int c = 0; c < kCameraCount; ++c)
            if (state_.HasCamera(c) && MotionValue(c) >= state_.cameras[size_t(c)].motion_threshold)
                over |= uint8_t(1u << c);
    // Only cameras that were not over their threshold on the previous call raise a cause; staying
    // over does not repeat it.
    if (over & ~motion_over_) callback_cause_ = true;
    motion_over_ = over;
}

// The unit calls once the alarm's images are in its memory, so that the call finds them.
bool SimUnit::TakeCallbackCause() {
    // The cause is kept, not cleared, while captures are pending, so it is reported once they are
    // taken.
    if (!pending_captures_.empty()) return false;
    const bool cause = callback_cause_;
    callback_cause_ = false;
    return cause;
}

void SimUnit::CaptureForAlarm(int camera) {
    if (!state_.HasCamera(camera)) return;
    StoredSnapshot shot;
    shot.camera = camera;
    // The camera's picture settings are copied, then the alarm level and quality replace its own
    // and the skip mask is cleared.
    shot.picture = state_.cameras[size_t(camera)].picture;
    shot.picture.scale_level = kAlarmSnapshotLevel;
    shot.picture.quality = kAlarmSnapshotQuality;
    shot.picture.skip_mask = {};
    shot.seconds = state_.clock.SecondsOfDay(now_);
    shot.time = state_.clock.Get(now_);
    FrameRequest request;
    request.camera = camera;
    request.kind = FrameKind::Stored;
    request.seconds = shot.seconds;
    request.picture = shot.picture;
    request.time = shot.time;
    SourceFrame frame;
    // A frame that cannot be produced loses the snapshot without a log line.
    if (!ProduceFrame(request, &frame)) return;
    // The frame is produced only to size the snapshot; the memory keeps the picture settings and
    // the time, not the bytes.
    shot.units = SnapshotMemory::UnitsFor(frame.bytes.size());
    // Store also refuses when the snapshot count is at its limit or the size is zero, though the
    // log names only a full memory.
    if (!state_.memory.Store(shot)) Log("memory full, alarm snapshot lost", {});
}

// Unit command 1: inputs in the low byte, relays in the high one; sent when either changed,
// and once at the start of every stream.
void SimUnit::ReportSensors() {
    // Reports only go out in video mode; StartStream clears sensors_reported_ so each stream
    // begins with one.
    if (!video_) return;
    const uint8_t inputs = state_.sensors.Inputs(), relays = state_.relays;
    if (sensors_reported_ && inputs == reported_inputs_ && relays == reported_relays_) return;
    sensors_reported_ = true;
    reported_inputs_ = inputs;
    reported_relays_ = relays;
    SendUnitCommand(UnitCommandPayload(kSensorReport, {inputs, relays}));
}

// ---- the frames ----

std::vector<int> SimUnit::TourCameras() const {
    // The tour follows the order of the options' camera cycle, keeping only present cameras that
    // are in the cycle.
    std::vector<int> tour;
    for (int c : options_.camera_cycle)
        if (state_.HasCamera(c) && state_.cameras[size_t(c)].cycle_priority != kNotInCycle) tour.push_back(c);
    return tour;
}

bool SimUnit::FrameDue(Clock::time_point now) const {
    if (state_.suspended || composer_.LimitReached()) return false;
    // A field rate of 0 or less means no pacing: a field is due whenever one is asked for.
    if (options_.field_rate > 0 && now < next_field_at_) return false;
    return state_.touring ? !TourCameras().empty() : state_.HasCamera(state_.fixed_camera);
}

bool SimUnit::PlanFrame(FrameRequest* request) {
    if (!FrameDue(now_)) return false;
    int camera = state_.fixed_camera;
    if (state_.touring) {
        const std::vector<int> tour = TourCameras();
        // FrameDue guaranteed a non-empty tour. The index keeps growing and is reduced modulo the
        // current tour size: index 5 with 3 cameras picks tour[2]. A tour that changes size shifts
        // the position.
        camera = tour[tour_index_++ % tour.size()];
    }
    if (options_.field_rate > 0) {
        // With a field rate of 25 the period is 40 ms. If the next field was due at 0 and this
        // call comes at 1000 ms, the next one becomes max(0, 960) + 40 = 1000, due at once, and
        // after that the pacing resumes.
        const auto period = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(1.0 / options_.field_rate));
        // No catching up after a pause: at most one field is owed.
        next_field_at_ = std::max(next_field_at_, now_ - period) + period;
    }
    request->camera = camera;
    request->kind = FrameKind::Live;
    request->picture = state_.cameras[size_t(camera)].picture;
    request->seconds = state_.clock.SecondsOfDay(now_);
    // Motion data goes out before the field, only with motion detection on and only for cameras in
    // the cycle.
    if (state_.motion_detection && state_.cameras[size_t(camera)].cycle_priority != kNotInCycle) {
        const uint16_t motion = MotionValue(camera);
        // The motion value is sent high byte first; the source byte is the camera number with 0x10
        // added when it is over the threshold, so camera 2 over its threshold gives 0x12.
        const uint8_t source = uint8_t(camera | (motion >= state_.cameras[size_t(camera)].motion_threshold ? kMotionOverThreshold : 0));
        SendUnitCommand(UnitCommandPayload(kMotionData, {uint8_t(motion >> 8), uint8_t(motion), source}));
    }
    return true;
}

// The scenes' moving objects give a little motion everywhere; an alarm on a sensor that names
// the camera gives a lot.
uint16_t SimUnit::MotionValue(int camera) const {
    const double t = state_.clock.SecondsOfDay(now_);
    // The base value is 12 plus a sine of the time of day scaled by 10 and rounded, so it stays
    // within 2 to 22; each alarming sensor that names the camera adds 300.
    int value = 12 + int(std::lround(10 * std::sin(t * 0.7 + camera)));
    for (int i = 0; i < kSensorCount; ++i)
        if ((state_.sensors.Alarms() & (1u << i)) && state_.sensors.CameraOf(i) == camera) value += 300;
    return uint16_t(value);
}

bool SimUnit::ProduceFrame(const FrameRequest& request, SourceFrame* out) {
    FrameRequest r = request;
    // The request is numbered with the composer's count of frames begun so far.
    r.sequence = uint32_t(composer_.FramesBegun());
    return source_->Produce(r, out);
}

void SimUnit::SendFrame(const SourceFrame& frame, int camera) { composer_.QueueFrame(frame, camera); }

void SimUnit::SendUnitCommand(std::vector<uint8_t> payload) {
    // A silent unit and a unit outside video mode send no unit commands.
    if (!video_ || options_.silent) return;
    Log("unit command", payload);
    composer_.QueueUnitCommand(payload);
}

void SimUnit::RecordPtz(std::span<const uint8_t> bytes) {
    // Every transfer is kept, whether or not a camera acts on it.
    ptz_received_.emplace_back(bytes.begin(), bytes.end());
    // The cameras on the line hear every byte; each says where it now looks when it acted.
    for (size_t c = 0; c < kCameraCount; ++c) {
        auto& camera = state_.ptz_cameras[c];
        // Receive is called before log_ is checked, so cameras hear the bytes even without a log;
        // a camera that returns 0 is not logged.
        if (!camera || camera->Receive(bytes, now_) == 0 || !log_) continue;
        const encoder::CameraView v = camera->ViewAt(now_);
        std::fprintf(log_, "quorvex-sim: PTZ camera %zu (%s): P%d T%d Z%d F%d%s%s\n", c + 1, camera->Name().c_str(), v.pan,
                     v.tilt, v.zoom, v.focus, v.auto_focus ? " auto" : "", camera->Moving() ? " moving" : "");
        std::fflush(log_);
    }
    state_.FollowPtzCameras(now_);
    if (!ptz_log_) return;
    // One line of hex per transfer, bytes separated by spaces.
    for (size_t i = 0; i < bytes.size(); ++i) std::fprintf(ptz_log_, i ? " %02X" : "%02X", bytes[i]);
    std::fputc('\n', ptz_log_);
    std::fflush(ptz_log_);
}

void SimUnit::Reboot() {
    Log("reprogrammed, restarting", {});
    // The stream stops before the reboot window opens.
    StopStream();
    rebooting_until_ = now_ + std::chrono::milliseconds(options_.reboot_ms);
    // Read once through TakeRebootStarted.
    reboot_started_ = true;
    // The new microcode answers the version probe with the version its image carries.
    if (const uint32_t version = state_.MicrocodeVersion(); version != 0) {
        state_.version = version;
        state_.version_text.clear();
    }
    // The rest of the state returns to its restart values: relays off with no timeouts, touring
    // on, not suspended, motion detection off, previews enabled with none queued, and no alarm
    // captures pending.
    state_.relays = 0;
    state_.relay_off_at = {};
    state_.touring = true;
    state_.suspended = false;
    state_.motion_detection = false;
    state_.memory.CancelPreviews();  // nothing queued survives a restart
    state_.memory.SetPreviewsEnabled(true);
    pending_captures_.clear();
}

void SimUnit::OnRejected(const std::string& why, std::span<const uint8_t> bytes) { Log(why.c_str(), bytes); }

// ---- actions of the commands ----

void SimUnit::Answer(uint8_t code, std::span<const uint8_t> data) {
    std::vector<uint8_t> packet;
    // The answer is framed as a packet and then takes the same path as a raw answer.
    AppendAnswerPacket(code, data.data(), data.size(), &packet);
    AnswerRaw(packet);
}

void SimUnit::AnswerRaw(std::span<const uint8_t> bytes) {
    // A silent unit queues nothing.
    if (options_.silent) {
        Log("silent, not answering", bytes);
        return;
    }
    Log(video_ ? "answer in stream" : "answer", bytes);
    // In video mode the composer places the answer within the stream and reports it through
    // AnswerEmitted. In command mode it is queued at once with owner -1, so it can spoil no frame,
    // and a pending speed change is placed right behind it.
    if (video_) {
        composer_.QueueAnswer(bytes);
    } else {
        Queue(bytes.data(), bytes.size(), -1);
        AnswerEmitted();
    }
}

void SimUnit::StartStream() {
    if (!video_) sensors_reported_ = false;  // every stream opens with the sensor state
    video_ = true;
}

void SimUnit::StopStream() {
    // Stopping twice does nothing the second time.
    if (!video_) return;
    composer_.Stop(*this);
    video_ = false;
}

void SimUnit::SetLineSpeedAfterAnswer(uint32_t baud) {
    // In command mode the answer must already be queued before this call, or the speed change
    // would land in front of the answer's bytes.
    baud_after_answer_ = baud;
    // In command mode the answer is queued already; a silent unit has none to wait for. In
    // video mode it waits in the composer until its place in the stream comes.
    if (!video_ || options_.silent) AnswerEmitted();
}

void SimUnit::AnswerEmitted() {
    if (!baud_after_answer_) return;
    // The marker sits at the absolute output offset just behind everything queued so far: with
    // 1000 bytes taken and 12 queued, the new speed starts after byte 1012.
    markers_.push_back(Marker{taken_ + Queued(), baud_after_answer_});
    baud_after_answer_ = 0;
}

// ---- the stream ----

void SimUnit::Queue(const uint8_t* bytes, size_t count, int64_t owner) {
    // Owner -1 marks answer bytes, which spoil no frame. A frame is only marked spoiled when Apply
    // returns true.
    if (!faults_.Apply(bytes, count, &queue_) || owner < 0) return;
    const uint32_t sequence = uint32_t(owner);
    // Bytes of a frame the composer has not reported as begun are remembered in spoiled_ahead_,
    // and FrameBegun marks the frame spoiled when it arrives.
    if (auto it = open_frames_.find(sequence); it != open_frames_.end()) it->second.spoiled = true;
    else spoiled_ahead_.insert(sequence);
}

void SimUnit::Emit(const uint8_t* bytes, size_t count, uint32_t owner) { Queue(bytes, count, owner); }

void SimUnit::FrameBegun(const ManifestEntry& entry) {
    ManifestEntry e = entry;
    // erase returns 1 only when the sequence was waiting there.
    if (spoiled_ahead_.erase(e.sequence)) e.spoiled = true;
    open_frames_[e.sequence] = e;
}

void SimUnit::FrameEnded(uint32_t sequence, bool cut) {
    auto it = open_frames_.find(sequence);
    // A sequence that is not open is ignored.
    if (it == open_frames_.end()) return;
    it->second.cut = cut;
    if (manifest_) {
        std::fputs(FormatManifestLine(it->second).c_str(), manifest_);
        std::fflush(manifest_);
    }
    open_frames_.erase(it);
    ++frames_ended_;
    // Cut frames count towards the period but never get a stall. With stall_every 3, a stall
    // follows the 3rd ended frame unless that frame was cut, then the 6th, and so on; the stall
    // sits behind everything queued so far.
    if (options_.stall_every && !cut && frames_ended_ % options_.stall_every == 0)
        markers_.push_back(Marker{taken_ + Queued(), 0});
}

// ---- output ----

bool SimUnit::HasOutput(Clock::time_point now) const {
    if (now < stalled_until_) return false;
    // Output is possible from queued bytes, or in video mode from a composer that has not ended
    // and is busy or has a field due.
    return Queued() > 0 || (video_ && !composer_.Ended() && (composer_.Busy() || FrameDue(now)));
}

size_t SimUnit::TakeOutput(uint8_t* out, size_t max, Clock::time_point now) {
    Advance(now);
    if (now < stalled_until_ || max == 0) return 0;
    // The composer is asked only for enough bytes to fill max.
    if (video_ && Queued() < max) composer_.Compose(max - Queued(), *this);
    size_t n = std::min(max, Queued());
    // Markers at the current offset take effect before the bytes behind them leave.
    while (!markers_.empty() && markers_.front().at <= taken_) {
        const Marker m = markers_.front();
        markers_.pop_front();
        if (m.baud) {
            baud_ = m.baud;
        } else {
            // The stall marker is consumed here, so the stall happens once; this call returns
            // nothing.
            stalled_until_ = now + std::chrono::milliseconds(options_.stall_ms);
            return 0;
        }
    }
    // No call hands out bytes past the next marker: with 1000 taken, a marker at 1012 and max 64,
    // only 12 bytes go out.
    if (!markers_.empty()) n = std::min<uint64_t>(n, markers_.front().at - taken_);
    if (n == 0) return 0;
    std::memcpy(out, queue_.data() + head_, n);
    head_ += n;
    taken_ += n;
    // A fully taken buffer is emptied. Otherwise the front is erased only once more than 64 KiB
    // and more than half of the buffer are consumed, which keeps the cost of erasing low.
    if (head_ == queue_.size()) {
        queue_.clear();
        head_ = 0;
    } else if (head_ > 65536 && head_ * 2 > queue_.size()) {
        queue_.erase(queue_.begin(), queue_.begin() + long(head_));
        head_ = 0;
    }
    // A speed change right behind these bytes applies to what follows them.
    while (!markers_.empty() && markers_.front().at <= taken_ && markers_.front().baud) {
        baud_ = markers_.front().baud;
        markers_.pop_front();
    }
    return n;
}

void SimUnit::DiscardOutput() {
    // taken_ still advances, so marker offsets stay consistent. Markers inside the discarded bytes
    // take effect at the next TakeOutput.
    taken_ += Queued();
    queue_.clear();
    head_ = 0;
}

bool SimUnit::StreamEnded() const { return composer_.Ended() && Queued() == 0; }

}  // namespace quorvex::sim

// The snapshot memory: capture at a size and quality, the memory's pointer and count,
// download into the stream, delete, clear, and the previews with their acknowledgement.
#include "tools/quorvex-sim/command_groups.h"

namespace quorvex::sim {
namespace {

constexpr int kLargestSnapshotLevel = 2;

// Answers three bytes: the free pointer's low 16 bits, high byte first, then the count. A pointer
// of 0x0123 with four shots answers 01 23 04.
void AnswerMemory(UnitActions& a, uint8_t code, const SnapshotMemory& m) {
    const uint32_t free_pointer = m.FreePointer();
    const uint8_t answer[3] = {uint8_t(free_pointer >> 8), uint8_t(free_pointer), uint8_t(m.Count())};
    a.Answer(code, answer);
}

// camera, scale level, quality (high byte first), send-preview flag.
void Capture(UnitState& s, std::span<const uint8_t> p, UnitActions& a) {
    // Every refusal is answered as a status byte carrying the reason's value, and nothing is
    // stored.
    auto refuse = [&](CaptureRefusal why) { AnswerStatus(a, kCodeSnapshotCapture, uint8_t(why)); };
    // A payload of the wrong length gets the same kNoCamera refusal as a missing camera.
    if (p.size() != 5 || !s.HasCamera(p[0])) return refuse(CaptureRefusal::kNoCamera);
    if (p[1] > kLargestSnapshotLevel) return refuse(CaptureRefusal::kBadScaleLevel);
    const unsigned quality = BigEndian16(p.data() + 2);
    if (quality == 0) return refuse(CaptureRefusal::kBadQuality);
    if (s.memory.Count() >= kMaxSnapshots) return refuse(CaptureRefusal::kMemoryFull);

    // The shot keeps the camera's present picture settings, but with the requested scale and
    // quality and an empty skip mask. It is stamped with the clock's time at this moment.
    StoredSnapshot shot;
    shot.camera = p[0];
    shot.picture = s.cameras[p[0]].picture;
    shot.picture.scale_level = p[1];
    shot.picture.quality = uint16_t(quality);
    shot.picture.skip_mask = {};
    shot.seconds = s.clock.SecondsOfDay(a.Now());
    shot.time = s.clock.Get(a.Now());
    // The header's numbers do not change the coded size: the memory it takes is known now.
    FrameRequest request;
    request.camera = shot.camera;
    request.kind = FrameKind::Stored;
    request.seconds = shot.seconds;
    request.picture = shot.picture;
    // The present count is the index the shot takes once stored, the same index the preview below
    // uses as Count() - 1.
    request.file_number = uint8_t(s.memory.Count());
    request.time = shot.time;
    SourceFrame frame;
    if (!a.ProduceFrame(request, &frame)) return refuse(CaptureRefusal::kNoCamera);
    // The space reserved follows from the coded frame's byte count. If Store still refuses, that
    // is also answered as kMemoryFull.
    shot.units = SnapshotMemory::UnitsFor(frame.bytes.size());
    if (!s.memory.Store(shot)) return refuse(CaptureRefusal::kMemoryFull);
    if (p[4]) s.memory.QueuePreview(s.memory.Count() - 1);
    AnswerMemory(a, kCodeSnapshotCapture, s.memory);
}

}  // namespace

// Rebuilds the request a stored shot was captured with, adding its index and the memory end
// pointer cut to 16 bits. The download checks that n is below Count() before calling.
FrameRequest StoredFrameRequest(const UnitState& state, int n, FrameKind kind) {
    const StoredSnapshot& shot = state.memory.At(n);
    FrameRequest r;
    r.camera = shot.camera;
    r.kind = kind;
    r.seconds = shot.seconds;
    r.picture = shot.picture;
    r.file_number = uint8_t(n);
    r.memory_end = uint16_t(state.memory.EndPointer(n));
    r.time = shot.time;
    return r;
}

void RegisterSnapshotCommands(CommandSet& set) {
    set.Register(kCodeSnapshotCapture, Capture);
    set.Register(kCodeSnapshotDownload, [](UnitState& s, std::span<const uint8_t> p, UnitActions& a) {
        SourceFrame frame;
        const bool ok = p.size() == 1 && p[0] < s.memory.Count() &&
                        a.ProduceFrame(StoredFrameRequest(s, p[0], FrameKind::Stored), &frame);
        AnswerDone(a, kCodeSnapshotDownload, ok);
        // The answer goes out before the frame, and the counter rises only on success. The
        // download whose count equals lose_download is answered done but its frame is never sent:
        // with lose_download 2, the second good download is lost.
        if (ok && ++s.downloads != s.lose_download) a.SendFrame(frame, s.memory.At(p[0]).camera);
    });
    set.Register(kCodeSnapshotDelete, [](UnitState& s, std::span<const uint8_t> p, UnitActions& a) {
        AnswerDone(a, kCodeSnapshotDelete, p.size() == 1 && s.memory.Delete(p[0]));
    });
    set.Register(kCodeSnapshotClear, [](UnitState& s, std::span<const uint8_t>, UnitActions& a) {
        s.memory.Clear();
        AnswerDone(a, kCodeSnapshotClear, true);
    });
    set.Register(kCodeSnapshotInfo, [](UnitState& s, std::span<const uint8_t>, UnitActions& a) {
        AnswerMemory(a, kCodeSnapshotInfo, s.memory);
    });
    // Previews: 00 send every stored one (one at a time, each after the previous one's
    // acknowledgement), 01 enable, 02 disable.
    set.Register(kCodePreviews, [](UnitState& s, std::span<const uint8_t> p, UnitActions& a) {
        const bool ok = p.size() == 1 && p[0] <= 2;
        // 00 queues all previews, 01 enables them and 02 disables them. Any other value is refused
        // without a change.
        if (ok && p[0] == 0) s.memory.QueueAllPreviews();
        if (ok && p[0] != 0) s.memory.SetPreviewsEnabled(p[0] == 1);
        AnswerDone(a, kCodePreviews, ok);
    });
    set.Register(kCodePreviewAck, [](UnitState& s, std::span<const uint8_t> p, UnitActions& a) {
        AnswerDone(a, kCodePreviewAck, p.size() == 1 && s.memory.Acknowledge(p[0]));
    });
}

}  // namespace quorvex::sim

/*
 * Builds the video-mode stream a slice at a time. When idle, Compose sends the queued packets and
 * starts a frame. Inside a frame it sends queued packets at allowed words, planned packets at
 * their offsets, and runs of frame bytes up to the next of these. BeginFrame takes a ready frame,
 * or else asks the planner and the source for one. It plans the frame's random packets and reports
 * the frame to the sink. frame_, position_, planned_ and sequence_ carry the state from call to
 * call, and Stop abandons the frame under way.
 */
#include "tools/quorvex-sim/stream_composer.h"

#include <algorithm>

#include "tools/quorvex-sim/sim_frame_format.h"
#include "tools/quorvex-sim/unit_wire.h"

namespace quorvex::sim {
namespace {

size_t RoundUpToWord(size_t n) { return (n + 3) & ~size_t(3); }

}  // namespace

StreamComposer::StreamComposer(FrameSource& source, FramePlanner& planner, StreamSettings settings, uint64_t seed)
    : source_(source), planner_(planner), settings_(settings), random_(seed ^ 0xC0C0u) {}

void StreamComposer::QueueAnswer(std::span<const uint8_t> payload) {
    packets_.push_back(Packet{kMarkerAnswer, std::vector<uint8_t>(payload.begin(), payload.end())});
}

void StreamComposer::QueueUnitCommand(std::span<const uint8_t> payload) {
    packets_.push_back(Packet{kMarkerUnitCommand, std::vector<uint8_t>(payload.begin(), payload.end())});
}

void StreamComposer::QueueFrame(const SourceFrame& frame, int camera) { ready_.push_back(Ready{frame, camera}); }

// Allowed means word aligned, at least 8 bytes before the frame's end, and at least kHeaderZone
// bytes into the part the offset lies in (the latest part start at or before it). With parts at 0
// and 1000, offset 1012 is refused and 1020 allowed.
bool StreamComposer::PacketAllowedAt(size_t offset) const {
    const size_t size = frame_.bytes.size();
    if (offset % 4 != 0 || offset + 8 > size) return false;
    size_t part_start = 0;
    for (size_t s : frame_.part_starts)
        if (s <= offset) part_start = std::max(part_start, s);
    return offset >= part_start + kHeaderZone;
}

size_t StreamComposer::NextAllowed(size_t offset) const {
    const size_t size = frame_.bytes.size();
    for (offset = RoundUpToWord(offset); offset + 8 <= size; offset += 4)
        if (PacketAllowedAt(offset)) return offset;
    return size;
}

std::vector<uint8_t> StreamComposer::RandomUnitCommand(int camera) {
    // Below(3) picks one of three reports. Motion data carries a 16-bit value high byte first,
    // then the camera; an error report carries a code from 1 to 9.
    switch (random_.Below(3)) {
        case 0:
            return UnitCommandPayload(kSensorReport, {uint8_t(random_.Below(256))});
        case 1: {
            const uint32_t motion = random_.Below(65536);
            return UnitCommandPayload(kMotionData, {uint8_t(motion >> 8), uint8_t(motion), uint8_t(camera)});
        }
        default:
            return UnitCommandPayload(kErrorReport, {uint8_t(1 + random_.Below(9))});
    }
}

void StreamComposer::CountPacket(uint8_t marker, const std::vector<uint8_t>& payload) {
    // Answers are counted in EmitPackets instead. A unit command is counted by its code byte, and
    // only for codes below 5, the size of unit_commands.
    if (marker == kMarkerAudio) ++counts_.audio;
    else if (marker == kMarkerUnitCommand && payload.size() >= 2 && payload[1] < 5) ++counts_.unit_commands[payload[1]];
}

void StreamComposer::PlanPacket(uint8_t marker, std::vector<uint8_t> payload, bool may_precede,
                                std::vector<uint8_t>* before, size_t not_before) {
    // Half the time a packet that may precede goes into before and is counted now, since
    // BeginFrame sends before at once.
    if (may_precede && random_.Chance(0.5)) {
        AppendInStreamPacket(marker, payload.data(), payload.size(), before);
        CountPacket(marker, payload);
        return;
    }
    const size_t size = frame_.bytes.size();
    // Otherwise the packet takes a random word from not_before on, moved to the next allowed one.
    // With size 1000, not_before 0 and a draw of 3, offset 12 lies in the header zone and becomes
    // 20. It is counted when Compose emits it.
    const size_t span = (size - not_before) / 4;
    size_t offset = NextAllowed(not_before + size_t(random_.Below(uint32_t(span))) * 4);
    if (offset >= size) offset = size - 8;  // just before the end-of-frame delimiter
    planned_.push_back(Planned{offset, marker, std::move(payload)});
}

void StreamComposer::BeginFrame(StreamSink& sink) {
    FrameRequest request;
    request.sequence = sequence_;
    if (!ready_.empty()) {
        frame_ = std::move(ready_.front().frame);
        request.camera = ready_.front().camera;
        ready_.pop_front();
    } else {
        if (!planner_.PlanFrame(&request)) return;
        request.sequence = sequence_;
        if (random_.Chance(settings_.snapshot_rate)) request.kind = FrameKind::Snapshot;
        if (!source_.Produce(request, &frame_)) return;
    }
    // A frame under 16 bytes or not in whole words is skipped: in_frame_ stays false, the sequence
    // does not advance, and Compose stops for this call.
    if (frame_.bytes.size() < 16 || frame_.bytes.size() % 4 != 0) return;
    if (frame_.part_starts.empty()) frame_.part_starts.push_back(0);

    ManifestEntry entry;
    entry.sequence = sequence_;
    entry.camera = request.camera;
    entry.type = frame_.type;
    entry.bytes = frame_.bytes.size();
    entry.hash = SimFrameHash(frame_.bytes.data(), frame_.bytes.size());

    planned_.clear();
    next_planned_ = 0;
    std::vector<uint8_t> before;
    if (random_.Chance(settings_.unit_command_rate)) PlanPacket(kMarkerUnitCommand, RandomUnitCommand(request.camera), true, &before);
    if (random_.Chance(settings_.audio_rate)) {
        std::vector<uint8_t> audio(16 + random_.Below(113));
        for (auto& b : audio) b = uint8_t(random_.Below(255));
        PlanPacket(kMarkerAudio, std::move(audio), true, &before);
    }
    if (random_.Chance(settings_.drop_command_rate)) {
        // Every start of frame clears a pending drop, the second part's too: so into the last part.
        PlanPacket(kMarkerUnitCommand, UnitCommandPayload(kDropFrame, {}), false, nullptr, frame_.part_starts.back());
        entry.dropped = true;
    }
    // stable_sort keeps plan order among equal offsets, and Compose sends all planned packets at
    // one offset together.
    std::stable_sort(planned_.begin(), planned_.end(),
                     [](const Planned& a, const Planned& b) { return a.offset < b.offset; });

    sink.FrameBegun(entry);
    if (!before.empty()) sink.Emit(before.data(), before.size(), sequence_);
    in_frame_ = true;
    position_ = 0;
    ++frames_begun_;
}

size_t StreamComposer::EmitPackets(StreamSink& sink, uint32_t owner) {
    size_t emitted = 0;
    while (!packets_.empty()) {
        const Packet packet = std::move(packets_.front());
        packets_.pop_front();
        scratch_.clear();
        AppendInStreamPacket(packet.marker, packet.payload.data(), packet.payload.size(), &scratch_);
        sink.Emit(scratch_.data(), scratch_.size(), owner);
        if (packet.marker == kMarkerAnswer) {
            sink.AnswerEmitted();
            ++counts_.answers;
        } else {
            CountPacket(packet.marker, packet.payload);
        }
        emitted += scratch_.size();
    }
    return emitted;
}

size_t StreamComposer::Compose(size_t want, StreamSink& sink) {
    size_t composed = 0;
    while (composed < want) {
        if (!in_frame_) {
            composed += EmitPackets(sink, sequence_);
            // Checked after the flush, so queued answers still go out once the frame limit is
            // reached.
            if (LimitReached()) break;
            BeginFrame(sink);
            if (!in_frame_) break;  // the source had nothing
            continue;
        }
        // Queued packets wait for an allowed word; right after BeginFrame they cannot go at offset
        // 0, which lies in the header zone.
        if (!packets_.empty() && PacketAllowedAt(position_)) composed += EmitPackets(sink, sequence_);
        while (next_planned_ < planned_.size() && planned_[next_planned_].offset == position_) {
            const Planned& p = planned_[next_planned_++];
            scratch_.clear();
            AppendInStreamPacket(p.marker, p.payload.data(), p.payload.size(), &scratch_);
            sink.Emit(scratch_.data(), scratch_.size(), sequence_);
            CountPacket(p.marker, p.payload);
            composed += scratch_.size();
        }
        const size_t size = frame_.bytes.size();
        // A run covers what is still wanted, rounded up to words and at least one word. It is cut
        // at the frame's end, at the next planned offset and, with packets queued, at the next
        // allowed word after this one. With want 10, nothing composed and nothing planned below
        // 12, the run is 12 bytes, so the total may pass want.
        size_t end = std::min(size, position_ + RoundUpToWord(std::max<size_t>(want - std::min(want, composed), 4)));
        if (next_planned_ < planned_.size()) end = std::min(end, planned_[next_planned_].offset);
        if (!packets_.empty()) end = std::min(end, NextAllowed(position_ + 4));
        sink.Emit(frame_.bytes.data() + position_, end - position_, sequence_);
        composed += end - position_;
        position_ = end;
        if (position_ == size) {
            in_frame_ = false;
            sink.FrameEnded(sequence_, false);
            ++sequence_;
        }
    }
    return composed;
}

void StreamComposer::Stop(StreamSink& sink) {
    // Queued packets still go out. A frame under way ends as cut with its planned packets unsent,
    // and ready frames stay queued.
    EmitPackets(sink, sequence_);
    if (in_frame_) {
        in_frame_ = false;
        sink.FrameEnded(sequence_, true);
        ++sequence_;
    }
}

}  // namespace quorvex::sim

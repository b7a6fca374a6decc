/*
 * Records the calls made on its LinkEvents and AnswerSink overrides so tests can check them
 * afterwards. Progress, command and motion calls become RecordedEvent entries in one list, tap
 * bytes and replacement answers are copied into their own lists, and lost lines only bump an
 * atomic counter. Recording and Of take one mutex, while tests read the public vectors directly.
 */
#pragma once
// LinkEvents and AnswerSink that record what they were given, for the link tests.
#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "control/link/link_events.h"

namespace quorvex::link::testing {

struct RecordedEvent {
    // The three integers keep the callback's arguments in order; Progress leaves c at 0 and Motion
    // leaves b at 0.
    enum Kind { Progress, Progress2, Command, Motion } kind;
    int32_t a = 0, b = 0, c = 0;
    std::array<uint8_t, 4> cell{};
    const uint8_t* cell_address = nullptr;
    // Compares kind and the three integers only, so expected events can be written without the
    // cell bytes or address.
    bool operator==(const RecordedEvent& o) const {
        return kind == o.kind && a == o.a && b == o.b && c == o.c;
    }
};

class RecordingEvents : public LinkEvents, public AnswerSink {
public:
    void ProgressData(int32_t x, int32_t maxx) override { Add({RecordedEvent::Progress, x, maxx, 0}); }
    void ProgressData2(int32_t cam, int32_t d, int32_t m) override { Add({RecordedEvent::Progress2, cam, d, m}); }
    void CommandFromQX(int32_t code, int32_t value, int32_t n) override { Add({RecordedEvent::Command, code, value, n}); }
    void MotionEvent(int32_t cam, const uint8_t* cell, int32_t n) override {
        RecordedEvent e{RecordedEvent::Motion, cam, 0, n};
        for (int i = 0; i < 4; ++i) e.cell[size_t(i)] = cell[i];
        // Keeping the pointer as well as the four bytes lets tests check that it points at the
        // caller's own cell storage rather than a copy.
        e.cell_address = cell;
        Add(e);
    }
    void Tap(int category, const uint8_t* bytes, size_t count) override {
        std::lock_guard<std::mutex> lock(mutex_);
        taps.push_back({category, std::vector<uint8_t>(bytes, bytes + count)});
    }
    void LineLost() override { lines_lost.fetch_add(1); }
    void ReplaceAnswer(const uint8_t* payload, size_t count) override {
        std::lock_guard<std::mutex> lock(mutex_);
        answers.emplace_back(payload, payload + count);
    }

    // Filters under the lock into a copy, keeping the order in which events were recorded.
    std::vector<RecordedEvent> Of(RecordedEvent::Kind kind) const {
        std::lock_guard<std::mutex> lock(mutex_);
        std::vector<RecordedEvent> out;
        for (const auto& e : events)
            if (e.kind == kind) out.push_back(e);
        return out;
    }

    struct TapRecord {
        int category;
        std::vector<uint8_t> bytes;
    };
    std::vector<RecordedEvent> events;
    std::vector<std::vector<uint8_t>> answers;
    std::vector<TapRecord> taps;
    std::atomic<int> lines_lost{0};

private:
    void Add(const RecordedEvent& e) {
        std::lock_guard<std::mutex> lock(mutex_);
        events.push_back(e);
    }
    mutable std::mutex mutex_;
};

}  // namespace quorvex::link::testing

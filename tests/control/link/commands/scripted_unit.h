#pragma once
// A scripted unit for the command tests: a transport that records every transfer's bytes and
// plays back one reply per transfer, and a line control that records what was done to the port.
#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "control/link/commands/line_control.h"
#include "control/link/link_transport.h"

namespace quorvex::link::testing {

using Bytes = std::vector<uint8_t>;

struct LineState {
    std::atomic<bool> video{false};
    std::atomic<int> frame_resets{0};
    std::atomic<uint32_t> baud{0};
};

struct Transfer {
    Bytes sent;
    int32_t expected = 0;
    bool video_mode = false;  // the line's video mode while the request went out
};

struct UnitScript {
    std::mutex mutex;
    std::deque<std::optional<Bytes>> replies;  // one per transfer; empty optional or none left = silence
    std::vector<Transfer> transfers;
    std::atomic<int> busy{0};        // transfers running now
    std::atomic<bool> overlap{false};  // two transfers ran at once
    int hold_ms = 0;                 // each transfer takes this long
    LineState* line = nullptr;
};

class ScriptedTransport : public LinkTransport {
public:
    explicit ScriptedTransport(std::shared_ptr<UnitScript> s) : s_(std::move(s)) {}
    bool HasLine() const override { return true; }
    int32_t Transfer(const uint8_t* request, int32_t length, int32_t expected, uint8_t* answer, int32_t) override {
        if (s_->busy.fetch_add(1) != 0) s_->overlap = true;
        if (s_->hold_ms) std::this_thread::sleep_for(std::chrono::milliseconds(s_->hold_ms));
        std::optional<Bytes> reply;
        {
            std::lock_guard<std::mutex> lock(s_->mutex);
            s_->transfers.push_back({Bytes(request, request + length), expected, s_->line && s_->line->video.load()});
            if (!s_->replies.empty()) {
                reply = std::move(s_->replies.front());
                s_->replies.pop_front();
            }
        }
        size_t n = 0;
        if (expected > 0) {
            std::memset(answer, 0, static_cast<size_t>(expected));
            if (reply) n = std::min(static_cast<size_t>(expected), reply->size());
            if (n) std::memcpy(answer, reply->data(), n);
        }
        s_->busy.fetch_sub(1);
        return static_cast<int32_t>(n);
    }

private:
    std::shared_ptr<UnitScript> s_;
};

class RecordingLine : public LineControl {
public:
    explicit RecordingLine(LineState& state) : s_(state) {}
    bool VideoMode() override { return s_.video; }
    void SetVideoMode(bool on) override { s_.video = on; }
    void ResetFramesStarted() override { ++s_.frame_resets; }
    bool SetBaud(uint32_t rate) override {
        s_.baud = rate;
        return true;
    }

private:
    LineState& s_;
};

}  // namespace quorvex::link::testing

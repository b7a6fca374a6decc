/*
 * Talks line by line over a SerialLine that the channel does not own: Send appends CR and writes,
 * ReadLine cuts buffered input into non-empty lines, and Exchange sends a command and then reads
 * lines until a final result code. Bytes read past a line end stay in pending_ for the next
 * ReadLine, so DiscardInput must clear both that buffer and the device's input queue.
 */
#include "platform/telephony/at_channel.h"

#include <chrono>

namespace quorvex::tapi {

bool AtChannel::Send(const std::string& command) {
    const std::string text = command + "\r";
    return line_->Write(reinterpret_cast<const uint8_t*>(text.data()), text.size());
}

void AtChannel::DiscardInput() {
    pending_.clear();
    line_->PurgeBuffers(serial::Purge::Input);
}

bool AtChannel::ReadLine(std::string* text, int timeout_ms) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        // A line ends at CR or LF; empty lines between them are skipped.
        size_t end;
        // CR and LF each end a line, so "\r\nOK\r\n" yields the empty line, then "OK"; the next
        // empty line is skipped on the following call.
        while ((end = pending_.find_first_of("\r\n")) != std::string::npos) {
            std::string line = pending_.substr(0, end);
            pending_.erase(0, end + 1);
            if (!line.empty()) {
                *text = std::move(line);
                return true;
            }
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0 || line_->Gone()) return false;
        // Time-outs, close events and errors just loop back, and the deadline and Gone check above
        // then decide whether to stop.
        if (line_->WaitForInputOrClose(int(left)) != serial::WaitResult::Input) continue;
        uint8_t buffer[256];
        const long n = line_->ReadAvailable(buffer, sizeof buffer);
        if (n < 0) return false;
        // A babbling device cannot make the buffer grow without end.
        if (pending_.size() > 4096) pending_.clear();
        pending_.append(reinterpret_cast<const char*>(buffer), size_t(n));
    }
}

ModemResult AtChannel::Exchange(const std::string& command, int timeout_ms, std::string* info, ParsedResult* parsed) {
    if (!Send(command)) return ModemResult::None;
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeout_ms);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        std::string text;
        // Each line gets only what is left of the command's own time-out, not a fresh one.
        if (left <= 0 || !ReadLine(&text, int(left))) return ModemResult::None;
        const ParsedResult result = ParseResultLine(text);
        if (!result.row) {
            // The echo of our own command (before ATE0 took effect) is not information.
            if (info && text != command) {
                if (!info->empty()) *info += '\n';
                *info += text;
            }
            continue;
        }
        // RING is not final, so the wait goes on for the command's real result.
        if (result.row->result == ModemResult::Ring) continue;  // a call coming in meanwhile
        if (parsed) *parsed = result;
        return result.row->result;
    }
}

}  // namespace quorvex::tapi

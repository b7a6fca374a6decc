#pragma once
// Line-by-line talk with a Hayes modem over a serial line: commands out, result lines in.
// Not thread-safe: one thread owns a channel.
#include <string>

#include "platform/serial/serial_line.h"
#include "platform/telephony/result_codes.h"

namespace quorvex::tapi {

class AtChannel {
public:
    explicit AtChannel(serial::SerialLine* line) : line_(line) {}

    bool Send(const std::string& command);  // adds the carriage return
    // The next non-empty line within timeout_ms; false on time-out or a dead line.
    bool ReadLine(std::string* text, int timeout_ms);
    // Sends command and reads until a final result code; lines before it go to *info (when
    // given). Returns the result row's meaning, ModemResult::None on time-out.
    ModemResult Exchange(const std::string& command, int timeout_ms, std::string* info = nullptr,
                         ParsedResult* parsed = nullptr);
    void DiscardInput();

private:
    serial::SerialLine* line_;
    std::string pending_;
};

}  // namespace quorvex::tapi
